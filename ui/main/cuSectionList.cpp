#include "cuSectionList.h"

#include "cuSubjectPrefix.h"
#include "mSortOrder.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

using qbx::cuSubjectKey;

namespace {

// A line: its subject, and the entry the window named when it added the line
// (or none). The entry is only a shortcut for the quick filter, which would
// otherwise look every line's entry up by its subject.
struct cuRow
{
    cuSubjectKey key;
    const cuDataFileSection* pEntry = nullptr;
    bool operator<(const cuRow& o) const { return key < o.key; }
};

} // namespace

class cuSectionListModel final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : ShownCount();
    }

    QVariant data(const QModelIndex& index, int lRole) const override
    {
        if (!index.isValid() || index.row() >= ShownCount())
            return QVariant();
        if (lRole == Qt::DisplayRole || lRole == Qt::ToolTipRole)
            return Text(index.row());
        return QVariant();
    }

    // The old lines go after the view has let go of them. A new set of lines
    // ends the filter.
    void SetItems(std::vector<cuRow> vItems)
    {
        std::sort(vItems.begin(), vItems.end());
        beginResetModel();
        m_vRows.swap(vItems);
        m_fFiltered = false;
        m_vShown.clear();
        endResetModel();
    }

    // A line added is shown also when the filter would hide it: the user
    // has just made it.
    int AddItem(const QString& s, const cuDataFileSection* pEntry)
    {
        cuRow key{cuSubjectKey(s), pEntry};
        const auto it = std::upper_bound(m_vRows.begin(), m_vRows.end(), key);
        const int lAll = int(it - m_vRows.begin());
        int lRow = lAll;
        if (m_fFiltered) {
            const auto itShown = std::lower_bound(m_vShown.begin(), m_vShown.end(), lAll);
            lRow = int(itShown - m_vShown.begin());
            for (auto i = itShown; i != m_vShown.end(); ++i)
                ++*i;
            beginInsertRows(QModelIndex(), lRow, lRow);
            m_vRows.insert(it, std::move(key));
            m_vShown.insert(m_vShown.begin() + lRow, lAll);
        } else {
            beginInsertRows(QModelIndex(), lRow, lRow);
            m_vRows.insert(it, std::move(key));
        }
        endInsertRows();
        return lRow;
    }

    void RemoveItem(int lRow)
    {
        const int lAll = AllRow(lRow);
        beginRemoveRows(QModelIndex(), lRow, lRow);
        m_vRows.erase(m_vRows.begin() + lAll);
        if (m_fFiltered) {
            m_vShown.erase(m_vShown.begin() + lRow);
            for (auto i = m_vShown.begin() + lRow; i != m_vShown.end(); ++i)
                --*i;
        }
        endRemoveRows();
    }

    void SetShown(std::optional<std::vector<int>> vShown)
    {
        beginResetModel();
        m_fFiltered = vShown.has_value();
        m_vShown = m_fFiltered ? std::move(*vShown) : std::vector<int>();
        endResetModel();
    }

    int ShownCount() const { return int(m_fFiltered ? m_vShown.size() : m_vRows.size()); }
    int AllCount() const { return int(m_vRows.size()); }
    bool Filtered() const { return m_fFiltered; }
    const std::vector<int>& Shown() const { return m_vShown; }
    int AllRow(int lRow) const { return m_fFiltered ? m_vShown.at(size_t(lRow)) : lRow; }
    // The shown row of line lAll of all lines, or -1 while the filter hides it.
    int ShownRow(int lAll) const
    {
        if (!m_fFiltered)
            return lAll;
        const auto it = std::lower_bound(m_vShown.begin(), m_vShown.end(), lAll);
        return it != m_vShown.end() && *it == lAll ? int(it - m_vShown.begin()) : -1;
    }

    QString Text(int lRow) const { return m_vRows.at(size_t(AllRow(lRow))).key.Text(); }
    const QString& AllText(int lAll) const { return m_vRows.at(size_t(lAll)).key.Text(); }
    const cuDataFileSection* AllEntry(int lAll) const { return m_vRows.at(size_t(lAll)).pEntry; }

private:
    // Every line, sorted.
    std::vector<cuRow> m_vRows;
    // While filtered: the lines shown, as ascending positions in m_vRows.
    std::vector<int> m_vShown;
    bool m_fFiltered = false;
};

cuSectionList::cuSectionList(QWidget* pParent)
    : QListView(pParent), m_pModel(new cuSectionListModel(this))
{
    setModel(m_pModel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every line is one line of the same font: the view need not measure
    // 100,000 lines to lay them out.
    setUniformItemSizes(true);
    // The pop-up menu of the list belongs to the main window (MouseUp).
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The selection, not the current line: a mouse press moves the current
    // line before it selects it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_fQuiet && ListIndex() >= 0)
            emit Click();
    });
}

cuSectionList::~cuSectionList() = default;

void cuSectionList::SetItems(std::vector<qbx::cuSubjectKey> vItems,
                             const std::vector<const cuDataFileSection*>& vEntries)
{
    std::vector<cuRow> vRows;
    vRows.reserve(vItems.size());
    for (size_t i = 0; i < vItems.size(); ++i)
        vRows.push_back({std::move(vItems[i]), i < vEntries.size() ? vEntries[i] : nullptr});
    ++m_lGeneration;
    m_fQuiet = true;
    m_pModel->SetItems(std::move(vRows));
    m_fQuiet = false;
}

int cuSectionList::AddItem(const QString& sItem, const cuDataFileSection* pEntry)
{
    ++m_lGeneration;
    m_fQuiet = true;
    const int lRow = m_pModel->AddItem(sItem, pEntry);
    m_fQuiet = false;
    return lRow;
}

void cuSectionList::RemoveItem(int lIndex)
{
    ++m_lGeneration;
    m_fQuiet = true;
    m_pModel->RemoveItem(lIndex);
    m_fQuiet = false;
}

int cuSectionList::SetItemText(int lIndex, const QString& sItem)
{
    const bool fSelected = ListIndex() == lIndex;
    const cuDataFileSection* pEntry = m_pModel->AllEntry(m_pModel->AllRow(lIndex));
    RemoveItem(lIndex);
    const int lRow = AddItem(sItem, pEntry);
    if (fSelected)
        SelectQuietly(lRow);
    return lRow;
}

bool cuSectionList::SetShownLines(std::optional<std::vector<int>> vShown)
{
    const int lSelected = ListIndex();
    const int lAll = lSelected >= 0 ? m_pModel->AllRow(lSelected) : -1;
    m_fQuiet = true;
    m_pModel->SetShown(std::move(vShown));
    m_fQuiet = false;
    const int lRow = lAll >= 0 ? m_pModel->ShownRow(lAll) : -1;
    if (lRow < 0)
        return false;
    SelectQuietly(lRow);
    return true;
}

bool cuSectionList::Filtered() const
{
    return m_pModel->Filtered();
}

const std::vector<int>& cuSectionList::ShownLines() const
{
    return m_pModel->Shown();
}

int cuSectionList::AllCount() const
{
    return m_pModel->AllCount();
}

const QString& cuSectionList::AllList(int lAll) const
{
    return m_pModel->AllText(lAll);
}

const cuDataFileSection* cuSectionList::AllEntry(int lAll) const
{
    return m_pModel->AllEntry(lAll);
}

int cuSectionList::ListCount() const
{
    return m_pModel->rowCount();
}

QString cuSectionList::List(int lIndex) const
{
    return m_pModel->Text(lIndex);
}

int cuSectionList::ListIndex() const
{
    const QModelIndexList vSelected = selectionModel()->selectedRows();
    return vSelected.isEmpty() ? -1 : vSelected.first().row();
}

void cuSectionList::SetListIndex(int lIndex)
{
    SelectQuietly(lIndex);
    emit Click();
}

void cuSectionList::SelectQuietly(int lIndex)
{
    m_fQuiet = true;
    if (lIndex < 0) {
        selectionModel()->clear();
    } else {
        const QModelIndex index = m_pModel->index(lIndex);
        if (!index.isValid()) {
            m_fQuiet = false;
            throw std::out_of_range("list index");
        }
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    }
    m_fQuiet = false;
}

// The user never takes the selection away: a click on the empty area below
// the last line, a drag into it or a Ctrl+click on the selected line would
// leave the text box showing a note that no line stands for, and the next
// write-back would have no entry to go to.
QItemSelectionModel::SelectionFlags cuSectionList::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* pEvent) const
{
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    const QItemSelectionModel::SelectionFlags eFlags = QListView::selectionCommand(index, pEvent);
    if (eFlags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return eFlags;
}

void cuSectionList::keyboardSearch(const QString& sSearch)
{
    const int lCount = ListCount();
    if (sSearch.isEmpty() || lCount == 0)
        return;
    const QModelIndex current = currentIndex();
    // A new prefix begins after a pause, and then the line the user stands on
    // is not a jump: the search begins below it.
    bool fSkip = false;
    if (!m_tTyped.isValid() || m_tTyped.restart() >= QApplication::keyboardInputInterval()) {
        m_tTyped.start();
        m_sTyped = sSearch;
        fSkip = current.isValid();
    } else {
        m_sTyped += sSearch;
    }
    QString sPrefix = m_sTyped;
    if (m_sTyped.size() > 1 && m_sTyped.count(m_sTyped.back()) == m_sTyped.size()) {
        sPrefix = QString(m_sTyped.back());
        fSkip = true;
    }

    int lStart = current.isValid() ? current.row() : 0;
    if (fSkip)
        lStart = lStart + 1 < lCount ? lStart + 1 : 0;
    const cuSubjectPrefix prefix(sPrefix);
    for (int i = 0; i < lCount; ++i) {
        const int lRow = (lStart + i) % lCount;
        if (prefix.StartOf(m_pModel->Text(lRow))) {
            const QModelIndex index = m_pModel->index(lRow);
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            scrollTo(index);
            return;
        }
    }
}

// A right click opens the list's pop-up menu for the line already selected;
// it does not select the line under the mouse.
void cuSectionList::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() == Qt::RightButton) {
        pEvent->accept();
        return;
    }
    QListView::mousePressEvent(pEvent);
}

void cuSectionList::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::RightButton)
        QListView::mouseReleaseEvent(pEvent);
    else
        pEvent->accept();
    emit MouseUp(pEvent->button(), pEvent->globalPosition().toPoint());
}
