// Line ends of entry texts (CR LF) and of the text box and the terminal (LF):
// the conversion both ways, and an entry text's lines.
#include "DataStoreTestUtil.h"

#include "mLineEnds.h"

#include <QtTest>

class TestLineEnds : public QObject
{
    Q_OBJECT

private slots:
    void conversion_data()
    {
        QTest::addColumn<QString>("sEntry"); // as the entry keeps it
        QTest::addColumn<QString>("sLf");    // as the box or the terminal shows it
        QTest::addColumn<QStringList>("vLines");
        QTest::newRow("empty") << ""
                               << "" << QStringList{""};
        QTest::newRow("one line") << "Konto 1234"
                                  << "Konto 1234" << QStringList{"Konto 1234"};
        QTest::newRow("two lines") << "eins\r\nzwei"
                                   << "eins\nzwei" << QStringList{"eins", "zwei"};
        QTest::newRow("final line end") << "eins\r\n"
                                        << "eins\n"
                                        << QStringList{"eins", ""};
        QTest::newRow("empty lines") << "\r\n\r\na\r\n"
                                     << "\n\na\n"
                                     << QStringList{"", "", "a", ""};
        // Beside CR LF line ends a CR alone is a character of the text.
        QTest::newRow("CR alone") << "a\rb\r\nc"
                                  << "a\rb\nc" << QStringList{"a\rb", "c"};
        QTest::newRow("CR at the end") << "a\r\nb\r"
                                       << "a\nb\r" << QStringList{"a", "b\r"};
        QTest::newRow("tab and umlauts") << QStringLiteral("\tä\r\nß") << QStringLiteral("\tä\nß")
                                         << QStringList{QStringLiteral("\tä"), QStringLiteral("ß")};
    }
    void conversion()
    {
        QFETCH(QString, sEntry);
        QFETCH(QString, sLf);
        QFETCH(QStringList, vLines);
        QCOMPARE(qbx::EntryTextToLf(sEntry), sLf);
        QCOMPARE(qbx::EntryTextToLfUtf8(sEntry.toUtf8()), sLf.toUtf8());
        QCOMPARE(qbx::EntryTextFromLf(sLf), sEntry);
        QCOMPARE(qbx::EntryTextLines(sEntry), vLines);
        QCOMPARE(qbx::EntryTextLines(sEntry).join(qbx::EntryLineEnd), sEntry);
    }

    // Typed or piped text may hold both kinds of line end; each becomes one
    // CR LF.
    void fromMixedLineEnds_data()
    {
        QTest::addColumn<QString>("sTyped");
        QTest::addColumn<QString>("sEntry");
        QTest::newRow("CR LF stays one") << "a\r\nb"
                                         << "a\r\nb";
        QTest::newRow("mixed") << "a\r\nb\nc"
                               << "a\r\nb\r\nc";
        QTest::newRow("LF after CR LF") << "a\r\n\nb"
                                        << "a\r\n\r\nb";
        QTest::newRow("only LF") << "\n"
                                 << "\r\n";
        QTest::newRow("LF first") << "\na"
                                  << "\r\na";
        QTest::newRow("CR alone before LF") << "a\r\r\n\rb"
                                            << "a\r\r\n\rb";
    }
    void fromMixedLineEnds()
    {
        QFETCH(QString, sTyped);
        QFETCH(QString, sEntry);
        QCOMPARE(qbx::EntryTextFromLf(sTyped), sEntry);
        QCOMPARE(qbx::EntryTextFromLf(qbx::EntryTextFromLf(sTyped)), sEntry);
    }
};

QBX_TEST_MAIN(TestLineEnds)
#include "tst_lineends.moc"
