// The order of subject lines wherever the user sees them listed: alphabetical
// as a German reader expects it. Umlauts sort with their base letters (Ä with
// A), ß as ss, letter case is ignored, and names that still tie are ordered by
// their exact text, so the order is total and stable. It does not depend on
// LANG: the collation is ICU's German one, which needs no system locale.
#pragma once

#include <QCollatorSortKey>
#include <QString>

#include <cstdint>
#include <optional>

namespace qbx {

// < 0, 0 or > 0; 0 only for equal texts.
int SubjectCompare(const QString& a, const QString& b);
inline bool SubjectLess(const QString& a, const QString& b)
{
    return SubjectCompare(a, b) < 0;
}

// A subject made ready for many comparisons, as sorting a long list needs.
// Its first letters are kept as numbers that order like the collation's base
// letters; two subjects that differ there compare as numbers. Only
// subjects that begin alike are compared by their collation keys, each made
// once, when first needed.
class cuSubjectKey
{
public:
    explicit cuSubjectKey(const QString& sText);

    const QString& Text() const { return m_sText; }
    // The same result as SubjectCompare on the two texts.
    int Compare(const cuSubjectKey& o) const
    {
        if (m_fPrefix && o.m_fPrefix) {
            if (m_vPrefix[0] != o.m_vPrefix[0])
                return m_vPrefix[0] < o.m_vPrefix[0] ? -1 : 1;
            if (m_vPrefix[1] != o.m_vPrefix[1])
                return m_vPrefix[1] < o.m_vPrefix[1] ? -1 : 1;
        }
        const int c = Key().compare(o.Key());
        return c != 0 ? c : m_sText.compare(o.m_sText);
    }
    bool operator<(const cuSubjectKey& o) const { return Compare(o) < 0; }

private:
    const QCollatorSortKey& Key() const;

    QString m_sText;
    // Up to eighteen leading base letters (ß counts as s s), seven bits each,
    // nine to a number, the first in the highest bits; 0 stands for the end of
    // the text. Only made when each of them is a character whose base letter
    // is known.
    std::uint64_t m_vPrefix[2] = {0, 0};
    bool m_fPrefix = false;
    mutable std::optional<QCollatorSortKey> m_key;
};

} // namespace qbx
