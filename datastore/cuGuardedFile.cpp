#include "cuGuardedFile.h"

#include "cuDataFileHeader.h"
#include "mDataFileMsg.h"
#include "muFwHlp.h"

#include "tmfw/SecretBytes.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>

#include <unistd.h>

#include <sys/stat.h>

using namespace tmfw;

// ---------------------------------------------------------------- the lock

bool cuGuardedFile::Holds(const QString& sPath) const
{
    return m_hold.pLock && m_hold.pLock->Covers(sPath);
}

void cuGuardedFile::RequireNoSpecialFile(const QString& sPath)
{
    const QFileInfo fi(sPath);
    if (fi.exists() && !fi.isFile() && !fi.isDir())
        (void)fwStringTools().ReadTextFile(sPath);
    // A chain of links that never ends is no file to be created either: the
    // file layer says so instead of "not found".
    struct stat st
    {
    };
    if (fi.isSymLink() && ::stat(QFile::encodeName(sPath).constData(), &st) != 0 && errno == ELOOP)
        (void)fwStringTools().ReadTextFile(sPath);
}

std::unique_ptr<IFileLock> cuGuardedFile::TakeLock(const QString& sPath)
{
    RequireNoSpecialFile(sPath);
    IStringTools& st = fwStringTools();
    // The lock lives in the user's own lock folders; what it says when it
    // cannot be taken names that folder and why, not the data file's.
    std::unique_ptr<IFileLock> pLock = st.TryLockFile(sPath);
    if (pLock) {
        // Whatever an interrupted write of these files left is no one's now.
        st.RemoveWriteLeftovers(sPath);
        st.RemoveWriteLeftovers(BackupName(sPath));
    }
    return pLock;
}

std::unique_ptr<IFileLock> cuGuardedFile::LockForWrite(const QString& sPath,
                                                       IErrorService& errors) const
{
    if (Holds(sPath))
        return nullptr;
    std::unique_ptr<IFileLock> pLock = TakeLock(sPath);
    if (!pLock)
        qbx::DataFileRaise(errors, -qbx::ErrDataFileLocked, {}, {}, {sPath});
    return pLock;
}

void cuGuardedFile::KeepLock(std::unique_ptr<IFileLock> pLock)
{
    if (pLock && m_fLockWhileOpen) {
        m_hold.pLock = std::move(pLock);
        m_hold.fWaitsForLock = false;
    }
}

void cuGuardedFile::ReleaseLock()
{
    m_hold.pLock.reset();
    m_hold.fWaitsForLock = false;
}

bool cuGuardedFile::TakeLockIfFree(const QString& sPath)
{
    if (!m_hold.fWaitsForLock)
        return true;
    try {
        std::unique_ptr<IFileLock> pLock = TakeLock(sPath);
        if (!pLock)
            return false;
        m_hold.pLock = std::move(pLock);
        m_hold.fWaitsForLock = false;
        return true;
    } catch (const FwError&) {
        // Asked again later; a save says what is wrong.
        return false;
    }
}

cuGuardedFile::Hold cuGuardedFile::Exchange(Hold hold)
{
    Hold previous;
    previous.fWaitsForLock = std::exchange(m_hold.fWaitsForLock, hold.fWaitsForLock);
    previous.disk = std::exchange(m_hold.disk, hold.disk);
    // Without a lock of its own, the file just read keeps the one held when
    // that is its lock already.
    if (hold.pLock || !Holds(hold.disk.sPath))
        previous.pLock = std::exchange(m_hold.pLock, std::move(hold.pLock));
    return previous;
}

// ---------------------------------------------------------------- what is on disk

// Identifies a file's content for the check before it is replaced. The tag at
// the end of an enciphered body authenticates every byte before it, so its
// first and last bytes (header, envelope head with its nonce, tag) stand for
// the whole without hashing 50 MB; a plain text form is hashed whole.
QByteArray cuGuardedFile::Fingerprint(const QByteArray& content)
{
    constexpr qsizetype Edge = 4096;
    const bool fEnciphered = cuDataFileHeader::Starts(content);
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 32);
    const quint64 lSize = quint64(content.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&lSize), sizeof lSize);
    const auto* p = reinterpret_cast<const unsigned char*>(content.constData());
    if (fEnciphered && content.size() > 2 * Edge) {
        crypto_generichash_update(&state, p, Edge);
        crypto_generichash_update(&state, p + content.size() - Edge, Edge);
    } else {
        crypto_generichash_update(&state, p, size_t(content.size()));
    }
    QByteArray out(32, Qt::Uninitialized);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(out.data()), 32);
    return out;
}

void cuGuardedFile::Remember(const QString& sPath, const FileStamp& stamp,
                             const QByteArray& content)
{
    m_hold.disk = DiskState{sPath, stamp, Fingerprint(content)};
}

void cuGuardedFile::RememberUnseen(const QString& sPath, const FileStamp& stamp)
{
    m_hold.disk = DiskState{sPath, stamp, {}};
}

// The one comparison of a file on disk with what was last read or written
// there; the caller makes sure sPath is the path remembered.
cuGuardedFile::eOnDisk cuGuardedFile::Compare(const QString& sPath, FileStamp& now) const
{
    IStringTools& st = fwStringTools();
    now = st.FileStampOf(sPath);
    if (now == m_hold.disk.stamp)
        return eOnDisk::Same;
    if (!now.fExists)
        return eOnDisk::Gone;
    // Touched, copied back or synced with the same content: nothing to lose.
    if (m_hold.disk.stamp.fExists && !m_hold.disk.fingerprint.isEmpty()) {
        FileStamp again;
        QByteArray content = st.ReadTextFileStamped(sPath, again);
        const bool fSame = Fingerprint(content) == m_hold.disk.fingerprint;
        SecretBytes::WipeBytes(content);
        if (fSame) {
            now = again;
            return eOnDisk::Same;
        }
    }
    return eOnDisk::Changed;
}

// What the file at sPath is against what was seen there; nothing when it
// was never seen there, or cannot be read now (the next save's own check
// tells what is wrong).
std::optional<cuGuardedFile::eOnDisk> cuGuardedFile::Look(const QString& sPath) const
{
    try {
        if (sPath.isEmpty() || m_hold.disk.sPath != sPath || !m_hold.disk.stamp.fExists)
            return std::nullopt;
        FileStamp now;
        return Compare(sPath, now);
    } catch (...) {
        return std::nullopt;
    }
}

bool cuGuardedFile::ChangedOnDisk(const QString& sPath) const
{
    return Look(sPath) == eOnDisk::Changed;
}

bool cuGuardedFile::GoneFromDisk(const QString& sPath) const
{
    return Look(sPath) == eOnDisk::Gone;
}

// The stamp the write must still find. A name never read or written here
// (save as, over a file the user chose) is not compared.
FileStamp cuGuardedFile::CheckUnchanged(const QString& sPath, bool fOverwriteReplaced,
                                        IErrorService& errors) const
{
    if (fOverwriteReplaced || m_hold.disk.sPath != sPath)
        return fwStringTools().FileStampOf(sPath);
    FileStamp now;
    // Removed or moved away: writing loses nothing that is on the disk.
    if (Compare(sPath, now) != eOnDisk::Changed)
        return now;
    qbx::DataFileRaise(errors, -qbx::ErrDataFileReplaced, {}, {}, {sPath});
}

// ---------------------------------------------------------------- the guarded replace

namespace {

QString FolderOfFile(const QString& sPath)
{
    return QFileInfo(fwStringTools().FolderPart(sPath)).absoluteFilePath();
}

// Why the save cannot create its new file in the folder of sPath, or "" (a
// missing folder included: the write says so).
QString WhyFolderNotWritable(const QString& sPath)
{
    const QString sFolder = FolderOfFile(sPath);
    if (::access(QFile::encodeName(sFolder).constData(), W_OK | X_OK) == 0)
        return {};
    const int nErr = errno;
    if (nErr == EROFS)
        return QStringLiteral("Der Ordner liegt auf einem schreibgeschützten Datenträger.");
    if (nErr == EACCES || nErr == EPERM)
        return QStringLiteral("In diesem Ordner dürfen Sie keine Dateien anlegen.");
    return {};
}

// A folder the save cannot create its new file in, said as such before
// anything is touched (the file itself may still be writable).
void RequireWritableFolder(const QString& sPath)
{
    const QString sWhy = WhyFolderNotWritable(sPath);
    if (sWhy.isEmpty())
        return;
    throw FwError(ErrPermissionDenied,
                  QStringLiteral("Die Datei '%1' kann im Ordner '%2' nicht gespeichert werden. %3")
                          .arg(sPath, FolderOfFile(sPath), sWhy) +
                      u' ' + cuGuardedFile::SaveElsewhere());
}

} // namespace

QString cuGuardedFile::WhyNotWritable(const QString& sPath)
{
    if (sPath.isEmpty())
        return {};
    // The very test the save makes before it writes (a read-only file, one
    // whose owner could not be kept, a special file), so that what is said
    // now is what the save would say.
    try {
        fwStringTools().CheckWriteTextFile(sPath, 0);
    } catch (const FwError& e) {
        return e.Description() + u' ' + SaveElsewhere();
    } catch (...) {
        return {};
    }
    const QString sWhy = WhyFolderNotWritable(sPath);
    if (sWhy.isEmpty())
        return {};
    return QStringLiteral("Änderungen an der Datei '%1' können im Ordner '%2' nicht gespeichert "
                          "werden. %3 ")
               .arg(sPath, FolderOfFile(sPath), sWhy) +
           SaveElsewhere();
}

QString cuGuardedFile::SaveElsewhere()
{
    return QStringLiteral("Speichern Sie die Daten mit „Speichern unter“ an einem anderen Ort.");
}

void cuGuardedFile::Replace(const QString& sPath, const QByteArray& content, bool fWithBackup,
                            bool fOverwriteReplaced, IErrorService& errors)
{
    m_fLanded = false;
    m_sSetAside.clear();
    // A target that cannot be replaced (read-only, no regular file, a size
    // the reader refuses) fails before the ".bak" is touched, so both stay
    // as they were. What may not be written here says where to go instead.
    try {
        fwStringTools().CheckWriteTextFile(sPath, content.size());
    } catch (const FwError& e) {
        if (e.Number() != ErrPermissionDenied)
            throw;
        throw FwError(e.Number(), e.Description() + u' ' + SaveElsewhere(), e.Source(), e.Line());
    }
    RequireWritableFolder(sPath);
    // Locked and checked before the ".bak" is touched: a save that may not
    // happen changes nothing.
    std::unique_ptr<IFileLock> pLock = LockForWrite(sPath, errors);
    FileStamp expected = CheckUnchanged(sPath, fOverwriteReplaced, errors);
    if (fWithBackup)
        expected = MakeBackup(sPath, expected, errors);
    Write(sPath, content, expected, errors);
    KeepLock(std::move(pLock));
}

void cuGuardedFile::Write(const QString& sPath, const QByteArray& content,
                          const FileStamp& expected, IErrorService& errors)
{
    FileStamp written;
    bool fWritten = false;
    try {
        // A version another program renames over the file after the last
        // look comes back from the exchange and is kept beside the real file
        // (a link may lead to another file system, where it cannot be moved).
        fWritten = fwStringTools().WriteTextFileChecked(
            sPath, content, &expected, written,
            [&] {
                const QString sReal = QFileInfo(sPath).canonicalFilePath();
                return ConflictCopyName(sReal.isEmpty() ? sPath : sReal,
                                        QDateTime::currentDateTime());
            },
            &m_sSetAside);
    } catch (...) {
        // Replaced, but the folder could not be synced: the file on disk is
        // this content all the same, and the next save must know it.
        if (written.fExists) {
            Remember(sPath, written, content);
            m_fLanded = true;
        }
        throw;
    }
    // Something replaced the file while this one was written.
    if (!fWritten)
        qbx::DataFileRaise(errors, -qbx::ErrDataFileReplaced, {}, {}, {sPath});
    Remember(sPath, written, content);
    m_fLanded = true;
}

QString cuGuardedFile::ConflictCopyName(const QString& sDataFile, const QDateTime& dNow)
{
    const QFileInfo fi(sDataFile);
    const QString sStem = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() +
                          QStringLiteral(" (Konflikt ") +
                          dNow.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));
    const QString sExt = QLatin1Char('.') + fi.suffix();
    QString sName = sStem + QLatin1Char(')') + sExt;
    for (int i = 2; QFileInfo::exists(sName) || QFileInfo(sName).isSymLink(); ++i)
        sName = sStem + QStringLiteral(" %1)").arg(i) + sExt;
    return sName;
}

QString cuGuardedFile::BackupName(const QString& sPath)
{
    IStringTools& st = fwStringTools();
    return st.FolderPart(sPath) + st.FileBaseName(sPath) + QStringLiteral(".bak");
}

// The file's stamp after its backup was made (or `expected` when none was).
FileStamp cuGuardedFile::MakeBackup(const QString& sPath, const FileStamp& expected,
                                    IErrorService& errors) const
{
    if (!expected.fExists)
        return expected;
    const QString sBackup = BackupName(sPath);
    if (sBackup == sPath)
        return expected;
    // The ".bak" keeps the old file's inode where it can (the rename of the
    // save then leaves that inode to it alone), else a copy; a link planted
    // at its name is replaced, never followed. When it fails the save stops
    // rather than promise a backup that is not there, and says why.
    FileStamp after;
    bool fDone = false;
    try {
        fDone = fwStringTools().KeepAsBackup(sPath, sBackup, &expected, after);
    } catch (const FwError& e) {
        throw FwError(e.Number(),
                      QStringLiteral("Die Sicherungskopie '%1' konnte nicht angelegt werden: %2 "
                                     "Die Datei wurde nicht gespeichert.")
                          .arg(sBackup, e.Description()));
    }
    if (!fDone)
        qbx::DataFileRaise(errors, -qbx::ErrDataFileReplaced, {}, {}, {sPath});
    return after;
}
