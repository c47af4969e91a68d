#include "cuSectionList.h"

#include "mSortOrder.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <stdexcept>
#include <vector>

using qbx::cuSubjectKey;

class cuSectionListModel final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_vRows.size());
    }

    QVariant data(const QModelIndex& index, int lRole) const override
    {
        if (!index.isValid() || index.row() >= int(m_vRows.size()))
            return QVariant();
        if (lRole == Qt::DisplayRole || lRole == Qt::ToolTipRole)
            return m_vRows[size_t(index.row())].Text();
        return QVariant();
    }

    // The old lines go after the view has let go of them.
    void SetItems(std::vector<cuSubjectKey> vItems)
    {
        std::sort(vItems.begin(), vItems.end());
        beginResetModel();
        m_vRows.swap(vItems);
        endResetModel();
    }

    int AddItem(const QString& s)
    {
        cuSubjectKey key(s);
        const auto it = std::upper_bound(m_vRows.begin(), m_vRows.end(), key);
        const int lRow = int(it - m_vRows.begin());
        beginInsertRows(QModelIndex(), lRow, lRow);
        m_vRows.insert(it, std::move(key));
        endInsertRows();
        return lRow;
    }

    void RemoveItem(int lRow)
    {
        beginRemoveRows(QModelIndex(), lRow, lRow);
        m_vRows.erase(m_vRows.begin() + lRow);
        endRemoveRows();
    }

    QString Text(int lRow) const { return m_vRows.at(size_t(lRow)).Text(); }

private:
    std::vector<cuSubjectKey> m_vRows;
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

void cuSectionList::SetItems(std::vector<qbx::cuSubjectKey> vItems)
{
    m_fQuiet = true;
    m_pModel->SetItems(std::move(vItems));
    m_fQuiet = false;
}

int cuSectionList::AddItem(const QString& sItem)
{
    m_fQuiet = true;
    const int lRow = m_pModel->AddItem(sItem);
    m_fQuiet = false;
    return lRow;
}

void cuSectionList::RemoveItem(int lIndex)
{
    m_fQuiet = true;
    m_pModel->RemoveItem(lIndex);
    m_fQuiet = false;
}

int cuSectionList::SetItemText(int lIndex, const QString& sItem)
{
    const bool fSelected = ListIndex() == lIndex;
    RemoveItem(lIndex);
    const int lRow = AddItem(sItem);
    if (fSelected)
        SelectQuietly(lRow);
    return lRow;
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

void cuSectionList::keyPressEvent(QKeyEvent* pEvent)
{
    m_fByKey = true;
    QListView::keyPressEvent(pEvent);
    m_fByKey = false;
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
