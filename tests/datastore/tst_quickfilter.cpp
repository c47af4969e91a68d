// The quick filter's rule: which entries pass a typed text, and when one
// filter's hits are enough to look at for another.
#include "DataStoreTestUtil.h"

#include "cuDataFileSection.h"
#include "cuFoldedFinder.h"
#include "cuQuickFilter.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <vector>

using qbx::cuQuickFilter;

class TestQuickFilter : public QObject
{
    Q_OBJECT

private slots:
    // The lock wipes a filter and its finders: nothing of the words is left,
    // and what remains is an empty filter that lets every entry through.
    void wipe_data()
    {
        QTest::addColumn<QString>("sFilter");
        QTest::newRow("one word") << "bank";
        QTest::newRow("two words") << "bank iban";
        QTest::newRow("umlaut and sharp s") << QStringLiteral("Straße ärger");
        QTest::newRow("a surrogate pair") << QStringLiteral("k\U0001F511");
    }
    void wipe()
    {
        QFETCH(QString, sFilter);
        cuQuickFilter filter(sFilter);
        QVERIFY(!filter.IsEmpty());
        QVERIFY(!filter.Matches(QStringLiteral("Arzt"), QStringLiteral("Dienstag")));
        filter.Wipe();
        QVERIFY(filter.IsEmpty());
        QVERIFY(filter.Words().isEmpty());
        QVERIFY(filter.Matches(QStringLiteral("Arzt"), QStringLiteral("Dienstag")));

        qbx::cuFoldedFinder finder(sFilter);
        QCOMPARE(finder.Text(), sFilter);
        QCOMPARE(finder.IndexIn(QStringLiteral("xyz")), -1);
        finder.Wipe();
        QVERIFY(finder.Text().isEmpty());
        QCOMPARE(finder.IndexIn(QStringLiteral("xyz")), 0);
    }

    void matches_data()
    {
        QTest::addColumn<QString>("sFilter");
        QTest::addColumn<QString>("sName");
        QTest::addColumn<QString>("sValue");
        QTest::addColumn<bool>("fMatch");
        QTest::newRow("empty filter") << ""
                                      << "Konto"
                                      << "x" << true;
        QTest::newRow("blanks only") << " \t "
                                     << "Konto"
                                     << "x" << true;
        QTest::newRow("in the subject") << "kont"
                                        << "Bankkonto"
                                        << "" << true;
        QTest::newRow("in the text") << "iban"
                                     << "Bank"
                                     << "Nr.\r\nIBAN DE00" << true;
        QTest::newRow("nowhere") << "bic"
                                 << "Bank"
                                 << "IBAN" << false;
        QTest::newRow("letter case") << "SPARKASSE"
                                     << "sparkasse"
                                     << "" << true;
        QTest::newRow("umlaut case")
            << QStringLiteral("ärger") << QStringLiteral("ÄRGER") << "" << true;
        QTest::newRow("every word, in different places") << "bank iban"
                                                         << "Bank"
                                                         << "IBAN DE00" << true;
        QTest::newRow("one word missing") << "bank bic"
                                          << "Bank"
                                          << "IBAN DE00" << false;
        QTest::newRow("words in any order") << "de00 bank"
                                            << "Bank"
                                            << "IBAN DE00" << true;
        QTest::newRow("tab and no-break space separate")
            << QStringLiteral("bank\tiban\u00A0de00") << "Bank"
            << "IBAN DE00" << true;
        QTest::newRow("a word across the line break does not match") << "nr.iban"
                                                                     << "Bank"
                                                                     << "Nr.\r\nIBAN" << false;
        QTest::newRow("a word across subject and text does not match") << "bankiban"
                                                                       << "Bank"
                                                                       << "IBAN" << false;
        QTest::newRow("word longer than both") << "bankkonto-nummer"
                                               << "Bankkonto"
                                               << "Nummer" << false;
        QTest::newRow("euro sign")
            << QStringLiteral("5€") << "Preis" << QStringLiteral("Nur 5€") << true;
        QTest::newRow("emoji (surrogates)")
            << QStringLiteral("😀") << "Gruß" << QStringLiteral("Hallo 😀!") << true;
    }
    void matches()
    {
        QFETCH(QString, sFilter);
        QFETCH(QString, sName);
        QFETCH(QString, sValue);
        QFETCH(bool, fMatch);
        const cuQuickFilter filter(sFilter);
        QCOMPARE(filter.Matches(sName, sValue), fMatch);
        cuDataFileSection entry;
        entry.SetName(sName);
        entry.SetValue(sValue);
        QCOMPARE(filter.Matches(entry), fMatch);
        // The entry is only read.
        QCOMPARE(entry.Name(), sName);
        QCOMPARE(entry.Value(), sValue);
    }

    void words_data()
    {
        QTest::addColumn<QString>("sFilter");
        QTest::addColumn<QStringList>("vWords");
        QTest::newRow("none") << "  " << QStringList{};
        QTest::newRow("blanks around") << "  bank   iban " << QStringList{"bank", "iban"};
        QTest::newRow("case kept") << "Bank" << QStringList{"Bank"};
    }
    void words()
    {
        QFETCH(QString, sFilter);
        QFETCH(QStringList, vWords);
        const cuQuickFilter filter(sFilter);
        QCOMPARE(filter.Words(), vWords);
        QCOMPARE(filter.IsEmpty(), vWords.isEmpty());
    }

    // Narrows: every entry the first lets through, the second does too, so
    // only the second's hits need to be looked at.
    void narrows_data()
    {
        QTest::addColumn<QString>("sNarrow");
        QTest::addColumn<QString>("sWide");
        QTest::addColumn<bool>("fNarrows");
        QTest::addColumn<bool>("fSame");
        QTest::newRow("a letter more") << "bank"
                                       << "ban" << true << false;
        QTest::newRow("a letter less") << "ban"
                                       << "bank" << false << false;
        QTest::newRow("a word more") << "bank iban"
                                     << "bank" << true << false;
        QTest::newRow("a word less") << "bank"
                                     << "bank iban" << false << false;
        QTest::newRow("inside a longer word") << "sparkasse"
                                              << "kass" << true << false;
        QTest::newRow("other case") << "BANK"
                                    << "bank" << true << true;
        QTest::newRow("order and blanks") << "iban  bank"
                                          << "bank iban" << true << true;
        QTest::newRow("repeated word") << "bank bank"
                                       << "bank" << true << true;
        QTest::newRow("anything narrows empty") << "x"
                                                << "" << true << false;
        QTest::newRow("other word") << "konto"
                                    << "bank" << false << false;
    }
    void narrows()
    {
        QFETCH(QString, sNarrow);
        QFETCH(QString, sWide);
        QFETCH(bool, fNarrows);
        QFETCH(bool, fSame);
        const cuQuickFilter narrow(sNarrow);
        const cuQuickFilter wide(sWide);
        QCOMPARE(narrow.Narrows(wide), fNarrows);
        QCOMPARE(narrow.SameAs(wide), fSame);
        QCOMPARE(wide.SameAs(narrow), fSame);
        // What Narrows promises, on a few entries.
        const QList<QPair<QString, QString>> vEntries = {
            {"Bank", "IBAN DE00"}, {"Sparkasse", "Konto"}, {"bankbankiban", ""}, {"x", "kass"}};
        if (fNarrows)
            for (const auto& [sName, sValue] : vEntries)
                QVERIFY(!narrow.Matches(sName, sValue) || wide.Matches(sName, sValue));
    }

    // Hits over enough entries to be searched in parts: the same entries as
    // one by one, each tag once, ascending, whatever the order given.
    void hitsOfManyEntries()
    {
        constexpr int n = 20011;
        std::vector<cuDataFileSection> vStore(n);
        std::vector<cuQuickFilter::TaggedEntry> vGiven;
        for (int i = 0; i < n; ++i) {
            vStore[size_t(i)].SetName(QStringLiteral("Eintrag %1").arg(i));
            vStore[size_t(i)].SetValue(i % 7 == 0 ? QStringLiteral("Bank IBAN %1").arg(i)
                                                  : QStringLiteral("Notiz"));
            // Tags not in the order of the entries, as the list's lines are.
            vGiven.emplace_back(&vStore[size_t(i)], (i * 7919) % n);
        }
        std::reverse(vGiven.begin(), vGiven.end());
        for (const QString& sFilter : {QStringLiteral("iban"), QStringLiteral("eintrag 1"),
                                       QStringLiteral("nirgends"), QStringLiteral("e")}) {
            const cuQuickFilter filter(sFilter);
            std::vector<int> vExpected;
            for (const auto& [p, lTag] : vGiven)
                if (filter.Matches(*p))
                    vExpected.push_back(lTag);
            std::sort(vExpected.begin(), vExpected.end());
            QCOMPARE(filter.Hits(vGiven), vExpected);
        }
        QVERIFY(cuQuickFilter(QStringLiteral("x")).Hits({}).empty());
    }

    // Entries keep their texts as UTF-8 and are searched so: the search in
    // UTF-8 finds exactly what QString's search without regard to case finds
    // in the entry's decoded text. Random texts over characters of one, two,
    // three and four bytes whose folding is special (case variants of other
    // lengths, up to four variants, a byte-order mark at the start), at
    // lengths around the blocks the search reads at once, searched for pieces
    // of themselves with the letter case turned and for random pieces. Each
    // text is searched in a buffer of exactly its size, so that the sanitizer
    // build sees any read beyond it.
    void utf8SearchAsQtSearches()
    {
        const QStringList vChars = {
            QStringLiteral("a"),          QStringLiteral("A"),          QStringLiteral("b"),
            QStringLiteral("k"),          QStringLiteral("K"),          QStringLiteral("\u212A"),
            QStringLiteral("s"),          QStringLiteral("S"),          QStringLiteral("\u017F"),
            QStringLiteral("ä"),          QStringLiteral("Ä"),          QStringLiteral("ß"),
            QStringLiteral("ẞ"),          QStringLiteral("€"),          QStringLiteral("θ"),
            QStringLiteral("ϑ"),          QStringLiteral("Θ"),          QStringLiteral("ι"),
            QStringLiteral("\u0345"),     QStringLiteral("\u1FBE"),     QStringLiteral("\u2126"),
            QStringLiteral("ω"),          QStringLiteral("\u212B"),     QStringLiteral("å"),
            QStringLiteral("\U00010400"), QStringLiteral("\U00010428"), QStringLiteral("\r\n"),
            QStringLiteral("-")};
        QRandomGenerator rng(20261215);
        auto randomText = [&](int nChars) {
            QString s;
            for (int i = 0; i < nChars; ++i)
                s += vChars.at(int(rng.bounded(vChars.size())));
            return s;
        };
        int nFound = 0;
        for (int round = 0; round < 4000; ++round) {
            QString sText = randomText(int(rng.bounded(0, 60)));
            if (round % 7 == 0)
                sText.prepend(QChar(0xFEFF));
            QString sFind;
            if (round % 3 == 0 || sText.isEmpty()) {
                sFind = randomText(int(rng.bounded(1, 4)));
            } else {
                const qsizetype lAt = rng.bounded(sText.size());
                sFind = sText.mid(lAt, rng.bounded(1, 6));
                sFind = round % 2 ? sFind.toUpper() : sFind.toLower();
            }
            cuDataFileSection entry;
            entry.SetValueUtf8(sText.toUtf8());
            const bool fExpected = entry.Value().contains(sFind, Qt::CaseInsensitive);
            nFound += fExpected;
            const QByteArray& aText = entry.ValueUtf8();
            const std::vector<char> vExact(aText.begin(), aText.end());
            QVERIFY2(qbx::cuFoldedFinder(sFind).In(QByteArrayView(vExact.data(), vExact.size())) ==
                         fExpected,
                     qPrintable(QStringLiteral("\"%1\" in \"%2\"").arg(sFind, sText)));
        }
        // Both outcomes were met often.
        QVERIFY(nFound > 800 && nFound < 3200);
    }

    // Chosen cases: a byte-order mark before a character beyond the first
    // plane (searched by Qt's rule, decoded as the entry decodes it), and
    // bytes that are no UTF-8, each in a buffer of exactly its size.
    void utf8SearchChosenCases_data()
    {
        QTest::addColumn<QByteArray>("aText");
        QTest::addColumn<QString>("sFind");
        QTest::addColumn<bool>("fFound");
        QTest::newRow("mark and emoji")
            << QByteArray("\xEF\xBB\xBF\xF0\x9F\x98\x80") << QStringLiteral("\uFEFF😀") << true;
        QTest::newRow("mark searched for")
            << QByteArray("\xEF\xBB\xBFx") << QStringLiteral("\uFEFFX") << true;
        QTest::newRow("emoji without mark")
            << QByteArray("ab\xF0\x9F\x98\x80") << QStringLiteral("B😀") << true;
        QTest::newRow("broken bytes, match behind them")
            << QByteArray("\xC3\xE2\x82\xF0\x90\x80 ab") << QStringLiteral("AB") << true;
        QTest::newRow("broken bytes, no match")
            << QByteArray("\xC3\xE2\x82\xF0\x90\x80 ab\xC3") << QStringLiteral("b\u00E4") << false;
        QTest::newRow("a lead byte at the very end")
            << QByteArray("xxxxxxxxxxxxxxxxxxxxxxxxxxxxx\xC3") << QStringLiteral("ä") << false;
    }
    void utf8SearchChosenCases()
    {
        QFETCH(QByteArray, aText);
        QFETCH(QString, sFind);
        QFETCH(bool, fFound);
        const std::vector<char> vExact(aText.begin(), aText.end());
        QCOMPARE(qbx::cuFoldedFinder(sFind).In(QByteArrayView(vExact.data(), vExact.size())),
                 fFound);
    }

    // Every length of a broken text around the blocks of sixteen: the search
    // finds what lies in its valid part and stops at the end.
    void utf8SearchOfBrokenTexts()
    {
        const QByteArray aBroken = QByteArray("\xC3\xE2\x82\xF0\x90") + "xyz\xC3\xA4";
        for (int n = 0; n <= 40; ++n) {
            QByteArray a = QByteArray(n, 'x') + aBroken;
            a.truncate(n + (n % aBroken.size()));
            const std::vector<char> v(a.begin(), a.end());
            const QByteArrayView view(v.data(), v.size());
            QCOMPARE(qbx::cuFoldedFinder(QStringLiteral("XYZ")).In(view), a.contains("xyz"));
            QCOMPARE(qbx::cuFoldedFinder(QStringLiteral("Ä")).In(view), a.contains("\xC3\xA4"));
        }
    }
};

QBX_TEST_MAIN(TestQuickFilter)
#include "tst_quickfilter.moc"
