// The order of subject lines wherever the user sees them listed: alphabetical
// as a German reader expects it. Umlauts sort with their base letters (Ä with
// A), ß as ss, letter case is ignored, and names that still tie are ordered by
// their exact text, so the order is total and stable. It does not depend on
// LANG: the collation is ICU's German one, which needs no system locale.
#pragma once

#include <QCollatorSortKey>
#include <QString>

namespace qbx {

// < 0, 0 or > 0; 0 only for equal texts.
int SubjectCompare(const QString& a, const QString& b);
inline bool SubjectLess(const QString& a, const QString& b)
{
    return SubjectCompare(a, b) < 0;
}

// A subject with its collation key made once: comparing two keys costs a byte
// comparison instead of a collation, which is what sorting many subjects needs.
class cuSubjectKey
{
public:
    explicit cuSubjectKey(const QString& sText);

    const QString& Text() const { return m_sText; }
    // The same result as SubjectCompare on the two texts.
    int Compare(const cuSubjectKey& o) const
    {
        const int c = m_key.compare(o.m_key);
        return c != 0 ? c : m_sText.compare(o.m_sText);
    }
    bool operator<(const cuSubjectKey& o) const { return Compare(o) < 0; }

private:
    QString m_sText;
    QCollatorSortKey m_key;
};

} // namespace qbx
