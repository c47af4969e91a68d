#include "mSortOrder.h"

#include <QCollator>
#include <QList>
#include <QLocale>

#include <algorithm>
#include <array>

namespace qbx {

namespace {

constexpr int PrefixUnits = 9;
constexpr int UnitBits = 7;

// A collator is costly to open; each thread keeps its own, as one may not be
// shared between threads.
const QCollator& GermanCollator()
{
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        c.setIgnorePunctuation(false);
        return c;
    }();
    return collator;
}

// The rank of each character whose base letter is plain: blank, digits,
// punctuation and letters of ASCII, the umlauts with their base letters; 0 for
// every other character (accents, control characters, anything the
// collation may weigh in another way). The ranks of the ASCII characters are
// taken from the collation itself, so they follow its order of base letters.
using RankTable = std::array<std::uint8_t, 256>;

RankTable MakeRanks()
{
    RankTable vRank{};
    QList<QChar> vChars;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        if (!(c >= u'A' && c <= u'Z'))
            vChars.append(QChar(c));
    const QCollator& collator = GermanCollator();
    std::sort(vChars.begin(), vChars.end(),
              [&](QChar a, QChar b) { return collator.compare(QString(a), QString(b)) < 0; });
    std::uint8_t lRank = 0;
    for (qsizetype i = 0; i < vChars.size(); ++i) {
        if (i == 0 || collator.compare(QString(vChars[i - 1]), QString(vChars[i])) != 0)
            ++lRank;
        vRank[vChars[i].unicode()] = lRank;
    }
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        vRank[c] = vRank[c + 0x20];
    const std::pair<char16_t, char16_t> vUmlauts[] = {{u'ä', u'a'}, {u'Ä', u'a'}, {u'ö', u'o'},
                                                      {u'Ö', u'o'}, {u'ü', u'u'}, {u'Ü', u'u'}};
    for (const auto& [cUmlaut, cBase] : vUmlauts)
        vRank[cUmlaut] = vRank[cBase];
    return vRank;
}

const RankTable& Ranks()
{
    thread_local const RankTable vRank = MakeRanks();
    return vRank;
}

} // namespace

int SubjectCompare(const QString& a, const QString& b)
{
    const int c = GermanCollator().compare(a, b);
    return c != 0 ? c : a.compare(b);
}

cuSubjectKey::cuSubjectKey(const QString& sText) : m_sText(sText)
{
    const RankTable& vRank = Ranks();
    std::uint64_t vPrefix[2] = {0, 0};
    int nUnits = 0;
    const auto push = [&](std::uint8_t lRank) {
        if (nUnits < 2 * PrefixUnits) {
            std::uint64_t& l = vPrefix[nUnits / PrefixUnits];
            l = (l << UnitBits) | lRank;
            ++nUnits;
        }
    };
    for (const QChar c : sText) {
        if (nUnits >= 2 * PrefixUnits)
            break;
        const char16_t u = c.unicode();
        if (u == u'ß') {
            push(vRank[u's']);
            push(vRank[u's']);
            continue;
        }
        const std::uint8_t lRank = u < 256 ? vRank[u] : 0;
        if (lRank == 0)
            return; // a character the prefix cannot stand for: keys decide
        push(lRank);
    }
    while (nUnits < 2 * PrefixUnits)
        push(0);
    m_vPrefix[0] = vPrefix[0];
    m_vPrefix[1] = vPrefix[1];
    m_fPrefix = true;
}

const QCollatorSortKey& cuSubjectKey::Key() const
{
    if (!m_key)
        m_key.emplace(GermanCollator().sortKey(m_sText));
    return *m_key;
}

} // namespace qbx
