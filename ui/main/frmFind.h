// The search window: each click on its search button moves the main window to
// the next entry whose subject line, or the next place in whose text, holds
// the search text. Not modal; the main window keeps one open and brings it to
// the front when the search command comes again.
#pragma once

#include <QDialog>

class IFindHost;
class QLabel;
class QLineEdit;
class QPushButton;

class frmFind : public QDialog
{
    Q_OBJECT
public:
    explicit frmFind(QWidget* pParent = nullptr);

    // The window whose list and text box are searched; it also owns this one.
    void pubInit(IFindHost& frm);
    // Shows the window above the others, active, with the focus in its field.
    void BringToFront();
    // Overwrites the search text in place and empties the field (its undo
    // history too), before the lock closes the window.
    void Wipe();

    QLabel* Label1 = nullptr;
    QLineEdit* txtFind = nullptr;
    QPushButton* cmdSearch = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    void PlaceControls();
    void txtFind_Change();
    void cmdSearch_Click();
    bool SearchStep();
    void ResetSearch();

    IFindHost* m_frmMain = nullptr;
    // The list line where the next step starts; -1 starts afresh at line 0.
    int m_lEntry = -1;
    // 1-based position in the text of line m_lEntry where the next step
    // searches on; one past the start of the last match, so overlapping
    // matches are found too.
    qsizetype m_lStart = 1;
};
