// Merging two versions of one set of notes, entry by entry. Entries are
// matched by subject without regard to letter case.
//
// Three-way (a base, the version both sides started from; ours; theirs), per
// subject: a change on one side only (text changed, entry added or deleted)
// wins; the same change on both sides is taken once; different changes on
// both sides keep ours under the subject and add theirs as a conflict entry
// "<Betreff> (Konflikt JJJJ-MM-TT)"; a deletion against a change keeps the
// changed entry. Two-way (no base): entries only in the other set are added,
// the same subject with another text gives a conflict entry, nothing is
// deleted.
//
// A merge never drops a text: every text one side changed or added, and every
// text that both sides kept, is in the result. Nor does it ever leave no entry
// at all (a file that could never be opened again): where the deletions of both
// sides together would, the entries one side deleted stay. A text that a conflict entry
// of the same subject holds already is not added again, so merging the same
// file twice changes nothing the second time.
#pragma once

#include "cuDataFileSections.h"

#include <QDate>
#include <QStringList>

namespace qbx {

// What a merge did, by subject, as the user is told.
struct MergeReport
{
    QStringList vAdded;     // taken from the other side: new there (or restored)
    QStringList vChanged;   // text taken from the other side
    QStringList vRemoved;   // deleted on the other side
    QStringList vConflicts; // the conflict entries added
    bool fTwoWay = false;   // no common version: nothing deleted, every difference a conflict
    bool Changes() const
    {
        return !vAdded.isEmpty() || !vChanged.isEmpty() || !vRemoved.isEmpty() ||
               !vConflicts.isEmpty();
    }
};

// What the user is told of a merge that found no common version (German).
QString TwoWayMergeNote();

// The subject a conflict entry of sSubject gets, made on the date dDay: a
// number is added while that subject is taken in taken.
QString ConflictSubject(const QString& sSubject, const QDate& dDay,
                        const cuDataFileSections& taken);

// Fills result (which must be empty) with the merge of ours and theirs from
// base. Order: ours' entries as they stand, then those only theirs added, in
// their order, then the conflict entries.
MergeReport MergeThreeWay(const cuDataFileSections& base, const cuDataFileSections& ours,
                          const cuDataFileSections& theirs, const QDate& dDay,
                          cuDataFileSections& result);

// Fills result (which must be empty) with ours and what other adds to it.
MergeReport MergeTwoWay(const cuDataFileSections& ours, const cuDataFileSections& other,
                        const QDate& dDay, cuDataFileSections& result);

// Whether sName (a file name without folder) is a conflict copy that a sync
// tool made of the data file named sDataName beside it: "<name>.sync-conflict-
// ....qbx" (Syncthing), "<name> (conflicted copy ...).qbx" (Nextcloud,
// ownCloud), "<name> (Anna's conflicted copy ...).qbx" (Dropbox),
// "<name> (Konflikt ...).qbx" and the like.
bool IsConflictCopyName(const QString& sName, const QString& sDataName);
// The conflict copies beside the data file sDataFile, sorted by name.
QStringList ConflictCopiesOf(const QString& sDataFile);

} // namespace qbx
