// quillbox-cli driven as a process: every command on real data files, the
// refusals that must leave the file untouched, the lock shared with the
// program, and the password prompts on a terminal.
#include "TestEnv.h"

#include "mInstanceLock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <optional>

namespace {

using Entries = QList<std::pair<QString, QString>>;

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
    QString s;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0)
            s += QStringLiteral("\r\n\r\n");
        s += QLatin1Char('[') + entries[i].first + QStringLiteral("]\r\n") + entries[i].second;
    }
    return s.toUtf8();
}

QByteArray Unix(const QString& s)
{
    return QString(s).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8();
}

QByteArray ReadBytes(const QString& sPath)
{
    QFile f(sPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool WriteBytes(const QString& sPath, const QByteArray& data)
{
    QFile f(sPath);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

struct Run
{
    int lExit = -1;
    QByteArray out;
    QByteArray err;
    QString Err() const { return QString::fromUtf8(err); }
};

// A pseudo-terminal that a child takes as its controlling terminal.
class Pty
{
public:
    Pty()
    {
        m_fdMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fdMaster >= 0 && grantpt(m_fdMaster) == 0 && unlockpt(m_fdMaster) == 0)
            m_sSlave = ptsname(m_fdMaster);
        // Held open here so that the terminal is not hung up while the child
        // has no descriptor of it open.
        if (!m_sSlave.isEmpty())
            m_fdSlave = ::open(m_sSlave.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Pty()
    {
        if (m_fdSlave >= 0)
            ::close(m_fdSlave);
        if (m_fdMaster >= 0)
            ::close(m_fdMaster);
    }
    bool IsOpen() const { return m_fdSlave >= 0; }
    int Master() const { return m_fdMaster; }
    QByteArray SlaveName() const { return m_sSlave; }

    // Reads what the child writes to the terminal until sWanted appears after
    // everything waited for before.
    bool WaitFor(const QByteArray& sWanted)
    {
        for (int i = 0; i < 600 && m_seen.indexOf(sWanted, m_iWaited) < 0; ++i)
            ReadSome(100);
        const qsizetype iFound = m_seen.indexOf(sWanted, m_iWaited);
        if (iFound < 0)
            return false;
        m_iWaited = iFound + sWanted.size();
        return true;
    }
    void Type(const QByteArray& line)
    {
        QCOMPARE(::write(m_fdMaster, line.constData(), size_t(line.size())), ssize_t(line.size()));
    }
    QByteArray Seen()
    {
        ReadSome(0);
        return m_seen;
    }

private:
    void ReadSome(int lWaitMs)
    {
        pollfd p{m_fdMaster, POLLIN, 0};
        while (::poll(&p, 1, lWaitMs) > 0) {
            if (!(p.revents & POLLIN)) {
                ::usleep(useconds_t(lWaitMs) * 1000);
                return;
            }
            char buf[512];
            const ssize_t n = ::read(m_fdMaster, buf, sizeof buf);
            if (n <= 0)
                return;
            m_seen.append(buf, n);
            lWaitMs = 0;
        }
    }

    int m_fdMaster = -1;
    int m_fdSlave = -1;
    QByteArray m_sSlave;
    QByteArray m_seen;
    qsizetype m_iWaited = 0;
};

} // namespace

class TestQuillboxCli : public QObject
{
    Q_OBJECT

private:
    QString m_sMaster;     // the fixture data file, made once by import
    QString m_sMasterText; // the plain text it was imported from
    std::optional<QTemporaryDir> m_masterDir;
    std::optional<QTemporaryDir> m_work;

    QString Cli() const
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/quillbox-cli");
    }
    QString Work(const QString& sName) const { return m_work->filePath(sName); }
    QString DataFile() const { return Work(QStringLiteral("notizen.qbx")); }
    QString Backup() const { return Work(QStringLiteral("notizen.bak")); }

    // Runs the tool in its own session without a terminal (or with pTerminal
    // as its terminal), "@" in args standing for the data file.
    Run Start(QStringList vArgs, const QByteArray& input, Pty* pTerminal = nullptr,
              const std::function<void()>& fnWhileRunning = {})
    {
        for (QString& s : vArgs)
            if (s == QLatin1String("@"))
                s = DataFile();
        QProcess proc;
        const QByteArray sSlave = pTerminal ? pTerminal->SlaveName() : QByteArray();
        proc.setChildProcessModifier([sSlave]() {
            ::setsid();
            if (!sSlave.isEmpty()) {
                const int fd = ::open(sSlave.constData(), O_RDWR);
                if (fd >= 0) {
                    ::ioctl(fd, TIOCSCTTY, 0);
                    ::close(fd);
                }
            }
        });
        proc.start(Cli(), vArgs);
        Run r;
        if (!proc.waitForStarted(30000))
            return r;
        proc.write(input);
        proc.closeWriteChannel();
        if (fnWhileRunning)
            fnWhileRunning();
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
    // The command with the password on standard input, the option placed right
    // after the command word.
    Run WithPassword(QStringList vArgs, const QByteArray& password = Password,
                     const QByteArray& text = {})
    {
        vArgs.insert(1, QStringLiteral("--password-stdin"));
        return Start(vArgs, password + '\n' + text);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(Cli()).isExecutable(), qPrintable(Cli()));
        m_masterDir.emplace(qbxtest::HomeDir() + QStringLiteral("/master-XXXXXX"));
        m_work.emplace(qbxtest::HomeDir() + QStringLiteral("/work-XXXXXX"));
        m_sMasterText = m_masterDir->filePath(QStringLiteral("notizen.txt"));
        QVERIFY(WriteBytes(m_sMasterText, PlainText(Fixture)));
        const Run r = WithPassword({QStringLiteral("import"), m_sMasterText, QStringLiteral("@")});
        QVERIFY2(r.lExit == 0, r.err.constData());
        QVERIFY(!QFile::exists(Backup())); // nothing to back up on the first write
        m_sMaster = m_masterDir->filePath(QStringLiteral("master.qbx"));
        QVERIFY(QFile::rename(DataFile(), m_sMaster));
    }

    void init()
    {
        m_work.emplace(qbxtest::HomeDir() + QStringLiteral("/work-XXXXXX"));
        QVERIFY(QFile::copy(m_sMaster, DataFile()));
    }

    // Import of a plain text, then every entry back byte for byte.
    void importedEntriesComeBackExactly()
    {
        QVERIFY(ReadBytes(DataFile()).startsWith("#####"));
        QVERIFY(!ReadBytes(DataFile()).contains("Termin"));

        Run r = WithPassword({QStringLiteral("ls"), QStringLiteral("@")});
        QCOMPARE(r.lExit, 0);
        // German order without regard to case: "ärger" with the a, "notizen"
        // between "Notiz" and "Zahlen".
        QCOMPARE(r.out, QByteArray("ärger\nBank\nNotiz\nnotizen\nZahlen\n"));

        for (const auto& [sName, sValue] : Fixture) {
            r = WithPassword({QStringLiteral("show"), QStringLiteral("@"), sName.toUpper()});
            QVERIFY2(r.lExit == 0, r.err.constData());
            QCOMPARE(r.out, Unix(sValue));
        }

        r = WithPassword({QStringLiteral("export"), QStringLiteral("@")});
        QCOMPARE(r.lExit, 0);
        QCOMPARE(r.out, ReadBytes(m_sMasterText));

        const QString sOut = Work(QStringLiteral("export.txt"));
        r = WithPassword(
            {QStringLiteral("export"), QStringLiteral("@"), QStringLiteral("-o"), sOut});
        QCOMPARE(r.lExit, 0);
        QCOMPARE(ReadBytes(sOut), ReadBytes(m_sMasterText));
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
        const QByteArray typed = "Zeile 1\n  Zeile 2 mit Ümlaut  \n\n";
        Entries added = Fixture;
        added << std::pair{QStringLiteral("Neu"),
                           QStringLiteral("Zeile 1\r\n  Zeile 2 mit Ümlaut  \r\n\r\n")};
        QTest::newRow("add: text taken to the last byte")
            << QStringList{QStringLiteral("add"), F, QStringLiteral("Neu")} << typed << 0
            << QString() << added << QStringLiteral("Neu");
        Entries addedCrLf = Fixture;
        addedCrLf << std::pair{QStringLiteral("-Minus"), QStringLiteral("a\r\nb")};
        QTest::newRow("add: CR LF input, subject after --")
            << QStringList{QStringLiteral("add"), QStringLiteral("--"), F, QStringLiteral("-Minus")}
            << QByteArray("a\r\nb") << 0 << QString() << addedCrLf << QString();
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
        QTest::newRow("add: bracket in text")
            << QStringList{QStringLiteral("add"), F, QStringLiteral("X")} << QByteArray("a\nb]\n")
            << 1 << sBrackets << Entries() << QString();
        QTest::newRow("add: text not UTF-8")
            << QStringList{QStringLiteral("add"), F, QStringLiteral("X")}
            << QByteArray("gr\xfc\xdf") << 1 << QStringLiteral("kein gültiges UTF-8") << Entries()
            << QString();
        QTest::newRow("add: line break in subject")
            << QStringList{QStringLiteral("add"), F, QStringLiteral("a\nb")} << QByteArray("x") << 1
            << QStringLiteral("Zeilenumbruch") << Entries() << QString();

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

        Entries caseOnly = Fixture;
        caseOnly[0].first = QStringLiteral("BANK");
        QTest::newRow("mv: change of case keeps the place")
            << QStringList{QStringLiteral("mv"), F, QStringLiteral("bank"), QStringLiteral("BANK")}
            << QByteArray() << 0 << QString() << caseOnly << QString();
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
        if (lExit != 0) {
            QVERIFY2(r.Err().contains(sMessage), r.err.constData());
            QCOMPARE(ReadBytes(DataFile()), before);
            QVERIFY(!QFile::exists(Backup()));
            return;
        }
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(ReadBytes(Backup()), before);
        const Run exported = WithPassword({QStringLiteral("export"), QStringLiteral("@")});
        QCOMPARE(exported.lExit, 0);
        QCOMPARE(QString::fromUtf8(exported.out), QString::fromUtf8(PlainText(after)));
        if (!sShow.isEmpty()) {
            const Run shown = WithPassword({QStringLiteral("show"), QStringLiteral("@"), sShow});
            QCOMPARE(shown.lExit, 0);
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
        QVERIFY(QFile::remove(DataFile()));
        QCOMPARE(WithPassword({QStringLiteral("import"), sText, QStringLiteral("@")}).lExit, 0);
        const QByteArray before = ReadBytes(DataFile());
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
        QTest::newRow("the old one in other case")
            << Password.toLower() << QStringLiteral("Das Kennwort entspricht dem bisherigen.");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("kein neues Kennwort");
    }

    // After a change only the new password opens the file.
    void passwd()
    {
        QFETCH(QByteArray, newPassword);
        QFETCH(QString, sMessage);

        const QByteArray before = ReadBytes(DataFile());
        const Run r = WithPassword({QStringLiteral("passwd"), QStringLiteral("@")}, Password,
                                   newPassword + '\n');
        if (!sMessage.isEmpty()) {
            QCOMPARE(r.lExit, 1);
            QVERIFY2(r.Err().contains(sMessage), r.err.constData());
            QCOMPARE(ReadBytes(DataFile()), before);
            return;
        }
        QVERIFY2(r.lExit == 0, r.err.constData());
        QCOMPARE(ReadBytes(Backup()), before);

        const Run withOld = WithPassword({QStringLiteral("ls"), QStringLiteral("@")}, Password);
        QCOMPARE(withOld.lExit, 1);
        QVERIFY(withOld.Err().contains(QStringLiteral("Das eingegebene Kennwort ist falsch.")));
        const Run withNew =
            WithPassword({QStringLiteral("export"), QStringLiteral("@")}, newPassword);
        QVERIFY2(withNew.lExit == 0, withNew.err.constData());
        QCOMPARE(withNew.out, PlainText(Fixture));
    }

    void refusedOpen_data()
    {
        QTest::addColumn<QStringList>("vArgs");
        QTest::addColumn<QByteArray>("password");
        // 0 none; n > 0 flips the n-th byte from the end; -1 cuts 20 bytes off the
        // end; n < -1 keeps only the first -n bytes.
        QTest::addColumn<int>("lDamage");
        QTest::addColumn<QString>("sMessage");

        const QString sWrong = QStringLiteral(
            "Das eingegebene Kennwort ist falsch.\nBeachten Sie, dass Groß- und Kleinschreibung "
            "unterschieden wird. ");
        const QString sChecksum = QStringLiteral("Checksummenprüffehler.");
        const QStringList ls = {QStringLiteral("ls"), QStringLiteral("@")};
        const QStringList add = {QStringLiteral("add"), QStringLiteral("@"), QStringLiteral("X")};
        QTest::newRow("wrong password, ls") << ls << QByteArray("geheim-1") << 0 << sWrong;
        QTest::newRow("wrong password, add") << add << QByteArray("Falsch-9") << 0 << sWrong;
        QTest::newRow("no password")
            << add << QByteArray() << 0 << QStringLiteral("Es wurde kein Kennwort eingegeben.");
        QTest::newRow("password of 100 characters")
            << ls << QByteArray(100, 'x') << 0
            << QStringLiteral("Das Kennwort darf maximal 100 Zeichen lang sein.");
        QTest::newRow("one body byte flipped, add") << add << Password << 30 << sChecksum;
        QTest::newRow("body cut short, ls") << ls << Password << -1 << sChecksum;
        QTest::newRow("header without body, add") << add << Password << -1224 << sChecksum;
        QTest::newRow("shorter than the header, add") << add << Password << -600 << QString();
    }

    // Nothing is written when the file cannot be opened.
    void refusedOpen()
    {
        QFETCH(QStringList, vArgs);
        QFETCH(QByteArray, password);
        QFETCH(int, lDamage);
        QFETCH(QString, sMessage);

        QByteArray content = ReadBytes(DataFile());
        if (lDamage > 0)
            content[content.size() - lDamage] = char(content.at(content.size() - lDamage) ^ 0x01);
        else if (lDamage == -1)
            content.chop(20);
        else if (lDamage < 0)
            content.truncate(-lDamage);
        QVERIFY(WriteBytes(DataFile(), content));

        const Run r = WithPassword(vArgs, password, "Text\n");
        QCOMPARE(r.lExit, 1);
        QVERIFY2(!r.err.isEmpty() && r.Err().contains(sMessage), r.err.constData());
        if (!password.isEmpty())
            QVERIFY(!r.err.contains(password));
        QCOMPARE(ReadBytes(DataFile()), content);
        QVERIFY(!QFile::exists(Backup()));
    }

    void missingFileIsNotCreated_data()
    {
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
        const Run r = WithPassword(vArgs, Password, "Neues Kennwort\nText\n");
        QCOMPARE(r.lExit, 1);
        QVERIFY2(
            r.Err().contains(QStringLiteral("Die in der Kommandozeile angegebene Datendatei '") +
                             DataFile() + QStringLiteral("' ist nicht vorhanden.")),
            r.err.constData());
        QVERIFY(!QFile::exists(DataFile()));
        QCOMPARE(QDir(m_work->path()).entryList(QDir::Files), QStringList());
    }

    // While the program holds its lock, reading works and writing is refused;
    // the lock of a program that is gone is taken over.
    void programLock()
    {
        const QStringList add = {QStringLiteral("add"), QStringLiteral("@"), QStringLiteral("Neu")};
        const QByteArray before = ReadBytes(DataFile());
        {
            QLockFile lock(InstanceLockPath());
            QVERIFY(lock.tryLock(0));
            // The program holds its lock for hours: age alone never makes it stale.
            const timeval anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            QCOMPARE(::utimes(QFile::encodeName(InstanceLockPath()).constData(), anHourAgo), 0);
            const Run refused = WithPassword(add, Password, "x");
            QCOMPARE(refused.lExit, 1);
            QVERIFY2(refused.Err().contains(QStringLiteral("Quillbox! läuft gerade.")),
                     refused.err.constData());
            QCOMPARE(ReadBytes(DataFile()), before);
            QVERIFY(!QFile::exists(Backup()));
            QCOMPARE(WithPassword({QStringLiteral("ls"), QStringLiteral("@")}).lExit, 0);
        }
        // No process has this number: the lock is stale.
        QVERIFY(WriteBytes(InstanceLockPath(), "2147480000\nquillbox\n\n"));
        const Run r = WithPassword(add, Password, "x");
        QVERIFY2(r.lExit == 0, r.err.constData());
        QVERIFY(!QFile::exists(InstanceLockPath()));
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
        QCOMPARE(r.lExit, 1);
        QCOMPARE(r.out, QByteArray());

        r = WithPassword({QStringLiteral("info"), QStringLiteral("@")});
        QCOMPARE(r.lExit, 0);
        const QString sInfo = QString::fromUtf8(r.out);
        QVERIFY2(sInfo.contains(QStringLiteral("Einträge:           5\n")), r.out.constData());
        QVERIFY(sInfo.contains(QStringLiteral("Verschlüsselt:      ja")));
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
        Run r = WithPassword(import, "Anderes");
        QCOMPARE(r.lExit, 1);
        QVERIFY(r.Err().contains(QStringLiteral("ist bereits vorhanden")));
        QCOMPARE(ReadBytes(DataFile()), before);

        r = WithPassword({QStringLiteral("export"), QStringLiteral("@"), QStringLiteral("--output"),
                          DataFile()});
        QCOMPARE(r.lExit, 1);
        QCOMPARE(ReadBytes(DataFile()), before);

        r = WithPassword(import + QStringList{QStringLiteral("--force")}, "Anderes");
        QVERIFY2(r.lExit == 0, r.err.constData());
        QCOMPARE(ReadBytes(Backup()), before);
        QCOMPARE(WithPassword({QStringLiteral("ls"), QStringLiteral("@")}, "Anderes").lExit, 0);
    }

    // A data file without header opens without a password and stays plain text.
    void plainDataFile()
    {
        const QByteArray plain = "[Eins]\r\n1\r\n\r\n[Zwei]\r\n2";
        QVERIFY(WriteBytes(DataFile(), plain));
        Run r = Start({QStringLiteral("ls"), QStringLiteral("@")}, {});
        QVERIFY2(r.lExit == 0, r.err.constData());
        QCOMPARE(r.out, QByteArray("Eins\nZwei\n"));

        r = Start({QStringLiteral("add"), QStringLiteral("@"), QStringLiteral("Drei")}, "3\n");
        QVERIFY2(r.lExit == 0, r.err.constData());
        QCOMPARE(ReadBytes(Backup()), plain);
        QCOMPARE(ReadBytes(DataFile()), plain + "\r\n\r\n[Drei]\r\n3\r\n");

        r = Start({QStringLiteral("passwd"), QStringLiteral("@")}, {});
        QCOMPARE(r.lExit, 1);
        QVERIFY(r.Err().contains(QStringLiteral("nicht verschlüsselt")));
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("vArgs");
        QTest::addColumn<int>("lExit");
        QTest::addColumn<QString>("sOut");
        QTest::addColumn<QString>("sErr");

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
        QVERIFY2(QString::fromUtf8(r.out).contains(sOut), r.out.constData());
        QVERIFY2(r.Err().contains(sErr), r.err.constData());
        if (lExit == 0)
            QCOMPARE(r.err, QByteArray());
    }

    void withoutTerminalOrPasswordStdin()
    {
        const Run r = Start({QStringLiteral("ls"), QStringLiteral("@")}, "Geheim-1\n");
        QCOMPARE(r.lExit, 1);
        QVERIFY2(r.Err().contains(QStringLiteral("kein Terminal")), r.err.constData());
        QCOMPARE(r.out, QByteArray());
    }

    // On a terminal the prompts are German, nothing typed is echoed, and a new
    // password must be typed twice alike.
    void terminalPrompts()
    {
        Pty pty;
        if (!pty.IsOpen())
            QSKIP("no pseudo-terminal available");
        const QByteArray before = ReadBytes(DataFile());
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
        QVERIFY2(!seen.contains(Password) && !seen.contains("Tty-Kennwort") &&
                     !seen.contains("Erstes") && !seen.contains("Zweites"),
                 seen.constData());
        QCOMPARE(WithPassword({QStringLiteral("ls"), QStringLiteral("@")}, "Tty-Kennwort").lExit,
                 0);
    }
};

QBX_TEST_MAIN(TestQuillboxCli)
#include "tst_quillboxcli.moc"
