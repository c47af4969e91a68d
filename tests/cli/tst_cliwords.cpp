// The words of a session's command line, split as a shell splits them.
#include "TestEnv.h"

#include "mCliWords.h"

#include <QApplication>
#include <QtTest>

// Feeds single command lines to CliSplitWords() and compares its three results: the success flag,
// the words and the error text. Each row of split_data() is one quoting rule or one unfinished
// line.
class TestCliWords : public QObject
{
    Q_OBJECT

private slots:
    void split_data()
    {
        QTest::addColumn<QString>("sLine");
        QTest::addColumn<bool>("fOk");
        QTest::addColumn<QStringList>("vWords");
        QTest::addColumn<QString>("sError"); // a part of the reason

        using L = QStringList;
        QTest::newRow("blanks and tabs")
            << QStringLiteral("  show\t Bank  ") << true << L{"show", "Bank"} << QString();
        QTest::newRow("empty line") << QString() << true << L{} << QString();
        // Between single quotes the backslash, the double quote and the dollar sign are ordinary
        // characters, and both blanks stay.
        QTest::newRow("single quotes keep all")
            << QStringLiteral("add 'Zwei  W\\\"rter $x'") << true << L{"add", "Zwei  W\\\"rter $x"}
            << QString();
        // Before a double quote, backslash, dollar sign or backtick the backslash is dropped;
        // before the n it stays, so \n remains two characters.
        QTest::newRow("double quotes drop four escapes")
            << QStringLiteral("add \"a \\\" \\\\ \\$ \\` \\n b\"") << true
            << L{"add", "a \" \\ $ ` \\n b"} << QString();
        QTest::newRow("backslash outside quotes")
            << QStringLiteral("show Zwei\\ W\\örter \\'x") << true << L{"show", "Zwei Wörter", "'x"}
            << QString();
        QTest::newRow("quotes joined into one word")
            << QStringLiteral("show \"NOT\"'iz'en") << true << L{"show", "NOTizen"} << QString();
        // Quotes make a word even with nothing between them, unlike the empty line above, which
        // gives no words.
        QTest::newRow("empty quoted words stay")
            << QStringLiteral("search '' \"\"") << true << L{"search", "", ""} << QString();
        QTest::newRow("comment at a word's start")
            << QStringLiteral("ls # alles # mehr") << true << L{"ls"} << QString();
        QTest::newRow("hash inside a word is kept")
            << QStringLiteral("show Nr#1 '#2'") << true << L{"show", "Nr#1", "#2"} << QString();
        QTest::newRow("open single quote")
            << QStringLiteral("show 'Bank") << false << L{} << QStringLiteral("(')");
        // The last quote is escaped and belongs to the word, so the opening one is never closed.
        QTest::newRow("open double quote")
            << QStringLiteral("show \"Bank\\\"") << false << L{} << QStringLiteral("(\")");
        QTest::newRow("backslash at the end")
            << QStringLiteral("show Bank\\") << false << L{} << QStringLiteral("'\\'");
    }
    void split()
    {
        QFETCH(QString, sLine);
        QFETCH(bool, fOk);
        QFETCH(QStringList, vWords);
        QFETCH(QString, sError);
        // The list starts with an old word, so a row passes only if the call replaces the
        // contents, also on failure, where an empty list is expected.
        QStringList vGot{QStringLiteral("alt")};
        QString sGot;
        QCOMPARE(CliSplitWords(sLine, vGot, sGot), fOk);
        QCOMPARE(vGot, vWords);
        if (fOk)
            QVERIFY(sGot.isEmpty());
        else
            QVERIFY2(sGot.contains(sError), qPrintable(sGot));
    }
};

QBX_TEST_MAIN(TestCliWords)
#include "tst_cliwords.moc"
