// The file layer on its own: what it refuses to read or replace, where a write
// through links lands, whose a replaced file is, what an interrupted write
// leaves behind, the check against a changed file, the file lock, and a
// failing folder sync. Built with the file layer's source, so that a write can
// be interrupted at a chosen moment and a system call can fail on purpose.
#include "TestEnv.h"

#include "FileIO.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using tmfw::FileStamp;
using tmfw::FwError;
namespace fileio = tmfw::fileio;

namespace {

// Set by a case that wants the sync of a folder to fail as on a dying disk.
std::atomic<bool> g_fFailFolderSync{false};
// Every fsync of the file layer, files and folders.
std::atomic<int> g_nSyncs{0};
// Set by a case: the next hard link fails with this error number.
std::atomic<int> g_nFailNextLink{0};

} // namespace

// The file layer's fsync, counted, and failing for folders while asked to.
extern "C" int fsync(int fd)
{
    ++g_nSyncs;
    struct stat st
    {
    };
    if (g_fFailFolderSync.load() && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_fsync, fd));
}

// The file layer's linkat, failing once as asked: a file system without hard
// links, a full disk, a dying disk.
extern "C" int linkat(int nOldDir, const char* szOld, int nNewDir, const char* szNew, int nFlags)
{
    if (const int nErr = g_nFailNextLink.exchange(0)) {
        errno = nErr;
        return -1;
    }
    return int(::syscall(SYS_linkat, nOldDir, szOld, nNewDir, szNew, nFlags));
}

namespace {

// Set by a case: what another program does just before the next exchange of
// names, and an error that every exchange fails with (a file system
// without it).
std::function<void()> g_fnBeforeExchange;
std::atomic<int> g_nExchangeError{0};

} // namespace

// The file layer's renameat2: another program's rename can be put exactly
// between the last look at the file and the exchange.
extern "C" int renameat2(int nOldDir, const char* szOld, int nNewDir, const char* szNew,
                         unsigned int nFlags)
{
    if (nFlags & RENAME_EXCHANGE) {
        if (const auto fn = std::exchange(g_fnBeforeExchange, {}))
            fn();
        if (const int nErr = g_nExchangeError.load()) {
            errno = nErr;
            return -1;
        }
    }
    return int(::syscall(SYS_renameat2, nOldDir, szOld, nNewDir, szNew, nFlags));
}

namespace {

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

struct stat StatOf(const QString& sPath)
{
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(sPath).constData(), &st);
    return st;
}

// Everything in a folder, hidden files included.
QStringList Entries(const QString& sFolder)
{
    return QDir(sFolder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

template <typename Fn> std::optional<FwError> ErrorOf(Fn fn)
{
    try {
        fn();
    } catch (const FwError& e) {
        return e;
    }
    return std::nullopt;
}

// Runs fn in a child process and gives its wait status.
template <typename Fn> int InChild(Fn fn)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // As in the programs: the test runner's crash handlers are not theirs.
        for (const int nSignal : {SIGINT, SIGTERM, SIGHUP})
            ::signal(nSignal, SIG_DFL);
        int nExit = 99;
        try {
            nExit = fn();
        } catch (...) {
            nExit = 98;
        }
        ::_exit(nExit);
    }
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    return nStatus;
}

// Makes a special file of the named kind at sPath; false when this system
// does not let the test make one.
bool MakeSpecial(const QString& sKind, const QString& sPath)
{
    const QByteArray path = QFile::encodeName(sPath);
    if (sKind == QLatin1String("fifo"))
        return ::mkfifo(path.constData(), 0666) == 0;
    if (sKind == QLatin1String("device"))
        return ::mknod(path.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0; // like /dev/null
    if (sKind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (fd < 0 || size_t(path.size()) >= sizeof addr.sun_path)
            return false;
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        const bool fOk = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd); // the socket file stays
        return fOk;
    }
    return false;
}

constexpr uid_t Nobody = 65534;

// The folder that holds this user's locks while the tests run (their own
// runtime folder).
QString LockFolder()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/quillbox");
}

// Puts an environment variable back as it was when the scope ends.
class EnvGuard
{
public:
    explicit EnvGuard(const char* szName)
        : m_name(szName), m_fSet(qEnvironmentVariableIsSet(szName)), m_value(qgetenv(szName))
    {
    }
    ~EnvGuard()
    {
        if (m_fSet)
            qputenv(m_name.constData(), m_value);
        else
            qunsetenv(m_name.constData());
    }

private:
    QByteArray m_name;
    bool m_fSet;
    QByteArray m_value;
};

} // namespace

class TestFileIO : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_dir;
    QString Path(const QString& sName) const { return m_dir->filePath(sName); }

private slots:
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    // A file whose name leaves no room for the temporary file's longer name
    // (up to the 255 bytes a name may have) is written and replaced all the
    // same, with an unnamed temporary file and with a named one, and nothing
    // is left beside it; two such names alike in their first 240 bytes do
    // not meet.
    void longNamesAreWrittenAgain_data()
    {
        QTest::addColumn<int>("lBytes");
        QTest::addColumn<bool>("fNamed");
        for (const int l : {240, 241, 245, 249, 255})
            for (const bool fNamed : {false, true})
                QTest::addRow("%d bytes, %s temporary file", l, fNamed ? "named" : "unnamed")
                    << l << fNamed;
    }
    void longNamesAreWrittenAgain()
    {
        QFETCH(int, lBytes);
        QFETCH(bool, fNamed);
        // "ä" is two bytes: the name is cut by bytes, not characters.
        const QString sStem =
            QString(130, QChar(0xE4)).left((lBytes - 5) / 2) + QString((lBytes - 5) % 2, u'n');
        const QStringList vNames{sStem + QStringLiteral("1.qbx"), sStem + QStringLiteral("2.qbx")};
        for (const QString& sName : vNames)
            QCOMPARE(QFile::encodeName(sName).size(), qsizetype(lBytes));
        fileio::WriteOptions opt;
        opt.fNamedTemporary = fNamed;
        for (const QByteArray& content : {QByteArray("eins"), QByteArray("zwei")})
            for (const QString& sName : vNames)
                QVERIFY(
                    fileio::ReplaceAtomically(Path(sName), content + sName.right(5).toUtf8(), opt));
        for (const QString& sName : vNames)
            QCOMPARE(ReadBytes(Path(sName)), "zwei" + sName.right(5).toUtf8());
        QCOMPARE(Entries(m_dir->path()), vNames);

        // Each can be locked, and only once; the lock files go with the locks.
        {
            std::vector<std::unique_ptr<tmfw::IFileLock>> vLocks;
            for (const QString& sName : vNames) {
                vLocks.push_back(fileio::TryLock(Path(sName)));
                QVERIFY(vLocks.back());
                QVERIFY(!fileio::TryLock(Path(sName)));
            }
        }
        QCOMPARE(Entries(m_dir->path()), vNames);
    }

    // A device, a pipe or a socket is never read, never replaced and never
    // taken as a copy's source or target; the special file stays what it was.
    void specialFilesAreRefused_data()
    {
        QTest::addColumn<QString>("sKind");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("device") << "device";
        QTest::newRow("socket") << "socket";
    }
    void specialFilesAreRefused()
    {
        QFETCH(QString, sKind);
        const QString sSpecial = Path(QStringLiteral("export.txt"));
        if (!MakeSpecial(sKind, sSpecial))
            QSKIP("this system does not let the test make such a file");
        const mode_t lType = StatOf(sSpecial).st_mode & S_IFMT;
        const QString sFile = Path(QStringLiteral("d.qbx"));
        QVERIFY(WriteBytes(sFile, "Notizen"));
        // A link to the special file is followed to it, and refused all the same.
        const QString sLink = Path(QStringLiteral("link.txt"));
        QVERIFY(QFile::link(sSpecial, sLink));

        const QList<std::function<void()>> vOps = {
            [&] { fileio::ReadAll(sSpecial); },
            [&] { fileio::ReplaceAtomically(sSpecial, "alle Notizen im Klartext"); },
            [&] { fileio::ReplaceAtomically(sLink, "alle Notizen im Klartext"); },
            [&] { fileio::CopyAtomically(sFile, sSpecial); },
            [&] { fileio::CopyAtomically(sSpecial, Path(QStringLiteral("d.bak"))); },
            [&] { fileio::CheckReplace(sLink, 10); },
        };
        for (qsizetype i = 0; i < vOps.size(); ++i) {
            const auto e = ErrorOf(vOps[i]);
            QVERIFY2(e, qPrintable(QStringLiteral("operation %1 not refused").arg(i)));
            QCOMPARE(e->Number(), int(tmfw::ErrPathFileAccess));
            QVERIFY2(e->Description().contains(QStringLiteral("keine gewöhnliche Datei")),
                     qPrintable(e->Description()));
        }
        QCOMPARE(StatOf(sSpecial).st_mode & S_IFMT, lType);
        QVERIFY(S_ISLNK(StatOf(sLink).st_mode));
        QCOMPARE(Entries(m_dir->path()),
                 QStringList({QStringLiteral("d.qbx"), QStringLiteral("export.txt"),
                              QStringLiteral("link.txt")}));
    }

    // A write through a chain of links replaces the real file at its end; every
    // link stays a link.
    void linkChainsReplaceTheRealFile_data()
    {
        QTest::addColumn<bool>("fRelative");
        QTest::addColumn<bool>("fTargetExists");
        QTest::newRow("absolute links") << false << true;
        QTest::newRow("relative links") << true << true;
        QTest::newRow("chain to a file not yet there") << true << false;
    }
    void linkChainsReplaceTheRealFile()
    {
        QFETCH(bool, fRelative);
        QFETCH(bool, fTargetExists);
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("real")));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("links")));
        const QString sReal = Path(QStringLiteral("real/d.qbx"));
        const QString sL1 = Path(QStringLiteral("links/l1.qbx"));
        const QString sL2 = Path(QStringLiteral("l2.qbx"));
        if (fTargetExists)
            QVERIFY(WriteBytes(sReal, "alt"));
        auto link = [&](const QString& sTarget, const QString& sRelTarget, const QString& sAt) {
            return ::symlink(QFile::encodeName(fRelative ? sRelTarget : sTarget).constData(),
                             QFile::encodeName(sAt).constData()) == 0;
        };
        QVERIFY(link(sReal, QStringLiteral("../real/d.qbx"), sL1));
        QVERIFY(link(sL1, QStringLiteral("links/l1.qbx"), sL2));

        fileio::ReplaceAtomically(sL2, "neu");
        QCOMPARE(ReadBytes(sReal), QByteArray("neu"));
        QVERIFY(S_ISREG(StatOf(sReal).st_mode));
        QVERIFY(S_ISLNK(StatOf(sL1).st_mode));
        QVERIFY(S_ISLNK(StatOf(sL2).st_mode));
        QCOMPARE(QDir::cleanPath(fileio::ResolveLinks(sL2)), QDir::cleanPath(sReal));
        QCOMPARE(Entries(Path(QStringLiteral("links"))), QStringList{QStringLiteral("l1.qbx")});
        QCOMPARE(Entries(Path(QStringLiteral("real"))), QStringList{QStringLiteral("d.qbx")});

        // A copy onto the chain lands at its end as well.
        QVERIFY(WriteBytes(Path(QStringLiteral("quelle")), "kopie"));
        fileio::CopyAtomically(Path(QStringLiteral("quelle")), sL2);
        QCOMPARE(ReadBytes(sReal), QByteArray("kopie"));
        QVERIFY(S_ISLNK(StatOf(sL2).st_mode));
    }

    void linkLoopIsRefused()
    {
        const QString sA = Path(QStringLiteral("a.qbx"));
        const QString sB = Path(QStringLiteral("b.qbx"));
        QVERIFY(QFile::link(sB, sA));
        QVERIFY(QFile::link(sA, sB));
        const auto e = ErrorOf([&] { fileio::ReplaceAtomically(sA, "neu"); });
        QVERIFY(e);
        QVERIFY2(e->Description().contains(QStringLiteral("Verknüpfungen")),
                 qPrintable(e->Description()));
        QVERIFY(S_ISLNK(StatOf(sA).st_mode) && S_ISLNK(StatOf(sB).st_mode));
    }

    // Run by root (sudo), a write keeps the owner, group and mode of the file
    // it replaces, and a copy gets those of its source.
    void rootKeepsOwnerGroupAndMode()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to give files to another user");
        const QString sFile = Path(QStringLiteral("d.qbx"));
        const QByteArray file = QFile::encodeName(sFile);
        QVERIFY(WriteBytes(sFile, "alt"));
        QCOMPARE(::chown(file.constData(), Nobody, Nobody), 0);
        QCOMPARE(::chmod(file.constData(), 0640), 0);

        fileio::ReplaceAtomically(sFile, "neu");
        QCOMPARE(ReadBytes(sFile), QByteArray("neu"));
        QCOMPARE(StatOf(sFile).st_uid, Nobody);
        QCOMPARE(StatOf(sFile).st_gid, gid_t(Nobody));
        QCOMPARE(StatOf(sFile).st_mode & 07777, mode_t(0640));

        const QString sBackup = Path(QStringLiteral("d.bak"));
        fileio::CopyAtomically(sFile, sBackup);
        QCOMPARE(StatOf(sBackup).st_uid, Nobody);
        QCOMPARE(StatOf(sBackup).st_gid, gid_t(Nobody));
        QCOMPARE(StatOf(sBackup).st_mode & 07777, mode_t(0640));
    }

    // Someone who may write the file but cannot give a file its owner is
    // refused, and the old file stays.
    void ownerThatCannotBeKeptRefusesTheWrite()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as two users");
        const QString sFile = Path(QStringLiteral("d.qbx"));
        const QByteArray file = QFile::encodeName(sFile);
        QVERIFY(WriteBytes(sFile, "alt"));
        QCOMPARE(::chmod(file.constData(), 0666), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777), 0);

        const int nStatus = InChild([&] {
            if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
                return 97;
            const auto e = ErrorOf([&] { fileio::ReplaceAtomically(sFile, "neu"); });
            if (!e)
                return 1;
            return e->Number() == tmfw::ErrPermissionDenied &&
                           e->Description().contains(QStringLiteral("Eigentümer"))
                       ? 0
                       : 2;
        });
        QVERIFY(WIFEXITED(nStatus));
        QCOMPARE(WEXITSTATUS(nStatus), 0);
        QCOMPARE(ReadBytes(sFile), QByteArray("alt"));
        QCOMPARE(StatOf(sFile).st_uid, uid_t(0));
        QCOMPARE(Entries(m_dir->path()), QStringList{QStringLiteral("d.qbx")});
    }

    // Content the reader would refuse (over 1 GiB) is never written.
    void contentTheReaderRefusesIsNotWritten()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        QVERIFY(WriteBytes(sFile, "alt"));
        // Never touched: the refusal comes before the first byte is written.
        const QByteArray huge(fileio::MaxReadSize + 1, Qt::Uninitialized);
        const auto e = ErrorOf([&] { fileio::ReplaceAtomically(sFile, huge); });
        QVERIFY(e);
        QCOMPARE(e->Number(), int(tmfw::ErrOverflow));
        // Asked before a save touches the ".bak": the same answer.
        const auto eCheck = ErrorOf([&] { fileio::CheckReplace(sFile, huge.size()); });
        QVERIFY(eCheck);
        QCOMPARE(eCheck->Description(), e->Description());
        QVERIFY(!ErrorOf([&] { fileio::CheckReplace(sFile, fileio::MaxReadSize); }));
        QCOMPARE(ReadBytes(sFile), QByteArray("alt"));
        QCOMPARE(Entries(m_dir->path()), QStringList{QStringLiteral("d.qbx")});
    }

    // A write that dies half-way leaves the old file and nothing else: an
    // unnamed temporary file vanishes with its process, a named one is
    // removed on SIGINT, SIGTERM and SIGHUP, and what SIGKILL leaves of a named
    // one is removed by the next holder of the file's lock.
    void interruptedWritesLeaveNothing_data()
    {
        QTest::addColumn<bool>("fNamed");
        QTest::addColumn<int>("nSignal");
        QTest::newRow("unnamed, SIGKILL") << false << int(SIGKILL);
        QTest::newRow("unnamed, SIGTERM") << false << int(SIGTERM);
        QTest::newRow("named, SIGTERM") << true << int(SIGTERM);
        QTest::newRow("named, SIGINT") << true << int(SIGINT);
        QTest::newRow("named, SIGHUP") << true << int(SIGHUP);
        QTest::newRow("named, SIGKILL") << true << int(SIGKILL);
    }
    void interruptedWritesLeaveNothing()
    {
        QFETCH(bool, fNamed);
        QFETCH(int, nSignal);
        const QString sFile = Path(QStringLiteral("d.qbx"));
        QVERIFY(WriteBytes(sFile, "alt"));

        const int nStatus = InChild([&] {
            fileio::WriteOptions opt;
            opt.fNamedTemporary = fNamed;
            fileio::Replace(
                sFile,
                [&](int fd, const QString&) {
                    const QByteArray half(4096, 'x');
                    if (::write(fd, half.constData(), size_t(half.size())) != half.size())
                        ::_exit(96);
                    ::raise(nSignal);
                },
                opt);
            return 0;
        });
        QVERIFY2(WIFSIGNALED(nStatus), qPrintable(QString::number(nStatus)));
        QCOMPARE(WTERMSIG(nStatus), nSignal);
        QCOMPARE(ReadBytes(sFile), QByteArray("alt"));
        if (fNamed && nSignal == SIGKILL) {
            QCOMPARE(Entries(m_dir->path()).size(), 2);
            const auto pLock = fileio::TryLock(sFile);
            QVERIFY(pLock);
            fileio::RemoveLeftovers(sFile);
        }
        QCOMPARE(Entries(m_dir->path()), QStringList{QStringLiteral("d.qbx")});
    }

    // Leftovers are only the layer's own temporary files of that name.
    void onlyOwnLeftoversAreRemoved()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        const QStringList vKept = {
            QStringLiteral(".d.qbx.backup"), QStringLiteral(".d.qbx.qbxtmp-1"),
            QStringLiteral(".e.qbx.qbxtmp-abcdef"), QStringLiteral("d.qbx.qbxtmp-abcdef")};
        for (const QString& s : vKept)
            QVERIFY(WriteBytes(Path(s), "fremd"));
        QVERIFY(WriteBytes(Path(QStringLiteral(".d.qbx.qbxtmp-Ab12Cd")), "rest"));
        fileio::RemoveLeftovers(sFile);
        QStringList vExpected = vKept;
        vExpected.sort();
        QCOMPARE(Entries(m_dir->path()), vExpected);
    }

    // An export killed after its text got a temporary name (or written under
    // one from the start, where the file system has no unnamed files) left
    // every note in the clear; the next export to that name takes it away.
    // Only the writer's own regular files of exactly that name and mark go:
    // no link, no folder, no other name, nothing of another user's.
    void exportTakesAwayWhatAKilledExportLeft()
    {
        const QString sOut = Path(QStringLiteral("e.txt"));
        QVERIFY(WriteBytes(sOut, "alte Ausgabe"));
        const int nStatus = InChild([&] {
            fileio::WriteOptions opt;
            opt.fNamedTemporary = true;
            fileio::Replace(
                sOut,
                [&](int fd, const QString&) {
                    const QByteArray text = "[Konto]\r\nPIN 1234";
                    if (::write(fd, text.constData(), size_t(text.size())) != text.size())
                        ::_exit(96);
                    ::raise(SIGKILL);
                },
                opt);
            return 0;
        });
        QVERIFY(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGKILL);
        QCOMPARE(Entries(m_dir->path()).size(), 2);

        QStringList vKept = {QStringLiteral(".e.txt.qbxtmp-1"),
                             QStringLiteral(".f.txt.qbxtmp-AbC123"),
                             QStringLiteral("e.txt.qbxtmp-AbC123"), QStringLiteral("ziel")};
        for (const QString& s : vKept)
            QVERIFY(WriteBytes(Path(s), "fremd"));
        QVERIFY(QFile::link(Path(QStringLiteral("ziel")),
                            Path(QStringLiteral(".e.txt.qbxtmp-Lnk123"))));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral(".e.txt.qbxtmp-Dir123")));
        vKept << QStringLiteral(".e.txt.qbxtmp-Lnk123") << QStringLiteral(".e.txt.qbxtmp-Dir123");
        if (::geteuid() == 0) {
            const QString sForeign = Path(QStringLiteral(".e.txt.qbxtmp-Fr3md1"));
            QVERIFY(WriteBytes(sForeign, "von einem anderen"));
            QCOMPARE(::chown(QFile::encodeName(sForeign).constData(), Nobody, Nobody), 0);
            vKept << QStringLiteral(".e.txt.qbxtmp-Fr3md1");
        }

        QVERIFY(fileio::WritePrivately(sOut, "neue Ausgabe"));
        QCOMPARE(ReadBytes(sOut), QByteArray("neue Ausgabe"));
        vKept << QStringLiteral("e.txt");
        vKept.sort();
        QCOMPARE(Entries(m_dir->path()), vKept);
        QCOMPARE(ReadBytes(Path(QStringLiteral("ziel"))), QByteArray("fremd"));
    }

    // With the stamp of what was read, a write happens only while the file is
    // still that one; whatever replaced or changed it stays.
    void changedFileIsNotOverwritten_data()
    {
        QTest::addColumn<QString>("sChange");
        QTest::addColumn<bool>("fWritten");
        QTest::newRow("unchanged") << "none" << true;
        QTest::newRow("written in place") << "inplace" << false;
        QTest::newRow("replaced by another file") << "replaced" << false;
        QTest::newRow("same size and time, other file") << "sametime" << false;
        QTest::newRow("removed") << "removed" << false;
        QTest::newRow("changed while written") << "during" << false;
    }
    void changedFileIsNotOverwritten()
    {
        QFETCH(QString, sChange);
        QFETCH(bool, fWritten);
        const QString sFile = Path(QStringLiteral("d.qbx"));
        QVERIFY(WriteBytes(sFile, "gelesen"));
        FileStamp read;
        QCOMPARE(fileio::ReadAll(sFile, &read), QByteArray("gelesen"));
        QVERIFY(read.fExists);

        QByteArray other = "von anderswo";
        if (sChange == QLatin1String("inplace")) {
            QVERIFY(WriteBytes(sFile, other));
        } else if (sChange == QLatin1String("replaced") || sChange == QLatin1String("sametime")) {
            if (sChange == QLatin1String("sametime"))
                other = "GELESEN";
            const QString sOther = Path(QStringLiteral("other"));
            QVERIFY(WriteBytes(sOther, other));
            if (sChange == QLatin1String("sametime")) {
                const timespec times[2] = {
                    {0, UTIME_OMIT},
                    {qint64(read.lModifiedNs / 1000000000), long(read.lModifiedNs % 1000000000)}};
                QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(sOther).constData(), times, 0), 0);
            }
            QVERIFY(::rename(QFile::encodeName(sOther).constData(),
                             QFile::encodeName(sFile).constData()) == 0);
        } else if (sChange == QLatin1String("removed")) {
            QVERIFY(QFile::remove(sFile));
        }

        fileio::WriteOptions opt;
        opt.pExpected = &read;
        FileStamp written;
        opt.pWritten = &written;
        const bool fDone = fileio::Replace(
            sFile,
            [&](int fd, const QString&) {
                if (sChange == QLatin1String("during"))
                    QVERIFY(WriteBytes(sFile, other));
                QCOMPARE(::write(fd, "neu", 3), ssize_t(3));
            },
            opt);
        QCOMPARE(fDone, fWritten);
        if (fWritten) {
            QCOMPARE(ReadBytes(sFile), QByteArray("neu"));
            QCOMPARE(written, fileio::StampOf(sFile));
            QVERIFY(!(written == read));
        } else if (sChange == QLatin1String("removed")) {
            QVERIFY(!QFile::exists(sFile));
        } else {
            QCOMPARE(ReadBytes(sFile), other);
        }
        QStringList vLeft = Entries(m_dir->path());
        QVERIFY2(vLeft.size() <= 1, qPrintable(vLeft.join(u' ')));
    }

    // The lock belongs to the file: a second holder is refused (also through a
    // link), it ends with its holder however that ends, and a lock file that
    // merely exists (carried over by a sync tool) holds nothing.
    void fileLock()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        const QString sLink = Path(QStringLiteral("link.qbx"));
        QVERIFY(WriteBytes(sFile, "x"));
        QVERIFY(QFile::link(sFile, sLink));
        // As a sync tool brings it from another machine.
        QVERIFY(WriteBytes(Path(QStringLiteral(".d.qbx.lock")), ""));

        auto pFirst = fileio::TryLock(sLink);
        QVERIFY(pFirst);
        QVERIFY(pFirst->Covers(sFile));
        QVERIFY(!pFirst->Covers(Path(QStringLiteral("e.qbx"))));
        QVERIFY(!fileio::TryLock(sFile));
        QVERIFY(fileio::TryLock(Path(QStringLiteral("e.qbx")))); // another file, another lock
        pFirst.reset();
        QVERIFY(fileio::TryLock(sFile));

        // A holder killed while it holds the lock keeps no one out.
        int fdReady[2];
        QCOMPARE(::pipe(fdReady), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const auto pHeld = fileio::TryLock(sFile);
            const char c = pHeld ? '1' : '0';
            (void)::write(fdReady[1], &c, 1);
            ::pause();
            ::_exit(0);
        }
        char c = 0;
        QCOMPARE(::read(fdReady[0], &c, 1), ssize_t(1));
        QCOMPARE(c, '1');
        QVERIFY(!fileio::TryLock(sFile));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(fdReady[0]);
        ::close(fdReady[1]);
        QVERIFY(fileio::TryLock(sFile));
    }

    // The lock file lies in the user's lock folder, never beside the data file,
    // and goes with the lock: after the holder lets go the lock folder is
    // empty again, and a holder's own lock file is never taken from under it.
    void lockFileGoesWithItsHolder()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        QVERIFY(WriteBytes(sFile, "x"));
        const QString sLocks = LockFolder();
        {
            const auto pLock = fileio::TryLock(sFile);
            QVERIFY(pLock);
            QCOMPARE(Entries(m_dir->path()), QStringList{QStringLiteral("d.qbx")});
            QCOMPARE(Entries(sLocks).size(), 1);
            QVERIFY(!fileio::TryLock(sFile)); // refused: the holder's file stays
            QCOMPARE(Entries(sLocks).size(), 1);
        }
        QCOMPARE(Entries(sLocks), QStringList());
        // A name that meanwhile is another file is not removed.
        QString sLockFile;
        {
            const auto pLock = fileio::TryLock(sFile);
            QVERIFY(pLock);
            QCOMPARE(Entries(sLocks).size(), 1);
            sLockFile = sLocks + u'/' + Entries(sLocks).constFirst();
            QVERIFY(QFile::remove(sLockFile));
            QVERIFY(WriteBytes(sLockFile, "fremd"));
        }
        QCOMPARE(ReadBytes(sLockFile), QByteArray("fremd"));
        QVERIFY(QFile::remove(sLockFile));
    }

    // Every name of a file shares one lock file (named by the real file's
    // path), and no name of the data file shows in the lock folder.
    void lockFileIsNamedByTheRealFile()
    {
        const QString sFile = Path(QStringLiteral("geheime-notizen.qbx"));
        QVERIFY(WriteBytes(sFile, "x"));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("ordner")));
        QVERIFY(QFile::link(m_dir->path(), Path(QStringLiteral("ordner/zurueck"))));
        const QStringList vNames = {sFile,
                                    Path(QStringLiteral("ordner/zurueck/geheime-notizen.qbx")),
                                    Path(QStringLiteral("ordner/../geheime-notizen.qbx"))};
        QStringList vLockFiles;
        for (const QString& sName : vNames) {
            const auto pLock = fileio::TryLock(sName);
            QVERIFY2(pLock, qPrintable(sName));
            for (const QString& sOther : vNames)
                QVERIFY(pLock->Covers(sOther));
            vLockFiles += Entries(LockFolder());
        }
        QCOMPARE(vLockFiles.size(), vNames.size());
        QCOMPARE(vLockFiles.count(vLockFiles.constFirst()), vNames.size());
        QVERIFY(!vLockFiles.constFirst().contains(QStringLiteral("geheim")));
    }

    // Where the locks live: in the runtime folder when it is the user's and
    // closed to others, and in a folder of the user's own among the
    // temporary files, which every session of the user finds; either alone
    // when the other cannot be used. One that another user made first, or a
    // link, is never used, and when neither can be, the message says what is
    // wrong with the temporary one.
    void lockFolderIsTheUsersOwn_data()
    {
        QTest::addColumn<QString>("sRuntime"); // what XDG_RUNTIME_DIR is
        QTest::addColumn<QString>("sTemp");    // what stands at the temporary lock folder
        QTest::addColumn<QString>("sWhere");   // "both", "runtime", "temp" or a word of the refusal
        QTest::newRow("runtime folder") << "private"
                                        << ""
                                        << "both";
        QTest::newRow("no runtime folder") << "unset"
                                           << ""
                                           << "temp";
        QTest::newRow("runtime folder missing") << "missing"
                                                << ""
                                                << "temp";
        QTest::newRow("runtime folder open to others") << "open"
                                                       << ""
                                                       << "temp";
        QTest::newRow("runtime folder of another user") << "foreign"
                                                        << ""
                                                        << "temp";
        QTest::newRow("quillbox in it is a link") << "linked"
                                                  << ""
                                                  << "temp";
        QTest::newRow("temporary lock folder kept") << "unset"
                                                    << "own"
                                                    << "temp";
        QTest::newRow("temporary one of another user, runtime folder") << "private"
                                                                       << "foreign"
                                                                       << "runtime";
        QTest::newRow("temporary one of another user") << "unset"
                                                       << "foreign"
                                                       << "gehört einem anderen Benutzer";
        QTest::newRow("temporary one is a link") << "unset"
                                                 << "link"
                                                 << "symbolische Verknüpfung";
        QTest::newRow("temporary one is a file") << "unset"
                                                 << "file"
                                                 << "kein Ordner";
        QTest::newRow("temporary one open to others") << "unset"
                                                      << "open"
                                                      << "auch für andere Benutzer zugänglich";
    }
    void lockFolderIsTheUsersOwn()
    {
        QFETCH(QString, sRuntime);
        QFETCH(QString, sTemp);
        QFETCH(QString, sWhere);
        const bool fAsRoot = ::geteuid() == 0;
        if ((sRuntime == QLatin1String("foreign") || sTemp == QLatin1String("foreign")) && !fAsRoot)
            QSKIP("needs root to make a folder of another user");
        // /run/user/<uid> would be taken before the temporary folder.
        if (QFileInfo::exists(QStringLiteral("/run/user/%1").arg(::geteuid())))
            QSKIP("this user has a system runtime folder");
        const QString sFile = Path(QStringLiteral("d.qbx"));
        QVERIFY(WriteBytes(sFile, "x"));
        const QString sRun = Path(QStringLiteral("run"));
        const QString sTmp = Path(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(sTmp));
        const EnvGuard runtimeEnv("XDG_RUNTIME_DIR");
        const EnvGuard tmpEnv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(sTmp));
        if (sRuntime == QLatin1String("unset")) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(sRun));
            if (sRuntime != QLatin1String("missing")) {
                QVERIFY(QDir().mkpath(sRun));
                QCOMPARE(::chmod(QFile::encodeName(sRun).constData(),
                                 sRuntime == QLatin1String("open") ? 0755 : 0700),
                         0);
            }
            if (sRuntime == QLatin1String("foreign"))
                QCOMPARE(::chown(QFile::encodeName(sRun).constData(), Nobody, Nobody), 0);
            if (sRuntime == QLatin1String("linked")) {
                QVERIFY(QDir().mkpath(Path(QStringLiteral("woanders"))));
                QVERIFY(QFile::link(Path(QStringLiteral("woanders")),
                                    sRun + QStringLiteral("/quillbox")));
            }
        }
        const QString sTempLocks = sTmp + QStringLiteral("/quillbox-%1").arg(::geteuid());
        const QByteArray tempLocks = QFile::encodeName(sTempLocks);
        if (sTemp == QLatin1String("own") || sTemp == QLatin1String("foreign") ||
            sTemp == QLatin1String("open")) {
            QCOMPARE(::mkdir(tempLocks.constData(), 0700), 0);
            if (sTemp == QLatin1String("open"))
                QCOMPARE(::chmod(tempLocks.constData(), 0777), 0);
            if (sTemp == QLatin1String("foreign"))
                QCOMPARE(::chown(tempLocks.constData(), Nobody, Nobody), 0);
        } else if (sTemp == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(Path(QStringLiteral("fremd"))));
            QVERIFY(QFile::link(Path(QStringLiteral("fremd")), sTempLocks));
        } else if (sTemp == QLatin1String("file")) {
            QVERIFY(WriteBytes(sTempLocks, ""));
        }

        if (sWhere != QLatin1String("both") && sWhere != QLatin1String("runtime") &&
            sWhere != QLatin1String("temp")) {
            const auto e = ErrorOf([&] { fileio::TryLock(sFile); });
            QVERIFY(e);
            QVERIFY2(e->Description().contains(sWhere), qPrintable(e->Description()));
            QVERIFY2(!e->Description().contains(QStringLiteral("Kette")),
                     qPrintable(e->Description()));
            QVERIFY2(e->Description().contains(sTempLocks), qPrintable(e->Description()));
            QCOMPARE(Entries(m_dir->path()).contains(QStringLiteral(".d.qbx.lock")), false);
            return;
        }
        const QString sRunLocks = sRun + QStringLiteral("/quillbox");
        const bool fRun = sWhere != QLatin1String("temp");
        const bool fTemp = sWhere != QLatin1String("runtime");
        {
            const auto pLock = fileio::TryLock(sFile);
            QVERIFY(pLock);
            for (const auto& [sLocks, fUsed] :
                 {std::pair{sRunLocks, fRun}, std::pair{sTempLocks, fTemp}}) {
                if (!fUsed) {
                    if (QFileInfo(sLocks).isDir() && !QFileInfo(sLocks).isSymLink())
                        QCOMPARE(Entries(sLocks), QStringList());
                    continue;
                }
                QCOMPARE(Entries(sLocks).size(), 1);
                const struct stat st = StatOf(sLocks);
                QVERIFY(S_ISDIR(st.st_mode));
                QCOMPARE(st.st_uid, ::geteuid());
                QCOMPARE(int(st.st_mode & 0777), 0700);
            }
            // The one that was passed over holds nothing.
            if (sRuntime == QLatin1String("linked"))
                QCOMPARE(Entries(Path(QStringLiteral("woanders"))), QStringList());
            if (sTemp == QLatin1String("link"))
                QCOMPARE(Entries(Path(QStringLiteral("fremd"))), QStringList());
            // Another writer of the same user and environment is kept out.
            QVERIFY(!fileio::TryLock(sFile));
        }
        if (fRun)
            QCOMPARE(Entries(sRunLocks), QStringList());
        if (fTemp)
            QCOMPARE(Entries(sTempLocks), QStringList());
    }

    // Two writers of one user whose sessions have different runtime folders
    // (another login, a private XDG_RUNTIME_DIR) or none (cron) meet in the
    // temporary lock folder and exclude each other.
    void sessionsWithOtherRuntimeFoldersExcludeEachOther()
    {
        if (QFileInfo::exists(QStringLiteral("/run/user/%1").arg(::geteuid())))
            QSKIP("this user has a system runtime folder");
        const QString sFile = Path(QStringLiteral("d.qbx"));
        QVERIFY(WriteBytes(sFile, "x"));
        const QString sTmp = Path(QStringLiteral("tmp"));
        const QString sOther = Path(QStringLiteral("sitzung"));
        QVERIFY(QDir().mkpath(sTmp));
        QVERIFY(QDir().mkpath(sOther));
        QCOMPARE(::chmod(QFile::encodeName(sOther).constData(), 0700), 0);
        const EnvGuard runtimeEnv("XDG_RUNTIME_DIR");
        const EnvGuard tmpEnv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(sTmp));
        const auto pFirst = fileio::TryLock(sFile);
        QVERIFY(pFirst);
        for (const QString& sRuntime : {sOther, QString()}) {
            if (sRuntime.isEmpty())
                qunsetenv("XDG_RUNTIME_DIR");
            else
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(sRuntime));
            QVERIFY2(!fileio::TryLock(sFile), qPrintable(sRuntime));
        }
        QCOMPARE(Entries(sOther + QStringLiteral("/quillbox")), QStringList());
    }

    // Root writing another user's file takes that user's lock: root and the
    // user exclude each other, and the lock folder and file made by root are
    // the user's, so that the user's own writers can take them.
    void rootTakesTheLockOfTheFilesOwner()
    {
        if (::geteuid() != 0)
            QSKIP("needs root");
        if (QFileInfo::exists(QStringLiteral("/run/user/%1").arg(Nobody)))
            QSKIP("the other user has a system runtime folder");
        const QString sTmp = Path(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(sTmp));
        QCOMPARE(::chmod(QFile::encodeName(sTmp).constData(), 01777), 0);
        const EnvGuard tmpEnv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(sTmp));
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
        const QString sFile = Path(QStringLiteral("d.qbx"));
        QVERIFY(WriteBytes(sFile, "x"));
        QCOMPARE(::chown(QFile::encodeName(sFile).constData(), Nobody, Nobody), 0);
        const QString sLocks = sTmp + QStringLiteral("/quillbox-%1").arg(Nobody);

        const auto pRoot = fileio::TryLock(sFile);
        QVERIFY(pRoot);
        const struct stat folder = StatOf(sLocks);
        QCOMPARE(folder.st_uid, Nobody);
        QCOMPARE(int(folder.st_mode & 0777), 0700);
        QCOMPARE(Entries(sLocks).size(), 1);
        QCOMPARE(StatOf(sLocks + u'/' + Entries(sLocks).constFirst()).st_uid, Nobody);
        // The user's own writer (without a runtime folder) is kept out.
        const int nStatus = InChild([&] {
            qunsetenv("XDG_RUNTIME_DIR");
            if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
                return 90;
            return fileio::TryLock(sFile) ? 1 : 0;
        });
        QVERIFY2(WIFEXITED(nStatus), qPrintable(QString::number(nStatus)));
        QCOMPARE(WEXITSTATUS(nStatus), 0);
    }

    // A ".<name>.lock" beside the data file is what earlier versions locked:
    // taken away when it is an empty file of the writer's that no one holds;
    // while an earlier program holds it, that program is writing the file and
    // this writer is refused; anything else of that name is not a lock and
    // stays.
    void oldLockFileBesideTheData_data()
    {
        QTest::addColumn<QString>("sKind");
        QTest::addColumn<bool>("fRemoved");
        QTest::addColumn<bool>("fLocked");
        QTest::newRow("left behind or carried over") << "empty" << true << true;
        QTest::newRow("held by an earlier program") << "held" << false << false;
        QTest::newRow("with content") << "content" << false << true;
        QTest::newRow("of another user") << "foreign" << false << true;
        QTest::newRow("a link") << "link" << false << true;
        QTest::newRow("a pipe") << "fifo" << false << true;
        QTest::newRow("a folder") << "folder" << false << true;
    }
    void oldLockFileBesideTheData()
    {
        QFETCH(QString, sKind);
        QFETCH(bool, fRemoved);
        QFETCH(bool, fLocked);
        if (sKind == QLatin1String("foreign") && ::geteuid() != 0)
            QSKIP("needs root to make a file of another user");
        const QString sFile = Path(QStringLiteral("d.qbx"));
        const QString sOld = Path(QStringLiteral(".d.qbx.lock"));
        QVERIFY(WriteBytes(sFile, "x"));
        if (sKind == QLatin1String("content"))
            QVERIFY(WriteBytes(sOld, "notiz"));
        else if (sKind == QLatin1String("link"))
            QVERIFY(QFile::link(sFile, sOld));
        else if (sKind == QLatin1String("fifo"))
            QVERIFY(MakeSpecial(QStringLiteral("fifo"), sOld));
        else if (sKind == QLatin1String("folder"))
            QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral(".d.qbx.lock")));
        else
            QVERIFY(WriteBytes(sOld, ""));
        if (sKind == QLatin1String("foreign"))
            QCOMPARE(::chown(QFile::encodeName(sOld).constData(), Nobody, Nobody), 0);
        int fdHeld = -1;
        if (sKind == QLatin1String("held")) {
            // As the earlier program held it: an flock of another open file.
            fdHeld = ::open(QFile::encodeName(sOld).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(fdHeld >= 0);
            QCOMPARE(::flock(fdHeld, LOCK_EX | LOCK_NB), 0);
        }
        {
            const auto pLock = fileio::TryLock(sFile);
            QCOMPARE(bool(pLock), fLocked);
            QCOMPARE(QFileInfo::exists(sOld) || QFileInfo(sOld).isSymLink(), !fRemoved);
            if (!pLock)
                QCOMPARE(Entries(LockFolder()), QStringList()); // nothing of it kept
        }
        if (fdHeld >= 0) {
            ::close(fdHeld);
            // Once the earlier program let go, the file is taken away.
            QVERIFY(fileio::TryLock(sFile));
            QVERIFY(!QFileInfo::exists(sOld));
        }
    }

    // Two processes race to lock while a third lets go and removes the lock
    // file: a racer that opened the old file before its removal must not hold
    // a lock beside one on the new file. Never more than one holder at once.
    void lockRaceWithRemovalKeepsOneHolder()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        QVERIFY(WriteBytes(sFile, "x"));
        struct Shared
        {
            std::atomic<int> lHolders;
            std::atomic<int> lMostHolders;
            std::atomic<int> lTaken;
            std::atomic<int> lStart;
        };
        void* pMem = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        QVERIFY(pMem != MAP_FAILED);
        auto* pShared = new (pMem) Shared{{0}, {0}, {0}, {0}};
        constexpr int Rounds = 60;
        for (int nRound = 0; nRound < Rounds && pShared->lMostHolders.load() <= 1; ++nRound) {
            pShared->lStart.store(0);
            // Forked before the lock is taken: a child would share the
            // parent's lock and keep it after the parent lets go.
            pid_t vPids[2];
            for (pid_t& pid : vPids) {
                pid = ::fork();
                if (pid == 0) {
                    auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                    while (pShared->lStart.load() == 0) {
                        if (std::chrono::steady_clock::now() > tEnd)
                            ::_exit(4);
                    }
                    tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                    while (std::chrono::steady_clock::now() < tEnd) {
                        std::unique_ptr<tmfw::IFileLock> pMine;
                        try {
                            pMine = fileio::TryLock(sFile);
                        } catch (...) {
                            ::_exit(3);
                        }
                        if (!pMine)
                            continue;
                        const int n = ++pShared->lHolders;
                        int lMost = pShared->lMostHolders.load();
                        while (n > lMost &&
                               !pShared->lMostHolders.compare_exchange_weak(lMost, n)) {
                        }
                        ::usleep(2000);
                        --pShared->lHolders;
                        ++pShared->lTaken;
                        pMine.reset(); // lets go and removes, as a holder does
                        ::_exit(0);
                    }
                    ::_exit(2);
                }
            }
            auto pHeld = fileio::TryLock(sFile);
            QVERIFY(pHeld);
            pShared->lStart.store(1);
            ::usleep(200);
            pHeld.reset(); // lets go and removes the lock file
            for (const pid_t pid : vPids) {
                int nStatus = -1;
                ::waitpid(pid, &nStatus, 0);
                QVERIFY2(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0,
                         qPrintable(QStringLiteral("Prozess endete mit %1").arg(nStatus)));
            }
        }
        const int lMost = pShared->lMostHolders.load();
        const int lTaken = pShared->lTaken.load();
        ::munmap(pMem, sizeof(Shared));
        QCOMPARE(lMost, 1);
        QVERIFY(lTaken > 0);
        QCOMPARE(Entries(LockFolder()), QStringList());
        QCOMPARE(Entries(m_dir->path()), QStringList{QStringLiteral("d.qbx")});
    }

    // A pipe where the lock file would be is refused with what it is; one at
    // the old name beside the data file is no lock and keeps nobody out.
    void lockFileThatIsNoFileIsRefused_data()
    {
        QTest::addColumn<bool>("fInLockFolder");
        QTest::newRow("in the lock folder") << true;
        QTest::newRow("beside the data file") << false;
    }
    void lockFileThatIsNoFileIsRefused()
    {
        QFETCH(bool, fInLockFolder);
        const QString sFile = Path(QStringLiteral("d.qbx"));
        QString sPipe = Path(QStringLiteral(".d.qbx.lock"));
        if (fInLockFolder) {
            // Its name, as the lock takes it.
            {
                const auto pLock = fileio::TryLock(sFile);
                QVERIFY(pLock);
                sPipe = LockFolder() + u'/' + Entries(LockFolder()).constFirst();
            }
        }
        QVERIFY(MakeSpecial(QStringLiteral("fifo"), sPipe));
        std::unique_ptr<tmfw::IFileLock> pLock;
        const auto e = ErrorOf([&] { pLock = fileio::TryLock(sFile); });
        QCOMPARE(bool(e), fInLockFolder);
        QCOMPARE(bool(pLock), !fInLockFolder);
        if (e)
            QVERIFY(e->Description().contains(QStringLiteral("keine gewöhnliche Datei")));
        pLock.reset();
        QVERIFY(S_ISFIFO(StatOf(sPipe).st_mode));
        QVERIFY(QFile::remove(sPipe));
    }

    // The new file takes the data file's place by an exchange of names, so
    // what stood there at that moment comes back: the version the write
    // expected goes, another program's (renamed over the file after the last
    // look) is kept under the name the caller gives, never over a file that
    // has that name already. Where the file system cannot exchange, a plain
    // rename.
    void exchangeKeepsWhatCameBack_data()
    {
        QTest::addColumn<QString>("sRace");
        QTest::addColumn<bool>("fNamed");
        QTest::addColumn<bool>("fKept");
        QTest::newRow("nobody else") << "none" << false << false;
        QTest::newRow("renamed over") << "renamed" << false << true;
        QTest::newRow("renamed over, named temporary") << "renamed" << true << true;
        QTest::newRow("renamed over, first name taken") << "taken" << false << true;
        QTest::newRow("removed") << "removed" << false << false;
        QTest::newRow("no exchange on the file system") << "noexchange" << false << false;
    }
    void exchangeKeepsWhatCameBack()
    {
        QFETCH(QString, sRace);
        QFETCH(bool, fNamed);
        QFETCH(bool, fKept);
        const QString sFile = Path(QStringLiteral("d.qbx"));
        const QString sTaken = Path(QStringLiteral("d (Konflikt 1).qbx"));
        const QString sCopy = Path(QStringLiteral("d (Konflikt 2).qbx"));
        QVERIFY(WriteBytes(sFile, "alt"));
        const FileStamp read = fileio::StampOf(sFile);
        QStringList vNames = {sCopy};
        if (sRace == QLatin1String("taken")) {
            QVERIFY(WriteBytes(sTaken, "besetzt"));
            vNames.prepend(sTaken);
        }
        if (sRace == QLatin1String("renamed") || sRace == QLatin1String("taken"))
            g_fnBeforeExchange = [&] {
                const QString sIncoming = Path(QStringLiteral(".sync.tmp"));
                QVERIFY(WriteBytes(sIncoming, "fremd"));
                QCOMPARE(::rename(QFile::encodeName(sIncoming).constData(),
                                  QFile::encodeName(sFile).constData()),
                         0);
            };
        if (sRace == QLatin1String("removed"))
            g_fnBeforeExchange = [&] { QVERIFY(QFile::remove(sFile)); };
        if (sRace == QLatin1String("noexchange"))
            g_nExchangeError = EINVAL;
        FileStamp written;
        QString sSetAside;
        fileio::WriteOptions opt;
        opt.pExpected = &read;
        opt.pWritten = &written;
        opt.fNamedTemporary = fNamed;
        opt.fnSetAsideName = [&] { return vNames.takeFirst(); };
        opt.psSetAside = &sSetAside;
        const bool fWritten = fileio::ReplaceAtomically(sFile, "neu", opt);
        g_fnBeforeExchange = {};
        g_nExchangeError = 0;
        QVERIFY(fWritten);
        QCOMPARE(ReadBytes(sFile), QByteArray("neu"));
        QCOMPARE(written, fileio::StampOf(sFile));
        QStringList vExpected = {QStringLiteral("d.qbx")};
        if (sRace == QLatin1String("taken")) {
            QCOMPARE(ReadBytes(sTaken), QByteArray("besetzt"));
            vExpected += QFileInfo(sTaken).fileName();
        }
        if (fKept) {
            QCOMPARE(sSetAside, sCopy);
            QCOMPARE(ReadBytes(sCopy), QByteArray("fremd"));
            QCOMPARE(int(StatOf(sCopy).st_mode & 0777), 0600);
            vExpected += QFileInfo(sCopy).fileName();
        } else {
            QCOMPARE(sSetAside, QString());
        }
        vExpected.sort();
        QCOMPARE(Entries(m_dir->path()), vExpected);
    }

    // The version that came back cannot be kept (no name for it works): the
    // write fails with where that version lies, yet the new content is in
    // place, and the stamp tells the caller so.
    void exchangeFailingToKeepStillSaysWhatLanded()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        QVERIFY(WriteBytes(sFile, "alt"));
        const FileStamp read = fileio::StampOf(sFile);
        g_fnBeforeExchange = [&] {
            const QString sIncoming = Path(QStringLiteral(".sync.tmp"));
            QVERIFY(WriteBytes(sIncoming, "fremd"));
            QCOMPARE(::rename(QFile::encodeName(sIncoming).constData(),
                              QFile::encodeName(sFile).constData()),
                     0);
        };
        FileStamp written;
        fileio::WriteOptions opt;
        opt.pExpected = &read;
        opt.pWritten = &written;
        opt.fnSetAsideName = [&] { return Path(QStringLiteral("fehlt/d (Konflikt).qbx")); };
        bool fRaised = false;
        try {
            fileio::ReplaceAtomically(sFile, "neu", opt);
        } catch (const FwError& e) {
            fRaised = true;
            QVERIFY2(e.Description().contains(QStringLiteral("konnte nicht umbenannt")),
                     qPrintable(e.Description()));
        }
        g_fnBeforeExchange = {};
        QVERIFY(fRaised);
        QCOMPARE(ReadBytes(sFile), QByteArray("neu"));
        QVERIFY(written.fExists);
        QCOMPARE(written, fileio::StampOf(sFile));
        // The other version is still there, under the temporary name.
        bool fOtherKept = false;
        for (const QString& sName : Entries(m_dir->path()))
            fOtherKept = fOtherKept || ReadBytes(Path(sName)) == QByteArray("fremd");
        QVERIFY(fOtherKept);
    }

    // When the folder cannot be synced after the rename, the write says so:
    // the new content is in place but may not be on the disk yet.
    // The ".bak" is the old file's inode: no byte is copied, the save's rename
    // leaves the old content to the ".bak" alone, and a backup and a save
    // together sync only the new file and the folder.
    void backupKeepsTheOldInode()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        const QString sBackup = Path(QStringLiteral("d.bak"));
        QVERIFY(WriteBytes(sFile, "alt"));
        QCOMPARE(::chmod(QFile::encodeName(sFile).constData(), 0640), 0);
        QVERIFY(WriteBytes(sBackup, "vorletzte"));
        const struct stat before = StatOf(sFile);
        const FileStamp expected = fileio::StampOf(sFile);

        g_nSyncs = 0;
        const fileio::BackupResult r = fileio::KeepAsBackup(sFile, sBackup, &expected);
        QVERIFY(r.fDone);
        QVERIFY(r.fLinked);
        QCOMPARE(StatOf(sBackup).st_ino, before.st_ino);
        QCOMPARE(r.after, fileio::StampOf(sFile));
        fileio::WriteOptions opt;
        opt.pExpected = &r.after;
        QVERIFY(fileio::ReplaceAtomically(sFile, "neu", opt));
        QCOMPARE(g_nSyncs.load(), 2);

        QCOMPARE(ReadBytes(sFile), QByteArray("neu"));
        QCOMPARE(ReadBytes(sBackup), QByteArray("alt"));
        QCOMPARE(StatOf(sBackup).st_mode & 07777, mode_t(0640));
        QCOMPARE(StatOf(sBackup).st_nlink, nlink_t(1));
        QCOMPARE(StatOf(sFile).st_mode & 07777, mode_t(0640));
        QCOMPARE(Entries(m_dir->path()),
                 (QStringList{QStringLiteral("d.bak"), QStringLiteral("d.qbx")}));

        // A save that stopped after its backup left both names on one inode.
        const FileStamp now = fileio::StampOf(sFile);
        const fileio::BackupResult stopped = fileio::KeepAsBackup(sFile, sBackup, &now);
        QVERIFY(stopped.fDone);
        const fileio::BackupResult again = fileio::KeepAsBackup(sFile, sBackup, &stopped.after);
        QVERIFY(again.fDone);
        QVERIFY(again.fLinked);
        QCOMPARE(again.after, stopped.after);
        QCOMPARE(Entries(m_dir->path()),
                 (QStringList{QStringLiteral("d.bak"), QStringLiteral("d.qbx")}));
        QCOMPARE(ReadBytes(sBackup), QByteArray("neu"));
    }

    // Whatever stands at the ".bak" name (a link to another file, a link to
    // nothing, a second name of another file, a pipe) is replaced by the
    // backup; nothing is written through it. A folder is refused.
    void backupReplacesWhatStandsAtItsName_data()
    {
        QTest::addColumn<QString>("sKind");
        QTest::addColumn<bool>("fRefused");
        QTest::newRow("link to another file") << "symlink" << false;
        QTest::newRow("link to nothing") << "dangling" << false;
        QTest::newRow("link to a link to another file") << "chain" << false;
        QTest::newRow("hard link of another file") << "hardlink" << false;
        QTest::newRow("named pipe") << "fifo" << false;
        QTest::newRow("folder") << "folder" << true;
    }
    void backupReplacesWhatStandsAtItsName()
    {
        QFETCH(QString, sKind);
        QFETCH(bool, fRefused);
        const QString sFile = Path(QStringLiteral("d.qbx"));
        const QString sBackup = Path(QStringLiteral("d.bak"));
        QTemporaryDir other;
        const QString sVictim = other.filePath(QStringLiteral("fremd"));
        QVERIFY(WriteBytes(sVictim, "fremd"));
        QVERIFY(WriteBytes(sFile, "alt"));
        const QByteArray bak = QFile::encodeName(sBackup);
        const QByteArray victim = QFile::encodeName(sVictim);
        if (sKind == QLatin1String("symlink"))
            QCOMPARE(::symlink(victim.constData(), bak.constData()), 0);
        else if (sKind == QLatin1String("dangling"))
            QCOMPARE(::symlink(QFile::encodeName(other.filePath(QStringLiteral("neu"))).constData(),
                               bak.constData()),
                     0);
        else if (sKind == QLatin1String("chain")) {
            const QByteArray mid = QFile::encodeName(Path(QStringLiteral("zwischen")));
            QCOMPARE(::symlink(victim.constData(), mid.constData()), 0);
            QCOMPARE(::symlink("zwischen", bak.constData()), 0);
        } else if (sKind == QLatin1String("hardlink")) {
            const QString sLocal = Path(QStringLiteral("fremd"));
            QVERIFY(WriteBytes(sLocal, "fremd"));
            QCOMPARE(::link(QFile::encodeName(sLocal).constData(), bak.constData()), 0);
        } else if (sKind == QLatin1String("fifo"))
            QVERIFY(MakeSpecial(sKind, sBackup));
        else
            QVERIFY(QDir().mkdir(sBackup));

        const auto e = ErrorOf([&] { fileio::KeepAsBackup(sFile, sBackup); });
        QCOMPARE(bool(e), fRefused);
        QCOMPARE(ReadBytes(sVictim), QByteArray("fremd"));
        QCOMPARE(ReadBytes(sFile), QByteArray("alt"));
        if (fRefused) {
            QVERIFY2(e->Description().contains(QStringLiteral("Ordner")),
                     qPrintable(e->Description()));
            QVERIFY(QFileInfo(sBackup).isDir());
            return;
        }
        QVERIFY(S_ISREG(StatOf(sBackup).st_mode));
        QCOMPARE(ReadBytes(sBackup), QByteArray("alt"));
        if (sKind == QLatin1String("hardlink"))
            QCOMPARE(ReadBytes(Path(QStringLiteral("fremd"))), QByteArray("fremd"));
        QVERIFY(!Entries(m_dir->path()).join(QLatin1Char(' ')).contains(QStringLiteral("qbxtmp")));
    }

    // Where no hard link can be made the backup is a copy with the file's
    // mode; where the link fails for another reason, that reason is named
    // and the old ".bak" stays.
    void backupWithoutAHardLink_data()
    {
        QTest::addColumn<int>("nErr");
        QTest::addColumn<QString>("sReason"); // empty: a copy is made
        QTest::newRow("other file system") << int(EXDEV) << QString();
        QTest::newRow("no hard links here") << int(EPERM) << QString();
        QTest::newRow("too many links") << int(EMLINK) << QString();
        QTest::newRow("disk full") << int(ENOSPC) << QStringLiteral("Datenträger voll");
        QTest::newRow("quota") << int(EDQUOT) << QStringLiteral("Datenträger voll");
        QTest::newRow("I/O error") << int(EIO) << QStringLiteral("Ein- oder Ausgabefehler");
        QTest::newRow("read-only") << int(EROFS) << QStringLiteral("schreibgeschützten");
    }
    void backupWithoutAHardLink()
    {
        QFETCH(int, nErr);
        QFETCH(QString, sReason);
        const QString sFile = Path(QStringLiteral("d.qbx"));
        const QString sBackup = Path(QStringLiteral("d.bak"));
        QVERIFY(WriteBytes(sFile, "alt"));
        QCOMPARE(::chmod(QFile::encodeName(sFile).constData(), 0604), 0);
        QVERIFY(WriteBytes(sBackup, "vorletzte"));

        g_nFailNextLink = nErr;
        const auto e = ErrorOf([&] { fileio::KeepAsBackup(sFile, sBackup); });
        g_nFailNextLink = 0;
        QCOMPARE(ReadBytes(sFile), QByteArray("alt"));
        if (!sReason.isEmpty()) {
            QVERIFY(e);
            QVERIFY2(e->Description().contains(sReason), qPrintable(e->Description()));
            QCOMPARE(ReadBytes(sBackup), QByteArray("vorletzte"));
        } else {
            QVERIFY2(!e, e ? qPrintable(e->Description()) : "");
            QCOMPARE(ReadBytes(sBackup), QByteArray("alt"));
            QVERIFY(StatOf(sBackup).st_ino != StatOf(sFile).st_ino);
            QCOMPARE(StatOf(sBackup).st_mode & 07777, mode_t(0604));
        }
        QCOMPARE(Entries(m_dir->path()),
                 (QStringList{QStringLiteral("d.bak"), QStringLiteral("d.qbx")}));
    }

    // A file changed since it was stamped gets no backup.
    void backupOfAChangedFileIsNotMade()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        const QString sBackup = Path(QStringLiteral("d.bak"));
        QVERIFY(WriteBytes(sFile, "alt"));
        const FileStamp expected = fileio::StampOf(sFile);
        fileio::ReplaceAtomically(sFile, "fremd");
        QVERIFY(!fileio::KeepAsBackup(sFile, sBackup, &expected).fDone);
        QVERIFY(!QFileInfo::exists(sBackup));
    }

    // Someone who cannot give the replaced file its owner is told so before
    // anything is written.
    void ownerThatCannotBeKeptIsSaidFirst()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as two users");
        const QString sFile = Path(QStringLiteral("d.qbx"));
        QVERIFY(WriteBytes(sFile, "alt"));
        QCOMPARE(::chmod(QFile::encodeName(sFile).constData(), 0666), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777), 0);
        const int nStatus = InChild([&] {
            if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
                return 97;
            const auto e = ErrorOf([&] { fileio::CheckReplace(sFile, 3); });
            return e && e->Description().contains(QStringLiteral("Eigentümer")) ? 0 : 1;
        });
        QVERIFY(WIFEXITED(nStatus));
        QCOMPARE(WEXITSTATUS(nStatus), 0);
    }

    void failedFolderSyncIsReported()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        QVERIFY(WriteBytes(sFile, "alt"));
        FileStamp written;
        fileio::WriteOptions opt;
        opt.pWritten = &written;
        g_fFailFolderSync = true;
        const auto e = ErrorOf([&] { fileio::ReplaceAtomically(sFile, "neu", opt); });
        g_fFailFolderSync = false;
        QVERIFY(e);
        QVERIFY2(e->Description().contains(QStringLiteral("Ordner")), qPrintable(e->Description()));
        QCOMPARE(ReadBytes(sFile), QByteArray("neu"));
        QCOMPARE(written, fileio::StampOf(sFile));
    }
};

QBX_TEST_MAIN(TestFileIO)
#include "tst_fileio.moc"
