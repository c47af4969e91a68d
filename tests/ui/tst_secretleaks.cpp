// A whole session with a known password and known note texts, then a search
// of everything it left behind: every file under the test's temporary root
// (home, settings, runtime and temporary folders, the data file, its ".bak"
// and lock file, the exports), the standard output and error of every
// quillbox-cli run and every message the program logged. The password must
// be nowhere (as UTF-8 or UTF-16LE); the note texts only in the plain-text
// exports the user asked for.
//
// The program part runs through the real start-up (Main), the real password
// dialog, the main window and EndApp; quillbox-cli runs as a child process.
#include "TestEnv.h"

#include "cuPasswordEdit.h"
#include "cuSectionList.h"
#include "frmMain.h"
#include "frmPassword.h"
#include "mCommon.h"
#include "mGlobal.h"
#include "muFwStart.h"
#include "pApp.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <memory>
#include <sys/resource.h>

using namespace qbxtest;

namespace {

// Outside ASCII, so that the UTF-8 and UTF-16 forms differ from Latin-1.
const QString Password = QStringLiteral("Leck-Prüfwort-§7ü");
const QString NoteGui = QStringLiteral("Tresor-Code Öse 4711 aus dem Fenster");
const QString NoteCli = QStringLiteral("Zugang Ärger 0815 von der Kommandozeile");

// The root that holds the test's home and its temporary folder.
QTemporaryDir* g_pRoot = nullptr;
QStringList g_vLog;

void RecordMessage(QtMsgType, const QMessageLogContext&, const QString& s)
{
    g_vLog << s;
    std::fprintf(stderr, "%s\n", qPrintable(s));
}

QByteArray Utf16Le(const QString& s)
{
    QByteArray b;
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xff));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

struct Needle
{
    QString sName;
    QByteArray bytes;
};

QList<Needle> NeedlesOf(const QString& sName, const QString& s)
{
    return {{sName + QStringLiteral(" (UTF-8)"), s.toUtf8()},
            {sName + QStringLiteral(" (UTF-16LE)"), Utf16Le(s)}};
}

// Key by key, as typed; also characters the test keyboard has no key for.
void TypeKeys(QWidget* pWidget, const QString& s)
{
    for (QChar c : s)
        QTest::sendKeyEvent(QTest::Click, pWidget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QString CliPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quillbox-cli");
}

} // namespace

class TestSecretLeaks : public QObject
{
    Q_OBJECT

    QString m_sDir; // the user's folder of data files
    QString m_sData;
    QString m_sGuiExport;
    QString m_sCliExport;
    // Everything the runs of quillbox-cli wrote to standard output and error.
    QList<QPair<QString, QByteArray>> m_vOutputs;

    QString Path(const QString& sName) const { return m_sDir + QLatin1Char('/') + sName; }

    // Runs quillbox-cli with stdinBytes on standard input; its exit status.
    int Cli(const QStringList& vArgs, const QByteArray& stdinBytes)
    {
        QProcess proc;
        proc.start(CliPath(), vArgs);
        if (!proc.waitForStarted(10000))
            return -1;
        proc.write(stdinBytes);
        proc.closeWriteChannel();
        if (!proc.waitForFinished(60000)) {
            proc.kill();
            proc.waitForFinished();
            return -1;
        }
        const QString sWhat = QStringLiteral("quillbox-cli ") + vArgs.join(QLatin1Char(' '));
        m_vOutputs.append({sWhat + QStringLiteral(" (stdout)"), proc.readAllStandardOutput()});
        m_vOutputs.append({sWhat + QStringLiteral(" (stderr)"), proc.readAllStandardError()});
        return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -2;
    }

    // The real password dialog, filled in as a user does and confirmed.
    static int AnswerPasswordDialog(QVariantMap& v)
    {
        std::unique_ptr<frmPassword> pDlg = frmPassword::FromSeam(v);
        pDlg->show();
        pDlg->txtPW->setFocus();
        TypeKeys(pDlg->txtPW, Password);
        QTest::mouseClick(pDlg->cmdOK, Qt::LeftButton);
        pDlg->ToSeam(v);
        return pDlg->result();
    }

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(RecordMessage);
        QVERIFY(QFile::exists(CliPath()));
        m_sDir = HomeDir() + QStringLiteral("/Documents");
        m_sData = Path(QStringLiteral("notizen.qbx"));
        m_sGuiExport = Path(QStringLiteral("notizen-fenster.txt"));
        m_sCliExport = Path(QStringLiteral("notizen-cli.txt"));
    }

    // A data file made by quillbox-cli from a harmless plain text.
    void createWithCli()
    {
        const QString sSource = Path(QStringLiteral("anfang.txt"));
        QFile f(sSource);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Einkauf]\r\nBrot");
        f.close();
        QCOMPARE(
            Cli({QStringLiteral("import"), sSource, m_sData, QStringLiteral("--password-stdin")},
                Password.toUtf8() + '\n'),
            0);
        QVERIFY(QFile::remove(sSource));
        QVERIFY(QFile::exists(m_sData));
    }

    // A core file would hold the password and the notes in the clear: both
    // programs set their core size limit to nothing before anything else.
    void coreDumpsAreOff_data()
    {
        QTest::addColumn<QString>("sProgram");
        QTest::addColumn<QStringList>("vArgs");
        // The program waits in its no-data-file dialog, the tool for its
        // password line.
        QTest::newRow("quillbox") << QStringLiteral(QBX_PROGRAM_PATH) << QStringList();
        QTest::newRow("quillbox-cli")
            << CliPath()
            << QStringList{QStringLiteral("ls"), Path(QStringLiteral("notizen.qbx")),
                           QStringLiteral("--password-stdin")};
    }
    void coreDumpsAreOff()
    {
        QFETCH(QString, sProgram);
        QFETCH(QStringList, vArgs);
        rlimit own{};
        QVERIFY(getrlimit(RLIMIT_CORE, &own) == 0);
        if (own.rlim_max == 0)
            QSKIP("Core files are off for the test itself; the child would inherit that.");
        QProcess proc;
        // The child starts with core files allowed as far as the test may.
        proc.setChildProcessModifier([] {
            rlimit l{};
            if (getrlimit(RLIMIT_CORE, &l) == 0) {
                l.rlim_cur = l.rlim_max;
                setrlimit(RLIMIT_CORE, &l);
            }
        });
        proc.start(sProgram, vArgs);
        QVERIFY(proc.waitForStarted(10000));
        const QString sLimits = QStringLiteral("/proc/%1/limits").arg(proc.processId());
        static const QRegularExpression reNoCore(QStringLiteral("^Max core file size\\s+0\\s+0\\s"),
                                                 QRegularExpression::MultilineOption);
        auto coreLimitIsZero = [&] {
            QFile f(sLimits);
            return f.open(QIODevice::ReadOnly) &&
                   reNoCore.match(QString::fromLatin1(f.readAll())).hasMatch();
        };
        QTRY_VERIFY_WITH_TIMEOUT(coreLimitIsZero(), 20000);
        QCOMPARE(proc.state(), QProcess::Running);
        proc.kill();
        QVERIFY(proc.waitForFinished());
    }

    // Open at start-up with the password, edit a note, save (".bak"),
    // export as plain text, close.
    void programSession()
    {
        // Main() starts the framework itself.
        fwTerminate(false);
        SetProgramFolder(m_sDir);
        SetMainWindowFactory([] { return new frmMain; });
        Modal().Reset();
        Modal().ScriptForm(QStringLiteral("frmPassword"), AnswerPasswordDialog);

        QVERIFY(Main());
        auto* pWin = qobject_cast<frmMain*>(MainWindow());
        QVERIFY(pWin);
        QCOMPARE(App()->DataFilename(), m_sData);
        QCOMPARE(Modal().CallsOf(QStringLiteral("frmPassword")).size(), 1);

        pWin->lstSections->setFocus();
        QCOMPARE(pWin->Text1->toPlainText(), QStringLiteral("Brot"));
        pWin->Text1->setFocus();
        pWin->Text1->moveCursor(QTextCursor::End);
        QTest::keyClick(pWin->Text1, Qt::Key_Return);
        TypeKeys(pWin->Text1, NoteGui);
        QCOMPARE(pWin->Text1->toPlainText(), QStringLiteral("Brot\n") + NoteGui);

        pWin->mFile_Save->trigger();
        QVERIFY(QFile::exists(Path(QStringLiteral("notizen.bak"))));
        Modal().vFileAnswers.enqueue(m_sGuiExport);
        Modal().vMessageAnswers.enqueue(tmfw::IdYes); // the file holds every note unencrypted
        pWin->mFile_SaveUncrypted->trigger();
        QVERIFY(QFile::exists(m_sGuiExport));
        for (const ScriptedModal::Call& c : Modal().CallsOf(QStringLiteral("MessageBox")))
            QVERIFY2(c.lStyle != tmfw::MbIconStop, qPrintable(c.sText));

        // Closed from a running event loop, as the user closes it: the window
        // is deleted once its close handler is done.
        QPointer<frmMain> pClosing = pWin;
        QEventLoop loop;
        QTimer::singleShot(0, pWin, [pWin] { pWin->close(); });
        QTimer::singleShot(0, &loop, [&loop] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
        loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!pClosing);
        QVERIFY(!MainWindow());
        QVERIFY(!App());
    }

    // quillbox-cli adds and edits a note and exports the file.
    void cliSession()
    {
        const QByteArray pw = Password.toUtf8() + '\n';
        const QString sFlag = QStringLiteral("--password-stdin");
        QCOMPARE(Cli({QStringLiteral("add"), m_sData, QStringLiteral("Zugang"), sFlag},
                     pw + "vorläufig"),
                 0);
        QCOMPARE(Cli({QStringLiteral("edit"), m_sData, QStringLiteral("Zugang"), sFlag},
                     pw + NoteCli.toUtf8()),
                 0);
        QCOMPARE(
            Cli({QStringLiteral("export"), m_sData, QStringLiteral("-o"), m_sCliExport, sFlag}, pw),
            0);
        QVERIFY(QFile::exists(m_sCliExport));
    }

    void nothingLeaks()
    {
        const QList<Needle> vPassword = NeedlesOf(QStringLiteral("password"), Password);
        const QList<Needle> vNotes = NeedlesOf(QStringLiteral("window note"), NoteGui) +
                                     NeedlesOf(QStringLiteral("CLI note"), NoteCli);
        const QStringList vExports = {m_sGuiExport, m_sCliExport};

        QStringList vFound;
        QStringList vScanned;
        auto scan = [&](const QString& sWhere, const QByteArray& data, bool fNotesAllowed) {
            for (const Needle& n : vPassword)
                if (data.contains(n.bytes))
                    vFound << n.sName + QStringLiteral(" in ") + sWhere;
            if (!fNotesAllowed)
                for (const Needle& n : vNotes)
                    if (data.contains(n.bytes))
                        vFound << n.sName + QStringLiteral(" in ") + sWhere;
        };

        QDirIterator it(g_pRoot->path(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString sPath = it.next();
            const QFileInfo fi = it.fileInfo();
            if (!fi.isFile() || fi.isSymLink())
                continue;
            QFile f(sPath);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(sPath));
            scan(sPath, f.readAll(), vExports.contains(sPath));
            vScanned << QDir(g_pRoot->path()).relativeFilePath(sPath);
        }
        for (const auto& [sWhat, data] : m_vOutputs)
            scan(sWhat, data, false);
        scan(QStringLiteral("the program's log"), g_vLog.join(QLatin1Char('\n')).toUtf8(), false);
        qInfo().noquote() << "scanned:" << vScanned.join(QStringLiteral(", "));

        // The session left what it should, so the search had something to
        // look through: the files, and the notes in the exports.
        for (const QString& sName : {QStringLiteral("notizen.qbx"), QStringLiteral("notizen.bak")})
            QVERIFY2(QFile::exists(Path(sName)), qPrintable(sName));
        // The lock file went with its last holder.
        QVERIFY(!QFile::exists(Path(QStringLiteral(".notizen.qbx.lock"))));
        // The settings store wrote its file (the data file's name, the recent files).
        QVERIFY(!QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                     .isEmpty(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden));
        for (const QString& sExport : vExports) {
            QFile f(sExport);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray data = f.readAll();
            QVERIFY2(data.contains(NoteGui.toUtf8()), qPrintable(sExport));
            if (sExport == m_sCliExport)
                QVERIFY(data.contains(NoteCli.toUtf8()));
        }
        QVERIFY2(vFound.isEmpty(), qPrintable(vFound.join(QStringLiteral("; "))));
    }
};

int main(int argc, char** argv)
{
    // Everything the test and its children write goes under one root: the
    // temporary folder too, so that a stray temporary file is searched as well.
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/qbxleaks-XXXXXX"));
    if (!root.isValid() || !QDir(root.path()).mkpath(QStringLiteral("tmp")))
        return 3;
    g_pRoot = &root;
    qputenv("TMPDIR", (root.path() + QStringLiteral("/tmp")).toLocal8Bit());
    IsolateEnvironment();
    QApplication app(argc, argv);
    StartFramework();
    TestSecretLeaks tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return FinishRun(QTest::qExec(&tc, argc, argv));
}

#include "tst_secretleaks.moc"
