#include "FileIO.h"

#include "tmfw/FwError.h"
#include "tmfw/HugePages.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tmfw::fileio {

namespace {

// As the kernel: a longer chain of links is a loop.
constexpr int MaxLinks = 40;
const QByteArray TemporaryMark = ".qbxtmp-";
constexpr int TemporaryRandomChars = 6;

QString Shown(const QString& sPath)
{
    return QDir::toNativeSeparators(sPath);
}

FwError ErrorFromErrno(int nErr, const QString& sPath)
{
    const QString sName = Shown(sPath);
    switch (nErr) {
    case ENOENT:
    case ENOTDIR:
        return FwError(ErrPathNotFound, QStringLiteral("Pfad nicht gefunden: '%1'.").arg(sName));
    case EACCES:
    case EPERM:
        return FwError(ErrPermissionDenied, QStringLiteral("Zugriff verweigert: '%1'.").arg(sName));
    case EROFS:
        return FwError(ErrPermissionDenied,
                       QStringLiteral("Zugriff verweigert: '%1' liegt auf einem schreibgeschützten "
                                      "Datenträger.")
                           .arg(sName));
    case ENOSPC:
    case EDQUOT:
        return FwError(
            ErrDiskFull,
            QStringLiteral("Datenträger voll: '%1' konnte nicht geschrieben werden.").arg(sName));
    case EISDIR:
        return FwError(ErrPathFileAccess,
                       QStringLiteral("'%1' ist ein Ordner und keine Datei.").arg(sName));
    case ELOOP:
        return FwError(ErrPathFileAccess,
                       QStringLiteral("'%1' ist eine Kette symbolischer Verknüpfungen, die nicht "
                                      "bei einer Datei endet.")
                           .arg(sName));
    case ENOMEM:
        return FwError(ErrOutOfMemory, QStringLiteral("Nicht genügend Speicher."));
    case EIO:
        return FwError(ErrPathFileAccess,
                       QStringLiteral("Ein- oder Ausgabefehler beim Zugriff auf '%1'. Der "
                                      "Datenträger ist möglicherweise beschädigt oder getrennt.")
                           .arg(sName));
    case EFBIG:
        return FwError(
            ErrPathFileAccess,
            QStringLiteral("'%1' würde größer, als das Dateisystem erlaubt.").arg(sName));
    case ENAMETOOLONG:
        return FwError(ErrPathFileAccess, QStringLiteral("Der Pfad '%1' ist zu lang.").arg(sName));
    case EMFILE:
    case ENFILE:
        return FwError(
            ErrPathFileAccess,
            QStringLiteral("'%1' kann nicht geöffnet werden: zu viele offene Dateien.").arg(sName));
    default:
        // The system's own text follows the locale and may be English; the
        // number is what a supporter can look up.
        return FwError(
            ErrPathFileAccess,
            QStringLiteral("Fehler beim Zugriff auf '%1' (Systemfehler %2).").arg(sName).arg(nErr));
    }
}

// A device, a pipe or a socket: reading could hang or consume someone else's
// data, and replacing it would turn it into a file that holds the notes.
FwError NotARegularFile(mode_t lMode, const QString& sPath)
{
    QString sKind;
    if (S_ISFIFO(lMode))
        sKind = QStringLiteral("eine benannte Pipe");
    else if (S_ISCHR(lMode) || S_ISBLK(lMode))
        sKind = QStringLiteral("ein Gerät");
    else if (S_ISSOCK(lMode))
        sKind = QStringLiteral("ein Socket");
    else
        sKind = QStringLiteral("etwas anderes");
    return FwError(ErrPathFileAccess,
                   QStringLiteral("'%1' ist keine gewöhnliche Datei, sondern %2. Quillbox liest "
                                  "und schreibt nur gewöhnliche Dateien.")
                       .arg(Shown(sPath), sKind));
}

FwError OwnerNotKept(const QString& sPath)
{
    return FwError(ErrPermissionDenied,
                   QStringLiteral("Die Datei '%1' kann nicht ersetzt werden, ohne ihren Eigentümer "
                                  "oder ihre Gruppe zu ändern. Sie bleibt, wie sie ist.")
                       .arg(Shown(sPath)));
}

FileStamp StampFrom(const struct stat* pSt)
{
    FileStamp s;
    if (!pSt)
        return s;
    s.fExists = true;
    s.lDevice = quint64(pSt->st_dev);
    s.lInode = quint64(pSt->st_ino);
    s.lSize = qint64(pSt->st_size);
    s.lModifiedNs = qint64(pSt->st_mtim.tv_sec) * 1000000000 + pSt->st_mtim.tv_nsec;
    s.lChangedNs = qint64(pSt->st_ctim.tv_sec) * 1000000000 + pSt->st_ctim.tv_nsec;
    return s;
}

// Closes a descriptor on every path out of a function.
struct Fd
{
    int n = -1;
    Fd() = default;
    explicit Fd(int nFd) : n(nFd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (n >= 0)
            ::close(n);
    }
};

void WriteAll(int fd, const char* p, qint64 n, const QString& sPath)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, size_t(qMin<qint64>(n, 1 << 24)));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            throw ErrorFromErrno(errno, sPath);
        }
        p += w;
        n -= w;
    }
}

QByteArray Absolute(const QString& sPath)
{
    QByteArray path = QFile::encodeName(sPath);
    if (path.startsWith('/'))
        return path;
    // Not cleaned: ".." after a linked folder means its real parent.
    return QFile::encodeName(QDir::currentPath()) + '/' + path;
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype i = path.lastIndexOf('/');
    return i <= 0 ? QByteArray("/") : path.left(i);
}

QByteArray NameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

FwError ForeignLink(const QString& sPath, bool fReading)
{
    if (fReading)
        return FwError(ErrPermissionDenied,
                       QStringLiteral("'%1' ist eine symbolische Verknüpfung, die einem anderen "
                                      "Benutzer gehört. Ihr wird nicht gefolgt.")
                           .arg(Shown(sPath)));
    return FwError(ErrPermissionDenied,
                   QStringLiteral("'%1' ist eine symbolische Verknüpfung, die einem anderen "
                                  "Benutzer gehört. Ihr wird beim Schreiben nicht gefolgt; "
                                  "es wurde nichts geschrieben.")
                       .arg(Shown(sPath)));
}

// Walks the folders of path one by one. A link among them is followed only
// when it is the caller's or root's, and then the folders of its target are
// walked as well: an own link may still lead through someone else's.
void RequireOwnFolderLinksOf(const QByteArray& path, bool fReading, int& nLinks)
{
    for (qsizetype i = path.indexOf('/', 1); i > 0; i = path.indexOf('/', i + 1)) {
        const QByteArray folder = path.left(i);
        struct stat st
        {
        };
        if (::lstat(folder.constData(), &st) != 0)
            return; // nothing below a missing folder is there either
        if (!S_ISLNK(st.st_mode))
            continue;
        if (st.st_uid != ::geteuid() && st.st_uid != 0)
            throw ForeignLink(QFile::decodeName(folder), fReading);
        if (++nLinks > MaxLinks)
            throw ErrorFromErrno(ELOOP, QFile::decodeName(path));
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(folder.constData(), target.data(), size_t(target.size()));
        if (n <= 0 || n >= target.size())
            continue;
        target.truncate(n);
        if (!target.startsWith('/'))
            target = FolderOf(folder) + '/' + target;
        // The trailing '/' makes the target itself one of the folders looked at.
        RequireOwnFolderLinksOf(target + '/', fReading, nLinks);
    }
}

QByteArray ResolveChain(const QByteArray& start, bool fOwnLinksOnly = false, bool fReading = false)
{
    QByteArray path = start;
    for (int i = 0; i <= MaxLinks; ++i) {
        if (fOwnLinksOnly) {
            // The folders on the way count as much as the name's own link.
            int nLinks = 0;
            RequireOwnFolderLinksOf(path, fReading, nLinks);
        }
        struct stat st
        {
        };
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        if (fOwnLinksOnly && st.st_uid != ::geteuid() && st.st_uid != 0)
            throw ForeignLink(QFile::decodeName(path), fReading);
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n <= 0 || n >= target.size())
            return path;
        target.truncate(n);
        path = target.startsWith('/') ? target : FolderOf(path) + '/' + target;
    }
    throw ErrorFromErrno(ELOOP, QFile::decodeName(start));
}

// ---------------------------------------------------------------- named temporaries

// A named temporary file holds a whole note file, enciphered or (for an export)
// in the clear. When SIGINT, SIGTERM or SIGHUP ends the process while one
// exists, the handler removes it and lets the signal do what it did before.
constexpr int GuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int GuardedCount = int(sizeof GuardedSignals / sizeof GuardedSignals[0]);
char g_szGuarded[PATH_MAX];
volatile sig_atomic_t g_fGuarded = 0;
struct sigaction g_vPrevious[GuardedCount];
bool g_vInstalled[GuardedCount];
std::atomic<bool> g_fGuardInUse{false};

extern "C" void RemoveTemporaryOnSignal(int nSignal)
{
    if (g_fGuarded) {
        ::unlink(g_szGuarded);
        g_fGuarded = 0;
    }
    for (int i = 0; i < GuardedCount; ++i)
        if (GuardedSignals[i] == nSignal)
            ::sigaction(nSignal, &g_vPrevious[i], nullptr);
    // Delivered once this handler returns, under the action it had before.
    ::raise(nSignal);
}

// The path of a named temporary file, removed when the owner is destroyed
// before Keep().
class NamedTemporary
{
public:
    NamedTemporary() = default;
    NamedTemporary(const NamedTemporary&) = delete;
    NamedTemporary& operator=(const NamedTemporary&) = delete;
    ~NamedTemporary()
    {
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
        Disarm();
    }

    void Set(const QByteArray& path)
    {
        m_path = path;
        // One guarded file at a time: writes run on one thread; a second one
        // at the same moment is only left without the signal guard.
        bool fFree = false;
        if (path.size() >= qsizetype(sizeof g_szGuarded) ||
            !g_fGuardInUse.compare_exchange_strong(fFree, true))
            return;
        m_fArmed = true;
        std::memcpy(g_szGuarded, path.constData(), size_t(path.size()) + 1);
        for (int i = 0; i < GuardedCount; ++i) {
            g_vInstalled[i] = false;
            struct sigaction now
            {
            };
            if (::sigaction(GuardedSignals[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
                continue; // an ignored signal ends nothing
            struct sigaction act
            {
            };
            act.sa_handler = RemoveTemporaryOnSignal;
            sigfillset(&act.sa_mask);
            act.sa_flags = SA_RESTART;
            g_vInstalled[i] = ::sigaction(GuardedSignals[i], &act, &g_vPrevious[i]) == 0;
        }
        g_fGuarded = 1;
    }

    // The file has its final name now; nothing is removed.
    void Keep()
    {
        Disarm();
        m_path.clear();
    }

    const QByteArray& Path() const { return m_path; }

private:
    void Disarm()
    {
        if (!m_fArmed)
            return;
        g_fGuarded = 0;
        for (int i = 0; i < GuardedCount; ++i)
            if (g_vInstalled[i])
                ::sigaction(GuardedSignals[i], &g_vPrevious[i], nullptr);
        m_fArmed = false;
        g_fGuardInUse.store(false);
    }

    QByteArray m_path;
    bool m_fArmed = false;
};

QByteArray RandomChars(int n, const QString& sTarget)
{
    static const char Alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char raw[16];
    Q_ASSERT(n <= int(sizeof raw));
    if (::getrandom(raw, size_t(n), 0) != n)
        throw ErrorFromErrno(errno, sTarget);
    QByteArray s(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        s[i] = Alphabet[raw[i] % 62];
    return s;
}

// What a temporary file of the file `name` is called, before its random
// characters: ".<name>.qbxtmp-". A name so long that this would pass the
// longest name a folder holds (255 bytes) keeps its first 200 bytes and a
// checksum of the whole, so that a data file of such a name can still be
// saved, and the leftovers of one such file are never another's. Its lock
// file is named the same way.
// "." + name + suffix, or for a name too long for that, its first 200 bytes
// and a checksum of the whole in place of the rest.
QByteArray HiddenNameBeside(const QByteArray& name, const QByteArray& suffix, qsizetype lMore)
{
    constexpr qsizetype MaxName = 255;
    if (1 + name.size() + suffix.size() + lMore <= MaxName)
        return "." + name + suffix;
    quint32 lSum = 2166136261u; // FNV-1a: the same for a name in every run
    for (const char c : name)
        lSum = (lSum ^ quint8(c)) * 16777619u;
    return "." + name.left(200) + '~' + QByteArray::number(lSum, 16).rightJustified(8, '0') +
           suffix;
}

QByteArray TemporaryPrefix(const QByteArray& name)
{
    return HiddenNameBeside(name, TemporaryMark, TemporaryRandomChars);
}

QByteArray TemporaryName(const QByteArray& folder, const QByteArray& name)
{
    return folder + '/' + TemporaryPrefix(name);
}

bool LinkingUnnamedFilesWorks()
{
    static const bool fWorks = ::access("/proc/self/fd", X_OK) == 0;
    return fWorks;
}

// Makes the folder entry of the rename durable. Its failure is reported: the
// new content is in place, but a crash could still bring the old one back.
void SyncFolder(const QByteArray& folder, const QString& sTarget)
{
    Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int nErr = 0;
    if (dir.n < 0)
        nErr = errno;
    // EINVAL: the file system cannot sync a folder at all; nothing more to do.
    else if (::fsync(dir.n) != 0 && errno != EINVAL)
        nErr = errno;
    if (nErr != 0)
        throw FwError(
            ErrPathFileAccess,
            QStringLiteral("Die Datei '%1' wurde geschrieben, aber ihr Ordner konnte "
                           "nicht auf den Datenträger übertragen werden (Systemfehler "
                           "%2). Bei einem Absturz kann die Änderung noch verloren gehen; "
                           "speichern Sie erneut.")
                .arg(Shown(sTarget))
                .arg(nErr));
}

bool StillAsStamped(const QByteArray& target, const FileStamp& expected)
{
    struct stat st
    {
    };
    const bool fExists = ::stat(target.constData(), &st) == 0;
    return StampFrom(fExists ? &st : nullptr) == expected;
}

// Refuses what exists and is no regular file before opening it: opening a
// device may already do something, opening a pipe waits for a writer.
void RequireRegularIfPresent(const QByteArray& path, const QString& sPath)
{
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        throw NotARegularFile(st.st_mode, sPath);
}

// Opens a file for reading; only a regular file is accepted.
int OpenRegularForReading(const QByteArray& path, const QString& sPath, struct stat& st)
{
    RequireRegularIfPresent(path, sPath);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int nErr = errno;
        if (nErr == ENOENT)
            throw FwError(ErrFileNotFound,
                          QStringLiteral("Datei nicht gefunden: '%1'.").arg(Shown(sPath)));
        if (nErr == ENXIO)
            throw NotARegularFile(S_IFSOCK, sPath);
        throw ErrorFromErrno(nErr, sPath);
    }
    Fd guard(fd);
    if (::fstat(fd, &st) != 0)
        throw ErrorFromErrno(errno, sPath);
    if (S_ISDIR(st.st_mode))
        throw ErrorFromErrno(EISDIR, sPath);
    if (!S_ISREG(st.st_mode))
        throw NotARegularFile(st.st_mode, sPath);
    guard.n = -1;
    return fd;
}

// ---------------------------------------------------------------- lock

// The path that names a file whatever name it is reached by: links of the
// chain followed (only the writer's own or root's), the folder's links and
// "." and ".." resolved. The file itself need not exist.
QByteArray CanonicalPath(const QString& sPath)
{
    const QByteArray target = ResolveChain(Absolute(sPath), true);
    const QByteArray name = NameOf(target);
    if (name.isEmpty() || name == "." || name == "..")
        throw ErrorFromErrno(EISDIR, QFile::decodeName(target));
    char* pReal = ::realpath(FolderOf(target).constData(), nullptr);
    if (!pReal)
        throw ErrorFromErrno(errno, QFile::decodeName(target));
    QByteArray folder(pReal);
    ::free(pReal);
    if (folder.endsWith('/'))
        folder.chop(1);
    return folder + '/' + name;
}

// The lock file's name in the lock folder: a hash of the canonical path, so
// that every name of a file shares one lock and no name of the data file
// shows in the folder.
QByteArray LockNameOf(const QByteArray& canonical)
{
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(canonical.data()),
                       size_t(canonical.size()), nullptr, 0);
    return QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toHex() + ".lock";
}

// Whether the entry name in the folder dirFd still is the file open as fd.
bool SameFileAt(int fd, int dirFd, const QByteArray& name)
{
    struct stat open
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &open) == 0 &&
           ::fstatat(dirFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

class FileLock final : public IFileLock
{
public:
    // One lock file held: its descriptor (-1 on a file system without
    // locks: nothing is held or removed) and its folder's.
    struct Held
    {
        int fd = -1;
        int dirFd = -1;
    };

    FileLock(const QByteArray& lockName, const QByteArray& canonical)
        : m_lockName(lockName), m_canonical(canonical)
    {
    }
    ~FileLock() override
    {
        for (const Held& h : m_vHeld) {
            if (h.fd >= 0) {
                // The lock file goes with its last holder, so that the lock
                // folder does not fill up. Removed while the lock is still
                // held, and only when the name still is the file locked: a
                // writer that opened it before the removal finds, once it has
                // the lock, that the name is gone or is another file, and
                // starts again (TryLock).
                if (SameFileAt(h.fd, h.dirFd, m_lockName))
                    (void)::unlinkat(h.dirFd, m_lockName.constData(), 0);
                ::close(h.fd);
            }
            if (h.dirFd >= 0)
                ::close(h.dirFd);
        }
    }

    void Add(Held h) { m_vHeld.push_back(h); }

    bool Covers(const QString& sPath) const override
    {
        try {
            return CanonicalPath(sPath) == m_canonical;
        } catch (const FwError&) {
            return false;
        }
    }

private:
    std::vector<Held> m_vHeld;
    QByteArray m_lockName;
    QByteArray m_canonical;
};

} // namespace

QString ResolveLinks(const QString& sPath)
{
    return QFile::decodeName(ResolveChain(Absolute(sPath)));
}

namespace {

FwError TooLargeToRead(const QString& sPath)
{
    return FwError(
        ErrOutOfMemory,
        QStringLiteral("Die Datei '%1' ist zu groß, um gelesen zu werden.").arg(Shown(sPath)));
}

// Reads the open file fd to its end, at most lMaxSize bytes.
QByteArray ReadOpened(int fd, const struct stat& st, qint64 lMaxSize, const QString& sPath)
{
    if (st.st_size > lMaxSize)
        throw TooLargeToRead(sPath);
    QByteArray data;
    data.resize(qsizetype(st.st_size));
    tmfw::AdviseHugePages(data.data(), size_t(data.capacity()));
    qint64 nDone = 0;
    for (;;) {
        if (nDone == data.size()) {
            // The file may have grown since fstat; read on in steps, and past
            // the limit only to see that the end has come.
            if (data.size() >= lMaxSize) {
                char c = 0;
                ssize_t r = 0;
                while ((r = ::read(fd, &c, 1)) < 0 && errno == EINTR) {
                }
                if (r < 0)
                    throw ErrorFromErrno(errno, sPath);
                if (r > 0)
                    throw TooLargeToRead(sPath);
                break;
            }
            data.resize(qsizetype(qMin<qint64>(data.size() + 65536, lMaxSize)));
        }
        const ssize_t r = ::read(fd, data.data() + nDone, size_t(data.size() - nDone));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw ErrorFromErrno(errno, sPath);
        }
        if (r == 0)
            break;
        nDone += r;
    }
    data.truncate(qsizetype(nDone));
    return data;
}

} // namespace

QByteArray ReadAll(const QString& sPath, FileStamp* pStamp)
{
    struct stat st
    {
    };
    Fd fd(OpenRegularForReading(QFile::encodeName(sPath), sPath, st));
    QByteArray data = ReadOpened(fd.n, st, MaxReadSize, sPath);
    if (pStamp)
        *pStamp = StampFrom(&st);
    return data;
}

void RequireOwnFolderLinks(const QString& sPath, bool fReading)
{
    int nLinks = 0;
    RequireOwnFolderLinksOf(Absolute(sPath), fReading, nLinks);
}

std::optional<QByteArray> ReadOwnFile(const QString& sPath, qint64 lMaxSize)
{
    RequireOwnFolderLinks(sPath);
    const QByteArray target = ResolveChain(Absolute(sPath), true, true);
    const QString sTarget = QFile::decodeName(target);
    struct stat st
    {
    };
    if (::lstat(target.constData(), &st) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw ErrorFromErrno(errno, sTarget);
    }
    if (S_ISDIR(st.st_mode))
        throw ErrorFromErrno(EISDIR, sTarget);
    if (!S_ISREG(st.st_mode))
        throw NotARegularFile(st.st_mode, sTarget);
    // The end of the chain is not followed again: a link put there since the
    // look above is refused, not read.
    Fd fd(::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (fd.n < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw ErrorFromErrno(errno, sTarget);
    }
    if (::fstat(fd.n, &st) != 0)
        throw ErrorFromErrno(errno, sTarget);
    if (!S_ISREG(st.st_mode))
        throw NotARegularFile(st.st_mode, sTarget);
    return ReadOpened(fd.n, st, lMaxSize, sTarget);
}

FileStamp StampOf(const QString& sPath)
{
    struct stat st
    {
    };
    const bool fExists = ::stat(ResolveChain(Absolute(sPath)).constData(), &st) == 0;
    return StampFrom(fExists ? &st : nullptr);
}

namespace {

// What a write to sPath finds: the real file at the end of any links, whether
// it exists, and its status. Raises for every target that must not be
// replaced, before anything is written.
struct Target
{
    QByteArray path;
    QString sPath;
    QByteArray folder;
    QByteArray name;
    bool fExists = false;
    // A link or a special file replaced by name: nothing of it is kept.
    bool fNothingToKeep = false;
    struct stat st
    {
    };
};

// A link to a file that is not there: writing through it would create the
// file at the link's end, wherever someone pointed it.
void RequireNoDanglingLink(const QString& sPath, const Target& t)
{
    const QByteArray path = Absolute(sPath);
    struct stat lst
    {
    };
    if (!t.fExists && path != t.path && ::lstat(path.constData(), &lst) == 0 &&
        S_ISLNK(lst.st_mode))
        throw FwError(ErrPathFileAccess,
                      QStringLiteral("'%1' ist eine symbolische Verknüpfung auf '%2', die es nicht "
                                     "gibt. Über eine solche Verknüpfung wird keine Datei "
                                     "angelegt.")
                          .arg(Shown(sPath), Shown(t.sPath)));
}

Target Examine(const QString& sPath, bool fFollowLinks = true, bool fOwnLinksOnly = false)
{
    Target t;
    t.path = fFollowLinks ? ResolveChain(Absolute(sPath), fOwnLinksOnly) : Absolute(sPath);
    t.sPath = QFile::decodeName(t.path);
    t.folder = FolderOf(t.path);
    t.name = NameOf(t.path);
    if (t.name.isEmpty())
        throw ErrorFromErrno(EISDIR, t.sPath);
    struct stat dir
    {
    };
    if (::stat(t.folder.constData(), &dir) != 0 || !S_ISDIR(dir.st_mode))
        throw ErrorFromErrno(ENOENT, t.sPath);
    if (!fFollowLinks) {
        // The name is replaced whatever it is now; only a folder cannot be.
        if (::lstat(t.path.constData(), &t.st) == 0) {
            if (S_ISDIR(t.st.st_mode))
                throw ErrorFromErrno(EISDIR, t.sPath);
            if (!S_ISREG(t.st.st_mode)) {
                t.fExists = true;
                t.fNothingToKeep = true;
                return t;
            }
        }
    }
    t.fExists = ::stat(t.path.constData(), &t.st) == 0;
    if (!t.fExists && errno != ENOENT)
        throw ErrorFromErrno(errno, t.sPath);
    if (t.fExists) {
        if (S_ISDIR(t.st.st_mode))
            throw ErrorFromErrno(EISDIR, t.sPath);
        if (!S_ISREG(t.st.st_mode))
            throw NotARegularFile(t.st.st_mode, t.sPath);
        // A file without any write permission is read-only on purpose; the
        // rename would replace it anyway, also for root.
        if ((t.st.st_mode & 0222) == 0 ||
            (::geteuid() != 0 && ::access(t.path.constData(), W_OK) != 0))
            throw ErrorFromErrno(EACCES, t.sPath);
    }
    return t;
}

// Whether this process may give a new file the owner and group of st: root
// may, anyone else only their own user and one of their groups.
bool CanKeepOwner(const struct stat& st)
{
    const uid_t lUser = ::geteuid();
    if (lUser == 0)
        return true;
    if (st.st_uid != lUser)
        return false;
    if (st.st_gid == ::getegid())
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> vGroups(size_t(n), 0);
    const int m = ::getgroups(n, vGroups.data());
    return m > 0 && std::find(vGroups.begin(), vGroups.begin() + m, st.st_gid) != vGroups.end();
}

void RequireReadableSize(const QString& sPath, qint64 lSize)
{
    if (lSize > MaxReadSize)
        throw FwError(ErrOverflow,
                      QStringLiteral("'%1' würde mit %2 Bytes größer als 1 GiB und könnte danach "
                                     "nicht mehr gelesen werden. Es wurde nichts geschrieben.")
                          .arg(Shown(sPath))
                          .arg(lSize));
}

} // namespace

void CheckReplace(const QString& sPath, qint64 lSize)
{
    RequireReadableSize(sPath, lSize);
    // The rules of a data file's write (StringTools.WriteTextFileChecked).
    const Target t = Examine(sPath, true, true);
    RequireNoDanglingLink(sPath, t);
    // Said before anything is written, also before a ".bak" is made: the
    // replacement would fail at the owner after the copy.
    if (t.fExists && !CanKeepOwner(t.st))
        throw OwnerNotKept(t.sPath);
}

namespace {

// Whether st is the file a write expected to replace (the version it read or
// last wrote; its change time moves with a backup's link and a rename).
bool IsExpected(const struct stat& st, const FileStamp& expected)
{
    return expected.fExists && S_ISREG(st.st_mode) && quint64(st.st_dev) == expected.lDevice &&
           quint64(st.st_ino) == expected.lInode;
}

// Keeps the version that the exchange brought back under tmp and that was not
// the one expected: under the name opt.fnSetAsideName gives, never over
// another file, readable by the writer only.
void SetAside(const QByteArray& tmp, const QString& sTarget, const WriteOptions& opt)
{
    for (int nTry = 0;; ++nTry) {
        const QString sKeep = opt.fnSetAsideName();
        const QByteArray keep = QFile::encodeName(sKeep);
        int nErr = 0;
        if (::renameat2(AT_FDCWD, tmp.constData(), AT_FDCWD, keep.constData(), RENAME_NOREPLACE) !=
            0) {
            nErr = errno;
            // Without the flag: a second name, then the first one goes.
            if ((nErr == EINVAL || nErr == ENOSYS) &&
                ::link(tmp.constData(), keep.constData()) == 0) {
                (void)::unlink(tmp.constData());
                nErr = 0;
            } else if (nErr == EINVAL || nErr == ENOSYS) {
                nErr = errno;
            }
        }
        if (nErr == 0) {
            Fd kept(::open(keep.constData(),
                           O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
            struct stat st
            {
            };
            // Only a file of the writer's with no other name: a hard link put
            // in the kept version's place may name a file of someone else's,
            // whose rights are not ours to change.
            if (kept.n >= 0 && ::fstat(kept.n, &st) == 0 && S_ISREG(st.st_mode) &&
                st.st_nlink == 1 && st.st_uid == ::geteuid())
                (void)::fchmod(kept.n, 0600);
            if (opt.psSetAside)
                *opt.psSetAside = sKeep;
            return;
        }
        if (nErr == EEXIST && nTry < 100)
            continue;
        throw FwError(
            ErrPathFileAccess,
            QStringLiteral("Während des Speicherns hat ein anderes Programm '%1' ersetzt. "
                           "Dessen Fassung liegt unter '%2' und konnte nicht umbenannt "
                           "werden (%3). Benennen Sie sie um, bevor Sie erneut "
                           "speichern.")
                .arg(Shown(sTarget), Shown(QFile::decodeName(tmp)),
                     ErrorFromErrno(nErr, sKeep).Description()));
    }
}

// Puts the complete new file (named tmp) in place of target. Where the file
// system can, the two names are exchanged in one step, so that whatever was
// at target at that moment comes back under tmp: the version expected goes
// (a ".bak" keeps it), any other (a sync tool that renamed its own version
// over the file after the last look) is set aside, so no version is lost.
// Elsewhere, a plain rename.
void PutInPlace(NamedTemporary& named, const QByteArray& target, const QString& sTarget,
                const WriteOptions& opt)
{
    const QByteArray tmp = named.Path();
    const bool fExchange = opt.pExpected && opt.fnSetAsideName;
    for (int nTry = 0; fExchange; ++nTry) {
        if (::renameat2(AT_FDCWD, tmp.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) ==
            0) {
            // tmp is someone's version now: no signal may remove it.
            named.Keep();
            struct stat back
            {
            };
            if (::lstat(tmp.constData(), &back) != 0)
                return;
            if (IsExpected(back, *opt.pExpected)) {
                (void)::unlink(tmp.constData());
                return;
            }
            SetAside(tmp, sTarget, opt);
            return;
        }
        const int nErr = errno;
        if (nErr == EINVAL || nErr == ENOSYS || nErr == EOPNOTSUPP)
            break; // no exchange on this file system
        if (nErr != ENOENT || nTry >= 100)
            throw ErrorFromErrno(nErr, sTarget);
        // Removed meanwhile: placed unless another file appears first.
        if (::renameat2(AT_FDCWD, tmp.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0) {
            named.Keep();
            return;
        }
        if (errno != EEXIST)
            break;
    }
    if (::rename(tmp.constData(), target.constData()) != 0)
        throw ErrorFromErrno(errno, sTarget);
    named.Keep();
}

} // namespace

bool Replace(const QString& sPath, const Filler& fnFill, const WriteOptions& opt)
{
    const Target t = Examine(sPath, !opt.fReplaceName, opt.fOwnLinksOnly);
    if (opt.fNoDanglingLink)
        RequireNoDanglingLink(sPath, t);
    const QByteArray& target = t.path;
    const QString& sTarget = t.sPath;
    const QByteArray& folder = t.folder;
    const QByteArray& name = t.name;
    const bool fExists = t.fExists;
    std::optional<FileAttributes> want = opt.attributes;
    if (fExists && !want && !t.fNothingToKeep)
        want = FileAttributes{t.st.st_uid, t.st.st_gid, int(t.st.st_mode & 07777)};
    if (opt.pExpected && !(StampFrom(fExists ? &t.st : nullptr) == *opt.pExpected))
        return false;

    // An unnamed file leaves nothing behind when the process dies while it is
    // written; it gets a name only once it is complete.
    Fd fd;
    bool fUnnamed = false;
    if (!opt.fNamedTemporary && LinkingUnnamedFilesWorks()) {
        fd.n = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        fUnnamed = fd.n >= 0;
    }
    NamedTemporary named;
    if (!fUnnamed) {
        QByteArray tmpl = TemporaryName(folder, name) + QByteArray(TemporaryRandomChars, 'X');
        fd.n = ::mkostemp(tmpl.data(), O_CLOEXEC); // 0600: nothing readable while written
        if (fd.n < 0)
            throw ErrorFromErrno(errno, sTarget);
        named.Set(tmpl);
    }

    fnFill(fd.n, sTarget);
    if (::fsync(fd.n) != 0)
        throw ErrorFromErrno(errno, sTarget);
    if (want) {
        struct stat tmp
        {
        };
        if (::fstat(fd.n, &tmp) != 0)
            throw ErrorFromErrno(errno, sTarget);
        if ((tmp.st_uid != want->lOwner || tmp.st_gid != want->lGroup) &&
            ::fchown(fd.n, want->lOwner, want->lGroup) != 0)
            throw OwnerNotKept(sTarget);
    }
    // After the owner: a change of owner clears the set-id bits.
    if (::fchmod(fd.n, mode_t(want ? want->lMode : opt.lNewMode)) != 0)
        throw ErrorFromErrno(errno, sTarget);
    // The last look before the target is replaced: what changed while this was
    // written is not overwritten either.
    if (opt.pExpected && !StillAsStamped(target, *opt.pExpected))
        return false;

    if (fUnnamed) {
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd.n);
        bool fPlaced = false;
        if (!fExists) {
            // Nothing to replace: the file appears under its name, complete.
            if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, target.constData(),
                         AT_SYMLINK_FOLLOW) == 0)
                fPlaced = true;
            else if (errno != EEXIST)
                throw ErrorFromErrno(errno, sTarget);
            else if (opt.pExpected)
                return false; // created by someone else meanwhile
        }
        if (!fPlaced) {
            // rename is the only atomic replacement; it needs a name to move.
            for (int nTry = 0;; ++nTry) {
                const QByteArray tmp =
                    TemporaryName(folder, name) + RandomChars(TemporaryRandomChars, sTarget);
                if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, tmp.constData(),
                             AT_SYMLINK_FOLLOW) == 0) {
                    named.Set(tmp);
                    break;
                }
                if (errno != EEXIST || nTry >= 100)
                    throw ErrorFromErrno(errno, sTarget);
            }
        }
    }
    if (!named.Path().isEmpty()) {
        try {
            PutInPlace(named, target, sTarget, opt);
        } catch (...) {
            // The new file may be in place already, and only the version
            // the exchange brought back could not be set aside: the caller
            // must know that this content is on disk now.
            struct stat mine
            {
            };
            struct stat now
            {
            };
            if (opt.pWritten && ::fstat(fd.n, &mine) == 0 &&
                ::lstat(target.constData(), &now) == 0 && now.st_dev == mine.st_dev &&
                now.st_ino == mine.st_ino)
                *opt.pWritten = StampFrom(&mine);
            throw;
        }
    }

    // The stamp after the rename, which changes the inode's change time.
    struct stat written
    {
    };
    if (opt.pWritten && ::fstat(fd.n, &written) == 0)
        *opt.pWritten = StampFrom(&written);
    const int nClosed = ::close(fd.n);
    fd.n = -1;
    if (nClosed != 0)
        throw ErrorFromErrno(errno, sTarget);
    if (opt.fSyncFolder)
        SyncFolder(folder, sTarget);
    return true;
}

bool ReplaceAtomically(const QString& sPath, const QByteArray& data, const WriteOptions& opt)
{
    RequireReadableSize(sPath, data.size());
    return Replace(
        sPath,
        [&](int fd, const QString& sTarget) {
            WriteAll(fd, data.constData(), data.size(), sTarget);
        },
        opt);
}

bool WritePrivately(const QString& sPath, const QByteArray& data)
{
    // An export killed between naming its text and the rename left every
    // note in the clear under a temporary name; its next run takes that away.
    RemoveExportLeftovers(sPath);
    WriteOptions opt;
    opt.attributes = FileAttributes{::geteuid(), ::getegid(), 0600};
    opt.fOwnLinksOnly = true;
    return ReplaceAtomically(sPath, data, opt);
}

void CopyAtomically(const QString& sSource, const QString& sTarget)
{
    struct stat st
    {
    };
    Fd in(OpenRegularForReading(QFile::encodeName(sSource), sSource, st));
    WriteOptions opt;
    opt.attributes = FileAttributes{st.st_uid, st.st_gid, int(st.st_mode & 07777)};
    Replace(
        sTarget,
        [&](int fd, const QString& sPath) {
            QByteArray buf(1 << 20, Qt::Uninitialized);
            for (;;) {
                const ssize_t r = ::read(in.n, buf.data(), size_t(buf.size()));
                if (r < 0) {
                    if (errno == EINTR)
                        continue;
                    throw ErrorFromErrno(errno, sSource);
                }
                if (r == 0)
                    break;
                WriteAll(fd, buf.constData(), r, sPath);
            }
        },
        opt);
}

BackupResult KeepAsBackup(const QString& sFile, const QString& sBackup, const FileStamp* pExpected)
{
    BackupResult r;
    // Made beside the data file: not where another user's folder link leads.
    RequireOwnFolderLinks(sBackup, false);
    const QByteArray source = ResolveChain(Absolute(sFile));
    const QString sSource = QFile::decodeName(source);
    struct stat st
    {
    };
    Fd in(OpenRegularForReading(source, sSource, st));
    if (pExpected && !(StampFrom(&st) == *pExpected))
        return r;

    const QByteArray backup = Absolute(sBackup);
    const QByteArray folder = FolderOf(backup);
    const QByteArray name = NameOf(backup);
    if (name.isEmpty())
        throw ErrorFromErrno(EISDIR, sBackup);
    struct stat dir
    {
    };
    if (::stat(folder.constData(), &dir) != 0 || !S_ISDIR(dir.st_mode))
        throw ErrorFromErrno(ENOENT, sBackup);
    struct stat old
    {
    };
    const bool fOld = ::lstat(backup.constData(), &old) == 0;
    if (fOld && S_ISDIR(old.st_mode))
        throw ErrorFromErrno(EISDIR, sBackup);
    struct stat sourceDir
    {
    };
    const bool fSameFolder = ::stat(FolderOf(source).constData(), &sourceDir) == 0 &&
                             sourceDir.st_dev == dir.st_dev && sourceDir.st_ino == dir.st_ino;

    if (fOld && S_ISREG(old.st_mode) && old.st_dev == st.st_dev && old.st_ino == st.st_ino) {
        // A save that ended between its backup and its rename left this.
        r.fLinked = true;
    } else if (st.st_dev == dir.st_dev) {
        // Linked under a temporary name and renamed over the old backup, so
        // that a backup is there at every moment. Through the descriptor the
        // link is to the very inode checked above.
        const bool fProc = LinkingUnnamedFilesWorks();
        const QByteArray from = fProc ? "/proc/self/fd/" + QByteArray::number(in.n) : source;
        NamedTemporary named;
        for (int nTry = 0;; ++nTry) {
            const QByteArray tmp =
                TemporaryName(folder, name) + RandomChars(TemporaryRandomChars, sBackup);
            if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, tmp.constData(),
                         fProc ? AT_SYMLINK_FOLLOW : 0) == 0) {
                named.Set(tmp);
                break;
            }
            const int nErr = errno;
            if (nErr == EEXIST && nTry < 100)
                continue;
            // The file was replaced (or removed) since it was opened (a sync
            // tool's rename): its inode has no name left to link, which is no
            // missing backup folder but a file that is no longer as expected.
            struct stat opened
            {
            };
            if (nErr == ENOENT && pExpected && ::fstat(in.n, &opened) == 0 &&
                (opened.st_nlink == 0 || !fProc))
                return r;
            // No hard links here (a file system without them, another
            // owner's file under protected_hardlinks, too many links): copy.
            if (nErr == EXDEV || nErr == EPERM || nErr == EMLINK || nErr == EOPNOTSUPP ||
                nErr == ENOSYS || nErr == EINVAL)
                break;
            throw ErrorFromErrno(nErr, sBackup);
        }
        if (!named.Path().isEmpty()) {
            struct stat linked
            {
            };
            if (!fProc && (::lstat(named.Path().constData(), &linked) != 0 ||
                           linked.st_ino != st.st_ino || linked.st_dev != st.st_dev))
                return r; // the file was replaced between the check and the link
            if (::rename(named.Path().constData(), backup.constData()) != 0)
                throw ErrorFromErrno(errno, sBackup);
            // A rename onto another name of the same inode leaves both names.
            struct stat left
            {
            };
            if (::lstat(named.Path().constData(), &left) != 0)
                named.Keep();
            r.fLinked = true;
            if (!fSameFolder)
                SyncFolder(folder, sBackup);
        }
    }

    if (!r.fLinked) {
        WriteOptions opt;
        opt.attributes = FileAttributes{st.st_uid, st.st_gid, int(st.st_mode & 07777)};
        opt.fReplaceName = true;
        opt.fSyncFolder = !fSameFolder;
        Replace(
            sBackup,
            [&](int fd, const QString& sPath) {
                QByteArray buf(1 << 20, Qt::Uninitialized);
                for (;;) {
                    const ssize_t n = ::read(in.n, buf.data(), size_t(buf.size()));
                    if (n < 0) {
                        if (errno == EINTR)
                            continue;
                        throw ErrorFromErrno(errno, sSource);
                    }
                    if (n == 0)
                        break;
                    WriteAll(fd, buf.constData(), n, sPath);
                }
            },
            opt);
    }

    struct stat now
    {
    };
    if (::fstat(in.n, &now) != 0)
        throw ErrorFromErrno(errno, sSource);
    r.after = StampFrom(&now);
    r.fDone = true;
    return r;
}

namespace {

// Why a folder cannot hold locks, in the user's words; empty when it can.
QString PrivateFolderProblem(const struct stat& st, uid_t lUser, const QByteArray& path)
{
    const QString sName = Shown(QFile::decodeName(path));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("'%1' ist kein Ordner.").arg(sName);
    if (st.st_uid != lUser)
        return QStringLiteral("Der Ordner '%1' gehört einem anderen Benutzer.").arg(sName);
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("Der Ordner '%1' ist auch für andere Benutzer zugänglich.")
            .arg(sName);
    return {};
}

// Opens (and makes, when fCreate) the folder name in parentFd (or the path
// name when parentFd is AT_FDCWD) as a folder of lUser's closed to everyone
// else. Never through a link at its name. -1 and the reason when it cannot.
int OpenPrivateFolder(int parentFd, const QByteArray& name, const QByteArray& path, uid_t lUser,
                      gid_t lGroup, bool fCreate, QString& sWhy)
{
    bool fMade = false;
    if (fCreate) {
        if (::mkdirat(parentFd, name.constData(), 0700) == 0)
            fMade = true;
        else if (errno != EEXIST) {
            sWhy = ErrorFromErrno(errno, QFile::decodeName(path)).Description();
            return -1;
        }
    }
    Fd fd(::openat(parentFd, name.constData(),
                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (fd.n < 0) {
        const int nErr = errno;
        struct stat lst
        {
        };
        if ((nErr == ELOOP || nErr == ENOTDIR) &&
            ::fstatat(parentFd, name.constData(), &lst, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(lst.st_mode))
            sWhy = QStringLiteral("'%1' ist eine symbolische Verknüpfung und kein Ordner.")
                       .arg(Shown(QFile::decodeName(path)));
        else if (nErr == ENOTDIR)
            sWhy = QStringLiteral("'%1' ist kein Ordner.").arg(Shown(QFile::decodeName(path)));
        else
            sWhy = ErrorFromErrno(nErr, QFile::decodeName(path)).Description();
        return -1;
    }
    // Made by root for the user whose file it locks (sudo): the user's own,
    // so that the user's writers can open it later.
    if (fMade && ::geteuid() != lUser)
        (void)::fchown(fd.n, lUser, lGroup);
    struct stat st
    {
    };
    if (::fstat(fd.n, &st) != 0) {
        sWhy = ErrorFromErrno(errno, QFile::decodeName(path)).Description();
        return -1;
    }
    sWhy = PrivateFolderProblem(st, lUser, path);
    if (!sWhy.isEmpty())
        return -1;
    const int n = fd.n;
    fd.n = -1;
    return n;
}

// The user's runtime lock folder as a descriptor, and its path: "quillbox"
// in $XDG_RUNTIME_DIR, else in the system's /run/user/<uid>. Only a runtime
// folder that is the user's, a real folder and closed to everyone else; one
// that is not is passed over, so that all writers of one user pass it over
// alike. -1 when there is none.
int OpenRuntimeLockFolder(uid_t lUser, gid_t lGroup, QByteArray& path)
{
    const QByteArray uid = QByteArray::number(quint64(lUser));
    std::vector<QByteArray> vRuntime;
    const QByteArray env = qgetenv("XDG_RUNTIME_DIR");
    if (env.startsWith('/'))
        vRuntime.push_back(env);
    const QByteArray system = "/run/user/" + uid;
    if (vRuntime.empty() || vRuntime.front() != system)
        vRuntime.push_back(system);
    for (const QByteArray& runtime : vRuntime) {
        struct stat st
        {
        };
        // A runtime folder that is not there, or not the user's (another
        // user's XDG_RUNTIME_DIR kept by "sudo -E"), is not this user's.
        if (::stat(runtime.constData(), &st) != 0 ||
            !PrivateFolderProblem(st, lUser, runtime).isEmpty())
            continue;
        Fd base(::open(runtime.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
        if (base.n < 0)
            continue;
        path = runtime + "/quillbox";
        QString sWhy;
        const int fd = OpenPrivateFolder(base.n, "quillbox", path, lUser, lGroup, true, sWhy);
        if (fd >= 0)
            return fd;
    }
    return -1;
}

// The user's lock folder among the temporary files, "quillbox-<uid>": the one
// every session of the user finds, whatever its runtime folder (cron, "su",
// ssh, a system without runtime folders). Another user may have made that
// name first; then -1 and the reason.
int OpenTempLockFolder(uid_t lUser, gid_t lGroup, QByteArray& path, QString& sWhy)
{
    QByteArray temp = QFile::encodeName(QDir::tempPath());
    if (!temp.startsWith('/'))
        temp = "/tmp";
    const QByteArray name = "quillbox-" + QByteArray::number(quint64(lUser));
    path = temp + '/' + name;
    Fd base(::open(temp.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    if (base.n < 0) {
        sWhy = ErrorFromErrno(errno, QFile::decodeName(temp)).Description();
        return -1;
    }
    return OpenPrivateFolder(base.n, name, path, lUser, lGroup, true, sWhy);
}

// Takes the lock file lockName in the lock folder dirFd: its descriptor, -1
// on a file system without locks (nobody can be kept out there), -2 while
// someone holds it. Raises when it cannot be made.
int LockIn(int dirFd, const QByteArray& folderPath, const QByteArray& lockName, uid_t lUser,
           gid_t lGroup)
{
    const QString sLock = QFile::decodeName(folderPath + '/' + lockName);
    constexpr int Flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    // The last holder removes the lock file when it lets go; a file opened
    // just before that removal is locked in vain, and is opened anew.
    for (int nRound = 0;; ++nRound) {
        Fd fd;
        bool fCreated = false;
        for (int nTry = 0; fd.n < 0; ++nTry) {
            fd.n = ::openat(dirFd, lockName.constData(), Flags | O_CREAT | O_EXCL, 0600);
            if (fd.n >= 0) {
                fCreated = true;
                break;
            }
            if (errno != EEXIST || nTry >= 10)
                throw ErrorFromErrno(errno, sLock);
            fd.n = ::openat(dirFd, lockName.constData(), Flags);
            if (fd.n < 0 && errno != ENOENT)
                throw ErrorFromErrno(errno, sLock);
        }
        struct stat st
        {
        };
        if (::fstat(fd.n, &st) != 0)
            throw ErrorFromErrno(errno, sLock);
        if (!S_ISREG(st.st_mode))
            throw NotARegularFile(st.st_mode, sLock);
        if (fCreated && ::geteuid() != lUser)
            (void)::fchown(fd.n, lUser, lGroup);
        for (;;) {
            if (::flock(fd.n, LOCK_EX | LOCK_NB) == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno == EWOULDBLOCK)
                return -2;
            // A file system without locks: no writer can be kept out here; the
            // check of the file before replacing it still protects every save.
            if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS)
                return -1;
            throw ErrorFromErrno(errno, sLock);
        }
        if (SameFileAt(fd.n, dirFd, lockName)) {
            const int n = fd.n;
            fd.n = -1;
            return n;
        }
        // Its holder removed it between the open and the lock: that lock
        // keeps no one out. Another round, up to a bound that only a folder
        // changed without end reaches.
        if (nRound >= 100)
            throw FwError(
                ErrPathFileAccess,
                QStringLiteral("Die Sperrdatei '%1' wird fortwährend ersetzt.").arg(sLock));
    }
}

// Takes the lock of a file written by an earlier version of this program,
// ".<name>.lock" beside the data file, out of the data folder: removed when
// it is an empty regular file of the writer's (or of the data file's owner)
// that no one holds. True when an earlier program holds it: that program is
// writing the file. Anything else of that name is not a lock of this
// program's and stays as it is.
bool OldLockHeld(const QByteArray& canonical, uid_t lUser)
{
    const QByteArray folder = FolderOf(canonical);
    const QByteArray name = "." + NameOf(canonical) + ".lock";
    Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    if (dir.n < 0)
        return false;
    struct stat st
    {
    };
    if (::fstatat(dir.n, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != 0 || (st.st_uid != ::geteuid() && st.st_uid != lUser))
        return false;
    Fd fd(::openat(dir.n, name.constData(),
                   O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (fd.n < 0 || !SameFileAt(fd.n, dir.n, name))
        return false;
    while (::flock(fd.n, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // Held: an earlier program has the file open for writing.
        return errno == EWOULDBLOCK;
    }
    // Held by this process now; removed only while it still is that file.
    if (SameFileAt(fd.n, dir.n, name))
        (void)::unlinkat(dir.n, name.constData(), 0);
    return false;
}

} // namespace

std::unique_ptr<IFileLock> TryLock(const QString& sPath)
{
    // Never through another user's link.
    const QByteArray canonical = CanonicalPath(sPath);
    // Root writing another user's file takes that user's lock, so that it and
    // the user's own writers exclude each other.
    uid_t lUser = ::geteuid();
    gid_t lGroup = ::getegid();
    if (lUser == 0) {
        struct stat owner
        {
        };
        if (::stat(canonical.constData(), &owner) == 0 ||
            ::stat(FolderOf(canonical).constData(), &owner) == 0) {
            lUser = owner.st_uid;
            lGroup = owner.st_gid;
        }
    }
    // Taken in both of the user's lock folders where both can be used: the
    // runtime folder is safe from other users, the temporary one is found
    // by every session of the user alike. Either alone when the other cannot
    // be used; neither is refused with what is wrong.
    QByteArray runPath;
    QByteArray tempPath;
    QString sWhy;
    Fd run(OpenRuntimeLockFolder(lUser, lGroup, runPath));
    Fd temp(OpenTempLockFolder(lUser, lGroup, tempPath, sWhy));
    if (run.n < 0 && temp.n < 0)
        throw FwError(ErrPathFileAccess,
                      QStringLiteral("Die Sperre, die andere Programme vom gleichzeitigen "
                                     "Schreiben abhält, kann nicht angelegt werden: %1")
                          .arg(sWhy));
    const QByteArray lockName = LockNameOf(canonical);
    auto pLock = std::make_unique<FileLock>(lockName, canonical);
    for (auto [pDir, pPath] : {std::pair{&run, &runPath}, std::pair{&temp, &tempPath}}) {
        if (pDir->n < 0)
            continue;
        const int fd = LockIn(pDir->n, *pPath, lockName, lUser, lGroup);
        if (fd == -2)
            return nullptr; // the locks taken so far go with pLock
        pLock->Add({fd, pDir->n});
        pDir->n = -1;
    }
    // Looked at once the new lock is held, so that a writer of this version
    // that finds no old lock file is already kept out by the new one.
    if (OldLockHeld(canonical, lUser))
        return nullptr;
    return pLock;
}

namespace {

// Removes the layer's temporary files of the file target (".<name>.qbxtmp-"
// and six characters) in its folder: regular files only, never a link or a
// folder of that name, and only the writer's own unless fAnyOwner.
void RemoveTemporariesOf(const QByteArray& target, bool fAnyOwner)
{
    const QByteArray folder = FolderOf(target);
    const QByteArray prefix = TemporaryPrefix(NameOf(target));
    DIR* pDir = ::opendir(folder.constData());
    if (!pDir)
        return; // nothing can be removed; the next write reports what is wrong
    const int dirFd = ::dirfd(pDir);
    while (const dirent* pEntry = ::readdir(pDir)) {
        const QByteArray entry(pEntry->d_name);
        if (!entry.startsWith(prefix) || entry.size() != prefix.size() + TemporaryRandomChars)
            continue;
        struct stat st
        {
        };
        if (::fstatat(dirFd, pEntry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || (st.st_uid != ::geteuid() && !fAnyOwner))
            continue;
        // A leftover that cannot be removed only takes space; it is tried
        // again at the next write.
        (void)::unlinkat(dirFd, pEntry->d_name, 0);
    }
    ::closedir(pDir);
}

} // namespace

void RemoveLeftovers(const QString& sPath)
{
    // Root takes every user's leftovers of the file it holds the lock of.
    RemoveTemporariesOf(ResolveChain(Absolute(sPath)), ::geteuid() == 0);
}

void RemoveExportLeftovers(const QString& sPath)
{
    QByteArray target;
    try {
        target = ResolveChain(Absolute(sPath), true);
    } catch (const FwError&) {
        // A link that is not followed, or a loop: the write says so.
        return;
    }
    RemoveTemporariesOf(target, false);
}

} // namespace tmfw::fileio
