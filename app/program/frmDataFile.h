// The dialog that start-up shows when no data file was found: open an
// existing data file (directly or from the recent files), create a new one,
// or end the program. Its close box ends the program like "&Programm beenden".
//
// Reached through the modal seam as "frmDataFile" (docs/forms.md).
#pragma once

#include "mForms.h"

#include <QDialog>
#include <QList>
#include <QVariantMap>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

class frmDataFile : public QDialog
{
    Q_OBJECT
public:
    explicit frmDataFile(QWidget* pOwner = nullptr);

    // The chosen data file, "" at start.
    QString pubDataFile() const { return m_sDataFile; }
    // The file was chosen with "&Neue Datei anlegen": it is to be created
    // anew even when a file of that name exists.
    bool pubNewDataFile() const { return m_fNewDataFile; }

    // The seam's side (docs/forms.md): the result marks into the form, and
    // a modal run made from it.
    void ToForm(qbx::DataFileForm& form) const;
    static int Run(qbx::DataFileForm& form);

    QCheckBox* chkCancel = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QPushButton* cmdNew = nullptr;
    QPushButton* cmdQuit = nullptr;
    QMenu* cRecent = nullptr;
    QAction* cRecent_Browse = nullptr;
    // Item 0 is the separator, items 1.. the recent files.
    QList<QAction*> cRecent_List;

public slots:
    void reject() override;

private:
    void cmdBrowse_Click();
    void Browse();
    void cRecent_List_Click(int lIndex);
    void cmdNew_Click();
    void cmdQuit_Click();
    void Choose(const QString& sPath, bool fNew);

    QString m_sDataFile;
    bool m_fNewDataFile = false;
};
