// The recent-files list: newest first, one entry per file (names differing only
// in letter case are two files), at most MaxCount entries, kept in the registry
// and shown in a menu.
#include "TestEnv.h"

#include "cuFwInit.h"
#include "muFwHlp.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

using namespace tmfw;

namespace {

// Walks the list through Count and Item alone, as a caller would. Positions count from 1, so the
// loop runs up to and including Count().
QStringList Paths(const IRecentFiles& recent)
{
    // An empty list has a Count of 0, so the loop body is skipped and the result compares equal to
    // an empty QStringList.
    QStringList v;
    for (int i = 1; i <= recent.Count(); ++i)
        v.append(recent.Item(i).Path());
    return v;
}

// Expected lists count downwards because the newest entry stands first: Numbered(15, 4) gives
// datei15 to datei4, twelve paths. With lFrom below lTo the result is empty.
QStringList Numbered(int lFrom, int lTo)
{
    QStringList v;
    for (int i = lFrom; i >= lTo; --i)
        v.append(QStringLiteral("/daten/datei%1.qbx").arg(i));
    return v;
}

} // namespace

// The tests share the one list of fwApp(), so what one leaves there is still there for the next.
// init() parts them by moving the list to an unused registry key. Tests that check what was stored
// either build a second framework object on the same key or go to the registry directly.
class TestRecentFiles : public QObject
{
    Q_OBJECT

    QString m_sKey;
    // Goes up with each call of init() and is not set back, so no two test functions or data rows
    // get the same key.
    int m_lRun = 0;

    IRecentFiles& Recent() { return fwApp()->Settings().RecentFiles(); }

    // A second framework object, as a later run of the program would make.
    static std::unique_ptr<IFramework> NewFramework()
    {
        // The caller owns the framework object. References taken from it, such as next and third
        // below, may be used only while the pointer lives.
        return std::unique_ptr<IFramework>(static_cast<IFramework*>(cuFwInit().CmpInit(64)));
    }

private slots:
    // Qt Test calls this before each test function and, where there is a data table, before each
    // row of it.
    void init()
    {
        m_sKey = QStringLiteral("Software\\QbxTest\\Recent\\2.0\\Run%1").arg(++m_lRun);
        // neverMoreThanMaxCount lowers the limit to 5 and loadingCleansAStoredList to 3; without
        // this line the tests after them would start with the shorter list.
        Recent().SetMaxCount(12);
        // Setting the key loads what is stored under it. Nothing is stored under a new one, so the
        // list starts empty.
        Recent().SetRegistryKey(m_sKey);
        Recent().AttachMenu({});
    }

    // Uses real files, because two names count as one entry when they lead to the same file on
    // disk. Needs a file system that tells letter case apart, or eins.qbx and EINS.qbx would be
    // one file.
    void addPutsFirstAndDropsEntriesOfTheSameFile()
    {
        QTemporaryDir dir;
        const auto path = [&](const char* sz) { return dir.filePath(QLatin1String(sz)); };
        for (const char* sz : {"eins.qbx", "EINS.qbx", "zwei.qbx"}) {
            QFile f(path(sz));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // On Unix this is a symbolic link, which gives eins.qbx a second name.
        QVERIFY(QFile::link(path("eins.qbx"), path("verweis.qbx")));

        IRecentFiles& recent = Recent();
        QCOMPARE(recent.Count(), 0);
        recent.Add(path("eins.qbx"));
        recent.Add(path("zwei.qbx"));
        recent.Add(path("EINS.qbx"));
        QCOMPARE(Paths(recent),
                 QStringList({path("EINS.qbx"), path("zwei.qbx"), path("eins.qbx")}));

        // The list was EINS, zwei, eins. The link leads to eins.qbx, so that entry goes and the
        // name just added takes its place at the front; the count stays at three.
        recent.Add(path("verweis.qbx"));
        QCOMPARE(Paths(recent),
                 QStringList({path("verweis.qbx"), path("EINS.qbx"), path("zwei.qbx")}));
        recent.Add(path("zwei.qbx"));
        QCOMPARE(Paths(recent),
                 QStringList({path("zwei.qbx"), path("verweis.qbx"), path("EINS.qbx")}));

        // Files that are gone count by their names.
        recent.Add(QStringLiteral("/fehlt/a.qbx"));
        // With no file to look at, the text decides, letter case included. The third call moves
        // a.qbx back in front of A.qbx, so these calls add two entries to the three before: five.
        recent.Add(QStringLiteral("/fehlt/A.qbx"));
        recent.Add(QStringLiteral("/fehlt/a.qbx"));
        QCOMPARE(Paths(recent).mid(0, 2),
                 QStringList({QStringLiteral("/fehlt/a.qbx"), QStringLiteral("/fehlt/A.qbx")}));
        QCOMPARE(recent.Count(), 5);
        // An empty path is ignored and raises nothing.
        recent.Add(QString());
        QCOMPARE(recent.Count(), 5);
    }

    void neverMoreThanMaxCount()
    {
        IRecentFiles& recent = Recent();
        QCOMPARE(recent.MaxCount(), 12);
        // Fifteen additions to a list of twelve push datei1 to datei3 off the end, leaving datei15
        // to datei4.
        for (int i = 1; i <= 15; ++i)
            recent.Add(QStringLiteral("/daten/datei%1.qbx").arg(i));
        QCOMPARE(Paths(recent), Numbered(15, 4));

        // A lower limit cuts the list at once, from the old end, without waiting for the next Add:
        // twelve entries become datei15 to datei11.
        recent.SetMaxCount(5);
        QCOMPARE(Paths(recent), Numbered(15, 11));
        // The list is full at five, so the new entry pushes out datei11, and datei12 moves to
        // position 5.
        recent.Add(QStringLiteral("/daten/neu.qbx"));
        QCOMPARE(recent.Count(), 5);
        QCOMPARE(recent.Item(5).Path(), QStringLiteral("/daten/datei12.qbx"));
    }

    void removeTakesOutOneEntry()
    {
        IRecentFiles& recent = Recent();
        for (int i = 1; i <= 4; ++i)
            recent.Add(QStringLiteral("/daten/datei%1.qbx").arg(i));
        // The list reads datei4, datei3, datei2, datei1, so position 2 is datei3.
        recent.Remove(2);
        QCOMPARE(Paths(recent), QStringList({QStringLiteral("/daten/datei4.qbx"),
                                             QStringLiteral("/daten/datei2.qbx"),
                                             QStringLiteral("/daten/datei1.qbx")}));
        // Positions close up after each removal, so the higher one goes first: of datei4, datei2,
        // datei1 this takes datei1, then datei4. The other way round, position 3 would no longer
        // exist.
        recent.Remove(3);
        recent.Remove(1);
        QCOMPARE(Paths(recent), QStringList({QStringLiteral("/daten/datei2.qbx")}));
    }

    void indexOutsideTheListRaises_data()
    {
        QTest::addColumn<int>("lIndex");
        QTest::newRow("zero") << 0;
        // The test adds two entries, so 3 is the first position past the end.
        QTest::newRow("past the end") << 3;
        QTest::newRow("negative") << -1;
    }

    void indexOutsideTheListRaises()
    {
        QFETCH(int, lIndex);
        IRecentFiles& recent = Recent();
        recent.Add(QStringLiteral("/x/a.qbx"));
        recent.Add(QStringLiteral("/x/b.qbx"));
        // Caught by hand because the error number is checked too; the macro used for Remove looks
        // at the exception type alone.
        try {
            recent.Item(lIndex);
            QFAIL("Item did not raise");
        } catch (const FwError& e) {
            QCOMPARE(e.Number(), int(ErrSubscript));
        }
        QVERIFY_THROWS_EXCEPTION(FwError, recent.Remove(lIndex));
        // A refused Remove must leave both entries in place.
        QCOMPARE(recent.Count(), 2);
    }

    void persistsForTheNextRun()
    {
        IRecentFiles& recent = Recent();
        // Twelve of the fourteen stay, datei14 to datei3. Remove(1) takes datei14, and adding
        // datei3, still the last entry, moves it to the front without a new one: eleven entries.
        for (int i = 1; i <= 14; ++i)
            recent.Add(QStringLiteral("/daten/datei%1.qbx").arg(i));
        recent.Remove(1);
        recent.Add(QStringLiteral("/daten/datei3.qbx"));

        // Nothing was saved explicitly and the first framework still runs, so equal lists show
        // that each change is stored as it is made.
        std::unique_ptr<IFramework> pNext = NewFramework();
        IRecentFiles& next = pNext->Settings().RecentFiles();
        next.SetRegistryKey(m_sKey);
        QCOMPARE(Paths(next), Paths(recent));
        QCOMPARE(next.Count(), 11);

        // A shorter list leaves no stale entries behind.
        while (recent.Count() > 2)
            recent.Remove(recent.Count());
        std::unique_ptr<IFramework> pThird = NewFramework();
        IRecentFiles& third = pThird->Settings().RecentFiles();
        third.SetRegistryKey(m_sKey);
        QCOMPARE(Paths(third), Paths(recent));
    }

    // A list edited by hand may have gaps, doubles and more than fit.
    void loadingCleansAStoredList()
    {
        IRegistry& reg = fwApp()->Library().Registry();
        const QString sKey = m_sKey + QStringLiteral("\\");
        // Holds a gap in second place and /a/1.qbx twice, so six stored values make four different
        // files.
        const QStringList vStored = {QStringLiteral("/a/1.qbx"), QString(),
                                     QStringLiteral("/a/2.qbx"), QStringLiteral("/a/1.qbx"),
                                     QStringLiteral("/a/3.qbx"), QStringLiteral("/a/4.qbx")};
        for (int i = 0; i < vStored.size(); ++i)
            QVERIFY(reg.WriteValue(sKey + QString::number(i + 1), vStored[i], HKEY_CURRENT_USER,
                                   RegSz));
        QVERIFY(reg.WriteValue(sKey + QStringLiteral("Count"), int(vStored.size()),
                               HKEY_CURRENT_USER, RegDword));

        IRecentFiles& recent = Recent();
        // The limit must be set before the key, since setting the key loads the list. It applies
        // to entries kept, not to values read: the first three values alone would give just two
        // entries.
        recent.SetMaxCount(3);
        recent.SetRegistryKey(m_sKey);
        QCOMPARE(Paths(recent), QStringList({QStringLiteral("/a/1.qbx"), QStringLiteral("/a/2.qbx"),
                                             QStringLiteral("/a/3.qbx")}));
    }

    // The count is read from a file anyone may edit: a count of millions
    // read as many entries (10,000,000 took 43 s at the start). No more are
    // read than the menu can show; a count below zero is an empty list.
    void storedCountIsHeldToTheMenu_data()
    {
        QTest::addColumn<int>("lCount");
        QTest::addColumn<int>("lExpected");
        QTest::newRow("99,999,999") << 99999999 << 3;
        QTest::newRow("largest number (dword:4294967295 reads as -1)") << -1 << 0;
        QTest::newRow("2^31 - 1") << 2147483647 << 3;
        QTest::newRow("negative") << -5 << 0;
        // Three values are stored, but the count says one, so the other two are not taken up.
        QTest::newRow("one") << 1 << 1;
    }
    void storedCountIsHeldToTheMenu()
    {
        QFETCH(int, lCount);
        QFETCH(int, lExpected);
        IRegistry& reg = fwApp()->Library().Registry();
        const QString sKey = m_sKey + QStringLiteral("\\");
        for (int i = 1; i <= 3; ++i)
            QVERIFY(reg.WriteValue(sKey + QString::number(i), QStringLiteral("/a/%1.qbx").arg(i),
                                   HKEY_CURRENT_USER, RegSz));
        QVERIFY(
            reg.WriteValue(sKey + QStringLiteral("Count"), lCount, HKEY_CURRENT_USER, RegDword));

        IRecentFiles& recent = Recent();
        ::alarm(60); // a loop over millions fails the run instead of hanging it
        // This call does the loading, so the alarm is set just around it; SIGALRM ends the process
        // unless it is handled.
        recent.SetRegistryKey(m_sKey);
        ::alarm(0);
        QCOMPARE(recent.Count(), lExpected);
        // The next change writes the true count.
        recent.Add(QStringLiteral("/a/neu.qbx"));
        // A stored 99999999 becomes 4 here, and a stored -5 becomes 1.
        QCOMPARE(reg.ReadValue(sKey + QStringLiteral("Count"), HKEY_CURRENT_USER, 0),
                 QVariant(lExpected + 1));
    }

    void refreshFillsTheAttachedMenu()
    {
        IRecentFiles& recent = Recent();
        QList<QAction*> vMenu;
        // The separator takes index 0, so the action for list position n stands at index n.
        auto* pSeparator = new QAction(this);
        pSeparator->setSeparator(true);
        vMenu.append(pSeparator);
        for (int i = 1; i <= 12; ++i)
            vMenu.append(new QAction(this));
        recent.AttachMenu(vMenu);
        // With no entries the separator is hidden as well, not just the twelve items.
        recent.Refresh();
        for (QAction* p : vMenu)
            QVERIFY(!p->isVisible());

        recent.Add(QStringLiteral("/daten/eins.qbx"));
        recent.Add(QStringLiteral("/daten/Rechnungen & Briefe.qbx"));
        recent.Refresh();
        QVERIFY(vMenu[0]->isVisible());
        QVERIFY(vMenu[1]->isVisible());
        QVERIFY(vMenu[2]->isVisible());
        for (int i = 3; i <= 12; ++i)
            QVERIFY2(!vMenu[i]->isVisible(), qPrintable(QString::number(i)));
        // Qt takes a single & in an action's text as the mark of a shortcut key, so the one in the
        // path is doubled while the one before the digit does its work.
        QCOMPARE(vMenu[1]->text(), QStringLiteral("&1 /daten/Rechnungen && Briefe.qbx"));
        QCOMPARE(vMenu[2]->text(), QStringLiteral("&2 /daten/eins.qbx"));
        // The data holds the path as it is, without the doubled &, so it can be used to open the
        // file.
        QCOMPARE(vMenu[1]->data().toString(), QStringLiteral("/daten/Rechnungen & Briefe.qbx"));

        // Changes show at once; an empty list hides the separator too.
        recent.Remove(1);
        // No Refresh() was called after Remove(); the list updates the attached items itself.
        QCOMPARE(vMenu[1]->text(), QStringLiteral("&1 /daten/eins.qbx"));
        QVERIFY(!vMenu[2]->isVisible());
        recent.Remove(1);
        QVERIFY(!vMenu[0]->isVisible());
        QVERIFY(!vMenu[1]->isVisible());

        // Menu items that are gone by now are passed over.
        delete vMenu.takeLast();
        for (int i = 1; i <= 12; ++i)
            recent.Add(QStringLiteral("/daten/d%1.qbx").arg(i));
        QVERIFY(vMenu[11]->isVisible());
        // Position 12, d1.qbx, has no item left and is skipped. Positions 1 to 10 have a digit as
        // shortcut, with 0 for the tenth; 11 has none.
        QCOMPARE(vMenu[11]->text(), QStringLiteral("11 /daten/d2.qbx"));
        QCOMPARE(vMenu[10]->text(), QStringLiteral("1&0 /daten/d3.qbx"));
    }

    // Two windows show the list (the main window and a password dialog
    // opened later): a removal through either shows in both, and once the
    // dialog's items are gone the main window's menu is still kept.
    void everyAttachedMenuFollows_data()
    {
        QTest::addColumn<bool>("fDialogGoesFirst");
        QTest::newRow("dialog still open") << false;
        QTest::newRow("dialog closed") << true;
    }
    void everyAttachedMenuFollows()
    {
        QFETCH(bool, fDialogGoesFirst);
        IRecentFiles& recent = Recent();
        auto menu = [this] {
            QList<QAction*> v;
            for (int i = 0; i <= 12; ++i)
                v.append(new QAction(this));
            return v;
        };
        const QList<QAction*> vMain = menu();
        QList<QAction*> vDialog = menu();
        recent.Add(QStringLiteral("/daten/weg.qbx"));
        recent.Add(QStringLiteral("/daten/da.qbx"));
        recent.AttachMenu(vMain);
        recent.Refresh();
        recent.AttachMenu(vDialog);
        recent.Refresh();
        QCOMPARE(vMain[2]->text(), QStringLiteral("&2 /daten/weg.qbx"));
        QCOMPARE(vDialog[2]->text(), QStringLiteral("&2 /daten/weg.qbx"));
        // std::exchange leaves vDialog empty, so the qDeleteAll at the end does not delete these
        // actions a second time. They are destroyed while still attached, which the list has to
        // cope with in Remove.
        if (fDialogGoesFirst)
            qDeleteAll(std::exchange(vDialog, {}));
        recent.Remove(2);
        QVERIFY(vMain[1]->isVisible());
        QVERIFY(!vMain[2]->isVisible());
        if (!fDialogGoesFirst)
            QVERIFY(!vDialog[2]->isVisible());
        // Attached again (the dialog's next showing) it is not kept twice,
        // and a new entry shows everywhere.
        recent.AttachMenu(vMain);
        recent.Add(QStringLiteral("/daten/neu.qbx"));
        QCOMPARE(vMain[1]->text(), QStringLiteral("&1 /daten/neu.qbx"));
        QCOMPARE(vMain[2]->text(), QStringLiteral("&2 /daten/da.qbx"));
        // The actions have the test object as parent, but a QObject deleted earlier takes itself
        // off its parent's list, so nothing is deleted twice.
        qDeleteAll(vMain);
        qDeleteAll(vDialog);
    }
};

QBX_TEST_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
