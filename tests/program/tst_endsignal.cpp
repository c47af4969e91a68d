// The program itself, run as a second process, told to end with SIGTERM or
// SIGHUP while its main window is open: it ends normally (not killed by the
// signal), writes its settings on the way and leaves no lock held.
#include "ProgramTestUtil.h"

#include "mInstanceLock.h"

#include <QDirIterator>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qbxtest;

namespace {

// True when nobody holds the advisory lock on the file.
bool FlockIsFree(const QString& sPath)
{
    const int fd = ::open(QFile::encodeName(sPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool fFree = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return fFree;
}

// Whether process lPid holds a flock on the file, read from /proc/locks
// without taking the lock: a probe that takes it, however briefly, can meet
// the program between creating the lock file and locking it, and the program
// would then believe another one holds it. Where /proc/locks cannot be read,
// the probe that takes the lock stands in.
bool HoldsFlock(qint64 lPid, const QString& sPath)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(sPath).constData(), &st) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return !FlockIsFree(sPath);
    // "1: FLOCK  ADVISORY  WRITE 4711 08:01:123456 0 EOF"; waiters ("->") hold nothing.
    const QByteArray inode = ":" + QByteArray::number(qulonglong(st.st_ino)) + " ";
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> v = line.simplified().split(' ');
        if (v.size() >= 6 && v[1] == "FLOCK" && v[4].toLongLong() == lPid &&
            (v[5] + ' ').endsWith(inode))
            return true;
    }
    return false;
}

// The lock files of data files in the private runtime folder.
QStringList DataLockFiles()
{
    const QDir locks(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/quillbox"));
    QStringList v;
    for (const QString& s : locks.entryList(QDir::Files | QDir::Hidden | QDir::System))
        v << locks.filePath(s);
    return v;
}

// Whether process lPid holds the lock of a data file.
bool HoldsDataLock(qint64 lPid)
{
    const QStringList v = DataLockFiles();
    return std::any_of(v.begin(), v.end(), [&](const QString& s) { return HoldsFlock(lPid, s); });
}

// The settings file the program writes in the private home.
QStringList SettingsFiles()
{
    QStringList v;
    QDirIterator it(HomeDir() + QStringLiteral("/config"), {QStringLiteral("*.conf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        v << it.next();
    return v;
}

} // namespace

class TestEndSignal : public QObject
{
    Q_OBJECT

private slots:
    void endsInOrder_data()
    {
        QTest::addColumn<int>("lSignal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void endsInOrder()
    {
        QFETCH(int, lSignal);
        QTemporaryDir dir;
        for (const QString& s : SettingsFiles())
            QVERIFY(QFile::remove(s));
        // A header-less data file opens without a password, so the main
        // window is up without anyone typing.
        const QString sData = dir.filePath(QStringLiteral("notizen.qbx"));
        QVERIFY(WritePlainDataFile(sData));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(QBX_PROGRAM_PATH), {sData});
        QVERIFY(program.waitForStarted());
        // The data file's lock is taken when the file is opened, after the
        // signal handling is in place.
        QTRY_VERIFY_WITH_TIMEOUT(HoldsDataLock(program.processId()), 60000);
        const QStringList vDataLocks = DataLockFiles();
        // Nothing of the lock is in the data file's folder.
        QCOMPARE(
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("notizen.qbx")});
        QVERIFY(!InstanceLockIsFree());

        QCOMPARE(::kill(pid_t(program.processId()), lSignal), 0);
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        QVERIFY(InstanceLockIsFree());
        for (const QString& s : vDataLocks)
            QVERIFY(FlockIsFree(s));
        QCOMPARE(DataLockFiles(), QStringList()); // gone with its holder
        const QStringList vSettings = SettingsFiles();
        QCOMPARE(vSettings.size(), 1);
        const QByteArray settings = ReadFile(vSettings.first());
        // The main window's settings and the application object's were written.
        QVERIFY2(settings.contains("Split="), settings.constData());
        QVERIFY2(settings.contains("LastPath="), settings.constData());
        // Nothing changed, so the data file was not written again.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("notizen.bak"))));
    }
};

QBX_TEST_MAIN(TestEndSignal)
#include "tst_endsignal.moc"
