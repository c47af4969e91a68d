// The order of subject lines: German alphabetical order without regard to
// case, ties broken by the exact text; the sort keys agree with the comparison.
#include "DataStoreTestUtil.h"

#include "mSortOrder.h"

#include <QLocale>
#include <QtTest>

#include <algorithm>
#include <random>
#include <vector>

using namespace qbx;

// Two ways to order subject lines are held against each other: SubjectCompare takes two texts
// directly, while a cuSubjectKey is made once per text and then compared with other keys. Fixed
// pairs and a fixed list say what the order is, and a large random set asks only that both ways
// agree. The default locale is switched before the first comparison and stays so for all tests.
// The random generators have fixed seeds, so they give the same numbers in each run.
class TestSortOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The order must not come from the user's locale: with an English
        // default a collator on the default locale would still pass most rows.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("lSign");
        // By character code "B" comes before "a", so a comparison by code would fail this row.
        QTest::newRow("case ignored") << "apfel"
                                      << "Birne" << -1;
        QTest::newRow("case ignored, upper first") << "APFEL"
                                                   << "birne" << -1;
        QTest::newRow("Ä with A") << QStringLiteral("Ärger") << QStringLiteral("Bank") << -1;
        // With Ä read as A, "apfel" is the beginning of "apfelsine" and so comes first. An order
        // that put Ä behind A at once would turn this pair round.
        QTest::newRow("Ä among A") << QStringLiteral("Äpfel") << QStringLiteral("Apfelsine") << -1;
        QTest::newRow("ä after a at the same letters")
            << QStringLiteral("Apfel") << QStringLiteral("Äpfel") << -1;
        QTest::newRow("Ö with O") << QStringLiteral("Öl") << QStringLiteral("Pause") << -1;
        QTest::newRow("ü with u") << QStringLiteral("über") << QStringLiteral("Vase") << -1;
        // Read as "strasse" against "strast", the sixth letter decides: s before t.
        QTest::newRow("ß as ss, before st")
            << QStringLiteral("Straße") << QStringLiteral("Strast") << -1;
        // The counterpart: r before s at the sixth letter. Together the two rows pin ß between
        // "sr" and "st".
        QTest::newRow("ß as ss, after sr")
            << QStringLiteral("Strasr") << QStringLiteral("Straße") << -1;
        QTest::newRow("tie broken by exact text") << "Konto"
                                                  << "konto" << -1;
        // Both read as "strasse", so the exact text decides: s is U+0073, ß is U+00DF.
        QTest::newRow("ß tie broken by exact text")
            << QStringLiteral("Strasse") << QStringLiteral("Straße") << -1;
        QTest::newRow("digits before letters") << "2024"
                                               << "Abend" << -1;
        QTest::newRow("prefix first") << "Bank"
                                      << "Bankkonto" << -1;
        QTest::newRow("equal") << QStringLiteral("Grüße") << QStringLiteral("Grüße") << 0;
        QTest::newRow("empty first") << ""
                                     << "a" << -1;
    }
    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, lSign);
        // Only the sign of a comparison has a meaning, so any negative or positive result is
        // brought to -1 or 1.
        const auto sign = [](int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; };
        QCOMPARE(sign(SubjectCompare(a, b)), lSign);
        // Swapped arguments must give the opposite sign, and 0 for equal texts; sorting relies on
        // this.
        QCOMPARE(sign(SubjectCompare(b, a)), -lSign);
        const cuSubjectKey ka(a), kb(b);
        QCOMPARE(sign(ka.Compare(kb)), lSign);
        QCOMPARE(sign(kb.Compare(ka)), -lSign);
        // Equal texts must give false, since std::sort needs a strict order.
        QCOMPARE(SubjectLess(a, b), lSign < 0);
    }

    // A list as the main window shows it, sorted once by keys and once by the
    // comparison, from a shuffled start.
    void listOrder()
    {
        // No text occurs twice, so exactly one order is right. Close neighbours test the finer
        // rules: "Ärger" before "ärger" by exact text, "Konto" before "konto " by length,
        // "Ölwechsel" before "Ost" because l comes before s.
        const QStringList vExpected = {
            QStringLiteral("2 Termine"), QStringLiteral("Abend"),   QStringLiteral("Ärger"),
            QStringLiteral("ärger"),     QStringLiteral("Bank"),    QStringLiteral("bank2"),
            QStringLiteral("Konto"),     QStringLiteral("konto "),  QStringLiteral("Öl"),
            QStringLiteral("Ölwechsel"), QStringLiteral("Ost"),     QStringLiteral("Strasse"),
            QStringLiteral("Straße"),    QStringLiteral("Straßen"), QStringLiteral("Übung"),
            QStringLiteral("Zahlen"),
        };
        QStringList vShuffled = vExpected;
        std::mt19937 rng(7);
        std::shuffle(vShuffled.begin(), vShuffled.end(), rng);

        QStringList vByCompare = vShuffled;
        std::sort(vByCompare.begin(), vByCompare.end(), SubjectLess);
        QCOMPARE(vByCompare, vExpected);

        std::vector<cuSubjectKey> vKeys;
        for (const QString& s : vShuffled)
            vKeys.emplace_back(s);
        // Sorts by the keys' own operator, without SubjectLess. Text() then gives back the subject
        // of each key for the comparison.
        std::sort(vKeys.begin(), vKeys.end());
        QStringList vByKey;
        for (const cuSubjectKey& k : vKeys)
            vByKey << k.Text();
        QCOMPARE(vByKey, vExpected);
    }

    // Sorting with keys gives the comparison's order for any mix of plain
    // letters, umlauts, ß, digits, punctuation and characters the keys leave
    // to the collation (accents, Greek, a soft hyphen, a tab, a combining
    // mark), with many names that begin alike.
    void keysAgreeWithComparison()
    {
        // Among the pieces are pairs that are easily confused: "ß" and "ss", or "ä" as one
        // character and as "a" with a combining mark. Strung together they also form words that
        // are equal but for case.
        const QStringList vPieces = {
            "a",
            "A",
            QStringLiteral("ä"),
            QStringLiteral("Ä"),
            "o",
            QStringLiteral("ö"),
            "u",
            QStringLiteral("Ü"),
            QStringLiteral("ß"),
            "s",
            "ss",
            "S",
            "z",
            "Z",
            "0",
            "9",
            " ",
            "-",
            ".",
            "'",
            "!",
            "~",
            "_",
            QStringLiteral("é"),
            QStringLiteral("Ω"),
            QStringLiteral("\u00AD"),
            "\t",
            QStringLiteral("a\u0308"),
            QStringLiteral("€"),
            "Konto",
            "konto",
            "Strasse",
        };
        std::mt19937 rng(20261214);
        QStringList vNames;
        for (int i = 0; i < 2500; ++i) {
            // Every third name starts with the same eight characters, so such pairs are decided
            // only after the common beginning.
            QString s = i % 3 == 0 ? QStringLiteral("Eintrag ") : QString();
            // Zero to six pieces. With zero, the name is empty or just "Eintrag ", so the set can
            // hold duplicates too.
            const int nPieces = int(rng() % 7);
            for (int k = 0; k < nPieces; ++k)
                s += vPieces[int(rng() % vPieces.size())];
            vNames << s;
        }
        std::vector<cuSubjectKey> vKeys;
        for (const QString& s : vNames)
            vKeys.emplace_back(s);
        // Compares each name with its neighbour in the unsorted list, 2499 pairs in all. A
        // mismatch shows up here at one pair, before sorting spreads it over the whole list.
        for (int i = 0; i + 1 < vNames.size(); ++i) {
            const auto sign = [](int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; };
            QCOMPARE(sign(vKeys[size_t(i)].Compare(vKeys[size_t(i) + 1])),
                     sign(SubjectCompare(vNames[i], vNames[i + 1])));
        }
        QStringList vByCompare = vNames;
        // std::sort may reorder elements that compare equal. As ties are broken by the exact text,
        // only identical texts do so, and swapping those leaves the list the same. Both sorts must
        // therefore end in the same list.
        std::sort(vByCompare.begin(), vByCompare.end(), SubjectLess);
        std::sort(vKeys.begin(), vKeys.end());
        QStringList vByKey;
        for (const cuSubjectKey& k : vKeys)
            vByKey << k.Text();
        QCOMPARE(vByKey, vByCompare);
    }
};

QBX_TEST_MAIN(TestSortOrder)
#include "tst_sortorder.moc"
