// The reserved characters of subject lines and texts: which ones, and what
// replaces them.
#include "DataStoreTestUtil.h"

#include "mReservedChars.h"

#include <QtTest>

class TestReservedChars : public QObject
{
    Q_OBJECT

private slots:
    void check_data()
    {
        QTest::addColumn<QString>("sText");
        QTest::addColumn<bool>("fReserved");
        QTest::addColumn<QString>("sReplaced");
        QTest::newRow("plain") << "Konto" << false << "Konto";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("braces stay") << "a{b}" << false << "a{b}";
        QTest::newRow("both") << "a[b]" << true << "a{b}";
        QTest::newRow("open only") << "[Konto" << true << "{Konto";
        QTest::newRow("close only") << "Konto]" << true << "Konto}";
        QTest::newRow("several lines") << "x\r\n[y]\r\n]]" << true << "x\r\n{y}\r\n}}";
    }
    void check()
    {
        QFETCH(QString, sText);
        QFETCH(bool, fReserved);
        QFETCH(QString, sReplaced);
        QCOMPARE(qbx::HasReservedChars(sText), fReserved);
        QCOMPARE(qbx::ReplaceReservedChars(sText), sReplaced);
        QVERIFY(!qbx::HasReservedChars(qbx::ReplaceReservedChars(sText)));
    }
};

QBX_TEST_MAIN(TestReservedChars)
#include "tst_reservedchars.moc"
