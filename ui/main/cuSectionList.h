// The list box of subject lines: always sorted in the program's order of
// subject lines (mSortOrder.h), so that a line added goes to its sorted place
// and the list reports that place. Many lines are added with one sort; a
// single line costs one binary search, never a re-sort of all.
#pragma once

#include "mSortOrder.h"

#include <QListView>
#include <QString>

#include <vector>

class cuSectionListModel;

class cuSectionList : public QListView
{
    Q_OBJECT

public:
    explicit cuSectionList(QWidget* pParent = nullptr);
    ~cuSectionList() override;

    // Replaces every line by these, sorted once by their collation keys.
    void SetItems(std::vector<qbx::cuSubjectKey> vItems);
    // Adds one line at its sorted place and returns that place.
    int AddItem(const QString& sItem);
    void RemoveItem(int lIndex);
    // Gives line lIndex a new text; the line moves to its sorted place, which
    // is returned. The selection stays on the line, without a Click.
    int SetItemText(int lIndex, const QString& sItem);

    int ListCount() const;
    QString List(int lIndex) const;
    // -1 while no line is selected.
    int ListIndex() const;
    // Selects the line and raises Click, as choosing it with the mouse does.
    void SetListIndex(int lIndex);
    // True while a key (arrows, pages, Home, End, a first letter) moves the
    // selection: the Click it raises leaves the focus in the list.
    bool SelectingByKey() const { return m_fByKey; }

signals:
    // The selected line changed, by mouse, by key or by SetListIndex.
    void Click();
    // A mouse button was released over the list.
    void MouseUp(Qt::MouseButton eButton, const QPoint& ptGlobal);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* pEvent) const override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    void SelectQuietly(int lIndex);

    cuSectionListModel* m_pModel;
    // Changes the program makes itself raise at most one Click, at the end.
    bool m_fQuiet = false;
    bool m_fByKey = false;
};
