// Run by tst_scriptedmodal as a process of its own: each function shows a
// form through the program's modal seam, so that the run's own verdict shows
// whether a form without a scripted answer fails a test.
#include "TestEnv.h"

#include "mFwModal.h"

#include <QApplication>
#include <QtTest>

namespace {

const QString Form = QStringLiteral("frmProbe");

int ShowProbe()
{
    QVariantMap v;
    return fwModal().ShowForm(Form, v);
}

} // namespace

class ScriptedModalProbe : public QObject
{
    Q_OBJECT

public:
    ScriptedModalProbe()
    {
        // Before any test function runs: nothing there can fail, the run must.
        if (qEnvironmentVariableIsSet("QBX_PROBE_BEFORE_RUN"))
            ShowProbe();
    }

private slots:
    void unscripted() { QCOMPARE(ShowProbe(), 2); }

    // Where a failure is expected, the form must still fail the test, also
    // when the expected failure then does not come.
    void unscriptedWhereAFailureIsExpected()
    {
        QEXPECT_FAIL("", "expected, but does not come", Continue);
        QCOMPARE(ShowProbe(), 2);
    }

    void announced()
    {
        qbxtest::Modal().Reset();
        qbxtest::Modal().ExpectUnscripted(Form);
        QCOMPARE(ShowProbe(), 2);
        QCOMPARE(qbxtest::Modal().vUnscripted.size(), 1);
    }

    // An announcement holds for its own test function only.
    void announcedBefore() { qbxtest::Modal().ExpectUnscripted(Form); }
    void shownAfterTheAnnouncingFunction() { ShowProbe(); }

    void scripted()
    {
        qbxtest::Modal().ScriptForm(Form, [](QVariantMap&) { return 1; });
        QCOMPARE(ShowProbe(), 1);
    }
};

QBX_TEST_MAIN(ScriptedModalProbe)
#include "scriptedmodal_probe.moc"
