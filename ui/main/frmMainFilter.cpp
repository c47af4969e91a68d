// The quick filter above the subject list: while the user types, the list
// shows only the entries whose subject line or text holds every word typed
// (the rule is cuQuickFilter's). The filter only hides lines: it changes no
// data, the order stays, and the commands work on the lines shown.
#include "frmMain.h"

#include "cuDataFile.h"
#include "cuFilterEdit.h"
#include "cuSectionList.h"
#include "muFwHlp.h"
#include "pApp.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QString ClassName = QStringLiteral("frmMain");
// Hits kept for going back (Backspace) and narrowing; each holds up to one
// number per entry.
constexpr size_t MaxFilterHits = 24;

} // namespace

void frmMain::CreateFilter(QWidget* pPane)
{
    txtFilter = new cuFilterEdit(pPane);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    auto* pLayout = new QVBoxLayout(pPane);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(Twips(60));
    pLayout->addWidget(txtFilter);
    pLayout->addWidget(lstSections, 1);
    connect(txtFilter, &QLineEdit::textChanged, this, &frmMain::txtFilter_Change);
    connect(txtFilter, &cuFilterEdit::ToList, this, &frmMain::txtFilter_ToList);
    // The field comes first in the tab order, but the window still opens
    // with the focus in the list.
    lstSections->setFocus(Qt::OtherFocusReason);
}

void frmMain::actFilter_Click()
{
    // The key may come from the search window.
    activateWindow();
    txtFilter->setFocus(Qt::ShortcutFocusReason);
    txtFilter->selectAll();
}

void frmMain::txtFilter_Change()
{
    try {
        ApplyFilter();
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("txtFilter_Change"));
    }
}

void frmMain::txtFilter_ToList(bool fFirstHit)
{
    try {
        if (fFirstHit && lstSections->ListCount() > 0 && lstSections->ListIndex() != 0)
            lstSections->SetListIndex(0);
        FocusList();
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("txtFilter_ToList"));
    }
}

void frmMain::ClearFilterQuietly()
{
    const QSignalBlocker block(txtFilter);
    txtFilter->clear();
    m_vFilterHits.clear();
    lstSections->SetShownLines(std::nullopt);
}

void frmMain::ApplyFilter()
{
    // A pending edit goes into its entry before the filter may hide it.
    if (m_fTextChanged && !Text1_Validate())
        return;

    const qbx::cuQuickFilter filter(txtFilter->text());
    if (filter.IsEmpty()) {
        if (lstSections->Filtered() && !lstSections->SetShownLines(std::nullopt))
            SelectFirstShown();
        return;
    }

    if (m_lFilterGeneration != lstSections->Generation()) {
        m_vFilterHits.clear();
        m_lFilterGeneration = lstSections->Generation();
    }

    // The fewest entries to look at: the hits of a filter typed before that
    // lets through all that this one does (the shorter word before the
    // letter just typed, or the same words again after Backspace).
    const std::vector<int>* pCandidates = nullptr;
    std::vector<int> vHits;
    bool fKnown = false;
    for (const cuFilterHits& known : m_vFilterHits) {
        if (filter.SameAs(known.filter)) {
            vHits = known.vHits;
            fKnown = true;
            break;
        }
        if (filter.Narrows(known.filter) &&
            (!pCandidates || known.vHits.size() < pCandidates->size()))
            pCandidates = &known.vHits;
    }

    if (!fKnown) {
        // Each line's entry, from the line itself where the window gave it
        // (looking 100,000 subjects up costs more than the search).
        cuDataFileSections& sections = Sections();
        std::vector<qbx::cuQuickFilter::TaggedEntry> vEntries;
        auto add = [&](int lAll) {
            const cuDataFileSection* p = lstSections->AllEntry(lAll);
            vEntries.emplace_back(p ? p : &sections.Item(lstSections->AllList(lAll)), lAll);
        };
        if (pCandidates) {
            vEntries.reserve(pCandidates->size());
            for (const int lAll : *pCandidates)
                add(lAll);
        } else {
            const int lCount = lstSections->AllCount();
            vEntries.reserve(size_t(lCount));
            for (int lAll = 0; lAll < lCount; ++lAll)
                add(lAll);
        }
        vHits = filter.Hits(std::move(vEntries));
        if (m_vFilterHits.size() >= MaxFilterHits)
            m_vFilterHits.erase(m_vFilterHits.begin());
        m_vFilterHits.push_back({filter, vHits});
    }

    // A letter that keeps every line shown (typing on in a common word)
    // leaves the view alone: renewing 100,000 rows costs more than the search.
    if (lstSections->Filtered() && lstSections->ShownLines() == vHits)
        return;
    if (!lstSections->SetShownLines(std::move(vHits)))
        SelectFirstShown();
}

// The entry shown was hidden (or none was shown): the first line shown takes
// its place, and the focus stays where it is, in the field for the next letter.
void frmMain::SelectFirstShown()
{
    if (lstSections->ListCount() == 0) {
        ShowNoEntry();
        return;
    }
    lstSections->SetListIndex(0);
}

void frmMain::ShowNoEntry()
{
    m_fLoading = true;
    Text1->clear();
    Text1->setReadOnly(true);
    m_fTextChanged = false;
    m_fLoading = false;
    UpdateState(false);
}
