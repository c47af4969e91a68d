// The rule of the quick filter above the subject list: an entry passes when
// every word typed is found in its subject line or in its text, letter case
// ignored (as the search does: each UTF-16 unit case-folded). Words are the
// runs of non-blank characters; a filter without words lets every entry pass.
// The filter only reads entries.
#pragma once

#include "cuFoldedFinder.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class cuDataFileSection;

namespace qbx {

class cuQuickFilter
{
public:
    explicit cuQuickFilter(const QString& sText = QString());

    bool IsEmpty() const { return m_vWords.empty(); }
    // The words as typed, in their order.
    QStringList Words() const;

    bool Matches(const QString& sName, const QString& sValue) const;
    bool Matches(const cuDataFileSection& entry) const;

    // The tags (0 or more, each given once) of the entries that pass,
    // ascending. Many entries are searched
    // on every processor at once, each part in the order of the entries'
    // places in memory (the order they were read in, which walks the texts
    // far faster than the list's order).
    using TaggedEntry = std::pair<const cuDataFileSection*, int>;
    std::vector<int> Hits(std::vector<TaggedEntry> vEntries) const;

    // True when every entry this filter lets through is also let through by
    // oWider: each word of oWider lies inside a word of this one. Then only
    // oWider's hits need to be looked at again.
    bool Narrows(const cuQuickFilter& oWider) const;
    // Lets exactly the same entries through (the same words in any order,
    // letter case, blanks and repeats aside).
    bool SameAs(const cuQuickFilter& o) const;
    // Overwrites the words in place and drops them, for the lock; the filter
    // is an empty one then.
    void Wipe();

private:
    std::vector<cuFoldedFinder> m_vWords;
};

} // namespace qbx
