#include "cuQuickFilter.h"

#include "cuDataFileSection.h"

#include <algorithm>
#include <functional>
#include <future>
#include <system_error>
#include <thread>

namespace qbx {

cuQuickFilter::cuQuickFilter(const QString& sText)
{
    // Any white space separates words, also a tab or a no-break space pasted in.
    qsizetype i = 0;
    const qsizetype n = sText.size();
    while (i < n) {
        while (i < n && sText[i].isSpace())
            ++i;
        const qsizetype lStart = i;
        while (i < n && !sText[i].isSpace())
            ++i;
        if (i > lStart)
            m_vWords.emplace_back(sText.mid(lStart, i - lStart));
    }
}

QStringList cuQuickFilter::Words() const
{
    QStringList v;
    for (const cuFoldedFinder& w : m_vWords)
        v << w.Text();
    return v;
}

bool cuQuickFilter::Matches(const QString& sName, const QString& sValue) const
{
    for (const cuFoldedFinder& w : m_vWords)
        if (!w.In(sName) && !w.In(sValue))
            return false;
    return true;
}

bool cuQuickFilter::Matches(const cuDataFileSection& entry) const
{
    for (const cuFoldedFinder& w : m_vWords)
        if (!w.In(entry.Name()) && !w.In(QByteArrayView(entry.ValueUtf8())))
            return false;
    return true;
}

std::vector<int> cuQuickFilter::Hits(std::vector<TaggedEntry> vEntries) const
{
    int lMaxTag = -1;
    for (const TaggedEntry& e : vEntries)
        lMaxTag = std::max(lMaxTag, e.second);
    // A mark per tag, set by the part that finds its entry: no hits to merge
    // and sort afterwards.
    std::vector<char> vMarks(size_t(lMaxTag + 1), 0);
    auto search = [this, &vEntries, &vMarks](size_t lFrom, size_t lTo) {
        const auto first = vEntries.begin() + qsizetype(lFrom);
        const auto last = vEntries.begin() + qsizetype(lTo);
        std::sort(first, last, [](const TaggedEntry& a, const TaggedEntry& b) {
            return std::less<const cuDataFileSection*>()(a.first, b.first);
        });
        for (auto it = first; it != last; ++it)
            if (Matches(*it->first))
                vMarks[size_t(it->second)] = 1;
    };

    // Below a few thousand entries a thread costs more than it saves.
    constexpr size_t MinPerPart = 4096;
    const size_t n = vEntries.size();
    const size_t nParts = std::clamp<size_t>(
        std::min<size_t>(std::thread::hardware_concurrency(), n / MinPerPart), 1, 8);
    const size_t lPart = (n + nParts - 1) / nParts;
    std::vector<std::future<void>> vOthers;
    // Where no further thread was to be had, this one searches the rest too.
    size_t lRestFrom = n;
    for (size_t k = 1; k < nParts; ++k) {
        try {
            vOthers.push_back(
                std::async(std::launch::async, search, k * lPart, std::min(n, (k + 1) * lPart)));
        } catch (const std::system_error&) {
            lRestFrom = k * lPart;
            break;
        }
    }
    search(0, std::min(n, lPart));
    if (lRestFrom < n)
        search(lRestFrom, n);
    for (std::future<void>& f : vOthers)
        f.get();

    std::vector<int> vHits;
    for (size_t i = 0; i < vMarks.size(); ++i)
        if (vMarks[i])
            vHits.push_back(int(i));
    return vHits;
}

bool cuQuickFilter::Narrows(const cuQuickFilter& oWider) const
{
    for (const cuFoldedFinder& wWide : oWider.m_vWords) {
        bool fInside = false;
        for (const cuFoldedFinder& w : m_vWords)
            if (wWide.In(w.Text())) {
                fInside = true;
                break;
            }
        if (!fInside)
            return false;
    }
    return true;
}

bool cuQuickFilter::SameAs(const cuQuickFilter& o) const
{
    // Each narrowing the other, the two let exactly the same entries through.
    return Narrows(o) && o.Narrows(*this);
}

void cuQuickFilter::Wipe()
{
    for (cuFoldedFinder& word : m_vWords)
        word.Wipe();
    m_vWords.clear();
}

} // namespace qbx
