// The entry collection: case-insensitive unique keys fixed at Add (the one
// rule for "the same subject"), order of adding, and its errors 1154, 1166
// and 9.
#include "DataStoreTestUtil.h"

#include "cuDataFile.h"

#include <QtTest>

using namespace dstest;

// Exercises cuDataFileSections, mostly through a cuDataFile that each test function builds afresh,
// so no test depends on what another left behind. The _data slots supply the keys, the positions
// and the choice between Item and Remove. Calls expected to fail run inside ErrorOf, and the tests
// then look at the error's number, text or source and, for the table-driven ones, at the count to
// see that the refused call changed nothing. The static SameSubject and KeyHash are also called
// directly and checked against each other and against what Exists answers.
class TestSections : public QObject
{
    Q_OBJECT

private:
    // Collects in iteration order, so a single QCOMPARE checks order and count together. It reads
    // the current Name(), which after a SetName may differ from the key the entry is found by.
    static QStringList Names(const cuDataFileSections& s)
    {
        QStringList v;
        for (const cuDataFileSection& e : s)
            v << e.Name();
        return v;
    }

private slots:
    // Qt Test calls this before the slot of the same name without _data, which then runs once per
    // row. Column names and types must match the QFETCH lines there.
    void duplicateKeyIsRefused_data()
    {
        QTest::addColumn<QString>("sFirst");
        QTest::addColumn<QString>("sSecond");
        QTest::newRow("ascii") << "Konto"
                               << "konto";
        QTest::newRow("upper") << "Konto"
                               << "KONTO";
        QTest::newRow("umlauts") << QStringLiteral("Ärger") << QStringLiteral("ÄRGER");
        QTest::newRow("greek") << QStringLiteral("Σοφία") << QStringLiteral("ΣΟΦΊΑ");
        // Each first character takes two QChars: U+10400 is D801 DC00 and U+10428 is D801 DC28.
        // Folding one QChar at a time would leave them different. The letters behind them show
        // that folding goes on correctly after a pair.
        QTest::newRow("beyond 16 bits")
            << QStringLiteral("\U00010400bc") << QStringLiteral("\U00010428BC");
        // The key keeps its brackets although Name() drops them, so the message must quote
        // '[Konto]' as passed in.
        QTest::newRow("same") << "[Konto]"
                              << "[Konto]";
    }
    void duplicateKeyIsRefused()
    {
        QFETCH(QString, sFirst);
        QFETCH(QString, sSecond);
        cuDataFile df;
        cuDataFileSections& s = df.Sections();
        s.Add(sFirst).SetValue(QStringLiteral("eins"));
        const auto e = ErrorOf([&] { s.Add(sSecond); });
        // QVERIFY leaves the function on failure, so the dereferences below run only when an error
        // was caught.
        QVERIFY(e);
        QCOMPARE(e->Number(), 1166);
        QCOMPARE(e->Description(),
                 QStringLiteral("Eine Sektion namens '%1' ist bereits vorhanden.").arg(sSecond));
        QVERIFY(e->Source().contains(QStringLiteral("cuDataFileSections.Add")));
        // The refused Add must neither append nor overwrite: the first entry keeps its value.
        QCOMPARE(s.Count(), 1);
        QCOMPARE(s.Item(1).Value(), QStringLiteral("eins"));
        QVERIFY(s.Exists(sSecond));
    }

    void lookupIgnoresCaseAndKeepsKeyOnRename()
    {
        cuDataFile df;
        cuDataFileSections& s = df.Sections();
        // The reference is held while "Bank" is added and its address compared afterwards, so
        // entries must not move when the collection grows.
        cuDataFileSection& konto = s.Add(QStringLiteral("Konto"));
        s.Add(QStringLiteral("Bank"));
        QVERIFY(s.Exists(QStringLiteral("KONTO")));
        QVERIFY(!s.Exists(QStringLiteral("Kont")));
        QCOMPARE(&s.Item(QStringLiteral("kOnTo")), &konto);

        // SetName changes only the displayed name; the lookup still goes by the key given to Add.
        konto.SetName(QStringLiteral("KONTO"));
        QCOMPARE(&s.Item(QStringLiteral("konto")), &konto);
        QCOMPARE(s.Item(QStringLiteral("konto")).Name(), QStringLiteral("KONTO"));

        // A new name that differs by more than case is not a key.
        konto.SetName(QStringLiteral("Girokonto"));
        QVERIFY(!s.Exists(QStringLiteral("Girokonto")));
        QCOMPARE(&s.Item(QStringLiteral("Konto")), &konto);
    }

    // The rule the window, quillbox-cli and the merge compare subjects by.
    // The lone surrogates (half an emoji pasted) are where the merge's
    // QString::toCaseFolded() keys used to differ: it turns a lone surrogate
    // into U+FFFD, and leaves a string alone when nothing needs folding.
    void sameSubject_data()
    {
        QTest::addColumn<QString>("s1");
        QTest::addColumn<QString>("s2");
        QTest::addColumn<bool>("fSame");
        QTest::newRow("ascii") << "Konto"
                               << "kONTO" << true;
        QTest::newRow("other text") << "Konto"
                                    << "Konten" << false;
        QTest::newRow("umlauts") << QStringLiteral("Ärger") << QStringLiteral("ÄRGER") << true;
        QTest::newRow("capital sharp s")
            << QStringLiteral("Maß") << QStringLiteral("MA\u1E9E") << true;
        // Folding is one character to one character. The full folding of ß to ss would make these
        // six and seven character words equal.
        QTest::newRow("sharp s is not ss")
            << QStringLiteral("Straße") << QStringLiteral("STRASSE") << false;
        // Σ, σ and ς all fold to σ, so the form used at the end of a word makes no difference.
        QTest::newRow("final sigma") << QStringLiteral("ΣΟΦΟΣ") << QStringLiteral("σοφος") << true;
        QTest::newRow("Kelvin sign") << QStringLiteral("\u212Aonto") << "konto" << true;
        // İ has plain i as its simple lower case but not as its case folding, so a comparison by
        // toLower would wrongly match here.
        QTest::newRow("dotted capital I") << QStringLiteral("\u0130") << "i" << false;
        QTest::newRow("beyond 16 bits")
            << QStringLiteral("\U00010400") << QStringLiteral("\U00010428") << true;
        QTest::newRow("lone surrogates differ")
            << QString(QStringLiteral("A") + QChar(0xDD00))
            << QString(QStringLiteral("A") + QChar(0xDD22)) << false;
        // U+01C6 and U+01C4 are the small and capital forms of one letter. The same lone surrogate
        // follows both and must not stop them from matching.
        QTest::newRow("lone surrogate behind a case pair")
            << QString(QChar(0x01C6) + QString(QChar(0xDC00)))
            << QString(QChar(0x01C4) + QString(QChar(0xDC00))) << true;
    }
    void sameSubject()
    {
        QFETCH(QString, s1);
        QFETCH(QString, s2);
        QFETCH(bool, fSame);
        QCOMPARE(cuDataFileSections::SameSubject(s1, s2), fSame);
        // The rule has to be symmetric, whichever text is stored and whichever is looked up.
        QCOMPARE(cuDataFileSections::SameSubject(s2, s1), fSame);
        cuDataFileSections s;
        s.Add(s1);
        QCOMPARE(s.Exists(s2), fSame);
        // Only one direction is required: different subjects may share a hash, since SameSubject
        // still tells them apart.
        if (fSame)
            QCOMPARE(cuDataFileSections::KeyHash(s1), cuDataFileSections::KeyHash(s2));
    }

    // The lookup finds a key by its hash first: every two characters that
    // SameSubject takes as one must hash alike, or the collection would hold
    // both. Checked for every character and its other cases.
    void sameSubjectHashesAlike()
    {
        int nPairs = 0;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            // Surrogate code points are not characters on their own; sameSubject covers them.
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const QString s = QString::fromUcs4(&c, 1);
            for (const char32_t d : {QChar::toLower(c), QChar::toUpper(c), QChar::toTitleCase(c),
                                     QChar::toCaseFolded(c)}) {
                if (d == c)
                    continue;
                const QString t = QString::fromUcs4(&d, 1);
                // A case mapping alone does not make two characters the same subject, so only
                // pairs the rule accepts must hash alike.
                if (!cuDataFileSections::SameSubject(s, t))
                    continue;
                // Counts hits, not distinct pairs: K and k give four, two from K by lower case and
                // folding, two from k by upper and title case.
                ++nPairs;
                if (cuDataFileSections::KeyHash(s) != cuDataFileSections::KeyHash(t))
                    QFAIL(qPrintable(QStringLiteral("U+%1 and U+%2 hash apart")
                                         .arg(uint(c), 4, 16, QLatin1Char('0'))
                                         .arg(uint(d), 4, 16, QLatin1Char('0'))));
            }
        }
        // Some thousand case pairs in Unicode; far fewer means the loop
        // tested nothing.
        QVERIFY2(nPairs > 2000, qPrintable(QString::number(nPairs)));
    }

    void bracketsAreStrippedFromNameNotFromKey()
    {
        cuDataFile df;
        cuDataFileSections& s = df.Sections();
        QCOMPARE(s.Add(QStringLiteral("[Konto]")).Name(), QStringLiteral("Konto"));
        QVERIFY(!s.Exists(QStringLiteral("Konto")));
        QVERIFY(s.Exists(QStringLiteral("[konto]")));
        // One bracket each side only.
        QCOMPARE(s.Add(QStringLiteral("[[x]]")).Name(), QStringLiteral("[x]"));
        // Only a leading [ and a trailing ] are removed, so reversed brackets stay.
        QCOMPARE(s.Add(QStringLiteral("]y[")).Name(), QStringLiteral("]y["));
    }

    void missingKeyRaises1154_data()
    {
        QTest::addColumn<bool>("fRemove");
        QTest::newRow("Item") << false;
        QTest::newRow("Remove") << true;
    }
    void missingKeyRaises1154()
    {
        QFETCH(bool, fRemove);
        cuDataFile df;
        cuDataFileSections& s = df.Sections();
        s.Add(QStringLiteral("Konto"));
        const auto e = ErrorOf([&] {
            if (fRemove)
                s.Remove(QStringLiteral("Depot"));
            else
                s.Item(QStringLiteral("Depot"));
        });
        QVERIFY(e);
        QCOMPARE(e->Number(), 1154);
        QCOMPARE(e->Description(), QStringLiteral("Die Sektion 'Depot' ist nicht vorhanden."));
        // Both calls raise the same number and text; only the source tells which one failed.
        QVERIFY(e->Source().contains(fRemove ? QStringLiteral("cuDataFileSections.Remove")
                                             : QStringLiteral("cuDataFileSections.Item (Get)")));
        QCOMPARE(s.Count(), 1);
    }

    void positionOutsideRangeRaises9_data()
    {
        QTest::addColumn<int>("lIndex");
        QTest::addColumn<bool>("fRemove");
        // Positions count from 1. With the two entries added below, 1 and 2 are valid, so 0, 3 and
        // -1 lie just outside.
        QTest::newRow("Item 0") << 0 << false;
        QTest::newRow("Item Count+1") << 3 << false;
        QTest::newRow("Item -1") << -1 << false;
        QTest::newRow("Remove 0") << 0 << true;
        QTest::newRow("Remove Count+1") << 3 << true;
    }
    void positionOutsideRangeRaises9()
    {
        QFETCH(int, lIndex);
        QFETCH(bool, fRemove);
        cuDataFile df;
        cuDataFileSections& s = df.Sections();
        s.Add(QStringLiteral("A"));
        s.Add(QStringLiteral("B"));
        const auto e = ErrorOf([&] {
            if (fRemove)
                s.Remove(lIndex);
            else
                s.Item(lIndex);
        });
        QVERIFY(e);
        QCOMPARE(e->Number(), int(tmfw::ErrSubscript));
        QVERIFY(e->Source().contains(fRemove ? QStringLiteral("cuDataFileSections.Remove")
                                             : QStringLiteral("cuDataFileSections.Item (Get)")));
        QCOMPARE(s.Count(), 2);
    }

    void orderIsOrderOfAddingAndSurvivesRemoval()
    {
        cuDataFile df;
        cuDataFileSections& s = df.Sections();
        // The names are deliberately out of alphabetical order, so a sorted container would fail
        // the comparison.
        for (const char* sz : {"B", "A", "D", "C"})
            s.Add(QString::fromLatin1(sz)).SetValue(QString::fromLatin1(sz).toLower());
        QCOMPARE(Names(s), QStringList({"B", "A", "D", "C"}));
        QCOMPARE(s.Item(2).Name(), QStringLiteral("A"));

        s.Remove(QStringLiteral("a"));
        QCOMPARE(Names(s), QStringList({"B", "D", "C"}));
        // Removal closes the gap: position 2 was A and is now D.
        QCOMPARE(s.Item(2).Value(), QStringLiteral("d"));
        QVERIFY(!s.Exists(QStringLiteral("A")));
        // The removed key is free again, the new entry goes to the end.
        s.Add(QStringLiteral("A"));
        // Position 1 is B in B, D, C, A, which leaves D, C, A.
        s.Remove(1);
        QCOMPARE(Names(s), QStringList({"D", "C", "A"}));
        // Lookup by key must still reach the right entry after removals have shifted the
        // positions.
        QCOMPARE(s.Item(QStringLiteral("c")).Value(), QStringLiteral("c"));
        QVERIFY(!s.Exists(QStringLiteral("B")));

        // Clear must drop the keys along with the entries, or Exists would still find D.
        s.Clear();
        QCOMPARE(s.Count(), 0);
        QVERIFY(!s.Exists(QStringLiteral("D")));
        QVERIFY(s.begin() == s.end());
    }

    void worksWithoutAnErrorServiceOfItsOwn()
    {
        // Built without a cuDataFile around it, the collection must still raise the same numbers
        // and texts.
        cuDataFileSections s;
        s.Add(QStringLiteral("Konto"));
        const auto e = ErrorOf([&] { s.Add(QStringLiteral("KONTO")); });
        QVERIFY(e);
        QCOMPARE(e->Number(), 1166);
        QCOMPARE(e->Description(),
                 QStringLiteral("Eine Sektion namens 'KONTO' ist bereits vorhanden."));
        QCOMPARE(ErrorOf([&] { s.Item(QStringLiteral("x")); })->Number(), 1154);
    }
};

QBX_TEST_MAIN(TestSections)
#include "tst_sections.moc"
