#include "FileIO.h"

#include "tmfw/FwError.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tmfw::fileio {

namespace {

FwError ErrorFromErrno(int nErr, const QString& sPath)
{
    const QString sName = QDir::toNativeSeparators(sPath);
    switch (nErr) {
    case ENOENT:
        return FwError(ErrPathNotFound, QStringLiteral("Pfad nicht gefunden: '%1'.").arg(sName));
    case ENOTDIR:
        return FwError(ErrPathNotFound, QStringLiteral("Pfad nicht gefunden: '%1'.").arg(sName));
    case EACCES:
    case EPERM:
    case EROFS:
        return FwError(ErrPermissionDenied, QStringLiteral("Zugriff verweigert: '%1'.").arg(sName));
    case ENOSPC:
    case EDQUOT:
        return FwError(
            ErrDiskFull,
            QStringLiteral("Datenträger voll: '%1' konnte nicht geschrieben werden.").arg(sName));
    case EISDIR:
        return FwError(ErrPathFileAccess,
                       QStringLiteral("'%1' ist ein Ordner und keine Datei.").arg(sName));
    case ENOMEM:
        return FwError(ErrOutOfMemory, QStringLiteral("Nicht genügend Speicher."));
    default:
        return FwError(ErrPathFileAccess,
                       QStringLiteral("Fehler beim Zugriff auf '%1': %2.")
                           .arg(sName, QString::fromLocal8Bit(std::strerror(nErr))));
    }
}

// Closes a descriptor on every path out of a function.
struct Fd
{
    int n = -1;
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

// The real file behind a symbolic link, so a link to a data file stays a link.
QString ResolveTarget(const QString& sPath)
{
    const QFileInfo fi(sPath);
    if (fi.isSymLink()) {
        const QString sTarget = fi.symLinkTarget();
        if (!sTarget.isEmpty())
            return sTarget;
    }
    return fi.absoluteFilePath();
}

// Writes through fnFill into a fresh temporary file beside sTarget and renames
// it over sTarget.
template <typename Fill> void Replace(const QString& sPath, int lMode, Fill fnFill)
{
    const QString sTarget = ResolveTarget(sPath);
    const QFileInfo fi(sTarget);
    const QString sDir = fi.absolutePath();
    if (!QFileInfo(sDir).isDir())
        throw ErrorFromErrno(ENOENT, sTarget);

    struct stat st
    {
    };
    const QByteArray target = QFile::encodeName(sTarget);
    if (::stat(target.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw ErrorFromErrno(EISDIR, sTarget);
        // A file without any write permission is read-only on purpose; the
        // rename below would replace it anyway, also for root.
        if ((st.st_mode & 0222) == 0 ||
            (::geteuid() != 0 && ::access(target.constData(), W_OK) != 0))
            throw ErrorFromErrno(EACCES, sTarget);
        if (lMode < 0)
            lMode = int(st.st_mode & 07777);
    }
    if (lMode < 0)
        lMode = 0600;

    QByteArray tmpl =
        QFile::encodeName(sDir + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".XXXXXX"));
    Fd fd;
    fd.n = ::mkstemp(tmpl.data()); // created 0600: nothing is readable while being written
    if (fd.n < 0)
        throw ErrorFromErrno(errno, sTarget);
    try {
        fnFill(fd.n, sTarget);
        if (::fsync(fd.n) != 0 || ::fchmod(fd.n, mode_t(lMode)) != 0)
            throw ErrorFromErrno(errno, sTarget);
        const int nClosed = ::close(fd.n);
        fd.n = -1;
        if (nClosed != 0)
            throw ErrorFromErrno(errno, sTarget);
        if (::rename(tmpl.constData(), target.constData()) != 0)
            throw ErrorFromErrno(errno, sTarget);
    } catch (...) {
        ::unlink(tmpl.constData());
        throw;
    }
    // Make the rename itself durable.
    Fd dirFd;
    dirFd.n = ::open(QFile::encodeName(sDir).constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd.n >= 0)
        ::fsync(dirFd.n);
}

} // namespace

QByteArray ReadAll(const QString& sPath)
{
    const QByteArray name = QFile::encodeName(sPath);
    Fd fd;
    fd.n = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd.n < 0) {
        if (errno == ENOENT)
            throw FwError(
                ErrFileNotFound,
                QStringLiteral("Datei nicht gefunden: '%1'.").arg(QDir::toNativeSeparators(sPath)));
        throw ErrorFromErrno(errno, sPath);
    }
    struct stat st
    {
    };
    if (::fstat(fd.n, &st) != 0)
        throw ErrorFromErrno(errno, sPath);
    if (S_ISDIR(st.st_mode))
        throw ErrorFromErrno(EISDIR, sPath);
    if (st.st_size > MaxReadSize)
        throw FwError(ErrOutOfMemory,
                      QStringLiteral("Die Datei '%1' ist zu groß, um gelesen zu werden.")
                          .arg(QDir::toNativeSeparators(sPath)));
    QByteArray data;
    data.resize(qsizetype(st.st_size));
    qint64 nDone = 0;
    for (;;) {
        if (nDone == data.size()) {
            // The file may have grown since fstat; read on in steps.
            if (data.size() >= MaxReadSize)
                throw FwError(ErrOutOfMemory,
                              QStringLiteral("Die Datei '%1' ist zu groß, um gelesen zu werden.")
                                  .arg(QDir::toNativeSeparators(sPath)));
            data.resize(data.size() + 65536);
        }
        const ssize_t r = ::read(fd.n, data.data() + nDone, size_t(data.size() - nDone));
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

void ReplaceAtomically(const QString& sPath, const QByteArray& data, int lNewMode)
{
    Replace(sPath, lNewMode, [&](int fd, const QString& sTarget) {
        WriteAll(fd, data.constData(), data.size(), sTarget);
    });
}

void CopyAtomically(const QString& sSource, const QString& sTarget)
{
    const QByteArray source = QFile::encodeName(sSource);
    Fd in;
    in.n = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in.n < 0)
        throw ErrorFromErrno(errno, sSource);
    struct stat st
    {
    };
    if (::fstat(in.n, &st) != 0)
        throw ErrorFromErrno(errno, sSource);
    if (S_ISDIR(st.st_mode))
        throw ErrorFromErrno(EISDIR, sSource);
    // The copy takes the source's permissions.
    Replace(sTarget, int(st.st_mode & 07777), [&](int fd, const QString& sPath) {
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
    });
}

} // namespace tmfw::fileio
