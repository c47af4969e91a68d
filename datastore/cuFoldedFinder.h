// Finds a text without regard to letter case exactly as QString::indexOf
// with Qt::CaseInsensitive does (each UTF-16 unit compared case-folded), but
// fast enough to walk 100,000 texts of 500 characters, 50 million characters,
// while the user waits: the folded units come from a table instead of the
// Unicode tables, and the places where the first two units can match are
// found eight at a time. A search text with surrogates is left to Qt, whose
// folding of a pair depends on its neighbour.
//
// The search window and the quick filter both search with it.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <vector>

namespace qbx {

class cuFoldedFinder
{
public:
    explicit cuFoldedFinder(const QString& sFind);

    // The 0-based position of the first match at or after lFrom, or -1.
    qsizetype IndexIn(QStringView sText, qsizetype lFrom = 0) const;
    bool In(QStringView sText) const { return IndexIn(sText, 0) >= 0; }
    // Whether the UTF-8 text holds a match, by the same rule: each character
    // of the text counts as the UTF-16 units it decodes to. Entries keep their
    // texts as UTF-8; they are searched without decoding them.
    bool In(QByteArrayView sUtf8) const;
    // The text searched for, as given.
    const QString& Text() const { return m_sFind; }
    // Overwrites every copy of the search text the finder holds (the text and
    // its folded units) and empties it, for the lock. A wiped finder is one
    // for an empty text.
    void Wipe();

private:
    // The units that fold to one folded unit: "k", "K" and the Kelvin sign.
    struct Variants
    {
        std::array<char16_t, 4> v{};
        int n = 0;
        bool Collect(char16_t cFolded);
    };

    // pText[0] matches the first unit already.
    bool RestMatches(const char16_t* pText) const;
    // Whether the search text matches the UTF-8 text from p on.
    bool MatchesUtf8At(const unsigned char* p, const unsigned char* pEnd) const;

    const char16_t* m_pFold;
    QString m_sFind;
    std::vector<char16_t> m_vFolded;
    bool m_fTable = true;
    // The first two units have at most four variants each.
    bool m_fVector = false;
    Variants m_first;
    Variants m_second;
    // The bytes that a match in UTF-8 can have at its first four places,
    // where there are at most four; empty where any byte can stand. Without
    // the first, every character is a possible start.
    std::array<std::vector<unsigned char>, 4> m_vBytesAt;
    int m_nPlaces = 0;
};

} // namespace qbx
