// Merging notes entry by entry: the rules as tables of cases (base, ours,
// theirs), and random edits on both sides that must never lose a text.
#include "DataStoreTestUtil.h"

#include "mMerge.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace dstest;

namespace {

// Fixed instead of today's date, because the merge writes the day into the subject of a conflict
// entry. The expected strings below spell out 2026-12-14, so changing this day means changing them
// too.
const QDate Day(2026, 12, 14);

// "Bank=1;Post=zwei" → the entries Bank and Post, in this order; "" → none.
// "\n" in a text stands for a line break (CR LF).
void Fill(cuDataFileSections& s, const QString& sSpec)
{
    // Splitting an empty string gives one empty piece, not none. Without this return, "" would
    // produce an entry with an empty subject instead of an empty collection.
    if (sSpec.isEmpty())
        return;
    for (const QString& sEntry : sSpec.split(u';')) {
        // Only the first "=" separates, so a text may itself contain "=". A ";" cannot occur in a
        // subject or a text, since the split above would cut there.
        const qsizetype i = sEntry.indexOf(u'=');
        QString sValue = sEntry.mid(i + 1);
        sValue.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        // The subject as a file's entry line holds it ("[x" stays "[x").
        cuDataFileSection& e = s.Add(sEntry.left(i));
        e.SetSubjectAsRead(sEntry.left(i));
        e.SetValue(sValue);
    }
}

// The inverse of Fill: entries in collection order, CR LF shown as "\n", and "" for an empty
// collection. Comparing two such strings therefore checks the order of the entries as well as
// their subjects and texts.
QString Spec(const cuDataFileSections& s)
{
    QStringList v;
    for (const cuDataFileSection& e : s)
        v << e.Name() + u'=' + QString(e.Value()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return v.join(u';');
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data"; a slot without such a partner runs once. The tables pin the exact result and
// report for chosen cases, while the random test checks properties that must hold for whatever
// edits come up. No state is shared between slots, so each can run alone.
class TestMerge : public QObject
{
    Q_OBJECT

private slots:
    // The result is built from ours: its entries keep their order and theirs' additions follow.
    // The two report columns after the conflicts tell what the result has that ours had not, so a
    // row where only ours changed expects an empty report.
    void threeWay_data()
    {
        QTest::addColumn<QString>("sBase");
        QTest::addColumn<QString>("sOurs");
        QTest::addColumn<QString>("sTheirs");
        QTest::addColumn<QString>("sResult");
        QTest::addColumn<QStringList>("vConflicts");
        QTest::addColumn<QStringList>("vTaken"); // added or changed from theirs
        QTest::addColumn<QStringList>("vRemoved");
        const QStringList none;
        const QString k = QStringLiteral(" (Konflikt 2026-12-14)");

        QTest::newRow("nothing changed") << "A=1;B=2" << "A=1;B=2" << "A=1;B=2" << "A=1;B=2" << none << none << none;
        QTest::newRow("theirs changed a text") << "A=1;B=2" << "A=1;B=2" << "A=1;B=3" << "A=1;B=3" << none << QStringList{"B"} << none;
        QTest::newRow("ours changed a text") << "A=1;B=2" << "A=1;B=9" << "A=1;B=2" << "A=1;B=9" << none << none << none;
        QTest::newRow("each changed another") << "A=1;B=2" << "A=5;B=2" << "A=1;B=6" << "A=5;B=6" << none << QStringList{"B"} << none;
        QTest::newRow("same change on both") << "A=1" << "A=2\nzwei" << "A=2\nzwei" << "A=2\nzwei" << none << none << none;
        // Both sides changed A, each differently. Ours keeps the subject and its place, and
        // theirs' text goes to the end under the subject with the day: "A=ours;B=2;A (Konflikt
        // 2026-12-14)=theirs". Only the conflict list names it, not the added entries.
        QTest::newRow("different changes") << "A=1;B=2" << "A=ours;B=2" << "A=theirs;B=2"
                                           << "A=ours;B=2;A" + k + "=theirs" << QStringList{"A" + k} << none << none;
        QTest::newRow("theirs deleted") << "A=1;B=2" << "A=1;B=2" << "A=1" << "A=1" << none << none << QStringList{"B"};
        QTest::newRow("ours deleted") << "A=1;B=2" << "A=1" << "A=1;B=2" << "A=1" << none << none << none;
        QTest::newRow("both deleted") << "A=1;B=2" << "A=1" << "A=1" << "A=1" << none << none << none;
        // A changed text beats a deletion. B comes back with theirs' text and counts as taken,
        // because ours no longer had it. In the mirrored row below ours already holds the
        // surviving text, so nothing is reported.
        QTest::newRow("ours deleted, theirs changed") << "A=1;B=2" << "A=1" << "A=1;B=3" << "A=1;B=3" << none << QStringList{"B"} << none;
        QTest::newRow("theirs deleted, ours changed") << "A=1;B=2" << "A=1;B=3" << "A=1" << "A=1;B=3" << none << none << none;
        QTest::newRow("theirs added") << "A=1" << "A=1" << "A=1;C=3" << "A=1;C=3" << none << QStringList{"C"} << none;
        QTest::newRow("ours added") << "A=1" << "C=3;A=1" << "A=1" << "C=3;A=1" << none << none << none;
        // "C" and "c" are one subject, and the texts agree, so this is neither a conflict nor an
        // addition; ours' spelling stays.
        QTest::newRow("both added alike") << "A=1" << "A=1;C=3" << "A=1;c=3" << "A=1;C=3" << none << none << none;
        QTest::newRow("both added differently") << "A=1" << "A=1;C=3" << "A=1;C=4"
                                                << "A=1;C=3;C" + k + "=4" << QStringList{"C" + k} << none << none;
        QTest::newRow("subjects without regard to case") << "Bank=1" << "BANK=1" << "bank=1;Post=2"
                                                         << "BANK=1;Post=2" << none << QStringList{"Post"} << none;
        // Theirs alone changed the text, so its spelling of the subject comes along with it:
        // "Ärger=1" becomes "ÄRGER=2", not "Ärger=2".
        QTest::newRow("umlauts without regard to case") << QStringLiteral("Ärger=1") << QStringLiteral("Ärger=1") << QStringLiteral("ÄRGER=2")
                                                        << QStringLiteral("ÄRGER=2") << none << QStringList{QStringLiteral("ÄRGER")} << none;
        QTest::newRow("only the case differs") << "Bank=1" << "BANK=1" << "bank=1" << "BANK=1" << none << none << none;
        // The subject with the day already holds another text, "alt", which must not be
        // overwritten. The number goes inside the bracket, giving "A (Konflikt 2026-12-14, 2)".
        QTest::newRow("conflict subject taken")
            << "A=1;A" + k + "=alt" << "A=2;A" + k + "=alt" << "A=3;A" + k + "=alt"
            << "A=2;A" + k + "=alt;A (Konflikt 2026-12-14, 2)=3" << QStringList{"A (Konflikt 2026-12-14, 2)"} << none << none;
        // Here the subject with the day is not in ours but arrives as an addition from theirs. The
        // free subject must be looked for with theirs' additions in view, or the text 3 would
        // collide with "x".
        QTest::newRow("theirs brings the conflict subject")
            << "A=1" << "A=2" << "A=3;A" + k + "=x"
            << "A=2;A" + k + "=x;A (Konflikt 2026-12-14, 2)=3" << QStringList{"A (Konflikt 2026-12-14, 2)"} << QStringList{"A" + k} << none;
        // Theirs' text 3 is already kept in a conflict entry from another day, found without
        // regard to case. No second copy is made, so merging the same difference again does not
        // pile up entries.
        QTest::newRow("conflict kept before")
            << "A=1" << "A=2;a (konflikt 2026-01-05)=3" << "A=3" << "A=2;a (konflikt 2026-01-05)=3"
            << none << none << none;
        // A rename is not recognised as such: it is a deletion of B plus an addition of Z, and it
        // is reported as both.
        QTest::newRow("renamed on one side") << "A=1;B=2" << "A=1;B=2" << "A=1;Z=2" << "A=1;Z=2" << none << QStringList{"Z"} << QStringList{"B"};
        // Each side deleted what the other kept: no merge leaves no entry.
        QTest::newRow("deletions that would leave nothing") << "A=1;B=2" << "B=2" << "A=1" << "B=2;A=1" << none << QStringList{"A"} << none;
        QTest::newRow("from an empty base") << "" << "A=1" << "A=1;B=2" << "A=1;B=2" << none << QStringList{"B"} << none;
        QTest::newRow("subject that begins with a bracket") << "A=1" << "A=1" << "A=1;[x=2" << "A=1;[x=2" << none << QStringList{"[x"} << none;
        // U+01C6 and U+01C4 are the lower and upper case of one letter, each followed here by a
        // lone surrogate. The row expects a single entry with theirs' spelling and text, not an
        // old and a new one side by side.
        const QString dz = QChar(0x01C6) + QString(QChar(0xDC00));
        const QString DZ = QChar(0x01C4) + QString(QChar(0xDC00));
        QTest::newRow("one subject to the collection, changed by theirs")
            << dz + "=1" << dz + "=1" << DZ + "=2" << DZ + "=2" << none << QStringList{DZ} << none;
    }
    void threeWay()
    {
        QFETCH(QString, sBase);
        QFETCH(QString, sOurs);
        QFETCH(QString, sTheirs);
        QFETCH(QString, sResult);
        QFETCH(QStringList, vConflicts);
        QFETCH(QStringList, vTaken);
        QFETCH(QStringList, vRemoved);
        cuDataFileSections base, ours, theirs, result;
        Fill(base, sBase);
        Fill(ours, sOurs);
        Fill(theirs, sTheirs);
        const qbx::MergeReport r = qbx::MergeThreeWay(base, ours, theirs, Day, result);
        QCOMPARE(Spec(result), sResult);
        QCOMPARE(r.vConflicts, vConflicts);
        // Additions and changes are checked as one list. No row here takes more than one entry
        // from theirs, so the order of the joined lists plays no part.
        QCOMPARE(r.vAdded + r.vChanged, vTaken);
        QCOMPARE(r.vRemoved, vRemoved);
        // Changes() must be true exactly when at least one of the lists has an entry. When only
        // ours changed it is false, even though the result differs from the base.
        QCOMPARE(r.Changes(), !(vConflicts.isEmpty() && vTaken.isEmpty() && vRemoved.isEmpty()));
    }

    // Without a base, an entry missing on one side cannot be told from a deleted one. So every
    // entry of both sides stays, and different texts under one subject always lead to a conflict
    // unless that text was kept before.
    void twoWay_data()
    {
        QTest::addColumn<QString>("sOurs");
        QTest::addColumn<QString>("sOther");
        QTest::addColumn<QString>("sResult");
        QTest::addColumn<QStringList>("vConflicts");
        QTest::addColumn<QStringList>("vAdded");
        const QStringList none;
        const QString k = QStringLiteral(" (Konflikt 2026-12-14)");
        QTest::newRow("other adds") << "A=1" << "B=2" << "A=1;B=2" << none << QStringList{"B"};
        QTest::newRow("the same") << "A=1;B=2" << "B=2;A=1" << "A=1;B=2" << none << none;
        QTest::newRow("nothing is deleted") << "A=1;B=2" << "A=1" << "A=1;B=2" << none << none;
        QTest::newRow("another text") << "A=1" << "A=2" << "A=1;A" + k + "=2" << QStringList{"A" + k} << none;
        QTest::newRow("case of the subject") << "A=1" << "a=1" << "A=1" << none << none;
        QTest::newRow("conflict subject taken") << "A=1;A" + k + "=z" << "A=2"
                                                << "A=1;A" + k + "=z;A (Konflikt 2026-12-14, 2)=2"
                                                << QStringList{"A (Konflikt 2026-12-14, 2)"} << none;
        QTest::newRow("conflict kept before") << "A=1;A (Konflikt 2026-01-05)=2" << "A=2"
                                              << "A=1;A (Konflikt 2026-01-05)=2" << none << none;
        // A final line break alone makes the texts differ, so this is a conflict. It also fixes
        // the order: the added B comes before the conflict entry, although A stands first in the
        // other notes.
        QTest::newRow("lines") << "A=1\nzwei" << "A=1\nzwei\n;B=\n" << "A=1\nzwei;B=\n;A" + k + "=1\nzwei\n"
                               << QStringList{"A" + k} << QStringList{"B"};
        // Subjects are matched as the collection keys them, also where a
        // subject holds a lone surrogate (half an emoji pasted).
        const QString a1 = QStringLiteral("A") + QChar(0xDD00);
        // The two subjects differ only in their lone surrogate. They must stay two entries;
        // treating them as equal would turn the addition into a conflict.
        const QString a2 = QStringLiteral("A") + QChar(0xDD22);
        QTest::newRow("two subjects to the collection")
            << a1 + "=1" << a2 + "=2" << a1 + "=1;" + a2 + "=2" << none << QStringList{a2};
        const QString dz = QChar(0x01C6) + QString(QChar(0xDC00));
        const QString DZ = QChar(0x01C4) + QString(QChar(0xDC00));
        QTest::newRow("one subject to the collection")
            << dz + "=1" << DZ + "=1" << dz + "=1" << none << none;
    }
    void twoWay()
    {
        QFETCH(QString, sOurs);
        QFETCH(QString, sOther);
        QFETCH(QString, sResult);
        QFETCH(QStringList, vConflicts);
        QFETCH(QStringList, vAdded);
        cuDataFileSections ours, other, result;
        Fill(ours, sOurs);
        Fill(other, sOther);
        const qbx::MergeReport r = qbx::MergeTwoWay(ours, other, Day, result);
        QCOMPARE(Spec(result), sResult);
        QCOMPARE(r.vConflicts, vConflicts);
        QCOMPARE(r.vAdded, vAdded);
        // A merge without a base may only add entries, so nothing can be reported as changed or
        // removed.
        QVERIFY(r.vChanged.isEmpty() && r.vRemoved.isEmpty());
    }

    // A name counts as a copy when it begins with the file's own base name, goes on with a
    // separate part that holds a conflict mark, and has the data file's extension. The rows with
    // false each break one of these conditions.
    void conflictCopyNames_data()
    {
        QTest::addColumn<QString>("sName");
        QTest::addColumn<bool>("fCopy");
        QTest::newRow("syncthing") << "notizen.sync-conflict-20261214-101500-ABCDEFG.qbx" << true;
        QTest::newRow("nextcloud") << "notizen (conflicted copy 2026-12-14 101500).qbx" << true;
        QTest::newRow("dropbox") << "notizen (Anna's conflicted copy 2026-12-14).qbx" << true;
        QTest::newRow("german") << "notizen (Konflikt 2026-12-14).qbx" << true;
        QTest::newRow("german dropbox") << "notizen (In Konflikt stehende Kopie von Anna).qbx" << true;
        QTest::newRow("extension in capitals") << "notizen (Konflikt).QBX" << true;
        QTest::newRow("the file itself") << "notizen.qbx" << false;
        QTest::newRow("its backup") << "notizen.bak" << false;
        QTest::newRow("another file") << "notizen-alt.qbx" << false;
        // The mark is there, but it runs straight on from the base name, so this is another file's
        // name.
        QTest::newRow("another name that begins alike") << "notizenkonflikt.qbx" << false;
        QTest::newRow("another file's copy") << "privat (conflicted copy).qbx" << false;
        QTest::newRow("not a data file") << "notizen (Konflikt).txt" << false;
        QTest::newRow("no mark") << "notizen (Kopie).qbx" << false;
    }
    void conflictCopyNames()
    {
        QFETCH(QString, sName);
        QFETCH(bool, fCopy);
        QCOMPARE(qbx::IsConflictCopyName(sName, QStringLiteral("notizen.qbx")), fCopy);
    }

    void conflictCopiesBesideTheFile()
    {
        QTemporaryDir dir;
        const QStringList vNames = {"notizen.qbx", "notizen (Konflikt 1).qbx",
                                    "notizen.sync-conflict-1.qbx", "anders.qbx"};
        for (const QString& s : vNames)
            QVERIFY(WriteBytes(dir.filePath(s), "x"));
        // A directory whose name fits the pattern; the expected list below leaves it out, so the
        // name alone does not decide.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("notizen (Konflikt Ordner).qbx")));
        // A link is no copy a sync tool made, whoever planted it; nor, when a
        // second user can be named (root), is another user's file.
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"),
                            dir.filePath(QStringLiteral("notizen (Konflikt Link).qbx"))));
        // Giving a file to another user needs root. For an ordinary user this case is left out and
        // the rest of the test still runs.
        if (::geteuid() == 0) {
            const QString sForeign = dir.filePath(QStringLiteral("notizen (Konflikt fremd).qbx"));
            QVERIFY(WriteBytes(sForeign, "x"));
            QCOMPARE(::chown(QFile::encodeName(sForeign).constData(), 4711, 4711), 0);
        }
        // The comparison covers the order too: " (" sorts before ".". Full paths are expected, and
        // the file itself is not among its copies.
        QCOMPARE(qbx::ConflictCopiesOf(dir.filePath(QStringLiteral("notizen.qbx"))),
                 (QStringList{dir.filePath(QStringLiteral("notizen (Konflikt 1).qbx")),
                              dir.filePath(QStringLiteral("notizen.sync-conflict-1.qbx"))}));
    }

    // Random edits on both sides of a random base: every text either side
    // changed or added is in the result, ours under its own subject; what
    // neither side touched stays; a side that changed nothing gives the other
    // side's notes exactly.
    void randomEditsLoseNoText()
    {
        // The fixed seed gives the same rounds on each run, so a failure can be repeated. Adding,
        // dropping or reordering a call to rng shifts all later rounds.
        QRandomGenerator rng(20261214);
        // Pairs that differ only in case make the sides meet under different spellings. The
        // subject with the test's own day forces the merge to find another conflict subject when
        // it is already in use.
        const QStringList vPool = {"Bank", "bank", "Post", "POST", "Ärger", "ärger", "Konto",
                                   "Notiz", "Notiz (Konflikt 2026-12-14)", "Zugang", "x", "X"};
        // There are only twelve possible texts: six digits, each with or without a second line.
        // Both sides thus often arrive at the same text by chance, which exercises the rules for
        // equal changes.
        auto randomText = [&] {
            QString s = QString::number(rng.bounded(6));
            if (rng.bounded(4) == 0)
                s += QStringLiteral("\r\nZeile");
            return s;
        };
        // Copies from into to with edits: a sixth of the entries each is deleted, gets a new text
        // or changes case, on average, and half stay as they are. Up to two subjects from the pool
        // are then added, possibly one just deleted, which thus returns with a new text and a new
        // place.
        auto edit = [&](const cuDataFileSections& from, cuDataFileSections& to) {
            for (const cuDataFileSection& e : from) {
                switch (rng.bounded(6)) {
                case 0: // deleted
                    break;
                case 1: // text changed
                    to.Add(e.Name()).SetValue(randomText());
                    break;
                case 2: // letter case of the subject changed
                    to.Add(rng.bounded(2) ? e.Name().toUpper() : e.Name().toLower())
                        .SetValue(e.Value());
                    break;
                default:
                    to.Add(e.Name()).SetValue(e.Value());
                }
            }
            for (int n = rng.bounded(3); n > 0; --n) {
                const QString s = vPool.at(rng.bounded(vPool.size()));
                if (!to.Exists(s))
                    to.Add(s).SetValue(randomText());
            }
        };
        // Looks the subject up by a plain scan, so the checks do not lean on the collection's own
        // lookup. The pointer refers to an entry in s and is good only while s stays unchanged.
        auto find = [](const cuDataFileSections& s, const QString& sName) -> const cuDataFileSection* {
            for (const cuDataFileSection& e : s)
                if (e.Name().compare(sName, Qt::CaseInsensitive) == 0)
                    return &e;
            return nullptr;
        };
        // A new spelling counts as a change just like a new text: "Bank=1" against "BANK=1" is
        // changed. An entry the base lacks is changed too.
        auto changed = [&](const cuDataFileSection& e, const cuDataFileSections& base) {
            const cuDataFileSection* b = find(base, e.Name());
            return !b || b->Name() != e.Name() || b->Value() != e.Value();
        };
        // Ignores the subject on purpose, since a text of theirs may end up under a conflict
        // subject.
        auto hasText = [](const cuDataFileSections& s, const QString& sValue) {
            for (const cuDataFileSection& e : s)
                if (e.Value() == sValue)
                    return true;
            return false;
        };
        for (int nRound = 0; nRound < 2000; ++nRound) {
            cuDataFileSections base, ours, theirs, result;
            // Of a pair such as "Bank" and "bank" the first one drawn gets in, and Exists keeps
            // out the other.
            for (const QString& s : vPool)
                if (rng.bounded(2) && !base.Exists(s))
                    base.Add(s).SetValue(randomText());
            edit(base, ours);
            edit(base, theirs);
            const auto r = qbx::MergeThreeWay(base, ours, theirs, Day, result);
            // Put together before the checks, so that a failing one can show the whole round. The
            // checks stand in the slot itself because the QtTest macros return from the function
            // they are in.
            const QString sCase = QStringLiteral("Runde %1: Basis %2 | unsere %3 | ihre %4 → %5")
                                      .arg(nRound)
                                      .arg(Spec(base), Spec(ours), Spec(theirs), Spec(result));
            for (const cuDataFileSection& o : ours) {
                const cuDataFileSection* p = find(result, o.Name());
                if (changed(o, base))
                    QVERIFY2(p && p->Name() == o.Name() && p->Value() == o.Value(), qPrintable(sCase));
                // Only an entry both sides still have and neither changed must stay. If theirs
                // deleted it, t is null and the entry may be gone.
                const cuDataFileSection* t = find(theirs, o.Name());
                if (t && !changed(o, base) && !changed(*t, base))
                    QVERIFY2(p && p->Value() == o.Value(), qPrintable(sCase));
            }
            for (const cuDataFileSection& t : theirs)
                if (changed(t, base))
                    QVERIFY2(hasText(result, t.Value()), qPrintable(sCase));
            // Nothing comes from nowhere.
            for (const cuDataFileSection& e : result)
                QVERIFY2(hasText(ours, e.Value()) || hasText(theirs, e.Value()), qPrintable(sCase));
            // A reported conflict must name the subject actually used in the result, including any
            // number added to it.
            for (const QString& sConflict : r.vConflicts)
                QVERIFY2(result.Exists(sConflict), qPrintable(sCase));

            // Never no entry from sides that have some.
            if (ours.Count() > 0 || theirs.Count() > 0)
                QVERIFY2(result.Count() > 0, qPrintable(sCase));

            // One side's changes alone are that side; a side that deleted
            // every entry leaves the other's instead of nothing.
            cuDataFileSections same;
            qbx::MergeThreeWay(base, ours, base, Day, same);
            // Theirs equals the base here, so the result must be ours in the same order too. If
            // ours is empty, the base comes back.
            QCOMPARE(Spec(same), Spec(ours.Count() > 0 ? ours : base));
            cuDataFileSections theirsOnly;
            qbx::MergeThreeWay(base, base, theirs, Day, theirsOnly);
            QStringList vGot = Spec(theirsOnly).split(u';');
            QStringList vWant = Spec(theirs.Count() > 0 ? theirs : base).split(u';');
            // Sorted, because only the content must match: the result follows the order of the
            // base, while theirs may have deleted an entry and added it again at its end. Two
            // empty sides both split into one empty string and compare equal.
            vGot.sort();
            vWant.sort();
            QCOMPARE(vGot, vWant);

            cuDataFileSections two;
            // The same two sides merged without their base: ours must come through with subject
            // and text unchanged, while for theirs it is enough that each text is found somewhere.
            const auto r2 = qbx::MergeTwoWay(ours, theirs, Day, two);
            for (const cuDataFileSection& o : ours) {
                const cuDataFileSection* p = find(two, o.Name());
                QVERIFY(p && p->Name() == o.Name() && p->Value() == o.Value());
            }
            for (const cuDataFileSection& t : theirs)
                QVERIFY(hasText(two, t.Value()));
            // Ties the report to the result: with ours 3 entries, 1 added and 1 conflict, there
            // must be 5. An entry added without being reported, or reported without being added,
            // breaks the sum.
            QCOMPARE(two.Count(), ours.Count() + r2.vAdded.size() + r2.vConflicts.size());
        }
    }
};

// The class with Q_OBJECT lives in this source file, so the moc output has to be included here,
// after the class is complete; without it the meta-object code would be missing when linking.
QBX_TEST_MAIN(TestMerge)
#include "tst_merge.moc"
