// Start-up and shut-down: the framework start and its failure window, the
// single-instance lock with a second process, Main to the open data file and
// EndApp back to nothing.
#include "ProgramTestUtil.h"

#include "cuFwInit.h"
#include "mCommon.h"
#include "mFwModal.h"
#include "mGlobal.h"
#include "mInstanceLock.h"
#include "muFwStart.h"
#include "pApp.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QLockFile>
#include <QPointer>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace qbxtest;

namespace {

// Who holds the lock, read without taking it: a probe that takes the lock,
// however briefly, can make a starting program believe another one runs.
qint64 LockHolder()
{
    qint64 lPid = 0;
    QLockFile lock(InstanceLockPath());
    return lock.getLockInfo(&lPid, nullptr, nullptr) ? lPid : 0;
}

bool StartFrameworkInit()
{
    return fwInit(qbx::SupportEMail, true, qbx::RegAppKey, qbx::FormPosSubKey, qbx::RecentSubKey);
}

QList<QWidget*> OpenWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QWidget*> v;
    for (QWidget* p : QApplication::topLevelWidgets())
        if (!p->parentWidget())
            v.append(p);
    return v;
}

QProcess* StartProgram(QObject* pParent, const QStringList& vArgs = {})
{
    auto* p = new QProcess(pParent);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(QBX_PROGRAM_PATH), vArgs);
    return p;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_pDir;

    QString Path(const QString& sName) const { return m_pDir->filePath(sName); }

    // A live process under the given name (a copy of sleep), to stand as the
    // owner a lock file names.
    bool StartNamedProcess(QProcess& p, const QString& sName, int lSeconds)
    {
        const QString sExe = Path(sName);
        if (!QFile::copy(QStringLiteral("/bin/sleep"), sExe) ||
            !QFile::setPermissions(sExe, QFile::ReadOwner | QFile::ExeOwner))
            return false;
        p.start(sExe, {QString::number(lSeconds)});
        return p.waitForStarted();
    }

    void ScriptNewDataFile(const QString& sFile)
    {
        Modal().ScriptForm(QStringLiteral("frmDataFile"), DataFileChosen(sFile, true));
        Modal().ScriptForm(QStringLiteral("frmPassword"), PasswordGiven(QStringLiteral("pw")));
    }

    // Reads a setting the run left behind, then lets the framework go again.
    QString SettingAfterwards(const QString& sKey, const QString& sName)
    {
        StartFramework();
        QString s;
        {
            SettingsStore store;
            s = store.Registry()
                    .GetSetting(sKey, sName, tmfw::HKEY_CURRENT_USER, QStringLiteral("<none>"))
                    .toString();
        }
        fwTerminate(false);
        return s;
    }

private slots:
    void initTestCase()
    {
        SetMainWindowFactory([] {
            auto* p = new QWidget;
            p->setWindowTitle(qbx::AppTitle + QStringLiteral(" - ") + App()->DataFilename());
            return p;
        });
    }

    void init()
    {
        Modal().Reset();
        m_pDir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_pDir->path()).mkpath(QStringLiteral("prog")));
        SetProgramFolder(Path(QStringLiteral("prog")));
        QVERIFY(!fwApp());
        QVERIFY(InstanceLockIsFree());
        // Each test starts without remembered settings.
        StartFramework();
        {
            SettingsStore store;
            store.Clear();
        }
        fwTerminate(false);
    }

    void cleanup()
    {
        EndApp();
        QVERIFY(OpenWindows().isEmpty());
    }

    void missingFrameworkShowsTheFailureWindow()
    {
        const QStringList vSaved = cuFwInit::LibrarySearchPath();
        cuFwInit::SetLibrarySearchPath({Path(QStringLiteral("prog"))});
        QVariantMap vShown;
        Modal().ScriptForm(QStringLiteral("fuFwCore"), [&vShown](QVariantMap& v) {
            vShown = v;
            return 0;
        });
        const bool fOk = StartFrameworkInit();
        cuFwInit::SetLibrarySearchPath(vSaved);

        QVERIFY(!fOk);
        QCOMPARE(vShown.value("lNumber").toInt(), 429);
        QVERIFY(vShown.value("sSource").toString().contains(QStringLiteral("cuFwInit.CmpInit")));
        QVERIFY(vShown.value("sDescription").toString().contains(QStringLiteral("libtmfwhl40.so")));
        QVERIFY(!fwApp());
        QVERIFY(!AppEx());
        QVERIFY(!fwHoldsInstanceLock());
        QVERIFY(InstanceLockIsFree());
    }

    void lockedWithoutAnswerShowsThreeLines()
    {
        QLockFile other(InstanceLockPath());
        QVERIFY(other.tryLock(0));
        QVERIFY(!StartFrameworkInit());
        const QList<ScriptedModal::Call> vBoxes = Modal().CallsOf(QStringLiteral("MessageBox"));
        QCOMPARE(vBoxes.size(), 1);
        QCOMPARE(vBoxes[0].sText,
                 QStringLiteral("Es läuft bereits eine Instanz von 'Quillbox!'.\r\n"
                                "Es ist nicht vorgesehen, mehrere Instanzen dieses Programms zu "
                                "starten.\r\nBitte aktivieren Sie die laufende Instanz in der "
                                "Taskleiste."));
        QCOMPARE(vBoxes[0].sTitle, qbx::AppTitle);
        QCOMPARE(vBoxes[0].lStyle, 48);
        QVERIFY(!fwApp());
        QVERIFY(other.isLocked());
    }

    void mainOpensAndEndAppReleases()
    {
        const QString sFile = Path(QStringLiteral("daten.qbx"));
        ScriptNewDataFile(sFile);
        QVERIFY(Main());
        QVERIFY(fwHoldsInstanceLock());
        QVERIFY(!InstanceLockIsFree());
        QPointer<QWidget> pMain = MainWindow();
        QVERIFY(pMain && pMain->isVisible());
        QCOMPARE(pMain->windowTitle(), QStringLiteral("Quillbox! - ") + sFile);
        QVERIFY(QFile::exists(sFile));
        FileDialogs().SetInitialFolder(m_pDir->path());

        EndApp();
        QVERIFY(!App());
        QVERIFY(!AppEx());
        QVERIFY(!fwApp());
        QVERIFY(!MainWindow());
        QVERIFY(OpenWindows().isEmpty());
        QVERIFY(!pMain);
        QVERIFY(InstanceLockIsFree());
        QCOMPARE(SettingAfterwards(QString(), QStringLiteral("DataFile")), sFile);
        QCOMPARE(SettingAfterwards(QString(), QStringLiteral("LastPath")), m_pDir->path());
        QCOMPARE(SettingAfterwards(QStringLiteral("RecentFiles"), QStringLiteral("1")), sFile);
    }

    void eventsRunWhileALargeFileIsRead()
    {
        const QString sFile = Path(QStringLiteral("gross.qbx"));
        QByteArray text;
        for (int i = 0; i < 2000; ++i)
            text += "[Eintrag " + QByteArray::number(i) + "]\r\nText\r\n";
        QVERIFY(WriteFile(sFile, text));
        Modal().ScriptForm(QStringLiteral("frmDataFile"), DataFileChosen(sFile));
        // Nothing else in the start-up runs the event loop: a timer can only
        // fire from the reader's hook.
        bool fFired = false;
        bool fDuringOpen = false;
        QTimer::singleShot(0, this, [&] {
            fFired = true;
            fDuringOpen = App() && !MainWindow();
        });
        QVERIFY(Main());
        QVERIFY(fFired);
        QVERIFY(fDuringOpen);
        QCOMPARE(App()->DataFile()->Sections().Count(), 2000);
    }

    void startEndsEarly_data()
    {
        QTest::addColumn<bool>("fQuit"); // in the no-data-file dialog, else at the password
        QTest::newRow("Programm beenden") << true;
        // Cancelling the new file's password leads back to the dialog.
        QTest::newRow("password cancelled, then Programm beenden") << false;
    }

    void startEndsEarly()
    {
        QFETCH(bool, fQuit);
        const QString sFile = Path(QStringLiteral("neu.qbx"));
        if (fQuit) {
            Modal().ScriptForm(QStringLiteral("frmDataFile"), ProgramEnded());
        } else {
            Modal().ScriptForm(QStringLiteral("frmDataFile"), DataFileChosen(sFile, true));
            Modal().ScriptForm(QStringLiteral("frmPassword"), PasswordCancelled());
            Modal().ScriptForm(QStringLiteral("frmDataFile"), ProgramEnded());
        }
        QVERIFY(!Main());
        QCOMPARE(Modal().CallsOf(QStringLiteral("frmDataFile")).size(), fQuit ? 1 : 2);
        QVERIFY(!App());
        QVERIFY(!fwApp());
        QVERIFY(!MainWindow());
        QVERIFY(OpenWindows().isEmpty());
        QVERIFY(InstanceLockIsFree());
        QVERIFY(!QFile::exists(sFile));
        QCOMPARE(Modal().CallsOf(QStringLiteral("frmPassword")).size(), fQuit ? 0 : 1);
        // Only a file that opened is remembered: nothing is written.
        QCOMPARE(SettingAfterwards(QString(), QStringLiteral("DataFile")),
                 QStringLiteral("<none>"));
    }

    void errorInMainIsShownAndEnds()
    {
        // The locator's dialog fails: the error reaches the user, then EndApp.
        const QString sFailure = QStringLiteral("Das Formular kann nicht angezeigt werden.");
        Modal().ScriptFormFailure(QStringLiteral("frmDataFile"),
                                  tmfw::FwError(tmfw::ErrInvalidCall, sFailure));
        QVERIFY(Main() == false);
        QCOMPARE(Modal().CallsOf(QStringLiteral("frmDataFile")).size(), 1);
        const QList<ScriptedModal::Call> vBoxes = Modal().CallsOf(QStringLiteral("MessageBox"));
        QCOMPARE(vBoxes.size(), 1);
        QVERIFY2(vBoxes[0].sText.contains(sFailure), qPrintable(vBoxes[0].sText));
        QVERIFY2(vBoxes[0].sText.contains(QStringLiteral("mGlobal.Main")),
                 qPrintable(vBoxes[0].sText));
        QVERIFY(!fwApp());
        QVERIFY(InstanceLockIsFree());
    }

    void secondProcessBringsTheFirstForward()
    {
        ScriptNewDataFile(Path(QStringLiteral("daten.qbx")));
        QVERIFY(Main());
        MainWindow()->showMinimized();
        QVERIFY(MainWindow()->isMinimized());

        QProcess* pSecond = StartProgram(this);
        QTRY_VERIFY_WITH_TIMEOUT(pSecond->state() == QProcess::NotRunning, 60000);
        QCOMPARE(pSecond->exitStatus(), QProcess::NormalExit);
        QCOMPARE(pSecond->exitCode(), 0);
        QVERIFY(MainWindow()->isVisible());
        QVERIFY(!MainWindow()->isMinimized());
        // The second start asked nothing and took nothing over.
        QVERIFY(fwHoldsInstanceLock());
    }

    void secondProcessWhileTheFirstAsksAndAKilledFirstLeavesNoLock()
    {
        // The first instance waits in its no-data-file dialog.
        QProcess* pFirst = StartProgram(this);
        QVERIFY(pFirst->waitForStarted());
        // Generous: a sanitizer build on a busy machine starts slowly.
        const qint64 lFirst = pFirst->processId();
        QTRY_VERIFY_WITH_TIMEOUT(LockHolder() == lFirst || pFirst->state() != QProcess::Running,
                                 180000);
        QVERIFY2(
            pFirst->state() == QProcess::Running,
            qPrintable(
                QStringLiteral("the first instance ended, exit code %1").arg(pFirst->exitCode())));
        QVERIFY(!InstanceLockIsFree());
        QProcess* pSecond = StartProgram(this);
        QTRY_VERIFY_WITH_TIMEOUT(pSecond->state() == QProcess::NotRunning, 60000);
        QCOMPARE(pSecond->exitCode(), 0);
        QCOMPARE(pFirst->state(), QProcess::Running);

        pFirst->kill();
        QVERIFY(pFirst->waitForFinished());
        QVERIFY(QFile::exists(InstanceLockPath()));
        // The lock of the killed instance does not block the next start.
        QVERIFY(StartFrameworkInit());
        QVERIFY(fwHoldsInstanceLock());
    }

    void writingCliIsWaitedFor()
    {
        // A process named like the command-line tool holds the lock for two
        // seconds, as quillbox-cli does during a write.
        QProcess cli;
        QVERIFY(StartNamedProcess(cli, QStringLiteral("quillbox-cli"), 2));
        QVERIFY(WriteFile(InstanceLockPath(), QByteArray::number(cli.processId()) +
                                                  "\nquillbox-cli\n" +
                                                  QSysInfo::machineHostName().toUtf8() + "\n"));
        QVERIFY(!InstanceLockIsFree());
        QVERIFY(StartFrameworkInit());
        QVERIFY(Modal().CallsOf(QStringLiteral("MessageBox")).isEmpty());
        QVERIFY(fwHoldsInstanceLock());
        cli.waitForFinished();
    }

    // A lock file that names no owner: left empty by a start killed between
    // creating it and writing its process id, or being written this moment.
    void ownerlessLock_data()
    {
        QTest::addColumn<int>("lAgeSeconds");   // the empty file's age when the start comes
        QTest::addColumn<bool>("fOwnerWrites"); // a live owner writes its id 100 ms later
        QTest::addColumn<bool>("fTaken");
        QTest::newRow("left by a killed start long ago") << 3600 << false << true;
        QTest::newRow("dated ahead of the clock") << -3600 << false << true;
        QTest::newRow("emptied a moment ago, never filled") << 0 << false << true;
        QTest::newRow("its owner writes its id") << 0 << true << false;
    }
    void ownerlessLock()
    {
        QFETCH(int, lAgeSeconds);
        QFETCH(bool, fOwnerWrites);
        QFETCH(bool, fTaken);
        const QString sLock = InstanceLockPath();
        // The owner: a live process named as its lock says.
        QProcess owner;
        QVERIFY(StartNamedProcess(owner, QStringLiteral("quillbox"), 30));
        const qint64 lOwner = owner.processId();
        // The empty file is made last, so that its age is what the row says.
        QVERIFY(WriteFile(sLock, QByteArray()));
        if (lAgeSeconds != 0) {
            QFile f(sLock);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-lAgeSeconds),
                                  QFileDevice::FileModificationTime));
        }
        std::thread writer;
        if (fOwnerWrites)
            writer = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                QFile f(sLock);
                if (f.open(QIODevice::WriteOnly))
                    f.write(QByteArray::number(lOwner) + "\nquillbox\n" +
                            QSysInfo::machineHostName().toUtf8() + "\n");
            });
        const bool fStarted = StartFrameworkInit();
        if (writer.joinable())
            writer.join();
        owner.kill();
        owner.waitForFinished();
        QCOMPARE(fStarted, fTaken);
        QCOMPARE(fwHoldsInstanceLock(), fTaken);
        // Taken over: the lock names this process now, and nothing was asked.
        // Held: the start says that another instance runs.
        QCOMPARE(LockHolder(), fTaken ? QCoreApplication::applicationPid() : lOwner);
        QCOMPARE(Modal().CallsOf(QStringLiteral("MessageBox")).size(), fTaken ? 0 : 1);
        QVERIFY(!QFile::exists(sLock + QStringLiteral(".rmlock")));
    }

    void unloadAllFormsLastFirst()
    {
        QPointer<QWidget> p1 = new QWidget;
        QPointer<QWidget> p2 = new QDialog;
        QPointer<QWidget> pChild = new QDialog(p2);
        for (QWidget* p : {p1.data(), p2.data(), pChild.data()})
            p->show();
        UnloadAllForms();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!p1 && !p2 && !pChild);
    }

    void forceForeground_data()
    {
        QTest::addColumn<QString>("sState");
        QTest::addColumn<int>("nCmdShow");
        QTest::addColumn<bool>("fVisible");
        QTest::newRow("minimised, restored") << "minimized" << SW_SHOWNORMAL << true;
        QTest::newRow("maximised then minimised, maximised again")
            << "maxmin" << SW_SHOWNORMAL << true;
        QTest::newRow("hidden, shown") << "hidden" << SW_SHOWNORMAL << true;
        QTest::newRow("hide") << "shown" << SW_HIDE << false;
    }

    void forceForeground()
    {
        QFETCH(QString, sState);
        QFETCH(int, nCmdShow);
        QFETCH(bool, fVisible);
        QWidget w;
        if (sState == QLatin1String("minimized"))
            w.showMinimized();
        else if (sState == QLatin1String("maxmin"))
            w.setWindowState(Qt::WindowMaximized | Qt::WindowMinimized), w.show();
        else if (sState == QLatin1String("shown"))
            w.show();
        QCOMPARE(ForceForeground(&w, nCmdShow), fVisible);
        QCOMPARE(w.isVisible(), fVisible);
        QVERIFY(!w.isMinimized());
        if (sState == QLatin1String("maxmin"))
            QVERIFY(w.isMaximized());
    }
};

int main(int argc, char** argv)
{
    IsolateEnvironment();
    QApplication app(argc, argv);
    // The start-up under test loads the framework itself.
    fwSetModalHandler(&Modal());
    TestStartup tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return FinishRun(QTest::qExec(&tc, argc, argv));
}
#include "tst_startup.moc"
