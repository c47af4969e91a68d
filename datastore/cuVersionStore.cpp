#include "cuVersionStore.h"

#include "cuDataFileHeader.h"
#include "cuRecoveryFile.h"

#include "muFwHlp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tmfw;

namespace {

const QString Ext = QStringLiteral(".qbx");

// A folder of this user's, entered through no link: made when missing, made
// private again when others could enter it.
bool PrivateFolder(const QString& sFolder, bool fCreate)
{
    const QByteArray path = QFile::encodeName(sFolder);
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0) {
        if (!fCreate || ::mkdir(path.constData(), 0700) != 0 || ::lstat(path.constData(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

bool StoreFolder(bool fCreate)
{
    const QString sParent = cuRecoveryFile::Folder();
    if (fCreate)
        QDir().mkpath(QFileInfo(sParent).path());
    return PrivateFolder(sParent, fCreate) && PrivateFolder(cuVersionStore::Folder(), fCreate);
}

// A regular file of this user's, opened without following a link.
QByteArray ReadOwnFile(const QString& sPath)
{
    const int fd = ::open(QFile::encodeName(sPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        QFile f;
        if (f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            bytes = f.readAll();
    }
    ::close(fd);
    return bytes;
}

struct Entry
{
    QString sName;
    QString sKey;
    qint64 lSize = 0;
    qint64 lMTimeMs = 0;
};

} // namespace

QString cuVersionStore::Folder()
{
    return cuRecoveryFile::Folder() + QStringLiteral("/versions");
}

void cuVersionStore::Keep(const QString& sDataFile, const QByteArray& content,
                          const QDateTime& dNow) const
{
    try {
        if (content.size() <= cuDataFileHeader::Length || content.size() > m_limits.lVersionBytes ||
            !cuDataFileHeader::Starts(content))
            return;
        const QByteArray id = cuDataFileHeader::FromBytes(content).VersionId();
        if (id.isEmpty() || !StoreFolder(true))
            return;
        const QString sPath = Folder() + QLatin1Char('/') + cuRecoveryFile::KeyOf(sDataFile) +
                              QLatin1Char('-') + QString::fromLatin1(id.toHex()) + Ext;
        struct stat st
        {
        };
        // Kept already (read again, or written and read back): only its time
        // is new. The time of keeping is the file's, which the bounds go by.
        const QByteArray path = QFile::encodeName(sPath);
        const bool fThere = ::lstat(path.constData(), &st) == 0;
        if (!fThere || !S_ISREG(st.st_mode) || st.st_size != content.size())
            fwStringTools().WritePrivateTextFile(sPath, content);
        const qint64 lMs = dNow.toMSecsSinceEpoch();
        const timespec when{time_t(lMs / 1000), long(lMs % 1000) * 1000000L};
        const timespec times[2] = {when, when};
        ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW);
        Prune(dNow);
    } catch (...) {
        // Without this version a later merge may be two-way: nothing is lost.
    }
}

QByteArray cuVersionStore::Find(const QByteArray& id) const
{
    if (id.size() != 16 || !StoreFolder(false))
        return {};
    const QString sSuffix = QLatin1Char('-') + QString::fromLatin1(id.toHex()) + Ext;
    const QDir dir(Folder());
    for (const QString& sName : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        if (!sName.endsWith(sSuffix))
            continue;
        const QByteArray bytes = ReadOwnFile(dir.filePath(sName));
        // Only what still is that version: a file changed since is none.
        if (cuDataFileHeader::Starts(bytes) && cuDataFileHeader::FromBytes(bytes).VersionId() == id)
            return bytes;
    }
    return {};
}

void cuVersionStore::Prune(const QDateTime& dNow) const
{
    if (!StoreFolder(false))
        return;
    const QDir dir(Folder());
    std::vector<Entry> vEntries;
    for (const QString& sName : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        struct stat st
        {
        };
        const QByteArray path = QFile::encodeName(dir.filePath(sName));
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || !sName.endsWith(Ext))
            continue;
        const qsizetype iDash = sName.lastIndexOf(QLatin1Char('-'));
        vEntries.push_back({sName, iDash > 0 ? sName.left(iDash) : QString(), qint64(st.st_size),
                            qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000});
    }
    // Newest first; what goes is the oldest of each data file, then the
    // oldest of all, until the bounds hold.
    std::sort(vEntries.begin(), vEntries.end(),
              [](const Entry& a, const Entry& b) { return a.lMTimeMs > b.lMTimeMs; });
    const qint64 lNowMs = dNow.toMSecsSinceEpoch();
    QHash<QString, int> vPerFile;
    qint64 lTotal = 0;
    for (const Entry& e : vEntries) {
        const int n = ++vPerFile[e.sKey];
        const bool fDrop = n > m_limits.lPerFile ||
                           lNowMs - e.lMTimeMs > m_limits.lMaxAgeSecs * 1000 ||
                           lTotal + e.lSize > m_limits.lTotalBytes;
        if (fDrop)
            QFile::remove(dir.filePath(e.sName));
        else
            lTotal += e.lSize;
    }
}
