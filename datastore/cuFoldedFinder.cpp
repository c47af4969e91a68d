#include "cuFoldedFinder.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qbx {

namespace {

const std::array<char16_t, 0x10000>& Folded()
{
    static const auto vTable = [] {
        std::array<char16_t, 0x10000> v{};
        for (char32_t c = 0; c < 0x10000; ++c)
            v[c] = char16_t(QChar::toCaseFolded(c));
        return v;
    }();
    return vTable;
}

#if defined(__SSE2__)
__m128i Broadcast(char16_t c)
{
    return _mm_set1_epi16(short(c));
}

__m128i AnyOf(__m128i a, const __m128i* pVariants, int n)
{
    __m128i eq = _mm_cmpeq_epi16(a, pVariants[0]);
    for (int k = 1; k < n; ++k)
        eq = _mm_or_si128(eq, _mm_cmpeq_epi16(a, pVariants[k]));
    return eq;
}
#endif

} // namespace

bool cuFoldedFinder::Variants::Collect(char16_t cFolded)
{
    for (char32_t c = 0; c < 0x10000; ++c)
        if (Folded()[c] == cFolded) {
            if (n == int(v.size()))
                return false;
            v[size_t(n++)] = char16_t(c);
        }
    return n > 0;
}

cuFoldedFinder::cuFoldedFinder(const QString& sFind) : m_pFold(Folded().data()), m_sFind(sFind)
{
    for (const QChar c : sFind) {
        if (c.isSurrogate())
            m_fTable = false;
        m_vFolded.push_back(m_pFold[c.unicode()]);
    }
    if (m_fTable && !m_vFolded.empty())
        m_fVector = m_first.Collect(m_vFolded[0]) &&
                    (m_vFolded.size() < 2 || m_second.Collect(m_vFolded[1]));
}

qsizetype cuFoldedFinder::IndexIn(QStringView sText, qsizetype lFrom) const
{
    if (!m_fTable)
        return sText.indexOf(m_sFind, lFrom, Qt::CaseInsensitive);
    const qsizetype lLast = sText.size() - qsizetype(m_vFolded.size());
    if (lFrom > lLast)
        return -1;
    if (m_vFolded.empty())
        return lFrom;
    const char16_t* pText = sText.utf16();
    qsizetype i = lFrom;
#if defined(__SSE2__)
    if (m_fVector) {
        auto variant = [](const Variants& vs, int k) {
            return Broadcast(vs.v[size_t(k < vs.n ? k : 0)]);
        };
        const __m128i first[] = {variant(m_first, 0), variant(m_first, 1), variant(m_first, 2),
                                 variant(m_first, 3)};
        const __m128i second[] = {variant(m_second, 0), variant(m_second, 1), variant(m_second, 2),
                                  variant(m_second, 3)};
        const bool fPair = m_vFolded.size() >= 2;
        // Units i to i + 8 are read for a pair; the text holds at least
        // two units from lLast on.
        for (; i + 7 <= lLast; i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + i));
            __m128i eq = AnyOf(a, first, m_first.n);
            if (fPair) {
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + i + 1));
                eq = _mm_and_si128(eq, AnyOf(b, second, m_second.n));
            }
            unsigned lMask = unsigned(_mm_movemask_epi8(eq));
            while (lMask) {
                // Two mask bits per unit, so the lowest set bit is even.
                const int lBit = std::countr_zero(lMask);
                const qsizetype lAt = i + lBit / 2;
                if (RestMatches(pText + lAt))
                    return lAt;
                lMask &= ~(3u << lBit);
            }
        }
    }
#endif
    for (; i <= lLast; ++i)
        if (m_pFold[pText[i]] == m_vFolded[0] && RestMatches(pText + i))
            return i;
    return -1;
}

bool cuFoldedFinder::RestMatches(const char16_t* pText) const
{
    for (size_t j = 1; j < m_vFolded.size(); ++j)
        if (m_pFold[pText[j]] != m_vFolded[j])
            return false;
    return true;
}

} // namespace qbx
