// quillbox-cli driven as a process: every command on real data files, the
// refusals that must leave the file untouched, the lock shared with the
// program, and the password prompts on a terminal.
#include "TestEnv.h"

#include "mInstanceLock.h"
#include "muFwHlp.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

#include <optional>

namespace {

using Entries = QList<std::pair<QString, QString>>;

// The capital letter matters: the tests use the lower-case form both as a wrong password for
// opening and as a new password that is too close to the old one.
const QByteArray Password = "Geheim-1";

// The notes of the fixture file, in file order. Values keep what a careless
// reader would lose: a leading empty line, indentation, trailing blanks, an
// empty text and a final line end.
const Entries Fixture = {
    {QStringLiteral("Bank"), QStringLiteral("Termin am Montag\r\nKarte 2")},
    {QStringLiteral("ärger"), QStringLiteral("\r\n  eingerückt: äöüß €\r\nLeerzeichen am Ende   ")},
    {QStringLiteral("Notiz"), QString()},
    {QStringLiteral("notizen"), QStringLiteral("Notiz zur Notiz\r\n\tmit Tab")},
    {QStringLiteral("Zahlen"), QStringLiteral("eins\r\nzwei\r\n")},
};

// The plain-text form as the program exports it: one empty line before every
// entry line but the first, CR LF line breaks, UTF-8.
QByteArray PlainText(const Entries& entries)
{
    // Two entries A = "x" and B = "y" become "[A]", CR LF, "x", CR LF, CR LF, "[B]", CR LF, "y".
    // Nothing is added after the last text, so a final line end in the result belongs to that
    // entry itself.
    QString s;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The first CR LF ends the previous text and the second makes the empty line. After an
        // empty text such as that of "Notiz" the entry line is therefore followed by two line
        // breaks and nothing else.
        if (i > 0)
            s += QStringLiteral("\r\n\r\n");
        s += QLatin1Char('[') + entries[i].first + QStringLiteral("]\r\n") + entries[i].second;
    }
    return s.toUtf8();
}

// What show prints for a text held with CR LF: the same characters with LF line ends. The string
// is copied first because replace() works in place.
QByteArray Unix(const QString& s)
{
    return QString(s).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8();
}

// n times "😀" as UTF-8: one character, two UTF-16 units.
QByteArray Emoji(int n)
{
    return QByteArray("\xF0\x9F\x98\x80").repeated(n);
}

// A file that cannot be opened yields a marker instead of an empty array, so a missing file is not
// mistaken for an empty one in a comparison.
QByteArray ReadBytes(const QString& sPath)
{
    QFile f(sPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// True only if the file opened and took the full length. The QFile is closed on return, which
// flushes it, so a process started afterwards sees the bytes.
bool WriteBytes(const QString& sPath, const QByteArray& data)
{
    QFile f(sPath);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// The result of one finished process. Start and Finish fill it, and the tests compare the streams
// as raw bytes where line ends or encoding matter.
struct Run
{
    // Stays -1 if the process did not start or had to be killed after the time limit, and is -2 if
    // a signal ended it. Other values are the tool's own exit code, so neither case can pass for a
    // refusal with 1.
    int lExit = -1;
    QByteArray out;
    QByteArray err;
    // Messages hold umlauts, so they are decoded before they are searched for a QString.
    QString Err() const { return QString::fromUtf8(err); }
};

// A pseudo-terminal that a child takes as its controlling terminal.
class Pty
{
public:
    // Each step depends on the one before. If one fails, m_sSlave stays empty or m_fdSlave stays
    // -1, and IsOpen() reports it so that the test can be skipped.
    Pty()
    {
        // O_NOCTTY keeps the test process from taking the terminal as its own, and O_CLOEXEC keeps
        // this descriptor out of the started tool, which opens the other end by name.
        m_fdMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fdMaster >= 0 && grantpt(m_fdMaster) == 0 && unlockpt(m_fdMaster) == 0)
            m_sSlave = ptsname(m_fdMaster);
        // Held open here so that the terminal is not hung up while the child
        // has no descriptor of it open.
        if (!m_sSlave.isEmpty())
            m_fdSlave = ::open(m_sSlave.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    // The object owns both descriptors and closes them here. It must therefore outlive the run
    // that uses it, which is why tests declare it before Start and hand over a pointer.
    ~Pty()
    {
        if (m_fdSlave >= 0)
            ::close(m_fdSlave);
        if (m_fdMaster >= 0)
            ::close(m_fdMaster);
    }
    // The slave end is opened last, so a valid descriptor there means that the earlier steps
    // succeeded too.
    bool IsOpen() const { return m_fdSlave >= 0; }
    int Master() const { return m_fdMaster; }
    QByteArray SlaveName() const { return m_sSlave; }

    // Reads what the child writes to the terminal until sWanted appears after
    // everything waited for before.
    bool WaitFor(const QByteArray& sWanted)
    {
        // Up to 600 reads of at most 100 ms each, so a prompt that does not come ends the wait
        // after about a minute. The search runs before each read, since the text may have arrived
        // with an earlier one.
        for (int i = 0; i < 600 && m_seen.indexOf(sWanted, m_iWaited) < 0; ++i)
            ReadSome(100);
        const qsizetype iFound = m_seen.indexOf(sWanted, m_iWaited);
        if (iFound < 0)
            return false;
        // The next search starts behind this match. "Neues Kennwort: " also ends in "Kennwort: ",
        // and one Pty may serve two runs; without the moving start a later wait would succeed at
        // once on an old prompt, and the answer would be typed too early.
        m_iWaited = iFound + sWanted.size();
        return true;
    }
    void Type(const QByteArray& line)
    {
        // The caller supplies the line end, because a terminal in line mode hands over input only
        // when a line is complete. A failed check here leaves just this function; the test notices
        // it afterwards as a recorded failure.
        QCOMPARE(::write(m_fdMaster, line.constData(), size_t(line.size())), ssize_t(line.size()));
    }
    QByteArray Seen()
    {
        // Takes what is already waiting, without delay, and returns the whole output since the Pty
        // was made, including the parts that WaitFor has passed.
        ReadSome(0);
        return m_seen;
    }

private:
    // Waits up to lWaitMs for the first data, then goes on reading without waiting until nothing
    // is left. With 0 it only empties what is there.
    void ReadSome(int lWaitMs)
    {
        pollfd p{m_fdMaster, POLLIN, 0};
        while (::poll(&p, 1, lWaitMs) > 0) {
            // A hang-up or an error makes poll return at once without data. The pause stands in
            // for the wait that poll did not do; otherwise the 600 tries of WaitFor would be used
            // up in an instant.
            if (!(p.revents & POLLIN)) {
                ::usleep(useconds_t(lWaitMs) * 1000);
                return;
            }
            char buf[512];
            const ssize_t n = ::read(m_fdMaster, buf, sizeof buf);
            if (n <= 0)
                return;
            m_seen.append(buf, n);
            // Only the first round waits; further rounds fetch what has already arrived, so a
            // short prompt does not cost the full time.
            lWaitMs = 0;
        }
    }

    int m_fdMaster = -1;
    int m_fdSlave = -1;
    QByteArray m_sSlave;
    // Only ever grows. m_iWaited is an index into it, so cutting off its beginning would break the
    // place that WaitFor remembers.
    QByteArray m_seen;
    qsizetype m_iWaited = 0;
};

} // namespace

class TestQuillboxCli : public QObject
{
    Q_OBJECT

private:
    QString m_sMaster;      // the fixture data file, made once by import
    QString m_sMasterText;  // the plain text it was imported from
    QString m_sOtherMaster; // imported once more: same notes and password, another file
    // Both folders are optional so that they can be created when the tests run. Emplacing m_work
    // anew destroys the previous object, and QTemporaryDir then removes the old folder with its
    // contents.
    std::optional<QTemporaryDir> m_masterDir;
    std::optional<QTemporaryDir> m_work;

    // The tool is expected next to the test program, so both must be built into the same folder.
    QString Cli() const
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/quillbox-cli");
    }
    QString Work(const QString& sName) const { return m_work->filePath(sName); }
    // The file that "@" stands for in the arguments. It lies in the current work folder, so the
    // path changes with each init() and must not be kept from one test to the next.
    QString DataFile() const { return Work(QStringLiteral("notizen.qbx")); }
    // The backup replaces the extension rather than adding to it: notizen.qbx is kept as
    // notizen.bak.
    QString Backup() const { return Work(QStringLiteral("notizen.bak")); }

    // How a run differs from the plain one.
    struct Options
    {
        Pty* pTerminal = nullptr;
        bool fOutputToTerminal = false;  // standard output goes to pTerminal too
        bool fInputFromTerminal = false; // standard input comes from pTerminal
        // Called once after the input has been written and closed, while the process runs. It has
        // to return before the result is collected, so it must not wait for the process to end.
        std::function<void()> fnWhileRunning;
        QHash<QString, QString> vEnvironment;  // a null value removes the variable
        rlim_t lFileSizeLimit = RLIM_INFINITY; // the process dies when it writes beyond
    };

    // Runs the tool in its own session without a terminal (or with a terminal
    // of the test), "@" in args standing for the data file.
    Run Start(QStringList vArgs, const QByteArray& input, const Options& opt)
    {
        QProcess proc;
        Begin(proc, vArgs, opt);
        Run r;
        if (!proc.waitForStarted(30000))
            return r;
        proc.write(input);
        proc.closeWriteChannel();
        if (opt.fnWhileRunning)
            opt.fnWhileRunning();
        return Finish(proc);
    }
    Run Start(QStringList vArgs, const QByteArray& input, Pty* pTerminal = nullptr,
              const std::function<void()>& fnWhileRunning = {})
    {
        Options opt;
        opt.pTerminal = pTerminal;
        opt.fnWhileRunning = fnWhileRunning;
        return Start(vArgs, input, opt);
    }
    void Begin(QProcess& proc, QStringList vArgs, const Options& opt)
    {
        for (QString& s : vArgs)
            if (s == QLatin1String("@"))
                s = DataFile();
        const QByteArray sSlave = opt.pTerminal ? opt.pTerminal->SlaveName() : QByteArray();
        const rlim_t lLimit = opt.lFileSizeLimit;
        const bool fOutputToTerminal = opt.fOutputToTerminal;
        const bool fInputFromTerminal = opt.fInputFromTerminal;
        proc.setChildProcessModifier([sSlave, lLimit, fOutputToTerminal, fInputFromTerminal]() {
            ::setsid();
            if (!sSlave.isEmpty()) {
                const int fd = ::open(sSlave.constData(), O_RDWR);
                if (fd >= 0) {
                    ::ioctl(fd, TIOCSCTTY, 0);
                    if (fOutputToTerminal)
                        ::dup2(fd, STDOUT_FILENO);
                    if (fInputFromTerminal)
                        ::dup2(fd, STDIN_FILENO);
                    ::close(fd);
                }
            }
            if (lLimit != RLIM_INFINITY) {
                const rlimit limit{lLimit, lLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                ::signal(SIGXFSZ, SIG_DFL);
            }
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = opt.vEnvironment.cbegin(); it != opt.vEnvironment.cend(); ++it) {
            if (it.value().isNull())
                env.remove(it.key());
            else
                env.insert(it.key(), it.value());
        }
        proc.setProcessEnvironment(env);
        proc.start(Cli(), vArgs);
    }
    static Run Finish(QProcess& proc)
    {
        Run r;
        if (!proc.waitForFinished(120000)) {
            proc.kill();
            proc.waitForFinished();
            return r;
        }
        r.lExit = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -2;
        r.out = proc.readAllStandardOutput();
        r.err = proc.readAllStandardError();
        return r;
    }
    // A run the test goes on beside: its input is written as the test goes,
    // its output read until what is waited for has come.
    struct LiveRun
    {
        QProcess proc;
        QByteArray out;
        QByteArray err;
        void Collect()
        {
            out += proc.readAllStandardOutput();
            err += proc.readAllStandardError();
        }
        // Waits until sWanted stands in the output (or the messages) as often
        // as nTimes; false when the process ended or a minute went by first.
        bool WaitFor(const QByteArray& sWanted, bool fInMessages = false, int nTimes = 1)
        {
            for (int i = 0; i < 600; ++i) {
                Collect();
                if ((fInMessages ? err : out).count(sWanted) >= nTimes)
                    return true;
                if (proc.state() == QProcess::NotRunning)
                    return false;
                proc.waitForReadyRead(100);
            }
            return false;
        }
        void Type(const QByteArray& input) { proc.write(input); }
        Run End()
        {
            proc.closeWriteChannel();
            Run r = Finish(proc);
            r.out.prepend(out);
            r.err.prepend(err);
            return r;
        }
    };
    bool StartLive(LiveRun& live, const QStringList& vArgs)
    {
        Begin(live.proc, vArgs, Options());
        return live.proc.waitForStarted(30000);
    }

    // The program's setting of the idle lock, written into this run's own
    // settings folder as the program keeps it; 0 removes the file again.
    static bool SetLockAfterSeconds(int lSeconds)
    {
        const QString sFolder =
            qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tessmark");
        const QString sFile = sFolder + QStringLiteral("/Quillbox.conf");
        if (lSeconds == 0)
            return QFile::remove(sFile);
        return QDir().mkpath(sFolder) &&
               WriteBytes(sFile, "[2.0/Security]\nLockAfterSeconds=dword:" +
                                     QByteArray::number(lSeconds) + '\n');
    }

    // The command with the password on standard input, the option placed right
    // after the command word.
    Run WithPassword(QStringList vArgs, const QByteArray& password = Password,
                     const QByteArray& text = {})
    {
        vArgs.insert(1, QStringLiteral("--password-stdin"));
        return Start(vArgs, password + '\n' + text);
    }

    // One change by quillbox-cli: "S=text" edits S, "+S=text" adds it, "-S"
    // deletes it.
    // sStateHome, when given, is that run's XDG_STATE_HOME.
    void ApplyChange(const QString& sPath, const QString& sChange,
                     const QString& sStateHome = QString())
    {
        QStringList vArgs;
        QByteArray text;
        if (sChange.startsWith(u'-')) {
            vArgs = {QStringLiteral("rm"), sPath, sChange.mid(1)};
        } else {
            vArgs = {sChange.startsWith(u'+') ? QStringLiteral("add") : QStringLiteral("edit"),
                     sPath, sChange.mid(sChange.startsWith(u'+') ? 1 : 0).section(u'=', 0, 0)};
            text = sChange.section(u'=', 1).toUtf8();
        }
        vArgs.insert(1, QStringLiteral("--password-stdin"));
        Options opt;
        if (!sStateHome.isEmpty())
            opt.vEnvironment.insert(QStringLiteral("XDG_STATE_HOME"), sStateHome);
        const Run r = Start(vArgs, Password + '\n' + text, opt);
        QVERIFY2(r.lExit == 0, r.err.constData());
    }

private slots:
    void initTestCase()
    {
        // Checked first, with the path as the message, because without the tool each later failure
        // would look like a fault of its own.
        QVERIFY2(QFileInfo(Cli()).isExecutable(), qPrintable(Cli()));
        m_masterDir.emplace(qbxtest::HomeDir() + QStringLiteral("/master-XXXXXX"));
        // The work folder is needed before the first init(), since "@" as the import target
        // already leads into it.
        m_work.emplace(qbxtest::HomeDir() + QStringLiteral("/work-XXXXXX"));
        m_sMasterText = m_masterDir->filePath(QStringLiteral("notizen.txt"));
        QVERIFY(WriteBytes(m_sMasterText, PlainText(Fixture)));
        const Run r = WithPassword({QStringLiteral("import"), m_sMasterText, QStringLiteral("@")});
        QVERIFY2(r.lExit == 0, r.err.constData());
        QVERIFY(!QFile::exists(Backup())); // nothing to back up on the first write
        m_sMaster = m_masterDir->filePath(QStringLiteral("master.qbx"));
        // Moving the file away keeps it as the master and frees its name, which the second import
        // needs: import refuses a target that exists.
        QVERIFY(QFile::rename(DataFile(), m_sMaster));
        // Another data file of the same notes and password: its own header.
        const Run other =
            WithPassword({QStringLiteral("import"), m_sMasterText, QStringLiteral("@")});
        QVERIFY2(other.lExit == 0, other.err.constData());
        m_sOtherMaster = m_masterDir->filePath(QStringLiteral("andere.qbx"));
        QVERIFY(QFile::rename(DataFile(), m_sOtherMaster));
    }

    void init()
    {
        // QTest calls init() before each row too, so a backup, a lock file or a damaged data file
        // of one row does not reach the next.
        m_work.emplace(qbxtest::HomeDir() + QStringLiteral("/work-XXXXXX"));
        QVERIFY(QFile::copy(m_sMaster, DataFile()));
    }

    // Import of a plain text, then every entry back byte for byte.
    void importedEntriesComeBackExactly()
    {
        // The file starts with the header mark, and a word from the entry "Bank" cannot be read in
        // it. Together the two checks show that import wrote an encrypted file and not the text.
        QVERIFY(ReadBytes(DataFile()).startsWith("#####"));
        QVERIFY(!ReadBytes(DataFile()).contains("Termin"));

        Run r = WithPassword({QStringLiteral("ls"), QStringLiteral("@")});
        QCOMPARE(r.lExit, 0);
        // German order without regard to case: "ärger" with the a, "notizen"
        // between "Notiz" and "Zahlen".
        QCOMPARE(r.out, QByteArray("ärger\nBank\nNotiz\nnotizen\nZahlen\n"));

        for (const auto& [sName, sValue] : Fixture) {
            // The upper-case form tests that subjects are found without regard to case, umlauts
            // included: "ärger" is asked for as "ÄRGER". "NOTIZ" must find "Notiz" and not the
            // longer "notizen".
            r = WithPassword({QStringLiteral("show"), QStringLiteral("@"), sName.toUpper()});
            QVERIFY2(r.lExit == 0, r.err.constData());
            QCOMPARE(r.out, Unix(sValue));
        }

        r = WithPassword({QStringLiteral("export"), QStringLiteral("@")});
        QCOMPARE(r.lExit, 0);
        // Unlike show, export keeps the CR LF line ends even on standard output, so the result
        // equals the imported file byte for byte.
        QCOMPARE(r.out, ReadBytes(m_sMasterText));

        const QString sOut = Work(QStringLiteral("export.txt"));
        r = WithPassword(
            {QStringLiteral("export"), QStringLiteral("@"), QStringLiteral("-o"), sOut});
        QCOMPARE(r.lExit, 0);
        QCOMPARE(ReadBytes(sOut), ReadBytes(m_sMasterText));
        // The commands so far only read the data file, so no backup may have appeared.
        QVERIFY(!QFile::exists(Backup()));
    }

    void writeCommands_data()
    {
        QTest::addColumn<QStringList>("vArgs");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("lExit");
        QTest::addColumn<QString>("sMessage");
        QTest::addColumn<Entries>("after"); // the entries afterwards, in file order
        QTest::addColumn<QString>("sShow"); // an entry whose "show" must give back text

        const QString F = QStringLiteral("@");
        // Leading and trailing blanks and the empty last line are there to be lost if the text
        // were trimmed. The tool stores each LF as CR LF, so the expected entry ends in two CR LF
        // pairs.
        const QByteArray typed = "Zeile 1\n  Zeile 2 mit Ümlaut  \n\n";
        Entries added = Fixture;
        added << std::pair{QStringLiteral("Neu"),
                           QStringLiteral("Zeile 1\r\n  Zeile 2 mit Ümlaut  \r\n\r\n")};
        QTest::newRow("add: text taken to the last byte")
            << QStringList{QStringLiteral("add"), F, QStringLiteral("Neu")} << typed << 0
            << QString() << added << QStringLiteral("Neu");
        // Input that already has CR LF must not become CR CR LF. The subject begins with a minus
        // sign and would be read as an option without the "--" before it.
        Entries addedCrLf = Fixture;
        addedCrLf << std::pair{QStringLiteral("-Minus"), QStringLiteral("a\r\nb")};
        QTest::newRow("add: CR LF input, subject after --")
            << QStringList{QStringLiteral("add"), QStringLiteral("--"), F, QStringLiteral("-Minus")}
            << QByteArray("a\r\nb") << 0 << QString() << addedCrLf << QString();
        // "BANK" clashes with "Bank" because subjects are unique without regard to case. Refused
        // rows leave the column "after" empty, as writeCommands() does not read it for them.
        QTest::newRow("add: subject exists in other case")
            << QStringList{QStringLiteral("add"), F, QStringLiteral("BANK")} << QByteArray("x") << 1
            << QStringLiteral("Es gibt bereits einen Betreff namens 'BANK'. \nDer Betreff muss "
                              "eindeutig sein.")
            << Entries() << QString();
        const QString sBrackets = QStringLiteral(
            "Sie können keine eckigen Klammern verwenden. Diese Zeichen sind reserviert. Bitte "
            "korrigieren Sie Ihre Eingabe entsprechend.");
        QTest::newRow("add: bracket in subject")
            << QStringList{QStringLiteral("add"), F, QStringLiteral("[x]")} << QByteArray("x") << 1
            << sBrackets << Entries() << QString();
        // The bracket stands in the second line of the text, so checking only the first line would
        // miss it.
        QTest::newRow("add: bracket in text")
            << QStringList{QStringLiteral("add"), F, QStringLiteral("X")} << QByteArray("a\nb]\n")
            << 1 << sBrackets << Entries() << QString();
        // The two bytes at the end are Latin-1 letters and no valid UTF-8 sequence. The text must
        // be refused rather than stored with replacement characters.
        QTest::newRow("add: text not UTF-8")
            << QStringList{QStringLiteral("add"), F, QStringLiteral("X")}
            << QByteArray("gr\xfc\xdf") << 1 << QStringLiteral("kein gültiges UTF-8") << Entries()
            << QString();
        QTest::newRow("add: line break in subject")
            << QStringList{QStringLiteral("add"), F, QStringLiteral("a\nb")} << QByteArray("x") << 1
            << QStringLiteral("Zeilenumbruch") << Entries() << QString();

        // Entry 0 is "Bank". The command names it "bank", but the stored spelling and the place in
        // the file stay, and only the text changes.
        Entries edited = Fixture;
        edited[0].second = QStringLiteral("neu\r\n");
        QTest::newRow("edit: subject found without regard to case")
            << QStringList{QStringLiteral("edit"), F, QStringLiteral("bank")} << QByteArray("neu\n")
            << 0 << QString() << edited << QStringLiteral("Bank");
        QTest::newRow("edit: absent entry")
            << QStringList{QStringLiteral("edit"), F, QStringLiteral("Fehlt")} << QByteArray("x")
            << 1 << QStringLiteral("Die Sektion 'Fehlt' ist nicht vorhanden.") << Entries()
            << QString();
        QTest::newRow("edit: bracket in text")
            << QStringList{QStringLiteral("edit"), F, QStringLiteral("Bank")} << QByteArray("[a]")
            << 1 << sBrackets << Entries() << QString();

        // The new subject equals the old one when case is ignored, so the check for duplicates has
        // to leave out the entry being renamed. It stays at index 0.
        Entries caseOnly = Fixture;
        caseOnly[0].first = QStringLiteral("BANK");
        QTest::newRow("mv: change of case keeps the place")
            << QStringList{QStringLiteral("mv"), F, QStringLiteral("bank"), QStringLiteral("BANK")}
            << QByteArray() << 0 << QString() << caseOnly << QString();
        // A real rename takes the entry out of its place and appends it with its text unchanged:
        // "Konto" comes after "Zahlen".
        Entries renamed = Fixture;
        renamed.removeFirst();
        renamed << std::pair{QStringLiteral("Konto"), Fixture[0].second};
        QTest::newRow("mv: new subject moves to the end")
            << QStringList{QStringLiteral("mv"), F, QStringLiteral("Bank"), QStringLiteral("Konto")}
            << QByteArray() << 0 << QString() << renamed << QStringLiteral("Konto");
        QTest::newRow("mv: onto another entry")
            << QStringList{QStringLiteral("mv"), F, QStringLiteral("Bank"), QStringLiteral("NOTIZ")}
            << QByteArray() << 1 << QStringLiteral("Es gibt bereits einen Betreff namens 'NOTIZ'.")
            << Entries() << QString();
        QTest::newRow("mv: bracket in new subject")
            << QStringList{QStringLiteral("mv"), F, QStringLiteral("Bank"),
                           QStringLiteral("Ko]nto")}
            << QByteArray() << 1 << sBrackets << Entries() << QString();

        // Index 2 is "Notiz". Its neighbour "notizen" must survive, which a comparison by the
        // beginning of the subject would not ensure.
        Entries removed = Fixture;
        removed.removeAt(2);
        QTest::newRow("rm") << QStringList{QStringLiteral("rm"), F, QStringLiteral("NOTIZ")}
                            << QByteArray() << 0 << QString() << removed << QString();
        QTest::newRow("rm: absent entry")
            << QStringList{QStringLiteral("rm"), F, QStringLiteral("Fehlt")} << QByteArray() << 1
            << QStringLiteral("Die Sektion 'Fehlt' ist nicht vorhanden.") << Entries() << QString();
    }

    // Every write keeps the previous file as ".bak"; every refusal writes nothing.
    void writeCommands()
    {
        QFETCH(QStringList, vArgs);
        QFETCH(QByteArray, text);
        QFETCH(int, lExit);
        QFETCH(QString, sMessage);
        QFETCH(Entries, after);
        QFETCH(QString, sShow);

        const QByteArray before = ReadBytes(DataFile());
        const Run r = WithPassword(vArgs, Password, text);
        QVERIFY2(r.lExit == lExit, r.err.constData());
        // For a refusal the file must be identical to the one before, and a backup would show that
        // a write had begun. The message is only searched for the expected part.
        if (lExit != 0) {
            QVERIFY2(r.Err().contains(sMessage), r.err.constData());
            QCOMPARE(ReadBytes(DataFile()), before);
            QVERIFY(!QFile::exists(Backup()));
            return;
        }
        QCOMPARE(r.err, QByteArray());
        // The backup is the former file itself, byte for byte, not the same notes encrypted once
        // more.
        QCOMPARE(ReadBytes(Backup()), before);
        const Run exported = WithPassword({QStringLiteral("export"), QStringLiteral("@")});
        QCOMPARE(exported.lExit, 0);
        // Export shows the entries in file order, whereas ls sorts them, so this also checks where
        // an entry was put. Both sides are decoded so that a failure prints readable text.
        QCOMPARE(QString::fromUtf8(exported.out), QString::fromUtf8(PlainText(after)));
        if (!sShow.isEmpty()) {
            const Run shown = WithPassword({QStringLiteral("show"), QStringLiteral("@"), sShow});
            QCOMPARE(shown.lExit, 0);
            // The subject is looked up here in its exact spelling; the row has to name it as it
            // stands in "after".
            const auto it = std::find_if(after.cbegin(), after.cend(),
                                         [&](const auto& e) { return e.first == sShow; });
            QVERIFY(it != after.cend());
            QCOMPARE(shown.out, Unix(it->second));
        }
    }

    void lastEntryIsNeverRemoved()
    {
        const QString sText = Work(QStringLiteral("einzig.txt"));
        QVERIFY(WriteBytes(sText, "[Einzig]\r\nText"));
        // The fixture must go first, because import refuses an existing target without --force.
        QVERIFY(QFile::remove(DataFile()));
        QCOMPARE(WithPassword({QStringLiteral("import"), sText, QStringLiteral("@")}).lExit, 0);
        const QByteArray before = ReadBytes(DataFile());
        // The subject in another case would be found, so the refusal comes from the rule about the
        // last entry and not from a failed search.
        const Run r =
            WithPassword({QStringLiteral("rm"), QStringLiteral("@"), QStringLiteral("einzig")});
        QCOMPARE(r.lExit, 1);
        QVERIFY2(
            r.Err().contains(QStringLiteral("Der letzte Datensatz kann nicht gelöscht werden.")),
            r.err.constData());
        QCOMPARE(ReadBytes(DataFile()), before);
    }

    void passwd_data()
    {
        QTest::addColumn<QByteArray>("newPassword");
        QTest::addColumn<QString>("sMessage"); // "" when the change is accepted

        QTest::newRow("accepted") << QByteArray("Neu & Umlaut ä") << QString();
        QTest::newRow("99 characters") << QByteArray(99, 'x') << QString();
        QTest::newRow("100 characters")
            << QByteArray(100, 'x')
            << QStringLiteral("Das Kennwort darf maximal 100 Zeichen lang sein.");
        // Counted in characters as the password dialog counts them, not in
        // UTF-16 units (two for each emoji).
        QTest::newRow("60 emoji") << Emoji(60) << QString();
        QTest::newRow("99 emoji") << Emoji(99) << QString();
        QTest::newRow("100 emoji")
            << Emoji(100) << QStringLiteral("Das Kennwort darf maximal 100 Zeichen lang sein.");
        QTest::newRow("the old one in other case")
            << Password.toLower() << QStringLiteral("Das Kennwort entspricht dem bisherigen.");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("kein neues Kennwort");
        QTest::newRow("not UTF-8")
            << QByteArray("pa\xffss") << QStringLiteral("Das Kennwort ist kein gültiges UTF-8");
        // A mark in front of the line is dropped; one more is part of the password.
        QTest::newRow("only a byte-order mark")
            << QByteArray("\xEF\xBB\xBF") << QStringLiteral("kein neues Kennwort");
        QTest::newRow("two byte-order marks in front")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFNeu") << QString();
    }

    // After a change only the new password opens the file.
    void passwd()
    {
        QFETCH(QByteArray, newPassword);
        QFETCH(QString, sMessage);

        const QByteArray before = ReadBytes(DataFile());
        // Two lines reach the tool, the old password and then the new one. No repetition is asked
        // for when they come from standard input.
        const Run r = WithPassword({QStringLiteral("passwd"), QStringLiteral("@")}, Password,
                                   newPassword + '\n');
        if (!sMessage.isEmpty()) {
            QCOMPARE(r.lExit, 1);
            QVERIFY2(r.Err().contains(sMessage), r.err.constData());
            QCOMPARE(ReadBytes(DataFile()), before);
            return;
        }
        QVERIFY2(r.lExit == 0, r.err.constData());
        // The backup is still encrypted with the old password, since it is the former file
        // unchanged.
        QCOMPARE(ReadBytes(Backup()), before);

        const Run withOld = WithPassword({QStringLiteral("ls"), QStringLiteral("@")}, Password);
        QCOMPARE(withOld.lExit, 1);
        QVERIFY(withOld.Err().contains(QStringLiteral("Das eingegebene Kennwort ist falsch.")));
        const Run withNew =
            WithPassword({QStringLiteral("export"), QStringLiteral("@")}, newPassword);
        QVERIFY2(withNew.lExit == 0, withNew.err.constData());
        // The change must carry all entries over: the export under the new password equals the
        // fixture's plain text.
        QCOMPARE(withNew.out, PlainText(Fixture));
    }

    void refusedOpen_data()
    {
        QTest::addColumn<QStringList>("vArgs");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("content"); // the data file; empty: the fixture as it is
        QTest::addColumn<QString>("sMessage");

        const QString sWrong = QStringLiteral(
            "Das eingegebene Kennwort ist falsch.\nBeachten Sie, dass Groß- und Kleinschreibung "
            "unterschieden wird. ");
        const QString sDamaged = QStringLiteral("ist beschädigt: Das Kennwort passt zu ihrem "
                                                "Dateikopf, aber ihr verschlüsselter Inhalt");
        const QString sMissing = QStringLiteral("Hinter ihrem Dateikopf fehlt der verschlüsselte "
                                                "Inhalt, oder er ist abgeschnitten.");
        const QStringList ls = {QStringLiteral("ls"), QStringLiteral("@")};
        const QStringList add = {QStringLiteral("add"), QStringLiteral("@"), QStringLiteral("X")};
        const QByteArray good = ReadBytes(m_sMaster);
        QByteArray flipped = good;
        flipped[flipped.size() - 30] = char(flipped.at(flipped.size() - 30) ^ 0x01);
        QByteArray badParams = good;
        badParams[1224 + 9] = char(0x7F);

        QTest::newRow("wrong password, ls")
            << ls << QByteArray("geheim-1") << QByteArray() << sWrong;
        QTest::newRow("wrong password, add")
            << add << QByteArray("Falsch-9") << QByteArray() << sWrong;
        QTest::newRow("password not UTF-8, ls")
            << ls << Password + "\xff" << QByteArray()
            << QStringLiteral("Das Kennwort ist kein gültiges UTF-8");
        QTest::newRow("no password") << add << QByteArray() << QByteArray()
                                     << QStringLiteral("Es wurde kein Kennwort eingegeben.");
        QTest::newRow("password of 100 characters")
            << ls << QByteArray(100, 'x') << QByteArray()
            << QStringLiteral("Das Kennwort darf maximal 100 Zeichen lang sein.");
        QTest::newRow("password of 100 emoji")
            << ls << Emoji(100) << QByteArray()
            << QStringLiteral("Das Kennwort darf maximal 100 Zeichen lang sein.");
        QTest::newRow("one body byte flipped, add") << add << Password << flipped << sDamaged;
        QTest::newRow("body cut short, ls") << ls << Password << good.chopped(20) << sDamaged;
        QTest::newRow("header without body, add") << add << Password << good.left(1224) << sMissing;
        QTest::newRow("shorter than the header, add")
            << add << Password << good.left(600) << sMissing;
        QTest::newRow("envelope parameters damaged, ls")
            << ls << Password << badParams
            << QStringLiteral("Die Angaben am Anfang ihres verschlüsselten Inhalts sind ungültig.");
        QTest::newRow("empty file, ls")
            << ls << Password << QByteArray(" ")
            << QStringLiteral("ist keine lesbare Datendatei. Sie enthält nur Leerzeichen");
        QTest::newRow("a text that is no data file, ls")
            << ls << Password << QByteArray("Einkaufsliste\nBrot\n")
            << QStringLiteral("ist keine lesbare Datendatei. Sie beginnt weder mit dem Dateikopf");
        QTest::newRow("another file's body behind the header, ls")
            << ls << Password << good.left(1224) + ReadBytes(m_sOtherMaster).mid(1224)
            << QStringLiteral("gehört zu einer anderen Datei");
    }

    // Nothing is written when the file cannot be opened, and the message says
    // why in plain words.
    void refusedOpen()
    {
        QFETCH(QStringList, vArgs);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, content);
        QFETCH(QString, sMessage);

        if (!content.isEmpty())
            QVERIFY(WriteBytes(DataFile(), content));
        const QByteArray before = ReadBytes(DataFile());
        // The text is there for add, which must fail before storing it.
        const Run r = WithPassword(vArgs, password, "Text\n");
        QCOMPARE(r.lExit, 1);
        QVERIFY2(!r.err.isEmpty() && r.Err().contains(sMessage), r.err.constData());
        // The message must not repeat the password. An empty array is contained in any other, so
        // the row without a password is left out.
        if (!password.isEmpty())
            QVERIFY(!r.err.contains(password));
        QCOMPARE(ReadBytes(DataFile()), before);
        QVERIFY(!QFile::exists(Backup()));
    }

    void missingFileIsNotCreated_data()
    {
        // Commands that need an existing data file. import is not among them, because creating the
        // file is its purpose.
        QTest::addColumn<QStringList>("vArgs");
        const QString F = QStringLiteral("@");
        QTest::newRow("ls") << QStringList{QStringLiteral("ls"), F};
        QTest::newRow("show") << QStringList{QStringLiteral("show"), F, QStringLiteral("a")};
        QTest::newRow("search") << QStringList{QStringLiteral("search"), F, QStringLiteral("a")};
        QTest::newRow("export") << QStringList{QStringLiteral("export"), F};
        QTest::newRow("add") << QStringList{QStringLiteral("add"), F, QStringLiteral("a")};
        QTest::newRow("edit") << QStringList{QStringLiteral("edit"), F, QStringLiteral("a")};
        QTest::newRow("mv") << QStringList{QStringLiteral("mv"), F, QStringLiteral("a"),
                                           QStringLiteral("b")};
        QTest::newRow("rm") << QStringList{QStringLiteral("rm"), F, QStringLiteral("a")};
        QTest::newRow("passwd") << QStringList{QStringLiteral("passwd"), F};
        QTest::newRow("info") << QStringList{QStringLiteral("info"), F};
    }

    void missingFileIsNotCreated()
    {
        QFETCH(QStringList, vArgs);
        QVERIFY(QFile::remove(DataFile()));
        // The extra lines would satisfy passwd, add and edit, so the missing file is the one
        // reason left for a refusal.
        const Run r = WithPassword(vArgs, Password, "Neues Kennwort\nText\n");
        QCOMPARE(r.lExit, 1);
        QVERIFY2(
            r.Err().contains(QStringLiteral("Die in der Kommandozeile angegebene Datendatei '") +
                             DataFile() + QStringLiteral("' ist nicht vorhanden.")),
            r.err.constData());
        QVERIFY(!QFile::exists(DataFile()));
        // The folder must hold no visible file at all, so a backup or a file under another name
        // would be noticed as well.
        QCOMPARE(QDir(m_work->path()).entryList(QDir::Files), QStringList());
    }

    void lockedDataFile_data()
    {
        QTest::addColumn<QStringList>("vArgs");
        QTest::addColumn<QByteArray>("input"); // after the password line
        const QString F = QStringLiteral("@");
        QTest::newRow("add") << QStringList{QStringLiteral("add"), F, QStringLiteral("Neu")}
                             << QByteArray("x");
        QTest::newRow("edit") << QStringList{QStringLiteral("edit"), F, QStringLiteral("Bank")}
                              << QByteArray("x");
        QTest::newRow("mv") << QStringList{QStringLiteral("mv"), F, QStringLiteral("Bank"),
                                           QStringLiteral("Konto")}
                            << QByteArray();
        QTest::newRow("rm") << QStringList{QStringLiteral("rm"), F, QStringLiteral("Bank")}
                            << QByteArray();
        QTest::newRow("passwd") << QStringList{QStringLiteral("passwd"), F}
                                << QByteArray("Neu-2\n");
        // With --force, import would overwrite the existing file, so the lock is what has to stop
        // it. Without the option it would be refused for another reason.
        QTest::newRow("import --force")
            << QStringList{QStringLiteral("import"), m_sMasterText, F, QStringLiteral("--force")}
            << QByteArray();
    }

    // While another writer (the program with the file open, or another call of
    // quillbox-cli) holds the data file's lock, every command that writes it is
    // refused with the file's name, reading works, and other data files can be
    // written. The program's own single-instance lock keeps no one out.
    void lockedDataFile()
    {
        QFETCH(QStringList, vArgs);
        QFETCH(QByteArray, input);
        const QByteArray before = ReadBytes(DataFile());
        const QString sOther = Work(QStringLiteral("andere.qbx"));
        // The second file holds the same notes under the same password, so each row's command can
        // run on it without change.
        QVERIFY(QFile::copy(m_sOtherMaster, sOther));
        {
            QLockFile program(InstanceLockPath());
            QVERIFY(program.tryLock(0));
            // The lock is taken through the program's own function, so the test holds the same
            // lock the tool looks for. pHeld keeps it until the end of the block.
            const auto pHeld = fwApp()->Library().StringTools().TryLockFile(DataFile());
            QVERIFY(pHeld);
            const Run refused = WithPassword(vArgs, Password, input);
            QCOMPARE(refused.lExit, 1);
            QVERIFY2(refused.Err().contains(QStringLiteral("wird gerade von einem anderen "
                                                           "Programm geändert")) &&
                         refused.Err().contains(DataFile()),
                     refused.err.constData());
            QCOMPARE(ReadBytes(DataFile()), before);
            QVERIFY(!QFile::exists(Backup()));
            // Reading does not need the lock, so ls works while it is held.
            QCOMPARE(WithPassword({QStringLiteral("ls"), QStringLiteral("@")}).lExit, 0);

            QStringList vOther = vArgs;
            // With a full path in place of "@", the same command goes to the other file. Its
            // success while the first is locked shows that the lock belongs to one data file and
            // not to the tool as a whole.
            vOther.replace(vOther.indexOf(QStringLiteral("@")), sOther);
            const Run other = WithPassword(vOther, Password, input);
            QVERIFY2(other.lExit == 0, other.err.constData());
        }
        // Both locks are gone with the block. The same command now succeeds, which proves that the
        // refusal above was due to the lock alone.
        const Run r = WithPassword(vArgs, Password, input);
        QVERIFY2(r.lExit == 0, r.err.constData());
        QCOMPARE(ReadBytes(Backup()), before);
    }

    // A sync tool renames its version over the data file just as the tool
    // saves: the save lands, the other version is kept as a conflict copy
    // beside the file (the owner's alone), and the tool says where it is and
    // how to merge it.
    void versionRenamedOverDuringSaveIsKept()
    {
        const QByteArray theirs = ReadBytes(m_sOtherMaster);
        const QByteArray before = ReadBytes(DataFile());
        Options opt;
        opt.vEnvironment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QBX_RENAME_RACE));
        // Under AddressSanitizer the library comes before its runtime.
        opt.vEnvironment.insert(QStringLiteral("ASAN_OPTIONS"),
                                qEnvironmentVariable("ASAN_OPTIONS") +
                                    QStringLiteral(":verify_asan_link_order=0"));
        opt.vEnvironment.insert(QStringLiteral("QBX_RACE_SOURCE"), m_sOtherMaster);
        const Run r = Start({QStringLiteral("add"), QStringLiteral("--password-stdin"),
                             QStringLiteral("@"), QStringLiteral("Neu")},
                            Password + "\nText\n", opt);
        QVERIFY2(r.lExit == 0, r.err.constData());
        const QStringList vCopies = QDir(m_work->path())
                                        .entryList({QStringLiteral("notizen (Konflikt *).qbx")},
                                                   QDir::Files | QDir::Hidden);
        QCOMPARE(vCopies.size(), 1);
        const QString sCopy = Work(vCopies.constFirst());
        QCOMPARE(ReadBytes(sCopy), theirs);
        QCOMPARE(QFile::permissions(sCopy),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(ReadBytes(Backup()), before);
        QVERIFY2(r.Err().contains(sCopy) && r.Err().contains(QStringLiteral("aufbewahrt")) &&
                     r.Err().contains(QStringLiteral("quillbox-cli merge")),
                 r.err.constData());
        const Run listed = WithPassword({QStringLiteral("ls"), QStringLiteral("@")});
        QCOMPARE(listed.lExit, 0);
        QVERIFY(listed.out.split('\n').contains("Neu"));
        QCOMPARE(QDir(m_work->path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    // In a session the tool itself holds the lock, so a second quillbox-cli
    // would be refused: the way to merge the kept copy is the session's own
    // merge command.
    void sessionNamesItsOwnMergeForAVersionKept()
    {
        Options opt;
        opt.vEnvironment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QBX_RENAME_RACE));
        // Under AddressSanitizer the library comes before its runtime.
        opt.vEnvironment.insert(QStringLiteral("ASAN_OPTIONS"),
                                qEnvironmentVariable("ASAN_OPTIONS") +
                                    QStringLiteral(":verify_asan_link_order=0"));
        opt.vEnvironment.insert(QStringLiteral("QBX_RACE_SOURCE"), m_sOtherMaster);
        const Run r =
            Start({QStringLiteral("open"), QStringLiteral("--password-stdin"), QStringLiteral("@")},
                  Password + "\nadd Neu\nText\n.\n", opt);
        QVERIFY2(r.lExit == 0, r.err.constData());
        const QStringList vCopies = QDir(m_work->path())
                                        .entryList({QStringLiteral("notizen (Konflikt *).qbx")},
                                                   QDir::Files | QDir::Hidden);
        QCOMPARE(vCopies.size(), 1);
        const QString sCopy = Work(vCopies.constFirst());
        QCOMPARE(ReadBytes(sCopy), ReadBytes(m_sOtherMaster));
        QVERIFY2(r.Err().contains(sCopy) && r.Err().contains(QStringLiteral("aufbewahrt")),
                 r.err.constData());
        QVERIFY2(r.Err().contains(QStringLiteral("'merge \"%1\"'").arg(sCopy)) &&
                     !r.Err().contains(QStringLiteral("quillbox-cli merge")),
                 r.err.constData());
    }

    // While the tool holds the data file's lock (it has opened the file and
    // waits for the new password), nothing of that lock is in the data
    // folder, which a sync tool carries to other machines: it is in the
    // user's lock folder, and goes when the tool is done.
    void writerKeepsItsLockOutOfTheDataFolder()
    {
        Pty pty;
        if (!pty.IsOpen())
            QSKIP("no pseudo-terminal available");
        const QDir locks(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/quillbox"));
        const auto LockFiles = [&] { return locks.entryList(QDir::Files | QDir::Hidden); };
        const auto DataFolder = [&] {
            return QDir(m_work->path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };
        QCOMPARE(LockFiles(), QStringList());
        QStringList vWhileHeld;
        bool fHeld = false;
        const Run r = Start({QStringLiteral("passwd"), QStringLiteral("@")}, {}, &pty, [&]() {
            QVERIFY(pty.WaitFor("Kennwort: "));
            pty.Type(Password + '\n');
            QVERIFY(pty.WaitFor("Neues Kennwort: "));
            fHeld = !fwApp()->Library().StringTools().TryLockFile(DataFile());
            vWhileHeld = DataFolder();
            QCOMPARE(LockFiles().size(), 1);
            pty.Type("Anderes-3\n");
            QVERIFY(pty.WaitFor("Wiederholung: "));
            pty.Type("Anderes-3\n");
        });
        QVERIFY2(r.lExit == 0, r.err.constData());
        QVERIFY(fHeld);
        QCOMPARE(vWhileHeld, QStringList{QStringLiteral("notizen.qbx")});
        QCOMPARE(LockFiles(), QStringList());
        QCOMPARE(DataFolder(),
                 (QStringList{QStringLiteral("notizen.bak"), QStringLiteral("notizen.qbx")}));
    }

    // Two writers at once, one of them from another session (ssh, another
    // user) or without a runtime folder (cron, sudo): never do both report
    // success while a note is lost.
    void concurrentWritersLoseNothing_data()
    {
        QTest::addColumn<QString>("sRuntime"); // the first writer's XDG_RUNTIME_DIR
        QTest::newRow("another session") << QStringLiteral("sitzung");
        QTest::newRow("no runtime folder") << QString();
    }
    void concurrentWritersLoseNothing()
    {
        QFETCH(QString, sRuntime);
        Options otherSession;
        // A null value stays null and removes the variable. Otherwise the name becomes a folder
        // inside the work folder that only its owner may use, as is required of a runtime folder.
        if (!sRuntime.isNull()) {
            sRuntime = Work(sRuntime);
            QVERIFY(QDir().mkpath(sRuntime));
            QVERIFY(QFile::setPermissions(sRuntime,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        otherSession.vEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), sRuntime);
        // Which writer comes first depends on timing, so the race is run three times. Each round
        // starts from a fresh copy, because the previous one added entries.
        for (int nRound = 0; nRound < 3; ++nRound) {
            QVERIFY(QFile::remove(DataFile()));
            QVERIFY(QFile::copy(m_sMaster, DataFile()));
            QProcess a;
            QProcess b;
            // Begin does not add the password option, so it is written out here. Only this writer
            // gets the changed environment; the other runs in that of the test.
            Begin(a,
                  {QStringLiteral("add"), QStringLiteral("--password-stdin"), QStringLiteral("@"),
                   QStringLiteral("A")},
                  otherSession);
            Begin(b,
                  {QStringLiteral("add"), QStringLiteral("--password-stdin"), QStringLiteral("@"),
                   QStringLiteral("B")},
                  Options());
            QVERIFY(a.waitForStarted(30000) && b.waitForStarted(30000));
            // Both get their input now, so that both run at once.
            for (QProcess* p : {&a, &b}) {
                p->write(Password + "\nText\n");
                QVERIFY(p->waitForBytesWritten(30000));
                p->closeWriteChannel();
            }
            const Run ra = Finish(a);
            const Run rb = Finish(b);
            // 1 is an orderly refusal. A crash or a hang would give -2 or -1 and fails here.
            QVERIFY(ra.lExit == 0 || ra.lExit == 1);
            QVERIFY(rb.lExit == 0 || rb.lExit == 1);
            // Refusing both would lose nothing but would make the lock useless, so at least one
            // must get through.
            QVERIFY2(ra.lExit == 0 || rb.lExit == 0, ra.err + rb.err);
            const Run listed = WithPassword({QStringLiteral("ls"), QStringLiteral("@")});
            QCOMPARE(listed.lExit, 0);
            const QList<QByteArray> vSubjects = listed.out.split('\n');
            // Split into lines, "A" is found only as a whole subject. An entry must be there
            // exactly when its writer reported success: both present after two successes, one
            // after a success and a refusal.
            QCOMPARE(vSubjects.contains("A"), ra.lExit == 0);
            QCOMPARE(vSubjects.contains("B"), rb.lExit == 0);
        }
    }

    // A file replaced by someone who takes no lock (a sync tool) while a
    // command has it open is not overwritten.
    void replacedWhileOpenIsNotOverwritten()
    {
        Pty pty;
        if (!pty.IsOpen())
            QSKIP("no pseudo-terminal available");
        const QByteArray other = ReadBytes(m_sOtherMaster);
        // The password is typed on the terminal and not piped, because the prompts give the test a
        // moment at which the tool has read the file but not yet written it.
        const Run r = Start({QStringLiteral("passwd"), QStringLiteral("@")}, {}, &pty, [&]() {
            QVERIFY(pty.WaitFor("Kennwort: "));
            pty.Type(Password + '\n');
            QVERIFY(pty.WaitFor("Neues Kennwort: "));
            const QString sSynced = Work(QStringLiteral(".synchronisiert"));
            QVERIFY(WriteBytes(sSynced, other));
            // The substitute is written under another name in the same folder and renamed over the
            // data file. The exchange happens in one step, and the tool finds a different file
            // under the old name.
            QVERIFY(::rename(QFile::encodeName(sSynced).constData(),
                             QFile::encodeName(DataFile()).constData()) == 0);
            pty.Type("Anderes-3\n");
            QVERIFY(pty.WaitFor("Wiederholung: "));
            pty.Type("Anderes-3\n");
        });
        QCOMPARE(r.lExit, 1);
        QVERIFY2(r.Err().contains(QStringLiteral("von einem anderen Programm ersetzt oder "
                                                 "geändert")),
                 r.err.constData());
        // The other program's file stays as it was put there; writing the changed notes over it
        // would have destroyed it.
        QCOMPARE(ReadBytes(DataFile()), other);
        QVERIFY(!QFile::exists(Backup()));
    }

    // Replaced by another program between the save's check and its backup
    // (at the link of the ".bak", by a library loaded into the tool): the
    // save says the file was replaced, not that a path of the ".bak" was not
    // found, and writes nothing.
    void replacedJustBeforeTheBackup()
    {
        const QByteArray other = ReadBytes(m_sOtherMaster);
        const QString sSynced = Work(QStringLiteral(".synchronisiert"));
        QVERIFY(WriteBytes(sSynced, other));
        Options opt;
        opt.vEnvironment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QBXTEST_REPLACE_LIB));
        // Under AddressSanitizer the library comes before its runtime.
        opt.vEnvironment.insert(QStringLiteral("ASAN_OPTIONS"),
                                qEnvironmentVariable("ASAN_OPTIONS") +
                                    QStringLiteral(":verify_asan_link_order=0"));
        opt.vEnvironment.insert(QStringLiteral("QBXTEST_REPLACE_TARGET"), DataFile());
        opt.vEnvironment.insert(QStringLiteral("QBXTEST_REPLACE_WITH"), sSynced);
        const Run r = Start({QStringLiteral("add"), QStringLiteral("--password-stdin"),
                             QStringLiteral("@"), QStringLiteral("Neu")},
                            Password + "\nText\n", opt);
        QCOMPARE(r.lExit, 1);
        QVERIFY2(r.Err().contains(QStringLiteral("von einem anderen Programm ersetzt oder "
                                                 "geändert")),
                 r.err.constData());
        QVERIFY2(!r.Err().contains(QStringLiteral("nicht gefunden")), r.err.constData());
        QCOMPARE(ReadBytes(DataFile()), other);
        QCOMPARE(QDir(m_work->path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("notizen.qbx")});
    }

    // A device, a pipe or a socket is neither read nor replaced: an export
    // onto one would put every note in the clear where it does not belong,
    // and reading a pipe would wait for ever.
    void specialFiles_data()
    {
        QTest::addColumn<QString>("sKind");
        QTest::addColumn<QStringList>("vArgs"); // "%" stands for the special file
        const QString X = QStringLiteral("%");
        QTest::newRow("export onto a named pipe")
            << "fifo"
            << QStringList{QStringLiteral("export"), QStringLiteral("@"), QStringLiteral("-o"), X};
        QTest::newRow("export onto a device")
            << "device"
            << QStringList{QStringLiteral("export"), QStringLiteral("@"), QStringLiteral("-o"), X};
        QTest::newRow("ls of a named pipe") << "fifo" << QStringList{QStringLiteral("ls"), X};
        QTest::newRow("add to a named pipe")
            << "fifo" << QStringList{QStringLiteral("add"), X, QStringLiteral("Neu")};
        // --force rules out a refusal merely because the target exists, so the kind of file must
        // be the reason.
        QTest::newRow("import onto a named pipe")
            << "fifo"
            << QStringList{QStringLiteral("import"), m_sMasterText, X, QStringLiteral("--force")};
    }
    void specialFiles()
    {
        QFETCH(QString, sKind);
        QFETCH(QStringList, vArgs);
        const QString sSpecial = Work(QStringLiteral("spezial"));
        const QByteArray special = QFile::encodeName(sSpecial);
        // Making a pipe is open to ordinary users, but a device node needs privileges, so the row
        // is skipped where mknod fails.
        if (sKind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(special.constData(), 0666), 0);
        else if (::mknod(special.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("this system does not let the test make a device");
        vArgs.replace(vArgs.indexOf(QStringLiteral("%")), sSpecial);
        const QByteArray before = ReadBytes(DataFile());

        // A tool that opened the pipe would block until Finish kills it, and lExit would be -1
        // instead of 1.
        const Run r = WithPassword(vArgs, Password, "x");
        QCOMPARE(r.lExit, 1);
        QVERIFY2(r.Err().contains(QStringLiteral("keine gewöhnliche Datei")), r.err.constData());
        struct stat st
        {
        };
        // lstat describes the entry itself. Its type must be unchanged, since a write by way of a
        // temporary file and a rename would have left an ordinary file in its place.
        QCOMPARE(::lstat(special.constData(), &st), 0);
        QVERIFY(sKind == QLatin1String("fifo") ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode));
        QCOMPARE(ReadBytes(DataFile()), before);
        // QDir leaves out pipes and devices without the System flag and names with a leading dot
        // without Hidden. With both, a leftover temporary or lock file would be listed too.
        const QStringList vLeft =
            QDir(m_work->path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const QStringList vExpected = {QStringLiteral("notizen.qbx"), QStringLiteral("spezial")};
        for (const QString& sName : vLeft)
            QVERIFY2(vExpected.contains(sName), qPrintable(sName));
    }

    // A write through a chain of links changes the real file at its end; the
    // links stay links.
    void linkChain()
    {
        QVERIFY(QDir(m_work->path()).mkpath(QStringLiteral("echt")));
        QVERIFY(QDir(m_work->path()).mkpath(QStringLiteral("links")));
        const QString sReal = Work(QStringLiteral("echt/notizen.qbx"));
        const QString sL1 = Work(QStringLiteral("links/l1.qbx"));
        const QString sL2 = Work(QStringLiteral("l2.qbx"));
        QVERIFY(QFile::rename(DataFile(), sReal));
        // The targets are relative and count from the folder of each link. l2.qbx leads to
        // links/l1.qbx, and that one to links/../echt/notizen.qbx; resolved from any other folder,
        // the second step would miss the file.
        QVERIFY(::symlink("../echt/notizen.qbx", QFile::encodeName(sL1).constData()) == 0);
        QVERIFY(::symlink("links/l1.qbx", QFile::encodeName(sL2).constData()) == 0);

        const Run r = WithPassword({QStringLiteral("add"), sL2, QStringLiteral("Neu")}, Password,
                                   "über die Kette\n");
        QVERIFY2(r.lExit == 0, r.err.constData());
        // A write that renamed its new file onto the given path would have replaced the link with
        // an ordinary file, and the real one would have kept the old notes.
        QVERIFY(QFileInfo(sL1).isSymLink());
        QVERIFY(QFileInfo(sL2).isSymLink());
        const Run shown = WithPassword({QStringLiteral("show"), sReal, QStringLiteral("Neu")});
        QCOMPARE(shown.lExit, 0);
        QCOMPARE(shown.out, QByteArray("über die Kette\n"));
    }

    // Run by root (sudo), a write keeps the data file's owner, group and mode,
    // and its ".bak" is the owner's too.
    void ownerIsKept()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to give the data file to another user");
        const QByteArray file = QFile::encodeName(DataFile());
        // Any owner other than root will do. A new file written by root would belong to root and
        // lock the user out of their own notes.
        QCOMPARE(::chown(file.constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(file.constData(), 0600), 0);
        const Run r = WithPassword(
            {QStringLiteral("add"), QStringLiteral("@"), QStringLiteral("Neu")}, Password, "x");
        QVERIFY2(r.lExit == 0, r.err.constData());
        // The backup is checked like the data file, since it holds the same notes.
        for (const QString& sPath : {DataFile(), Backup()}) {
            struct stat st
            {
            };
            QCOMPARE(::stat(QFile::encodeName(sPath).constData(), &st), 0);
            QCOMPARE(st.st_uid, uid_t(65534));
            QCOMPARE(st.st_gid, gid_t(65534));
            // The mask removes the bits for the file type, which st_mode also holds, and leaves
            // the permissions.
            QCOMPARE(st.st_mode & 07777, mode_t(0600));
        }
    }

    // A process that dies while it writes (here: beyond its file size limit,
    // as abruptly as SIGKILL) leaves the old files and no temporary file,
    // least of all an export's notes in the clear.
    void interruptedWriteLeavesNothing_data()
    {
        QTest::addColumn<QStringList>("vArgs");
        QTest::addColumn<QString>("sCreated"); // the file the command would make
        QTest::addColumn<int>("lLimit");       // bytes a file may have
        QTest::addColumn<bool>("fBackup");     // the old file is kept as .bak first
        QTest::newRow("export -o")
            << QStringList{QStringLiteral("export"), QStringLiteral("@"), QStringLiteral("-o"),
                           QStringLiteral("%/export.txt")}
            << QStringLiteral("export.txt") << 16 << false;
        // The .bak is the old file's inode (no bytes written), so the limit
        // kills the write of the new data file.
        QTest::newRow("add, while the data file is written")
            << QStringList{QStringLiteral("add"), QStringLiteral("@"), QStringLiteral("Neu")}
            << QString() << 1000 << true;
    }
    void interruptedWriteLeavesNothing()
    {
        QFETCH(QStringList, vArgs);
        QFETCH(QString, sCreated);
        QFETCH(int, lLimit);
        for (QString& s : vArgs)
            s.replace(QLatin1Char('%'), m_work->path());
        vArgs.insert(1, QStringLiteral("--password-stdin"));
        const QByteArray before = ReadBytes(DataFile());
        Options opt;
        QVERIFY(before.size() > lLimit);
        opt.lFileSizeLimit = rlim_t(lLimit);
        const Run r = Start(vArgs, Password + "\nText\n", opt);
        QCOMPARE(r.lExit, -2); // killed by the limit
        QFETCH(bool, fBackup);
        QCOMPARE(ReadBytes(DataFile()), before);
        if (!sCreated.isEmpty())
            QVERIFY(!QFile::exists(Work(sCreated)));
        // Nothing of the lock either: it is not kept in the data folder.
        QStringList vLeft = QDir(m_work->path()).entryList(QDir::Files | QDir::Hidden);
        if (fBackup) {
            QCOMPARE(ReadBytes(Backup()), before);
            vLeft.removeAll(QStringLiteral("notizen.bak"));
        }
        QCOMPARE(vLeft, QStringList{QStringLiteral("notizen.qbx")});
        QCOMPARE(WithPassword({QStringLiteral("ls"), QStringLiteral("@")}).lExit, 0);
    }

    // A subject or text that holds escape sequences cannot rewrite the user's
    // terminal: on a terminal every control character is shown escaped; a
    // pipe or file gets the bytes exactly.
    void terminalIsNotRewrittenByNotes_data()
    {
        QTest::addColumn<QStringList>("vArgs");
        QTest::addColumn<QByteArray>("piped");
        QTest::addColumn<QByteArray>("shown"); // on the terminal, LF there as CR LF
        // On the terminal each control character appears as four visible ones, so the byte 1B is
        // shown as a backslash, "x1B". The added CR before LF comes from the terminal's own output
        // processing and not from the tool.
        QTest::newRow("ls") << QStringList{QStringLiteral("ls"), QStringLiteral("@")}
                            << QByteArray("Bank\x1b[2J\x07\nZwei\n")
                            << QByteArray("Bank\\x1B[2J\\x07\r\nZwei\r\n");
        // Line feed and tab are the exceptions: a text needs them, and they pass unchanged to the
        // terminal.
        QTest::newRow("show") << QStringList{QStringLiteral("show"), QStringLiteral("@"),
                                             QStringLiteral("Zwei")}
                              << QByteArray("rot\x1b]0;Titel\x07\n\tzwei")
                              << QByteArray("rot\\x1B]0;Titel\\x07\r\n\tzwei");
        QTest::newRow("search") << QStringList{QStringLiteral("search"), QStringLiteral("@"),
                                               QStringLiteral("rot")}
                                << QByteArray("Zwei\n  1: rot\x1b]0;Titel\x07\n")
                                << QByteArray("Zwei\r\n  1: rot\\x1B]0;Titel\\x07\r\n");
    }
    void terminalIsNotRewrittenByNotes()
    {
        QFETCH(QStringList, vArgs);
        QFETCH(QByteArray, piped);
        QFETCH(QByteArray, shown);
        // A data file without header, as another program might have written it.
        QVERIFY(WriteBytes(DataFile(), "[Bank\x1b[2J\x07]\r\n1\r\n\r\n[Zwei]\r\n"
                                       "rot\x1b]0;Titel\x07\r\n\tzwei"));
        // No password option and no terminal are needed, because a file without header has no
        // password.
        Run r = Start(vArgs, {});
        QVERIFY2(r.lExit == 0, r.err.constData());
        QCOMPARE(r.out, piped);

        Pty pty;
        if (!pty.IsOpen())
            QSKIP("no pseudo-terminal available");
        Options opt;
        opt.pTerminal = &pty;
        // The tool must see a terminal as its standard output to choose the escaped form. With
        // only a controlling terminal, the output would still go to the pipe.
        opt.fOutputToTerminal = true;
        r = Start(vArgs, {}, opt);
        QVERIFY2(r.lExit == 0, r.err.constData());
        QVERIFY(pty.WaitFor(shown));
        // Neither escape nor bell may have reached the terminal in raw form. The failure message
        // is in hexadecimal, so that it does not send the same sequences to the terminal of
        // whoever runs the tests.
        QVERIFY2(!pty.Seen().contains('\x1b') && !pty.Seen().contains('\x07'),
                 pty.Seen().toHex(' ').constData());
    }

    // add, mv and import take a subject only as the window does: no line
    // break, no control character, no bracket, not empty.
    void oneRuleForSubjects_data()
    {
        QTest::addColumn<QStringList>("vArgs");
        QTest::addColumn<QByteArray>("importText"); // the text file for "import"
        QTest::addColumn<QString>("sWhy");
        const QString sImport = QStringLiteral("%/import.txt");
        QTest::newRow("add, line break")
            << QStringList{QStringLiteral("add"), QStringLiteral("@"), QStringLiteral("Neu1\nNeu2")}
            << QByteArray() << QStringLiteral("Zeilenumbruch");
        QTest::newRow("add, escape")
            << QStringList{QStringLiteral("add"), QStringLiteral("@"), QStringLiteral("Neu\x1b(0")}
            << QByteArray() << QStringLiteral("Steuerzeichen");
        QTest::newRow("add, line separator")
            << QStringList{QStringLiteral("add"), QStringLiteral("@"),
                           QStringLiteral("Neu\u2028Zwei")}
            << QByteArray() << QStringLiteral("Zeilenumbruch");
        QTest::newRow("mv, empty") << QStringList{QStringLiteral("mv"), QStringLiteral("@"),
                                                  QStringLiteral("Notiz"), QString()}
                                   << QByteArray() << QStringLiteral("nicht leer");
        QTest::newRow("mv, control character")
            << QStringList{QStringLiteral("mv"), QStringLiteral("@"), QStringLiteral("Notiz"),
                           QStringLiteral("No\x7Ftiz")}
            << QByteArray() << QStringLiteral("Steuerzeichen");
        QTest::newRow("import, bracket")
            << QStringList{QStringLiteral("import"), sImport, QStringLiteral("%/neu.qbx")}
            << QByteArray("[A]\r\n1\r\n[[B]\r\n2") << QStringLiteral("'[[B]'");
        QTest::newRow("import, escape")
            << QStringList{QStringLiteral("import"), sImport, QStringLiteral("%/neu.qbx")}
            << QByteArray("[A\x1b(0]\r\n1") << QStringLiteral("Steuerzeichen");
        QTest::newRow("import, empty")
            << QStringList{QStringLiteral("import"), sImport, QStringLiteral("%/neu.qbx")}
            << QByteArray("[]\r\n1") << QStringLiteral("nicht leer");
        QTest::newRow("import of a data file")
            << QStringList{QStringLiteral("import"), QStringLiteral("@"),
                           QStringLiteral("%/neu.qbx")}
            << QByteArray() << QStringLiteral("nur Klartextdateien");
        // Subjects that would look alike in the list, or not at all.
        QTest::newRow("add, blanks only")
            << QStringList{QStringLiteral("add"), QStringLiteral("@"), QStringLiteral(" \t\u00a0")}
            << QByteArray() << QStringLiteral("nicht nur aus Leerzeichen");
        QTest::newRow("add, combining umlaut like an entry")
            << QStringList{QStringLiteral("add"), QStringLiteral("@"),
                           QStringLiteral("A\u0308RGER")}
            << QByteArray() << QStringLiteral("Es gibt bereits einen Betreff namens 'ärger'.");
        QTest::newRow("add, blank at the end like an entry")
            << QStringList{QStringLiteral("add"), QStringLiteral("@"), QStringLiteral("bank ")}
            << QByteArray() << QStringLiteral("Es gibt bereits einen Betreff namens 'bank'.");
        QTest::newRow("mv, onto a look-alike")
            << QStringList{QStringLiteral("mv"), QStringLiteral("@"), QStringLiteral("Bank"),
                           QStringLiteral("A\u0308rger")}
            << QByteArray() << QStringLiteral("Es gibt bereits einen Betreff namens 'ärger'.");
        QTest::newRow("import, blank at the end of a twin")
            << QStringList{QStringLiteral("import"), sImport, QStringLiteral("%/neu.qbx")}
            << QByteArray("[Bank]\r\n1\r\n[A]\r\n2\r\n[bank ]\r\n3")
            << QStringLiteral("'[Bank]' und '[bank ]' haben Betreffzeilen, die gleich aussehen");
        QTest::newRow("import, blanks only")
            << QStringList{QStringLiteral("import"), sImport, QStringLiteral("%/neu.qbx")}
            << QByteArray("[  ]\r\n1") << QStringLiteral("nicht nur aus Leerzeichen");
        QTest::newRow("import, two subjects alike")
            << QStringList{QStringLiteral("import"), sImport, QStringLiteral("%/neu.qbx")}
            << QStringLiteral("[\u00c4rger]\r\n1\r\n[B]\r\n2\r\n[A\u0308RGER]\r\n3").toUtf8()
            << QStringLiteral("'[\u00c4rger]' und '[A\u0308RGER]' haben Betreffzeilen, die "
                              "gleich aussehen");
    }
    void oneRuleForSubjects()
    {
        QFETCH(QStringList, vArgs);
        QFETCH(QByteArray, importText);
        QFETCH(QString, sWhy);
        for (QString& s : vArgs)
            s.replace(QLatin1Char('%'), m_work->path());
        if (!importText.isEmpty())
            QVERIFY(WriteBytes(Work(QStringLiteral("import.txt")), importText));
        const QByteArray before = ReadBytes(DataFile());
        const Run r = WithPassword(vArgs, Password, "Text\n");
        QCOMPARE(r.lExit, 1);
        QVERIFY2(r.Err().contains(sWhy), r.err.constData());
        QCOMPARE(ReadBytes(DataFile()), before);
        QVERIFY(!QFile::exists(Work(QStringLiteral("neu.qbx"))));
    }

    // An output named as the standard output itself (here a pipe) is written
    // there, as without -o: not replaced by name, never named as
    // "/proc/self/fd/pipe:[…]".
    void exportToStandardOutputByName_data()
    {
        QTest::addColumn<QString>("sOutput");
        QTest::newRow("-") << "-";
        QTest::newRow("/dev/stdout") << "/dev/stdout";
        QTest::newRow("/dev/fd/1") << "/dev/fd/1";
        QTest::newRow("/proc/self/fd/1") << "/proc/self/fd/1";
    }
    void exportToStandardOutputByName()
    {
        QFETCH(QString, sOutput);
        const Run r = WithPassword(
            {QStringLiteral("export"), QStringLiteral("@"), QStringLiteral("-o"), sOutput});
        QVERIFY2(r.lExit == 0, r.err.constData());
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.out, ReadBytes(m_sMasterText));
    }

    // A new subject loses the blanks at its ends, and says so; a rename too.
    void newSubjectLosesOuterBlanks_data()
    {
        QTest::addColumn<QStringList>("vArgs");
        QTest::addColumn<QByteArray>("shown"); // "show Neu" afterwards
        QTest::newRow("add") << QStringList{QStringLiteral("add"), QStringLiteral("@"),
                                            QStringLiteral(" Neu\t")}
                             << QByteArray("Text\n");
        QTest::newRow("mv") << QStringList{QStringLiteral("mv"), QStringLiteral("@"),
                                           QStringLiteral("Zahlen"),
                                           QStringLiteral("\u00a0Neu\u200b")}
                            << Unix(Fixture[4].second);
    }
    void newSubjectLosesOuterBlanks()
    {
        QFETCH(QStringList, vArgs);
        QFETCH(QByteArray, shown);
        const Run r = WithPassword(vArgs, Password, "Text\n");
        QVERIFY2(r.lExit == 0, r.err.constData());
        QVERIFY2(r.Err().contains(QStringLiteral("Leerzeichen am Anfang und am Ende des Betreffs "
                                                 "wurden entfernt: 'Neu'.")),
                 r.err.constData());
        const Run show =
            WithPassword({QStringLiteral("show"), QStringLiteral("@"), QStringLiteral("Neu")});
        QCOMPARE(show.lExit, 0);
        QCOMPARE(show.out, shown);
        const Run ls = WithPassword({QStringLiteral("ls"), QStringLiteral("@")});
        QVERIFY2(ls.out.split('\n').contains("Neu"), ls.out.constData());
    }

    // A subject argument whose bytes are not UTF-8 is refused as such text
    // on standard input is, before the data file is opened.
    void subjectNotUtf8IsRefused_data()
    {
        QTest::addColumn<QStringList>("vArgs"); // "%" stands for the subject's bytes
        const QString F = QStringLiteral("@");
        const QString X = QStringLiteral("%");
        QTest::newRow("add") << QStringList{QStringLiteral("add"), F, X};
        QTest::newRow("mv, new subject")
            << QStringList{QStringLiteral("mv"), F, QStringLiteral("Bank"), X};
        QTest::newRow("mv, old subject")
            << QStringList{QStringLiteral("mv"), F, X, QStringLiteral("Neu")};
        QTest::newRow("edit") << QStringList{QStringLiteral("edit"), F, X};
        QTest::newRow("rm") << QStringList{QStringLiteral("rm"), F, X};
        QTest::newRow("show") << QStringList{QStringLiteral("show"), F, X};
    }
    void subjectNotUtf8IsRefused()
    {
        QFETCH(QStringList, vArgs);
        // Through the shell: QProcess passes its arguments as UTF-8.
        QString sCommand = QStringLiteral("exec \"$0\" ") + vArgs.takeFirst() +
                           QStringLiteral(" --password-stdin");
        for (const QString& s : vArgs)
            sCommand += s == QLatin1String("%")   ? QStringLiteral(" \"$(printf 'Gr\\374n')\"")
                        : s == QLatin1String("@") ? QStringLiteral(" \"$1\"")
                                                  : QStringLiteral(" '") + s + u'\'';
        // The subject "Gr\uFFFDn" exists: the bytes must not be taken for it.
        QCOMPARE(
            WithPassword({QStringLiteral("add"), QStringLiteral("@"), QStringLiteral("Gr\uFFFDn")},
                         Password, "x\n")
                .lExit,
            0);
        const QByteArray before = ReadBytes(DataFile());
        QProcess proc;
        proc.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), sCommand, Cli(), DataFile()});
        QVERIFY(proc.waitForStarted(30000));
        proc.write(Password + "\nText\n");
        proc.closeWriteChannel();
        const Run r = Finish(proc);
        QCOMPARE(r.lExit, 1);
        QVERIFY2(r.Err().contains(QStringLiteral("kein gültiges UTF-8; es wurde nichts geändert.")),
                 r.err.constData());
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(ReadBytes(DataFile()), before);
    }

    // An export killed at its first write (strace's fault injection) leaves
    // no note in the clear anywhere: not under a temporary name, not in the
    // old export, which stays as it was.
    void killedExportLeavesNoClearText()
    {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's own threads write before the tool does: the first
        // write would not be the export's.
        QSKIP("under AddressSanitizer the first write is not the export's");
#endif
        if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
            QSKIP("strace is not installed (scripts/install-deps.sh installs it)");
        {
            // A container may forbid tracing altogether.
            QProcess probe;
            probe.start(
                QStringLiteral("strace"),
                {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true")});
            if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
                QSKIP("strace may not trace here (ptrace not permitted)");
        }
        const QString sOut = Work(QStringLiteral("export.txt"));
        QVERIFY(WriteBytes(sOut, "alte Ausgabe"));
        QVERIFY(QFile::setPermissions(sOut, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther));
        QTemporaryDir logDir;
        const QString sLog = logDir.filePath(QStringLiteral("strace.log"));
        QProcess proc;
        // SIGKILL at the first write of the process: the export's own.
        proc.start(QStringLiteral("strace"),
                   {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-o"), sLog,
                    QStringLiteral("-e"), QStringLiteral("trace=write,pwrite64,writev"),
                    QStringLiteral("-e"),
                    QStringLiteral("inject=write,pwrite64,writev:signal=KILL"), Cli(),
                    QStringLiteral("export"), QStringLiteral("--password-stdin"), DataFile(),
                    QStringLiteral("-o"), sOut});
        QVERIFY(proc.waitForStarted(30000));
        proc.write(Password + '\n');
        proc.closeWriteChannel();
        QVERIFY(proc.waitForFinished(120000));
        const QByteArray log = ReadBytes(sLog);
        // Killed in the middle of writing a file of the work folder.
        QVERIFY2(log.contains("+++ killed by SIGKILL") &&
                     log.contains(QFile::encodeName(m_work->path())),
                 log.constData());
        QCOMPARE(ReadBytes(sOut), QByteArray("alte Ausgabe"));
        // Nothing of the lock either: it is not kept in the data folder.
        QStringList vLeft = QDir(m_work->path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(vLeft, (QStringList{QStringLiteral("export.txt"), QStringLiteral("notizen.qbx")}));

        // Not killed, it replaces the old export and is the user's alone.
        const Run r = WithPassword(
            {QStringLiteral("export"), QStringLiteral("@"), QStringLiteral("-o"), sOut});
        QVERIFY2(r.lExit == 0, r.err.constData());
        QVERIFY(ReadBytes(sOut).contains("Termin"));
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(sOut).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
    }

    // What an export killed after naming its text left beside the output (a
    // stick without unnamed files writes under that name from the start) is
    // taken away by the next export to that name.
    void exportTakesAwayWhatAKilledExportLeft()
    {
        const QString sOut = Work(QStringLiteral("export.txt"));
        const QString sLeftover = Work(QStringLiteral(".export.txt.qbxtmp-Ab12Cd"));
        QVERIFY(WriteBytes(sLeftover, "[Konto]\r\nPIN 1234"));
        const Run r = WithPassword(
            {QStringLiteral("export"), QStringLiteral("@"), QStringLiteral("-o"), sOut});
        QVERIFY2(r.lExit == 0, r.err.constData());
        QVERIFY(!QFile::exists(sLeftover));
        QVERIFY(ReadBytes(sOut).contains("Termin"));
    }

    void searchAndInfo()
    {
        Run r =
            WithPassword({QStringLiteral("search"), QStringLiteral("@"), QStringLiteral("nOtIz")});
        QCOMPARE(r.lExit, 0);
        QCOMPARE(r.out, QByteArray("Notiz\nnotizen\n  1: Notiz zur Notiz\n"));
        r = WithPassword({QStringLiteral("search"), QStringLiteral("@"), QStringLiteral("ÄÖÜ")});
        QCOMPARE(r.lExit, 0);
        QCOMPARE(r.out, QByteArray("ärger\n  2:   eingerückt: äöüß €\n"));
        r = WithPassword(
            {QStringLiteral("search"), QStringLiteral("@"), QStringLiteral("nirgends")});
        // No match gives exit code 1 and no output, so a script can tell it from a hit without
        // reading anything.
        QCOMPARE(r.lExit, 1);
        QCOMPARE(r.out, QByteArray());

        r = WithPassword({QStringLiteral("info"), QStringLiteral("@")});
        QCOMPARE(r.lExit, 0);
        const QString sInfo = QString::fromUtf8(r.out);
        QVERIFY2(sInfo.contains(QStringLiteral("Einträge:           5\n")), r.out.constData());
        QVERIFY(sInfo.contains(QStringLiteral("Verschlüsselt:      ja (XChaCha20-Poly1305), ")));
        QVERIFY(sInfo.contains(QStringLiteral(
            "Dateikopf:          1.224 Bytes, durch die Verschlüsselung geschützt\n")));
        // The size is formatted with German digit grouping, as in "1.224", and taken from the
        // file, because the encrypted length is not fixed in the test.
        QVERIFY2(sInfo.contains(QStringLiteral("Dateigröße:         ") +
                                QLocale(QLocale::German).toString(QFileInfo(DataFile()).size()) +
                                QStringLiteral(" Bytes\n")),
                 r.out.constData());
        QVERIFY(sInfo.contains(
            QStringLiteral("Schlüsselableitung: Argon2id, 2 Durchläufe, 64 MiB Speicher\n")));
        QVERIFY(sInfo.contains(
            QStringLiteral("Kennwortprüfwert:   Argon2id, 2 Durchläufe, 64 MiB Speicher\n")));
        QVERIFY(!sInfo.contains(QString::fromUtf8(Password)));
    }

    void importAndExportGuardExistingFiles()
    {
        const QByteArray before = ReadBytes(DataFile());
        const QStringList import = {QStringLiteral("import"), m_sMasterText, QStringLiteral("@")};
        // Another password than the fixture's is used, so that the forced import at the end can be
        // told from the old file by the password that opens it.
        Run r = WithPassword(import, "Anderes");
        QCOMPARE(r.lExit, 1);
        QVERIFY(r.Err().contains(QStringLiteral("ist bereits vorhanden")));
        QCOMPARE(ReadBytes(DataFile()), before);

        // Exporting onto the data file itself would replace the encrypted notes with their plain
        // text. The long form of -o is used here.
        r = WithPassword({QStringLiteral("export"), QStringLiteral("@"), QStringLiteral("--output"),
                          DataFile()});
        QCOMPARE(r.lExit, 1);
        QCOMPARE(ReadBytes(DataFile()), before);

        r = WithPassword(import + QStringList{QStringLiteral("--force")}, "Anderes");
        QVERIFY2(r.lExit == 0, r.err.constData());
        // Even a forced import keeps the file it replaces as the backup.
        QCOMPARE(ReadBytes(Backup()), before);
        QCOMPARE(WithPassword({QStringLiteral("ls"), QStringLiteral("@")}, "Anderes").lExit, 0);
    }

    // import takes a new password as the password dialog does, and every
    // command opens the file with it.
    void importPasswordLength_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("sMessage"); // "" when the import is accepted
        QTest::newRow("60 emoji") << Emoji(60) << QString();
        QTest::newRow("100 emoji")
            << Emoji(100) << QStringLiteral("Das Kennwort darf maximal 100 Zeichen lang sein.");
        QTest::newRow("101 letters")
            << QByteArray(101, 'x')
            << QStringLiteral("Das Kennwort darf maximal 100 Zeichen lang sein.");
    }
    void importPasswordLength()
    {
        QFETCH(QByteArray, password);
        QFETCH(QString, sMessage);
        QVERIFY(QFile::remove(DataFile()));
        const QStringList import = {QStringLiteral("import"), m_sMasterText, QStringLiteral("@")};
        const Run r = WithPassword(import, password);
        if (!sMessage.isEmpty()) {
            QCOMPARE(r.lExit, 1);
            QVERIFY2(r.Err().contains(sMessage), r.err.constData());
            QVERIFY(!QFile::exists(DataFile()));
            return;
        }
        QVERIFY2(r.lExit == 0, r.err.constData());
        const Run ls = WithPassword({QStringLiteral("ls"), QStringLiteral("@")}, password);
        QVERIFY2(ls.lExit == 0, ls.err.constData());
        QCOMPARE(ls.out, QByteArray("ärger\nBank\nNotiz\nnotizen\nZahlen\n"));
    }

    // A data file without header opens without a password and stays plain text.
    void plainDataFile()
    {
        const QByteArray plain = "[Eins]\r\n1\r\n\r\n[Zwei]\r\n2";
        QVERIFY(WriteBytes(DataFile(), plain));
        Run r = Start({QStringLiteral("ls"), QStringLiteral("@")}, {});
        QVERIFY2(r.lExit == 0, r.err.constData());
        QCOMPARE(r.out, QByteArray("Eins\nZwei\n"));

        // No password is asked for, so the whole input is the text, beginning with its first line.
        r = Start({QStringLiteral("add"), QStringLiteral("@"), QStringLiteral("Drei")}, "3\n");
        QVERIFY2(r.lExit == 0, r.err.constData());
        QCOMPARE(ReadBytes(Backup()), plain);
        // The old bytes stay in front untouched. Added are the line break and empty line, the
        // entry line and the text, with "3" and LF stored as "3" and CR LF.
        QCOMPARE(ReadBytes(DataFile()), plain + "\r\n\r\n[Drei]\r\n3\r\n");

        // There is no password to change, and the command must not turn the plain file into an
        // encrypted one on its own.
        r = Start({QStringLiteral("passwd"), QStringLiteral("@")}, {});
        QCOMPARE(r.lExit, 1);
        QVERIFY(r.Err().contains(QStringLiteral("nicht verschlüsselt")));
    }

    // merge: the other file's entries are added, different texts become
    // conflict entries, nothing is deleted; the other file's password is the
    // second line when it differs.
    void merge_data()
    {
        QTest::addColumn<QByteArray>("otherPassword");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("lExit");
        QTest::addColumn<QString>("sErr");
        QTest::newRow("same password") << Password << Password + "\n" << 0 << QString();
        QTest::newRow("other password, second line")
            << QByteArray("Anders-2") << Password + "\nAnders-2\n"
            << 0 << QString();
        QTest::newRow("other password, no second line")
            << QByteArray("Anders-2") << Password + "\n"
            << 1 << QStringLiteral("kein Kennwort eingegeben");
        QTest::newRow("other password, wrong second line")
            << QByteArray("Anders-2") << Password + "\nfalsch\n"
            << 1 << QString();
        QTest::newRow("wrong first line") << Password << QByteArray("falsch\n") + Password + "\n"
                                          << 1 << QString();
    }
    void merge()
    {
        QFETCH(QByteArray, otherPassword);
        QFETCH(QByteArray, input);
        QFETCH(int, lExit);
        QFETCH(QString, sErr);
        const QString sText = Work(QStringLiteral("andere.txt"));
        const QString sOther = Work(QStringLiteral("andere.qbx"));
        QVERIFY(WriteBytes(sText, PlainText({{QStringLiteral("BANK"), QStringLiteral("anders")},
                                             {QStringLiteral("Notiz"), QString()},
                                             {QStringLiteral("Neu"), QStringLiteral("neu\r\n")}})));
        Run r = WithPassword({QStringLiteral("import"), sText, sOther}, otherPassword);
        QVERIFY2(r.lExit == 0, r.err.constData());
        const QByteArray before = ReadBytes(DataFile());
        const QByteArray otherBefore = ReadBytes(sOther);

        r = Start({QStringLiteral("merge"), QStringLiteral("--password-stdin"), QStringLiteral("@"),
                   sOther},
                  input);
        QCOMPARE(r.lExit, lExit);
        QCOMPARE(ReadBytes(sOther), otherBefore);
        if (lExit != 0) {
            QVERIFY2(r.Err().contains(sErr), r.err.constData());
            QCOMPARE(ReadBytes(DataFile()), before);
            return;
        }
        const QString sConflict =
            QStringLiteral("Bank (Konflikt %1)").arg(QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(QString::fromUtf8(r.out),
                 QStringLiteral("hinzugefügt: Neu\nKonflikt: ") + sConflict + u'\n');
        QCOMPARE(ReadBytes(Backup()), before);
        r = WithPassword({QStringLiteral("show"), QStringLiteral("@"), sConflict});
        QCOMPARE(r.out, QByteArray("anders"));
        r = WithPassword({QStringLiteral("show"), QStringLiteral("@"), QStringLiteral("bank")});
        QCOMPARE(r.out, Unix(Fixture.at(0).second));
        r = WithPassword({QStringLiteral("ls"), QStringLiteral("@")});
        QCOMPARE(r.out.count('\n'), qsizetype(Fixture.size() + 2));

        // Merged again: nothing new, nothing written.
        QVERIFY(QFile::remove(Backup()));
        r = Start({QStringLiteral("merge"), QStringLiteral("--password-stdin"), QStringLiteral("@"),
                   sOther},
                  input);
        QCOMPARE(r.lExit, 0);
        QCOMPARE(r.out, QByteArray());
        QVERIFY(!QFile::exists(Backup()));
    }

    void mergeWithItselfIsRefused()
    {
        const QByteArray before = ReadBytes(DataFile());
        // The first "@" and the full path lead to the same file.
        const Run r = WithPassword({QStringLiteral("merge"), QStringLiteral("@"), DataFile()});
        QCOMPARE(r.lExit, 1);
        QVERIFY2(r.Err().contains(QStringLiteral("geöffnete Datendatei")), r.err.constData());
        QCOMPARE(ReadBytes(DataFile()), before);
    }

    // A sync tool's conflict copy folded back three-way: each side made one
    // change from the same version; the copy's change lands in its own entry,
    // a conflict entry only where both changed one entry differently, a
    // deletion stays unless the other side changed that entry. The common
    // version is found in the ".bak" or in the store of recent versions;
    // with neither, the merge is two-way and says so.
    void foldConflictCopy_data()
    {
        QTest::addColumn<QString>("sOurs");
        QTest::addColumn<QString>("sTheirs");
        QTest::addColumn<QString>("sSource");
        QTest::addColumn<QStringList>("vWant"); // changes to the fixture: "S=text", "-S"
        const QString sToday = QDate::currentDate().toString(Qt::ISODate);
        const QString sConflict = QStringLiteral("Bank (Konflikt %1)=dort").arg(sToday);
        struct Case
        {
            const char* szName;
            QString sOurs;
            QString sTheirs;
            QStringList vWant;
        };
        const QList<Case> vCases = {
            {"edits of different notes", "Bank=hier", "Zahlen=dort", {"Bank=hier", "Zahlen=dort"}},
            {"the same edit", "Bank=gleich", "Bank=gleich", {"Bank=gleich"}},
            {"one note edited differently", "Bank=hier", "Bank=dort", {"Bank=hier", sConflict}},
            {"deleted here, edited there", "-Zahlen", "Zahlen=dort", {"Zahlen=dort"}},
            {"edited here, deleted there", "Zahlen=hier", "-Zahlen", {"Zahlen=hier"}},
            {"deleted there only", "Bank=hier", "-Notiz", {"Bank=hier", "-Notiz"}},
            {"deleted on both sides", "-Notiz", "-Notiz", {"-Notiz"}},
            {"adds on both sides",
             "+Neu hier=eins",
             "+Neu dort=zwei",
             {"Neu hier=eins", "Neu dort=zwei"}},
        };
        for (const char* szSource : {"bak", "store"})
            for (const Case& c : vCases)
                QTest::addRow("%s, from the %s", c.szName, szSource)
                    << c.sOurs << c.sTheirs << QString::fromLatin1(szSource) << c.vWant;
        // Several saves on each side before they meet: the version both
        // started from is named in both headers.
        QTest::newRow("several saves on each side")
            << QStringLiteral("Bank=hier;-Notiz;+Neu hier=eins;Zahlen=hier")
            << QStringLiteral("Zahlen=dort;notizen=dort;+Neu dort=zwei;Bank=dort")
            << QStringLiteral("store")
            << QStringList{QStringLiteral("Bank=hier"), sConflict, QStringLiteral("-Notiz"),
                           QStringLiteral("Neu hier=eins"), QStringLiteral("Neu dort=zwei"),
                           QStringLiteral("notizen=dort"), QStringLiteral("Zahlen=hier"),
                           QStringLiteral("Zahlen (Konflikt %1)=dort").arg(sToday)};
        // Without the common version nothing is deleted and every difference
        // is a conflict entry.
        QTest::newRow("no common version, edits of one note")
            << QStringLiteral("Bank=hier") << QStringLiteral("Bank=dort") << QStringLiteral("none")
            << QStringList{QStringLiteral("Bank=hier"), sConflict};
        QTest::newRow("no common version, deleted there")
            << QStringLiteral("Zahlen=hier") << QStringLiteral("-Notiz") << QStringLiteral("none")
            << QStringList{QStringLiteral("Zahlen=hier"),
                           QStringLiteral("Zahlen (Konflikt %1)=eins\r\nzwei\r\n").arg(sToday)};
    }
    void foldConflictCopy()
    {
        QFETCH(QString, sOurs);
        QFETCH(QString, sTheirs);
        QFETCH(QString, sSource);
        QFETCH(QStringList, vWant);
        // Another machine's copy of the same version, changed there.
        QVERIFY(QDir(m_work->path()).mkpath(QStringLiteral("anderer")));
        const QString sThere = Work(QStringLiteral("anderer/notizen.qbx"));
        QVERIFY(QFile::copy(DataFile(), sThere));
        // The other machine keeps its recent versions where this one does
        // not look.
        for (const QString& sChange : sTheirs.split(u';'))
            ApplyChange(sThere, sChange, Work(QStringLiteral("anderer-state")));
        for (const QString& sChange : sOurs.split(u';'))
            ApplyChange(DataFile(), sChange);
        const QString sCopy =
            Work(QStringLiteral("notizen.sync-conflict-20270104-101010-ABCDEF.qbx"));
        QVERIFY(QFile::copy(sThere, sCopy));
        const QString sStore =
            qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/quillbox/versions");
        if (sSource != QLatin1String("store"))
            QVERIFY(QDir(sStore).removeRecursively());
        if (sSource != QLatin1String("bak"))
            QVERIFY(QFile::remove(Backup()));

        const Run r = WithPassword({QStringLiteral("merge"), QStringLiteral("@"), sCopy});
        QVERIFY2(r.lExit == 0, r.err.constData());
        QCOMPARE(r.Err().contains(QStringLiteral("gemeinsame frühere Fassung")),
                 sSource == QLatin1String("none"));

        QMap<QString, QString> want;
        for (const auto& [sSubject, sText] : Fixture)
            want.insert(sSubject, sText);
        for (const QString& sChange : vWant) {
            if (sChange.startsWith(u'-'))
                want.remove(sChange.mid(1));
            else
                want.insert(sChange.section(u'=', 0, 0), sChange.section(u'=', 1));
        }
        const Run ls = WithPassword({QStringLiteral("ls"), QStringLiteral("@")});
        QVERIFY2(ls.lExit == 0, ls.err.constData());
        QStringList vHave = QString::fromUtf8(ls.out).split(u'\n', Qt::SkipEmptyParts);
        vHave.sort();
        QStringList vWantSubjects = want.keys();
        vWantSubjects.sort();
        QCOMPARE(vHave, vWantSubjects);
        for (auto it = want.cbegin(); it != want.cend(); ++it) {
            const Run shown = WithPassword({QStringLiteral("show"), QStringLiteral("@"), it.key()});
            QCOMPARE(shown.out, Unix(it.value()));
        }
        // Folded again: nothing more comes in.
        QVERIFY(QFile::remove(sThere));
        const QByteArray after = ReadBytes(DataFile());
        const Run again = WithPassword({QStringLiteral("merge"), QStringLiteral("@"), sCopy});
        QVERIFY2(again.lExit == 0, again.err.constData());
        QCOMPARE(again.out, QByteArray());
        QCOMPARE(ReadBytes(DataFile()), after);
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("vArgs");
        QTest::addColumn<int>("lExit");
        QTest::addColumn<QString>("sOut");
        QTest::addColumn<QString>("sErr");

        // Exit code 2 stands for a wrong call and 1 for a command that failed. The file name "x"
        // in these rows need not exist, because the arguments are checked before a file is opened.
        QTest::newRow("no command")
            << QStringList() << 2 << QString() << QStringLiteral("Es wurde kein Befehl angegeben.");
        QTest::newRow("unknown command")
            << QStringList{QStringLiteral("cat"), QStringLiteral("x")} << 2 << QString()
            << QStringLiteral("Unbekannter Befehl 'cat'.");
        QTest::newRow("argument missing")
            << QStringList{QStringLiteral("show"), QStringLiteral("x")} << 2 << QString()
            << QStringLiteral("Es fehlt das Argument BETREFF.");
        QTest::newRow("argument too many")
            << QStringList{QStringLiteral("ls"), QStringLiteral("x"), QStringLiteral("y")} << 2
            << QString() << QStringLiteral("Zu viele Argumente: 'y'.");
        // A password on the command line could be read by other users in the process list. There
        // is no such option, and it is rejected like any unknown one.
        QTest::newRow("password as an option")
            << QStringList{QStringLiteral("ls"), QStringLiteral("x"),
                           QStringLiteral("--password=abc")}
            << 2 << QString() << QStringLiteral("Unbekannte Option '--password=abc'.");
        QTest::newRow("option of another command")
            << QStringList{QStringLiteral("ls"), QStringLiteral("--force"), QStringLiteral("x")}
            << 2 << QString() << QStringLiteral("gilt nur für den Befehl import");
        QTest::newRow("output name missing")
            << QStringList{QStringLiteral("export"), QStringLiteral("x"), QStringLiteral("-o")} << 2
            << QString() << QStringLiteral("fehlt der Name der Ausgabedatei");
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                              << QStringLiteral("mv DATEI ALT NEU") << QString();
        QTest::newRow("help of a command")
            << QStringList{QStringLiteral("passwd"), QStringLiteral("x"), QStringLiteral("--help")}
            << 0 << QStringLiteral("Aufruf: quillbox-cli passwd DATEI") << QString();
    }

    void usage()
    {
        QFETCH(QStringList, vArgs);
        QFETCH(int, lExit);
        QFETCH(QString, sOut);
        QFETCH(QString, sErr);
        const Run r = Start(vArgs, {});
        QCOMPARE(r.lExit, lExit);
        // An empty expected text is contained in any output, so each row checks in detail only the
        // stream it names. For a successful call standard error must also be empty.
        QVERIFY2(QString::fromUtf8(r.out).contains(sOut), r.out.constData());
        QVERIFY2(r.Err().contains(sErr), r.err.constData());
        if (lExit == 0)
            QCOMPARE(r.err, QByteArray());
    }

    void withoutTerminalOrPasswordStdin()
    {
        // The right password is on standard input, but without --password-stdin the tool does not
        // take it from there. Start has given it no terminal either, so it must give up instead of
        // waiting.
        const Run r = Start({QStringLiteral("ls"), QStringLiteral("@")}, "Geheim-1\n");
        QCOMPARE(r.lExit, 1);
        QVERIFY2(r.Err().contains(QStringLiteral("kein Terminal")), r.err.constData());
        QCOMPARE(r.out, QByteArray());
    }

    // ---------------------------------------------------------------- quillbox-cli open

    void session_data()
    {
        QTest::addColumn<QByteArray>("script"); // after the password line
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("lExit");
        QTest::addColumn<QStringList>("vMessages"); // each stands in the messages
        QTest::addColumn<Entries>("after");         // in file order; empty: the file as it was
        QTest::addColumn<QByteArray>("password");   // the one that opens the file afterwards

        const QByteArray ls = "ärger\nBank\nNotiz\nnotizen\nZahlen\n";
        // In a session every text ends on a line end of its own.
        auto shown = [](const QString& s) {
            QByteArray b = Unix(s);
            return b.isEmpty() || b.endsWith('\n') ? b : b + '\n';
        };

        QTest::newRow("reading commands")
            << QByteArray("ls\nshow bank\nshow 'ÄRGER'\nsearch \"Karte 2\"\nshow Notiz\nls\n")
            << ls + shown(Fixture[0].second) + shown(Fixture[1].second) + "Bank\n  2: Karte 2\n" +
                   ls
            << 0 << QStringList() << Entries() << Password;

        QTest::newRow("search: every line with a hit, numbered")
            << QByteArray("search EI\n")
            << QByteArray("ärger\n  2:   eingerückt: äöüß €\n  3: Leerzeichen am Ende   \n"
                          "Zahlen\n  1: eins\n  2: zwei\n")
            << 0 << QStringList() << Entries() << Password;

        Entries quoted = Fixture;
        quoted << std::pair{QStringLiteral("Drei \"W\""), QStringLiteral("a b\r\n.punkt\r\n")};
        QTest::newRow("quoting and the text of add")
            << QByteArray("show \"NOT\"'izen' # ein Kommentar\n"
                          "add 'Zwei  Wörter'\na b\n..punkt\n\n.\n"
                          "show zwei\\ \\ wörter\n"
                          "mv \"Zwei  Wörter\" \"Drei \\\"W\\\"\"\n"
                          "show 'drei \"w\"'\n")
            << shown(Fixture[3].second) + "a b\n.punkt\n" + "a b\n.punkt\n"
            << 0 << QStringList() << quoted << Password;

        QTest::newRow("refusals keep the session going")
            << QByteArray("show\nrm Fehlt\nimport x y\nopen x\nshow \"offen\nadd Bank\nx\n.\n"
                          "rm -- -x\nls\n")
            << ls << 2
            << QStringList{QStringLiteral("Es fehlt das Argument BETREFF."),
                           QStringLiteral("Aufruf: show BETREFF"),
                           QStringLiteral("Die Sektion 'Fehlt' ist nicht vorhanden."),
                           QStringLiteral("Unbekannter Befehl 'import'"),
                           QStringLiteral("Unbekannter Befehl 'open'"),
                           QStringLiteral("nicht geschlossen"),
                           QStringLiteral("Es gibt bereits einen Betreff namens 'Bank'"),
                           QStringLiteral("Die Sektion '-x' ist nicht vorhanden.")}
            << Entries() << Password;

        Entries written = Fixture;
        written[0].second = QStringLiteral("neu");
        written.removeAt(2);
        written << std::pair{QStringLiteral("Leer"), QString()};
        QTest::newRow("writes, each saved")
            << QByteArray("edit bank\nneu\n.\nrm Notiz\nadd Leer\n.\nls\n")
            << QByteArray("ärger\nBank\nLeer\nnotizen\nZahlen\n") << 0 << QStringList() << written
            << Password;

        QTest::newRow("a text cut off by the end of input")
            << QByteArray("add X\nabc\n") << QByteArray() << 1
            << QStringList{QStringLiteral("Die Eingabe endete vor der Zeile mit dem Punkt")}
            << Entries() << Password;

        QTest::newRow("quit ends before the rest") << QByteArray("ls\nquit\nrm Bank\n") << ls << 0
                                                   << QStringList() << Entries() << Password;

        QTest::newRow("passwd takes the next line")
            << QByteArray("passwd\nSitzung-Neu-2\nshow bank\n") << shown(Fixture[0].second) << 0
            << QStringList() << Fixture << QByteArray("Sitzung-Neu-2");

        QTest::newRow("merge asks for the other file's password only when needed")
            << QByteArray("merge andere.qbx\nls\n") << ls << 0 << QStringList() << Entries()
            << Password;
    }

    // One password line, then commands as on the command line without the
    // file; every write is saved with its ".bak", every refusal changes nothing.
    void session()
    {
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, out);
        QFETCH(int, lExit);
        QFETCH(QStringList, vMessages);
        QFETCH(Entries, after);
        QFETCH(QByteArray, password);
        QVERIFY(QFile::copy(m_sOtherMaster, Work(QStringLiteral("andere.qbx"))));
        const QByteArray before = ReadBytes(DataFile());

        QProcess proc;
        proc.setWorkingDirectory(m_work->path());
        Begin(proc,
              {QStringLiteral("open"), QStringLiteral("--password-stdin"), QStringLiteral("@")},
              Options());
        QVERIFY(proc.waitForStarted(30000));
        proc.write(Password + '\n' + script);
        proc.closeWriteChannel();
        const Run r = Finish(proc);
        QVERIFY2(r.lExit == lExit, r.err.constData());
        QCOMPARE(r.out, out);
        for (const QString& s : vMessages)
            QVERIFY2(r.Err().contains(s), qPrintable(s + QStringLiteral(" / ") + r.Err()));
        if (vMessages.isEmpty() && lExit == 0)
            QVERIFY2(r.err.isEmpty(), r.err.constData());

        if (after.isEmpty()) {
            QCOMPARE(ReadBytes(DataFile()), before);
            QVERIFY(!QFile::exists(Backup()));
            return;
        }
        QVERIFY(QFile::exists(Backup()));
        const Run exported =
            WithPassword({QStringLiteral("export"), QStringLiteral("@")}, password);
        QVERIFY2(exported.lExit == 0, exported.err.constData());
        QCOMPARE(exported.out, PlainText(after));
    }

    // A new password that could not be saved leaves the file with the old
    // one, and so the session: it reads the file again with that and goes on
    // (a script's next line is a command, not a password to ask for).
    void sessionKeepsThePasswordOfAFailedPasswd()
    {
        // A folder in the place of the ".bak" keeps the save from starting.
        QVERIFY(QDir().mkpath(Backup() + QStringLiteral("/voll")));
        const QByteArray before = ReadBytes(DataFile());
        QProcess proc;
        proc.setWorkingDirectory(m_work->path());
        Begin(proc,
              {QStringLiteral("open"), QStringLiteral("--password-stdin"), QStringLiteral("@")},
              Options());
        QVERIFY(proc.waitForStarted(30000));
        proc.write(Password + "\npasswd\nSitzung-Neu-2\nls\n");
        proc.closeWriteChannel();
        const Run r = Finish(proc);
        QVERIFY2(r.lExit == 1, r.err.constData());
        QCOMPARE(r.out, QByteArray("ärger\nBank\nNotiz\nnotizen\nZahlen\n"));
        QVERIFY2(!r.Err().contains(QStringLiteral("Sitzung endet")), r.err.constData());
        QCOMPARE(ReadBytes(DataFile()), before);
    }

    // The session holds the file's lock from its open to its end, so no other
    // writer comes between; a file replaced meanwhile all the same (a sync
    // tool) is read again before the next command, and a write goes on it.
    void sessionHoldsTheLockAndSeesChanges()
    {
        LiveRun live;
        QVERIFY(StartLive(live, {QStringLiteral("open"), QStringLiteral("--password-stdin"),
                                 QStringLiteral("@")}));
        live.Type(Password + "\nls\n");
        QVERIFY2(live.WaitFor("Zahlen\n"), live.err.constData());

        const Run refused =
            WithPassword({QStringLiteral("add"), QStringLiteral("@"), QStringLiteral("Dazwischen")},
                         Password, "x");
        QCOMPARE(refused.lExit, 1);
        QVERIFY2(refused.Err().contains(QStringLiteral("wird gerade von einem anderen Programm "
                                                       "geändert")),
                 refused.err.constData());

        // Another machine's version, put in place as a sync tool does.
        const QString sSynced = Work(QStringLiteral("synced.qbx"));
        QVERIFY(QFile::copy(m_sMaster, sSynced));
        QStringList vAdd{QStringLiteral("add"), sSynced, QStringLiteral("Vom Handy")};
        QCOMPARE(WithPassword(vAdd, Password, "unterwegs").lExit, 0);
        QVERIFY(::rename(QFile::encodeName(sSynced).constData(),
                         QFile::encodeName(DataFile()).constData()) == 0);

        live.Type("ls\nadd Sitzung\nhier\n.\nquit\n");
        const Run r = live.End();
        QVERIFY2(r.lExit == 0, r.err.constData());
        QVERIFY2(r.Err().contains(QStringLiteral("neu eingelesen")), r.err.constData());
        QCOMPARE(r.out, QByteArray("ärger\nBank\nNotiz\nnotizen\nZahlen\n"
                                   "ärger\nBank\nNotiz\nnotizen\nVom Handy\nZahlen\n"));
        Entries after = Fixture;
        after << std::pair{QStringLiteral("Vom Handy"), QStringLiteral("unterwegs")}
              << std::pair{QStringLiteral("Sitzung"), QStringLiteral("hier")};
        const Run exported = WithPassword({QStringLiteral("export"), QStringLiteral("@")});
        QCOMPARE(exported.out, PlainText(after));
        // The lock went with the session.
        QCOMPARE(
            WithPassword({QStringLiteral("rm"), QStringLiteral("@"), QStringLiteral("Sitzung")})
                .lExit,
            0);
    }

    void sessionLocksWhenIdle_data()
    {
        QTest::addColumn<QByteArray>("password"); // typed after the lock
        QTest::addColumn<int>("lExit");
        QTest::newRow("the password opens it again") << Password << 0;
        QTest::newRow("a wrong one ends the session") << QByteArray("Falsch-1") << 1;
    }

    // After the program's LockAfterSeconds without input the notes are kept
    // only sealed; the next line of a script is the password again.
    void sessionLocksWhenIdle()
    {
        QFETCH(QByteArray, password);
        QFETCH(int, lExit);
        QVERIFY(SetLockAfterSeconds(1));
        struct Reset
        {
            ~Reset() { SetLockAfterSeconds(0); }
        } reset;
        LiveRun live;
        QVERIFY(StartLive(live, {QStringLiteral("open"), QStringLiteral("--password-stdin"),
                                 QStringLiteral("@")}));
        live.Type(Password + "\nls\n");
        QVERIFY2(live.WaitFor("Zahlen\n"), live.err.constData());
        QVERIFY2(live.WaitFor("nach 1 Sekunde ohne Eingabe gesperrt", true), live.err.constData());
        live.Type(password + "\nshow bank\nquit\n");
        const Run r = live.End();
        QCOMPARE(r.lExit, lExit);
        const QByteArray bank = Unix(Fixture[0].second) + '\n';
        QCOMPARE(r.out.contains(bank), lExit == 0);
        if (lExit != 0)
            QVERIFY2(r.Err().contains(QStringLiteral("Das eingegebene Kennwort ist falsch")),
                     r.err.constData());
    }

    // On a terminal: the password asked without echo, then a line editor with
    // the common keys and a history of this session's commands.
    void sessionOnTerminal()
    {
        Pty pty;
        if (!pty.IsOpen())
            QSKIP("no pseudo-terminal available");
        Options opt;
        opt.pTerminal = &pty;
        opt.fInputFromTerminal = true;
        // The prompt of an empty line, drawn anew on each key as the line grows.
        const QByteArray prompt = "\n\rnotizen.qbx> \x1b[K";
        opt.fnWhileRunning = [&]() {
            QVERIFY(pty.WaitFor("Kennwort: "));
            pty.Type(Password + '\n');
            QVERIFY(pty.WaitFor(prompt));
            pty.Type("lz\x7fs\r"); // a typing error taken back
            QVERIFY(pty.WaitFor(prompt));
            pty.Type("\x1b[A\r"); // the last command again
            QVERIFY(pty.WaitFor(prompt));
            pty.Type("shw\x1b[Do\x05 bank\r"); // a letter put in, then on at the end
            QVERIFY(pty.WaitFor(prompt));
            pty.Type("\x04"); // the end, on an empty line
        };
        const Run r = Start({QStringLiteral("open"), QStringLiteral("@")}, {}, opt);
        QVERIFY2(r.lExit == 0, r.err.constData());
        const QByteArray ls = "ärger\nBank\nNotiz\nnotizen\nZahlen\n";
        QCOMPARE(r.out, ls + ls + Unix(Fixture[0].second) + '\n');
        QVERIFY(!pty.Seen().contains(Password));
    }

    // The idle lock leaves nothing of the notes in the clear, also not in the
    // line editor's history: the commands typed before it name entries.
    void sessionOnTerminalForgetsHistoryWhenLocked()
    {
        Pty pty;
        if (!pty.IsOpen())
            QSKIP("no pseudo-terminal available");
        QVERIFY(SetLockAfterSeconds(1));
        struct Reset
        {
            ~Reset() { SetLockAfterSeconds(0); }
        } reset;
        Options opt;
        opt.pTerminal = &pty;
        opt.fInputFromTerminal = true;
        const QByteArray prompt = "\n\rnotizen.qbx> \x1b[K";
        opt.fnWhileRunning = [&]() {
            QVERIFY(pty.WaitFor("Kennwort: "));
            pty.Type(Password + '\n');
            QVERIFY(pty.WaitFor(prompt));
            pty.Type("show bank\r");
            QVERIFY(pty.WaitFor(prompt));
            // Locked after a second without a key: the password again.
            QVERIFY(pty.WaitFor("Kennwort: "));
            pty.Type(Password + '\n');
            QVERIFY(pty.WaitFor(prompt));
            pty.Type("\x1b[A\r"); // the last command, were it still kept
            QVERIFY(pty.WaitFor(prompt));
            pty.Type("\x04");
        };
        const Run r = Start({QStringLiteral("open"), QStringLiteral("@")}, {}, opt);
        QVERIFY2(r.lExit == 0, r.err.constData());
        QVERIFY2(r.Err().contains(QStringLiteral("nach 1 Sekunde ohne Eingabe gesperrt")),
                 r.err.constData());
        QCOMPARE(r.out, Unix(Fixture[0].second) + '\n');
        QVERIFY(!pty.Seen().contains(Password));
    }

    // A password asked on the terminal within a session (passwd here) is not
    // waited for beyond the idle time: the question is dropped, nothing is
    // changed, and the session locks as it would at its prompt.
    void sessionOnTerminalLocksAtAPasswordLeftIdle()
    {
        Pty pty;
        if (!pty.IsOpen())
            QSKIP("no pseudo-terminal available");
        QVERIFY(SetLockAfterSeconds(1));
        struct Reset
        {
            ~Reset() { SetLockAfterSeconds(0); }
        } reset;
        const QByteArray before = ReadBytes(DataFile());
        Options opt;
        opt.pTerminal = &pty;
        opt.fInputFromTerminal = true;
        const QByteArray prompt = "\n\rnotizen.qbx> \x1b[K";
        opt.fnWhileRunning = [&]() {
            QVERIFY(pty.WaitFor("Kennwort: "));
            pty.Type(Password + '\n');
            QVERIFY(pty.WaitFor(prompt));
            pty.Type("passwd\r");
            QVERIFY(pty.WaitFor("Neues Kennwort: "));
            // Nothing typed: the lock asks for the password that opens it.
            QVERIFY(pty.WaitFor("Kennwort: "));
            pty.Type(Password + '\n');
            QVERIFY(pty.WaitFor(prompt));
            pty.Type("show bank\r");
            QVERIFY(pty.WaitFor(prompt));
            pty.Type("\x04");
        };
        const Run r = Start({QStringLiteral("open"), QStringLiteral("@")}, {}, opt);
        QVERIFY2(r.lExit == 1, r.err.constData());
        QVERIFY2(r.Err().contains(QStringLiteral("Nach 1 Sekunde ohne Eingabe wurde die "
                                                 "Kennworteingabe abgebrochen")) &&
                     r.Err().contains(QStringLiteral("nach 1 Sekunde ohne Eingabe gesperrt")),
                 r.err.constData());
        QCOMPARE(r.out, Unix(Fixture[0].second) + '\n');
        QCOMPARE(ReadBytes(DataFile()), before);
    }

    // A note's text left unfinished for the idle time is dropped, said in
    // German as it stands for one second too.
    void sessionDropsATextLeftIdle()
    {
        QVERIFY(SetLockAfterSeconds(1));
        struct Reset
        {
            ~Reset() { SetLockAfterSeconds(0); }
        } reset;
        const QByteArray before = ReadBytes(DataFile());
        LiveRun live;
        QVERIFY(StartLive(live, {QStringLiteral("open"), QStringLiteral("--password-stdin"),
                                 QStringLiteral("@")}));
        live.Type(Password + "\nadd Neu\nabc\n");
        QVERIFY2(live.WaitFor("nach 1 Sekunde ohne Eingabe gesperrt", true), live.err.constData());
        live.Type(Password + "\nls\nquit\n");
        const Run r = live.End();
        QCOMPARE(r.lExit, 1);
        QVERIFY2(r.Err().contains(
                     QStringLiteral("Nach 1 Sekunde ohne Eingabe wurde der Text verworfen")),
                 r.err.constData());
        QCOMPARE(r.out, QByteArray("ärger\nBank\nNotiz\nnotizen\nZahlen\n"));
        QCOMPARE(ReadBytes(DataFile()), before);
    }

    // On a terminal the prompts are German, nothing typed is echoed, and a new
    // password must be typed twice alike.
    void terminalPrompts()
    {
        Pty pty;
        if (!pty.IsOpen())
            QSKIP("no pseudo-terminal available");
        const QByteArray before = ReadBytes(DataFile());
        // The first run types two different new passwords. The file must stay as it was, and the
        // old password must still open it in the second run.
        Run r = Start({QStringLiteral("passwd"), QStringLiteral("@")}, {}, &pty, [&]() {
            QVERIFY(pty.WaitFor("Kennwort: "));
            pty.Type(Password + '\n');
            QVERIFY(pty.WaitFor("Neues Kennwort: "));
            pty.Type("Erstes-2\n");
            QVERIFY(pty.WaitFor("Wiederholung: "));
            pty.Type("Zweites-2\n");
        });
        QCOMPARE(r.lExit, 1);
        QVERIFY2(r.Err().contains(QStringLiteral(
                     "Die Kennwortwiederholung entspricht nicht dem angegebenen Kennwort.")),
                 r.err.constData());
        QCOMPARE(ReadBytes(DataFile()), before);

        // The same terminal serves the second run. WaitFor looks only behind the last prompt of
        // the first one, so it waits for the new "Kennwort: ".
        r = Start({QStringLiteral("passwd"), QStringLiteral("@")}, {}, &pty, [&]() {
            QVERIFY(pty.WaitFor("Kennwort: "));
            pty.Type(Password + '\n');
            QVERIFY(pty.WaitFor("Neues Kennwort: "));
            pty.Type("Tty-Kennwort\n");
            QVERIFY(pty.WaitFor("Wiederholung: "));
            pty.Type("Tty-Kennwort\n");
        });
        QVERIFY2(r.lExit == 0, r.err.constData());
        const QByteArray seen = pty.Seen();
        // The collected output covers both runs. Had the terminal echoed the input, one of the
        // typed passwords would appear in it.
        QVERIFY2(!seen.contains(Password) && !seen.contains("Tty-Kennwort") &&
                     !seen.contains("Erstes") && !seen.contains("Zweites"),
                 seen.constData());
        // The password typed on the terminal must be the same as the one read from standard input,
        // so the file opens here without a terminal.
        QCOMPARE(WithPassword({QStringLiteral("ls"), QStringLiteral("@")}, "Tty-Kennwort").lExit,
                 0);
    }
};

QBX_TEST_MAIN(TestQuillboxCli)
#include "tst_quillboxcli.moc"
