// The program's own options: read before the toolkit starts, answered by the
// real program without a display, and --lock carried over the single-instance
// channel to a running instance (this test process).
#include "ProgramTestUtil.h"

#include "mCommandLine.h"
#include "mCommon.h"
#include "mGlobal.h"
#include "mInstanceLock.h"
#include "muFwStart.h"
#include "pApp.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace qbxtest;

// Lets QVariant hold the enum; the "action" column of optionsAreRead_data() and its QFETCH need
// that, and the macro has to stand at global scope.
Q_DECLARE_METATYPE(CommandLineRequest::eAction)

namespace {

// What one run of the program left behind. The defaults describe a run that did not finish: a
// timed-out child is returned as CrashExit with -1, so comparing it with NormalExit or 0 fails.
struct ChildRun
{
    QProcess::ExitStatus status = QProcess::CrashExit;
    int lExit = -1;
    QString sOut;
    QString sErr;
};

// The program as started from a terminal without any display: were it to
// make its QApplication, it would end at once without status 0, 1 or 2.
QProcess* StartWithoutDisplay(QObject* pParent, const QStringList& vArgs)
{
    // Owned by pParent, so the process object outlives the test function that started it.
    auto* p = new QProcess(pParent);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // An inherited value such as "offscreen" would let a QApplication start without a display, and
    // the tests would then prove nothing about answering before the toolkit.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(QBX_PROGRAM_PATH), vArgs);
    return p;
}

// Waits with the event loop running: this process may be the instance the
// child talks to.
ChildRun Finish(QProcess* p)
{
    ChildRun run;
    // waitForFinished() alone would block this process's event loop, so a child asking this
    // process for a lock would wait for an answer that cannot come. qWaitFor() keeps handling
    // events, for at most 60 seconds.
    if (!QTest::qWaitFor([p] { return p->state() == QProcess::NotRunning; }, 60000)) {
        p->kill();
        p->waitForFinished();
        return run;
    }
    run.status = p->exitStatus();
    run.lExit = p->exitCode();
    // The expected messages contain umlauts ("läuft"), so the bytes are decoded as UTF-8 before
    // they are compared.
    run.sOut = QString::fromUtf8(p->readAllStandardOutput());
    run.sErr = QString::fromUtf8(p->readAllStandardError());
    return run;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_pDir;
    // Lock requests that reached this process, counted by the handler set in initTestCase() and
    // set back to 0 before each test.
    int m_lLocks = 0;

private slots:
    void initTestCase()
    {
        // A plain QWidget is enough as main window: the tests only ask whether it is minimized.
        SetMainWindowFactory([] { return new QWidget; });
        SetLockOnRequest([this] { ++m_lLocks; });
    }

    void init()
    {
        Modal().Reset();
        m_lLocks = 0;
        m_pDir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_pDir->path()).mkpath(QStringLiteral("prog")));
        SetProgramFolder(m_pDir->filePath(QStringLiteral("prog")));
        // Checked before each test, because an instance lock still held from an earlier one would
        // change how a started child answers.
        QVERIFY(InstanceLockIsFree());
    }

    // Qt Test calls this after a failed test too, so an application started by Main() or fwInit()
    // does not last into the next one.
    void cleanup() { EndApp(); }

    void optionsAreRead_data()
    {
        QTest::addColumn<QStringList>("vArgs");
        QTest::addColumn<CommandLineRequest::eAction>("action");
        QTest::addColumn<QString>("sRefused");
        using R = CommandLineRequest;
        const QString none;
        QTest::newRow("nothing") << QStringList() << R::OpenWindow << none;
        QTest::newRow("data file") << QStringList{"/tmp/a.qbx"} << R::OpenWindow << none;
        QTest::newRow("help") << QStringList{"--help"} << R::ShowHelp << none;
        QTest::newRow("version after a file")
            << QStringList{"a.qbx", "--version"} << R::ShowVersion << none;
        QTest::newRow("lock") << QStringList{"--lock"} << R::LockRunning << none;
        // Reading stops at the first deciding option: "--version" wins, and the unknown "--bogus"
        // behind it is not refused.
        QTest::newRow("the first decides")
            << QStringList{"--version", "--bogus", "--help"} << R::ShowVersion << none;
        QTest::newRow("unknown before help")
            << QStringList{"--bogus", "--help"} << R::Refuse << QStringLiteral("--bogus");
        // The refused option is reported as typed, with "=1", so that the message can quote it.
        QTest::newRow("unknown with value")
            << QStringList{"--lock-now=1"} << R::Refuse << QStringLiteral("--lock-now=1");
        QTest::newRow("one dash is the toolkit's")
            << QStringList{"-platform", "offscreen", "-help"} << R::OpenWindow << none;
        QTest::newRow("toolkit option with two dashes")
            << QStringList{"--platform", "offscreen", "--reverse", "--style=Fusion"}
            << R::OpenWindow << none;
        // "--qwindowtitle" takes the next argument as its value, so "--help" is used up here and
        // does not ask for help.
        QTest::newRow("a toolkit option's value is no option")
            << QStringList{"--qwindowtitle", "--help"} << R::OpenWindow << none;
        // The ending decides before the dashes do: an argument ending in ".qbx", in capitals or
        // not, is a data file.
        QTest::newRow("a data file named like an option")
            << QStringList{"--notes.QBX"} << R::OpenWindow << none;
        QTest::newRow("nothing after the end of options")
            << QStringList{"--", "--help", "--bogus"} << R::OpenWindow << none;
    }
    void optionsAreRead()
    {
        QFETCH(QStringList, vArgs);
        QFETCH(CommandLineRequest::eAction, action);
        QFETCH(QString, sRefused);
        // The list starts with the first real argument; the program's name is not part of it.
        const CommandLineRequest request = ReadCommandLine(vArgs);
        QCOMPARE(request.action, action);
        QCOMPARE(request.sOption, sRefused);
    }

    void answersWithoutDisplay_data()
    {
        QTest::addColumn<QStringList>("vArgs");
        QTest::addColumn<int>("lExit");
        QTest::addColumn<QString>("sOut");
        QTest::addColumn<QString>("sErr");
        QTest::newRow("help") << QStringList{"--help"} << 0 << ProgramHelpText() << QString();
        QTest::newRow("help with a data file")
            << QStringList{"daten.qbx", "--help"} << 0 << ProgramHelpText() << QString();
        // The version text comes without a line end and the program adds one; the help text is
        // printed as it is.
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << ProgramVersionText() + QLatin1Char('\n') << QString();
        QTest::newRow("unknown option") << QStringList{"--bogus"} << ExitWrongCall << QString()
                                        << QStringLiteral("quillbox: Unbekannte Option '--bogus'.\n"
                                                          "Hilfe:  quillbox --help\n");
        QTest::newRow("lock with nothing running")
            << QStringList{"--lock"} << ExitFailedCall << QString()
            << QStringLiteral("quillbox: Quillbox! läuft nicht; es wurde nichts gesperrt.\n");
    }
    void answersWithoutDisplay()
    {
        QFETCH(QStringList, vArgs);
        QFETCH(int, lExit);
        QFETCH(QString, sOut);
        QFETCH(QString, sErr);
        const ChildRun run = Finish(StartWithoutDisplay(this, vArgs));
        QCOMPARE(run.status, QProcess::NormalExit);
        // QCOMPARE leaves the test at the first difference, so a wrong run shows its error text
        // before its output and exit code.
        QCOMPARE(run.sErr, sErr);
        QCOMPARE(run.sOut, sOut);
        QCOMPARE(run.lExit, lExit);
        // The help and version are the program's, not placeholders.
        if (vArgs.contains(QStringLiteral("--version")))
            QVERIFY2(QRegularExpression(QStringLiteral("^quillbox \\d+\\.\\d+\\.\\d+\\n$"))
                         .match(run.sOut)
                         .hasMatch(),
                     qPrintable(run.sOut));
        // The expected help comes from the same function the program uses, so an empty text would
        // match itself; looking for the option names rules that out.
        if (vArgs.contains(QStringLiteral("--help")))
            for (const char* pszOption : {"--lock", "--help", "--version"})
                QVERIFY(run.sOut.contains(QLatin1String(pszOption)));
        // Nothing was started that another start could take for an instance.
        QVERIFY(InstanceLockIsFree());
    }

    void lockReachesTheRunningInstance()
    {
        // Answers for the two forms Main() brings up: a new data file in the test folder, then its
        // password.
        Modal().ScriptForm(QStringLiteral("frmDataFile"),
                           DataFileChosen(m_pDir->filePath(QStringLiteral("daten.qbx")), true));
        Modal().ScriptForm(QStringLiteral("frmPassword"), PasswordGiven(QStringLiteral("pw")));
        QVERIFY(Main());
        QVERIFY(fwHoldsInstanceLock());
        // Minimized before the request, so that the check below can tell whether the lock brought
        // the window up.
        MainWindow()->showMinimized();

        const ChildRun run = Finish(StartWithoutDisplay(this, {QStringLiteral("--lock")}));
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.sErr, QString());
        QCOMPARE(run.lExit, 0);
        // The child may be gone before the handler has run here, so the count is waited for.
        QTRY_COMPARE(m_lLocks, 1);
        // A lock asked for by a screen locker does not bring the window up.
        QVERIFY(MainWindow()->isMinimized());
        // The asking start took nothing over.
        QVERIFY(fwHoldsInstanceLock());
    }

    void lockBeforeTheMainWindowIsDropped()
    {
        // The instance is up, its window not yet (a start-up dialog is open):
        // nothing is shown that could be locked.
        QVERIFY(
            fwInit(qbx::SupportEMail, true, qbx::RegAppKey, qbx::FormPosSubKey, qbx::RecentSubKey));
        const ChildRun run = Finish(StartWithoutDisplay(this, {QStringLiteral("--lock")}));
        QCOMPARE(run.lExit, 0);
        // Handles what is still queued; without it a count of 0 could just mean that the request
        // had not been dealt with yet.
        QCoreApplication::processEvents();
        QCOMPARE(m_lLocks, 0);
    }
};

int main(int argc, char** argv)
{
    // Has to come before QApplication, which reads the environment as it starts. The framework is
    // not started here: the tests do that themselves through Main() or fwInit().
    IsolateEnvironment();
    QApplication app(argc, argv);
    fwSetModalHandler(&Modal());
    TestCommandLine tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return FinishRun(QTest::qExec(&tc, argc, argv));
}
#include "tst_commandline.moc"
