// The reserved characters of subject lines and texts: which ones, and what
// replaces them.
#include "DataStoreTestUtil.h"

#include "mReservedChars.h"

#include <QtTest>

// Qt Test runs each checking slot once per row of the _data slot that bears its name. The first
// pair looks at detecting and replacing square brackets, the second at the verdict on a subject
// line and its mended form. A row gives the input, the verdict and the replaced text; the slots
// then feed the result back into the check, so that what is offered instead would be accepted.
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
        // Braces are what brackets turn into. If they counted as reserved, no replaced text could
        // pass the last check in check().
        QTest::newRow("braces stay") << "a{b}" << false << "a{b}";
        QTest::newRow("both") << "a[b]" << true << "a{b}";
        QTest::newRow("open only") << "[Konto" << true << "{Konto";
        QTest::newRow("close only") << "Konto]" << true << "Konto}";
        // All four brackets change, also two in a row, while each CR LF stays as it is.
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

    // The one rule for subject lines, for the window, quillbox-cli and the
    // import; and what the window offers instead.
    void subjectRule_data()
    {
        using qbx::eSubjectFault;
        QTest::addColumn<QString>("sSubject");
        QTest::addColumn<int>("eFault");
        QTest::addColumn<QString>("sMended");
        QTest::newRow("plain") << "Konto" << int(eSubjectFault::None) << "Konto";
        QTest::newRow("spaces and tab stay") << " a\tb " << int(eSubjectFault::None) << " a\tb ";
        QTest::newRow("umlauts") << QStringLiteral("Ärger €") << int(eSubjectFault::None)
                                 << QStringLiteral("Ärger €");
        QTest::newRow("empty") << "" << int(eSubjectFault::Empty) << "";
        // CR LF is one break: two characters become one blank, not two.
        QTest::newRow("CR LF") << "Neu1\r\nNeu2" << int(eSubjectFault::LineBreak) << "Neu1 Neu2";
        QTest::newRow("LF") << "Neu1\nNeu2" << int(eSubjectFault::LineBreak) << "Neu1 Neu2";
        QTest::newRow("CR") << "Neu1\rNeu2" << int(eSubjectFault::LineBreak) << "Neu1 Neu2";
        QTest::newRow("line separator") << QStringLiteral("a\u2028b")
                                        << int(eSubjectFault::LineBreak) << "a b";
        QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b")
                                             << int(eSubjectFault::LineBreak) << "a b";
        // The hex escape ends at "(", which is no hex digit. Only the ESC becomes a blank; "(0"
        // stays.
        QTest::newRow("escape") << "a\x1b(0" << int(eSubjectFault::ControlChar) << "a (0";
        // The NUL is joined in as a QChar, since a plain literal would end there.
        QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
                             << int(eSubjectFault::ControlChar) << "a b";
        QTest::newRow("DEL") << "a\x7f" << int(eSubjectFault::ControlChar) << "a ";
        QTest::newRow("C1 control") << QStringLiteral("a\u009bb") << int(eSubjectFault::ControlChar)
                                    << "a b";
        QTest::newRow("bracket") << "[a" << int(eSubjectFault::ReservedChars) << "{a";
        // Two faults hold here, but one is reported: the line break comes first. Mending cures
        // both at once.
        QTest::newRow("line break before bracket")
            << "[a\nb]" << int(eSubjectFault::LineBreak) << "{a b}";
    }
    void subjectRule()
    {
        QFETCH(QString, sSubject);
        QFETCH(int, eFault);
        QFETCH(QString, sMended);
        QCOMPARE(int(qbx::SubjectFault(sSubject)), eFault);
        QCOMPARE(qbx::MendSubject(sSubject), sMended);
        QCOMPARE(qbx::SubjectFaultText(qbx::SubjectFault(sSubject)).isEmpty(),
                 eFault == int(qbx::eSubjectFault::None));
        // An empty subject mends to an empty one, which is still the fault Empty, so this check
        // leaves it out.
        if (!sMended.isEmpty())
            QCOMPARE(int(qbx::SubjectFault(qbx::MendSubject(sSubject))),
                     int(qbx::eSubjectFault::None));
    }
};

QBX_TEST_MAIN(TestReservedChars)
#include "tst_reservedchars.moc"
