// The scripted modal handler every test installs: a form without a scripted
// answer is answered as cancelled, never with an exception into the code
// under test, and fails the test that showed it.
#include "TestEnv.h"

#include "mFwModal.h"
#include "pDataFileParser.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using qbxtest::Modal;

// The first two tests show an unscripted form in this process and look at the result and the
// records in Modal(). They announce it with ExpectUnscripted(), since it would otherwise fail
// them. That failure itself can only be observed from outside, so the last test starts a separate
// probe program and judges its exit code and output.
class TestScriptedModal : public QObject
{
    Q_OBJECT

private slots:
    void init() { Modal().Reset(); }

    void unscriptedFormIsCancelledAndRecorded()
    {
        Modal().ExpectUnscripted(QStringLiteral("frmOptions"));
        QVariantMap v{{QStringLiteral("LockAfterSeconds"), 300},
                      {QStringLiteral("LockOnMinimize"), false}};
        // The copy is compared after the call: a cancelled form must leave the caller's values
        // untouched.
        const QVariantMap given = v;
        int lResult = 0;
        try {
            lResult = fwModal().ShowForm(QStringLiteral("frmOptions"), v);
        } catch (...) {
            QFAIL("the handler threw into its caller");
        }
        // 2 is the same number fwAnswerOf() gives for Cancel.
        QCOMPARE(lResult, 2);
        QVERIFY(v == given);
        QCOMPARE(Modal().vUnscripted.size(), 1);
        QCOMPARE(Modal().vUnscripted[0].sForm, QStringLiteral("frmOptions"));
        QVERIFY(Modal().vUnscripted[0].vData == given);
        // The record carries the name of the running test function, which lets a report point to
        // the test that showed the form.
        QCOMPARE(Modal().vUnscripted[0].sTest,
                 QStringLiteral("unscriptedFormIsCancelledAndRecorded"));
        // An unscripted form is also listed among the ordinary calls.
        QCOMPARE(Modal().CallsOf(QStringLiteral("frmOptions")).size(), 1);
    }

    // The document takes the unanswered password dialog for the user's
    // cancel: nothing opened, and no error shown for it.
    void documentTakesItAsCancelled()
    {
        QTemporaryDir dir;
        const QString sPath = dir.filePath(QStringLiteral("notizen.qbx"));
        {
            // The data file is first created with a scripted password; the block ends maker's life
            // before doc opens the same path.
            Modal().ScriptForm(QStringLiteral("frmPassword"), [](QVariantMap& v) {
                v[QStringLiteral("chkCancel")] = false;
                v[QStringLiteral("txtPW")] = QStringLiteral("Geheim-1");
                return 1;
            });
            pDataFileParser maker;
            bool fNew = false;
            QVERIFY(maker.OpenFile(sPath, fNew));
        }
        // Without this the password script would still answer, and the second OpenFile() would
        // succeed.
        Modal().Reset();
        Modal().ExpectUnscripted(QStringLiteral("frmPassword"));
        pDataFileParser doc;
        bool fNew = false;
        QVERIFY(!doc.OpenFile(sPath, fNew));
        QVERIFY(!doc.DataFile());
        QCOMPARE(Modal().vUnscripted.size(), 1);
        // A message box would show up here as a call, so an empty list means the cancel was taken
        // silently.
        QVERIFY(Modal().CallsOf(QStringLiteral("MessageBox")).isEmpty());
    }

    void runFailsOnAnUnscriptedForm_data()
    {
        QTest::addColumn<QStringList>("vFunctions");
        QTest::addColumn<bool>("fBeforeRun");
        QTest::addColumn<bool>("fFails");
        QTest::addColumn<QString>("sReport");
        const QString sForm = QStringLiteral(
            "form frmProbe was shown without a scripted answer (given: ); it was answered as "
            "cancelled");
        const QString sFail = QStringLiteral("FAIL!  : ScriptedModalProbe::");
        QTest::newRow("unscripted")
            << QStringList{"unscripted"} << false << true << sFail + "unscripted() " + sForm;
        QTest::newRow("where a failure is expected")
            << QStringList{"unscriptedWhereAFailureIsExpected"} << false << true
            << sFail + "unscriptedWhereAFailureIsExpected() " + sForm;
        QTest::newRow("announced") << QStringList{"announced"} << false << false << QString();
        // An announcement holds only for the function that makes it: the first function announces,
        // the second shows the form and must still fail.
        QTest::newRow("announced by an earlier function")
            << QStringList{"announcedBefore", "shownAfterTheAnnouncingFunction"} << false << true
            << sFail + "shownAfterTheAnnouncingFunction() " + sForm;
        QTest::newRow("scripted") << QStringList{"scripted"} << false << false << QString();
        // The scripted function passes by itself, so the nonzero exit must come from the form
        // shown earlier; with no function running, the report has a prefix of its own.
        QTest::newRow("before the test functions")
            << QStringList{"scripted"} << true << true << "FAIL outside a test function: " + sForm;
    }

    void runFailsOnAnUnscriptedForm()
    {
        QFETCH(QStringList, vFunctions);
        QFETCH(bool, fBeforeRun);
        QFETCH(bool, fFails);
        QFETCH(QString, sReport);
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the probe run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (fBeforeRun)
            env.insert(QStringLiteral("QBX_PROBE_BEFORE_RUN"), QStringLiteral("1"));
        probe.setProcessEnvironment(env);
        // Both channels are merged so that the report is found whichever one it is written to.
        probe.setProcessChannelMode(QProcess::MergedChannels);
        // QtTest takes function names as arguments and runs just those, in the given order.
        probe.start(QStringLiteral(QBX_PROBE_PATH), vFunctions);
        QVERIFY(probe.waitForFinished(120000));
        const QString sOutput = QString::fromUtf8(probe.readAll());
        // A crash must not pass for the expected failure, so a normal exit is required before the
        // exit code counts.
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        // QtTest's exit code grows with the number of failures, so only zero or nonzero is
        // compared.
        QVERIFY2((probe.exitCode() != 0) == fFails, qPrintable(sOutput));
        if (fFails)
            QVERIFY2(sOutput.contains(sReport), qPrintable(sOutput));
        else
            QVERIFY2(!sOutput.contains(QStringLiteral("frmProbe")), qPrintable(sOutput));
    }
};

QBX_TEST_MAIN(TestScriptedModal)
#include "tst_scriptedmodal.moc"
