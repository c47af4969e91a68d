#include "cuFoldedFinder.h"

#include "tmfw/SecretBytes.h"

#include <QStringDecoder>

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
QByteArray Utf8Of(char16_t c)
{
    return QString(QChar(c)).toUtf8();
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

    // The first bytes of every way a match can be written in UTF-8: each
    // unit in any of its variants, the Kelvin sign for "k" in three bytes.
    if (m_fVector) {
        std::array<bool, 4> vAny{};
        std::vector<Variants> vUnits{m_first};
        if (m_vFolded.size() >= 2)
            vUnits.push_back(m_second);
        for (size_t u = 2; u < m_vFolded.size() && u < 4; ++u) {
            Variants v;
            if (!v.Collect(m_vFolded[u]))
                break;
            vUnits.push_back(v);
        }
        // Walks the combinations of variants until four bytes are known.
        auto walk = [&](auto& self, size_t lUnit, const QByteArray& prefix) -> void {
            if (prefix.size() >= 4 || lUnit >= vUnits.size()) {
                for (qsizetype k = 0; k < 4; ++k) {
                    if (k < prefix.size())
                        AddOnce(m_vBytesAt[size_t(k)], static_cast<unsigned char>(prefix[k]));
                    else
                        vAny[size_t(k)] = true;
                }
                return;
            }
            const Variants& vs = vUnits[lUnit];
            for (int k = 0; k < vs.n; ++k)
                self(self, lUnit + 1, prefix + Utf8Of(vs.v[size_t(k)]));
        };
        walk(walk, 0, QByteArray());
        for (int k = 0; k < m_first.n; ++k)
            m_nPlaces =
                std::max(m_nPlaces, std::min(3, int(Utf8Of(m_first.v[size_t(k)]).size()) + 1));
        for (size_t k = 0; k < 4; ++k)
            if (vAny[k] || m_vBytesAt[k].size() > 4)
                m_vBytesAt[k].clear();
    }
}

bool cuFoldedFinder::In(QByteArrayView sUtf8) const
{
    if (!m_fTable) {
        // Decoded as an entry's Value() is: a byte-order mark at the start
        // stays a character.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                      QStringDecoder::Flag::ConvertInitialBom);
        return QString(utf8.decode(sUtf8)).contains(m_sFind, Qt::CaseInsensitive);
    }
    if (m_vFolded.empty())
        return true;
    const auto* pText = reinterpret_cast<const unsigned char*>(sUtf8.data());
    const unsigned char* const pEnd = pText + sUtf8.size();
    // A match takes at least one byte per unit.
    if (pEnd - pText < qsizetype(m_vFolded.size()))
        return false;
    const unsigned char* p = pText;
    const std::vector<unsigned char>& vLead = m_vBytesAt[0];
    if (vLead.empty()) {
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
        // Each place with few enough bytes is compared sixteen starts at once.
        struct Place
        {
            int lOffset;
            int n;
            __m128i v[4];
        };
        Place vPlaces[4];
        int nPlaces = 0;
        // The first character and the first byte behind it sort out nearly
        // every start that is none; more places cost more than they save.
        for (int k = 0; k < 4 && nPlaces < m_nPlaces; ++k) {
            const std::vector<unsigned char>& vBytes = m_vBytesAt[size_t(k)];
            if (vBytes.empty())
                continue;
            Place& place = vPlaces[nPlaces++];
            place.lOffset = k;
            place.n = int(vBytes.size());
            for (int j = 0; j < 4; ++j)
                place.v[j] = _mm_set1_epi8(char(vBytes[size_t(j < place.n ? j : 0)]));
        }
        // Bytes p to p + 18 are read: three behind the last start too.
        for (; pEnd - p >= 19; p += 16) {
            __m128i all = _mm_set1_epi8(char(0xFF));
            for (int k = 0; k < nPlaces; ++k) {
                const Place& place = vPlaces[k];
                const __m128i a =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + place.lOffset));
                __m128i eq = _mm_cmpeq_epi8(a, place.v[0]);
                for (int j = 1; j < place.n; ++j)
                    eq = _mm_or_si128(eq, _mm_cmpeq_epi8(a, place.v[j]));
                all = _mm_and_si128(all, eq);
            }
            unsigned lMask = unsigned(_mm_movemask_epi8(all));
            while (lMask) {
                if (MatchesUtf8At(p + std::countr_zero(lMask), pEnd))
                    return true;
                lMask &= lMask - 1;
            }
        }
    }
#endif
    for (; p < pEnd; ++p)
        if (std::find(vLead.begin(), vLead.end(), *p) != vLead.end() && MatchesUtf8At(p, pEnd))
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

void cuFoldedFinder::Wipe()
{
    tmfw::SecretBytes::WipeString(m_sFind);
    if (!m_vFolded.empty())
        sodium_memzero(m_vFolded.data(), m_vFolded.size() * sizeof(char16_t));
    m_vFolded.clear();
    m_first = Variants();
    m_second = Variants();
    for (std::vector<unsigned char>& v : m_vBytesAt) {
        if (!v.empty())
            sodium_memzero(v.data(), v.size());
        v.clear();
    }
    m_nPlaces = 0;
    m_fVector = false;
}

} // namespace qbx
