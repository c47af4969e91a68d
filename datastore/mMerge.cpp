#include "mMerge.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <unistd.h>

#include <vector>

namespace qbx {

namespace {

// Subjects are matched by the collection's own key, so that the merge takes
// two subjects as one exactly where the result would refuse the second.
using Key = cuDataFileSections::FoldedKey;
using Index = QHash<Key, const cuDataFileSection*>;

Index IndexOf(const cuDataFileSections& sections)
{
    Index v;
    v.reserve(sections.Count());
    for (const cuDataFileSection& s : sections)
        v.insert(Key(s.Name()), &s);
    return v;
}

const cuDataFileSection* Find(const Index& v, const Key& key)
{
    return v.value(key, nullptr);
}

// Both absent, or the same subject (letter case included) with the same text.
bool Same(const cuDataFileSection* a, const cuDataFileSection* b)
{
    if (!a || !b)
        return a == b;
    return a->Name() == b->Name() && a->ValueUtf8() == b->ValueUtf8();
}

// Under its subject exactly: Add would strip a "[" that a subject read from
// a file may begin with.
void Put(cuDataFileSections& result, const QString& sSubject, const QByteArray& aValue)
{
    cuDataFileSection& s = result.Add(sSubject);
    s.SetSubjectAsRead(sSubject);
    s.SetValueUtf8(aValue);
}

void Put(cuDataFileSections& result, const cuDataFileSection& s)
{
    Put(result, s.Name(), s.ValueUtf8());
}

struct Conflict
{
    QString sSubject;
    QByteArray aValue;
};

// Whether result has a conflict entry of sSubject ("<sSubject> (Konflikt ...")
// with the text aValue.
bool HasConflictEntry(const cuDataFileSections& result, const QString& sSubject,
                      const QByteArray& aValue)
{
    const QString sPrefix = sSubject + QStringLiteral(" (Konflikt ");
    for (const cuDataFileSection& e : result)
        if (e.ValueUtf8() == aValue &&
            cuDataFileSections::SameSubject(QStringView(e.Name()).left(sPrefix.size()), sPrefix))
            return true;
    return false;
}

// Conflict entries come last: their subjects are chosen once every other
// subject of the result is known, so none of them takes another's place.
void PutConflicts(const std::vector<Conflict>& vConflicts, const QDate& dDay,
                  cuDataFileSections& result, MergeReport& report)
{
    for (const Conflict& c : vConflicts) {
        // Kept already by an earlier merge (the same file merged again, a
        // conflict copy offered in the next run): not kept twice.
        if (HasConflictEntry(result, c.sSubject, c.aValue))
            continue;
        const QString sName = ConflictSubject(c.sSubject, dDay, result);
        Put(result, sName, c.aValue);
        report.vConflicts.append(sName);
    }
}

} // namespace

QString TwoWayMergeNote()
{
    return QStringLiteral("Eine gemeinsame frühere Fassung beider Dateien wurde nicht gefunden. "
                          "Sie wurden daher ohne sie zusammengeführt: Nichts wurde gelöscht, "
                          "und jeder Eintrag, der auf beiden Seiten verschieden lautet, steht "
                          "als Konflikteintrag daneben.");
}

QString ConflictSubject(const QString& sSubject, const QDate& dDay, const cuDataFileSections& taken)
{
    const QString sDay = dDay.toString(QStringLiteral("yyyy-MM-dd"));
    QString sName = QStringLiteral("%1 (Konflikt %2)").arg(sSubject, sDay);
    for (int n = 2; taken.Exists(sName); ++n)
        sName = QStringLiteral("%1 (Konflikt %2, %3)").arg(sSubject, sDay).arg(n);
    return sName;
}

MergeReport MergeThreeWay(const cuDataFileSections& base, const cuDataFileSections& ours,
                          const cuDataFileSections& theirs, const QDate& dDay,
                          cuDataFileSections& result)
{
    MergeReport report;
    const Index vBase = IndexOf(base);
    const Index vOurs = IndexOf(ours);
    const Index vTheirs = IndexOf(theirs);
    std::vector<Conflict> vConflicts;

    for (const cuDataFileSection& o : ours) {
        const Key key(o.Name());
        const cuDataFileSection* b = Find(vBase, key);
        const cuDataFileSection* t = Find(vTheirs, key);
        if (Same(&o, t) || Same(t, b)) {
            Put(result, o); // the same on both sides, or changed by us only
        } else if (Same(&o, b)) {
            // Changed by them only: their text, or their deletion.
            if (t) {
                Put(result, *t);
                report.vChanged.append(t->Name());
            } else {
                report.vRemoved.append(o.Name());
            }
        } else if (!t) {
            Put(result, o); // we changed what they deleted: the change stays
        } else {
            Put(result, o);
            // Only the letter case of the subject differs: no text to keep twice.
            if (o.ValueUtf8() != t->ValueUtf8())
                vConflicts.push_back({o.Name(), t->ValueUtf8()});
        }
    }
    for (const cuDataFileSection& t : theirs) {
        const Key key(t.Name());
        if (Find(vOurs, key))
            continue;
        const cuDataFileSection* b = Find(vBase, key);
        // Not ours: deleted by us (kept deleted when they left it as it was)
        // or added by them.
        if (Same(&t, b))
            continue;
        Put(result, t);
        report.vAdded.append(t.Name());
    }
    // A merge never empties the data: a file of no entry could never be
    // opened again. Where the deletions of both sides together leave
    // nothing, what one side deleted and the other kept stays.
    if (result.Count() == 0 && (ours.Count() > 0 || theirs.Count() > 0)) {
        report.vRemoved.clear();
        for (const cuDataFileSection& o : ours)
            Put(result, o);
        for (const cuDataFileSection& t : theirs) {
            if (Find(vOurs, Key(t.Name())))
                continue;
            Put(result, t);
            report.vAdded.append(t.Name());
        }
    }
    PutConflicts(vConflicts, dDay, result, report);
    return report;
}

MergeReport MergeTwoWay(const cuDataFileSections& ours, const cuDataFileSections& other,
                        const QDate& dDay, cuDataFileSections& result)
{
    MergeReport report;
    report.fTwoWay = true;
    const Index vOther = IndexOf(other);
    const Index vOurs = IndexOf(ours);
    std::vector<Conflict> vConflicts;
    for (const cuDataFileSection& o : ours) {
        Put(result, o);
        const cuDataFileSection* t = Find(vOther, Key(o.Name()));
        if (t && t->ValueUtf8() != o.ValueUtf8())
            vConflicts.push_back({o.Name(), t->ValueUtf8()});
    }
    for (const cuDataFileSection& t : other) {
        if (Find(vOurs, Key(t.Name())))
            continue;
        Put(result, t);
        report.vAdded.append(t.Name());
    }
    PutConflicts(vConflicts, dDay, result, report);
    return report;
}

bool IsConflictCopyName(const QString& sName, const QString& sDataName)
{
    const QString sExt = QStringLiteral(".qbx");
    if (sName == sDataName || !sDataName.endsWith(sExt, Qt::CaseInsensitive) ||
        !sName.endsWith(sExt, Qt::CaseInsensitive))
        return false;
    const QString sBase = sDataName.chopped(sExt.size());
    if (sBase.isEmpty() || !sName.startsWith(sBase))
        return false;
    // What the tool put between the name and the extension.
    const QString sMark = sName.mid(sBase.size(), sName.size() - sBase.size() - sExt.size());
    if (sMark.isEmpty() || !QStringLiteral(" ._-").contains(sMark.at(0)))
        return false;
    return sMark.contains(QStringLiteral("conflict"), Qt::CaseInsensitive) ||
           sMark.contains(QStringLiteral("konflikt"), Qt::CaseInsensitive);
}

QStringList ConflictCopiesOf(const QString& sDataFile)
{
    const QFileInfo fi(sDataFile);
    QStringList v;
    const QDir dir = fi.absoluteDir();
    // Only what the data file's owner (or the writer, root included) made
    // there: a link or another user's file in a shared folder could bring a
    // file that is no one's notes into them.
    const uint lOwner = fi.exists() ? fi.ownerId() : uint(::geteuid());
    for (const QFileInfo& f : dir.entryInfoList(
             QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        if (!f.isFile() || f.isSymLink() || !IsConflictCopyName(f.fileName(), fi.fileName()))
            continue;
        if (f.ownerId() != lOwner && f.ownerId() != uint(::geteuid()))
            continue;
        v.append(f.absoluteFilePath());
    }
    return v;
}

} // namespace qbx
