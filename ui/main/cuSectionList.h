// The list box of subject lines: always sorted in the program's order of
// subject lines (mSortOrder.h), so that a line added goes to its sorted place
// and the list reports that place. Many lines are added with one sort; a
// single line costs one binary search, never a re-sort of all.
#pragma once

#include "mSortOrder.h"

#include <QElapsedTimer>
#include <QListView>
#include <QString>

#include <optional>
#include <vector>

class cuDataFileSection;
class cuSectionListModel;

class cuSectionList : public QListView
{
    Q_OBJECT

public:
    explicit cuSectionList(QWidget* pParent = nullptr);
    ~cuSectionList() override;

    // Replaces every line by these, sorted once by their collation keys.
    // vEntries (optional, parallel to vItems): the entry each line stands for.
    void SetItems(std::vector<qbx::cuSubjectKey> vItems,
                  const std::vector<const cuDataFileSection*>& vEntries = {});
    // Adds one line at its sorted place and returns that place. pEntry: the
    // entry the line stands for, when the caller has it at hand.
    int AddItem(const QString& sItem, const cuDataFileSection* pEntry = nullptr);
    void RemoveItem(int lIndex);
    // Gives line lIndex a new text; the line moves to its sorted place, which
    // is returned. The selection stays on the line, without a Click.
    int SetItemText(int lIndex, const QString& sItem);

    // The quick filter: the list shows only some of its lines. Indexes
    // everywhere else (ListCount, List, ListIndex, AddItem, ...) count the
    // lines shown. vShown holds ascending positions among all lines
    // (AllList); nullopt shows every line. The selected line stays selected
    // when it is still shown (true), without a Click; otherwise nothing is
    // selected afterwards (false). A line added while filtered is shown.
    bool SetShownLines(std::optional<std::vector<int>> vShown);
    bool Filtered() const;
    // While filtered: the positions among all lines of the lines shown.
    const std::vector<int>& ShownLines() const;
    int AllCount() const;
    const QString& AllList(int lAll) const;
    // The entry given with the line, or nullptr. The window removes a line
    // together with its entry and replaces all lines when the data change,
    // so an entry given stays valid while its line exists.
    const cuDataFileSection* AllEntry(int lAll) const;
    // Changes whenever a line is added, removed or all are replaced: positions
    // among all lines taken before are stale then.
    unsigned Generation() const { return m_lGeneration; }

    // The lines shown.
    int ListCount() const;
    QString List(int lIndex) const;
    // -1 while no line is selected.
    int ListIndex() const;
    // Selects the line and raises Click, as choosing it with the mouse does.
    void SetListIndex(int lIndex);

    // Letters typed in the list jump to the next line that begins with them,
    // compared as the list is sorted (cuSubjectPrefix). Letters typed in quick
    // succession make one prefix; the same letter again goes on to the next
    // line that begins with it.
    void keyboardSearch(const QString& sSearch) override;

signals:
    // The selected line changed, by mouse, by key or by SetListIndex.
    void Click();
    // A mouse button was released over the list.
    void MouseUp(Qt::MouseButton eButton, const QPoint& ptGlobal);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* pEvent) const override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    void SelectQuietly(int lIndex);

    cuSectionListModel* m_pModel;
    // Changes the program makes itself raise at most one Click, at the end.
    bool m_fQuiet = false;
    unsigned m_lGeneration = 0;
    // The letters of the jump so far, and the time since the last one.
    QString m_sTyped;
    QElapsedTimer m_tTyped;
};
