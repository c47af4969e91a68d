#include "cuFoldedFinder.h"

#include <algorithm>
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

// The UTF-8 form of a unit that is no surrogate.
int EncodeUtf8(char16_t c, unsigned char* p)
{
    if (c < 0x80) {
        p[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        p[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        p[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    p[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    p[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    p[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
}

// The character at p (p < pEnd) as a code point, p moved behind it. A byte
// that starts no valid character counts as one character that matches
// nothing (U+FFFD, as the decoder shows it).
char32_t DecodeUtf8(const unsigned char*& p, const unsigned char* pEnd)
{
    const unsigned char b0 = *p++;
    if (b0 < 0x80)
        return b0;
    int nMore = 0;
    char32_t c = 0;
    char32_t cMin = 0;
    if ((b0 & 0xE0) == 0xC0) {
        nMore = 1;
        c = b0 & 0x1F;
        cMin = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        nMore = 2;
        c = b0 & 0x0F;
        cMin = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        nMore = 3;
        c = b0 & 0x07;
        cMin = 0x10000;
    } else {
        return 0xFFFD;
    }
    if (pEnd - p < nMore)
        return 0xFFFD;
    for (int k = 0; k < nMore; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (p[k] & 0x3F);
    }
    if (c < cMin || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return 0xFFFD;
    p += nMore;
    return c;
}

void AddOnce(std::vector<unsigned char>& v, unsigned char b)
{
    if (std::find(v.begin(), v.end(), b) == v.end())
        v.push_back(b);
}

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

    // In UTF-8 a match starts with the first byte of a variant of the first
    // unit, and goes on with its second byte or, for a variant of one byte,
    // with the first byte of a variant of the second unit.
    if (m_fVector) {
        unsigned char b[3];
        for (int k = 0; k < m_first.n; ++k) {
            const int n = EncodeUtf8(m_first.v[size_t(k)], b);
            AddOnce(m_vLead, b[0]);
            if (n > 1) {
                AddOnce(m_vNext, b[1]);
            } else if (m_vFolded.size() >= 2) {
                for (int j = 0; j < m_second.n; ++j) {
                    EncodeUtf8(m_second.v[size_t(j)], b);
                    AddOnce(m_vNext, b[0]);
                }
            } else {
                // Any byte may follow a match of one unit.
                m_vNext.assign(5, 0);
            }
        }
        if (m_vLead.size() > 4)
            m_vLead.clear();
        if (m_vNext.size() > 4)
            m_vNext.clear();
    }
}

bool cuFoldedFinder::In(QByteArrayView sUtf8) const
{
    if (!m_fTable)
        return QString::fromUtf8(sUtf8).contains(m_sFind, Qt::CaseInsensitive);
    if (m_vFolded.empty())
        return true;
    const auto* pText = reinterpret_cast<const unsigned char*>(sUtf8.data());
    const unsigned char* const pEnd = pText + sUtf8.size();
    // A match takes at least one byte per unit.
    if (pEnd - pText < qsizetype(m_vFolded.size()))
        return false;
    const unsigned char* p = pText;
    if (m_vLead.empty()) {
        // Too many ways to begin: every character is a possible start.
        while (p < pEnd) {
            if (MatchesUtf8At(p, pEnd))
                return true;
            DecodeUtf8(p, pEnd);
        }
        return false;
    }
#if defined(__SSE2__)
    {
        __m128i lead[4];
        __m128i next[4];
        const int nLead = int(m_vLead.size());
        const int nNext = int(m_vNext.size());
        for (int k = 0; k < 4; ++k) {
            lead[k] = _mm_set1_epi8(char(m_vLead[size_t(k < nLead ? k : 0)]));
            next[k] = _mm_set1_epi8(char(nNext ? m_vNext[size_t(k < nNext ? k : 0)] : 0));
        }
        auto anyOf = [](__m128i a, const __m128i* pBytes, int n) {
            __m128i eq = _mm_cmpeq_epi8(a, pBytes[0]);
            for (int k = 1; k < n; ++k)
                eq = _mm_or_si128(eq, _mm_cmpeq_epi8(a, pBytes[k]));
            return eq;
        };
        // Bytes p to p + 16 are read: the next byte of the last one too.
        for (; pEnd - p >= 17; p += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i eq = anyOf(a, lead, nLead);
            if (nNext) {
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
                eq = _mm_and_si128(eq, anyOf(b, next, nNext));
            }
            unsigned lMask = unsigned(_mm_movemask_epi8(eq));
            while (lMask) {
                const int lBit = std::countr_zero(lMask);
                if (MatchesUtf8At(p + lBit, pEnd))
                    return true;
                lMask &= lMask - 1;
            }
        }
    }
#endif
    for (; p < pEnd; ++p)
        if (std::find(m_vLead.begin(), m_vLead.end(), *p) != m_vLead.end() &&
            MatchesUtf8At(p, pEnd))
            return true;
    return false;
}

bool cuFoldedFinder::MatchesUtf8At(const unsigned char* p, const unsigned char* pEnd) const
{
    for (const char16_t cFolded : m_vFolded) {
        if (p >= pEnd)
            return false;
        const char32_t c = DecodeUtf8(p, pEnd);
        // Beyond the first plane a character is two surrogates in UTF-16,
        // and the search text holds none.
        if (c >= 0x10000 || m_pFold[c] != cFolded)
            return false;
    }
    return true;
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
