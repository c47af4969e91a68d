// Whole-file reading, atomic replacement and file locks, shared by StringTools
// and FileOperation.
#pragma once

#include "tmfw/Framework.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace tmfw::fileio {

// Largest file read whole; anything bigger is refused rather than exhausting
// memory (a data file of 100,000 notes is about 50 MB). Writes refuse to make a
// file the reader would refuse.
constexpr qint64 MaxReadSize = qint64(1) << 30;

// The path a write to sPath replaces: every symbolic link of a chain followed,
// so that each link stays a link. The end of the chain need not exist.
QString ResolveLinks(const QString& sPath);

QByteArray ReadAll(const QString& sPath, FileStamp* pStamp = nullptr);
// Reads a file that this process also replaces and others may have planted
// links at (the settings file): symbolic links are followed only when they
// belong to the reader or to root (RequireOwnFolderLinks included), only a
// regular file is read (a folder, a device, a pipe or a socket is refused
// without being opened), and none larger than lMaxSize. Nothing when no file
// is there. Raises the reason.
std::optional<QByteArray> ReadOwnFile(const QString& sPath, qint64 lMaxSize);
// Raises when a folder on the way to sPath is a symbolic link that belongs to
// another user than the caller or root (a user's "~/.config/Tessmark" made a
// link to "/etc", for root running with that user's HOME), also on the way
// to the target of an own folder link. Every write that follows only own
// links (fOwnLinksOnly, the data file's writes, its lock and its ".bak")
// applies it; fReading chooses the message's words.
void RequireOwnFolderLinks(const QString& sPath, bool fReading = true);
FileStamp StampOf(const QString& sPath);

// Owner, group and permissions a written file gets.
struct FileAttributes
{
    uid_t lOwner = 0;
    gid_t lGroup = 0;
    int lMode = 0600;
};

struct WriteOptions
{
    // A new file's permissions (owner and group are the writer's).
    int lNewMode = 0600;
    // Given: the written file gets these, also when it replaces another.
    // Otherwise a replaced file keeps its own.
    std::optional<FileAttributes> attributes;
    // Given: the write happens only while the target is still as stamped.
    const FileStamp* pExpected = nullptr;
    // Filled with the new file's stamp once it is in place.
    FileStamp* pWritten = nullptr;
    // Write to a named temporary file even where the file system offers an
    // unnamed one (the way for file systems without O_TMPFILE).
    bool fNamedTemporary = false;
    // The name itself is replaced, never followed: a symbolic link (or any
    // other entry but a folder) there is replaced by the new file, so nothing
    // is written through a link someone else planted. For the ".bak".
    bool fReplaceName = false;
    // Only symbolic links of the writer's own (or root's) are followed; a link
    // that belongs to someone else is refused. For files written into a
    // folder that may be someone else's (an export by root).
    bool fOwnLinksOnly = false;
    // A link whose target is missing is refused, never followed to create
    // that target. For data files.
    bool fNoDanglingLink = false;
    // Given with pExpected: the new file is put in place by exchanging it
    // with the target where the file system can, and a version found there
    // that is not the one expected is kept under the name this gives (in the
    // target's folder), its path then in psSetAside.
    std::function<QString()> fnSetAsideName;
    QString* psSetAside = nullptr;
    // Sync the folder after the rename. Off only where a later write syncs
    // the same folder anyway.
    bool fSyncFolder = true;
};

// Fills the temporary file's descriptor with the new content.
using Filler = std::function<void(int fd, const QString& sTarget)>;

// Writes a temporary file beside the target, syncs it and puts it in place of
// the target, so the target is either the old or the complete new content.
// False when opt.pExpected no longer matches the target; nothing is written.
bool Replace(const QString& sPath, const Filler& fnFill, const WriteOptions& opt);
bool ReplaceAtomically(const QString& sPath, const QByteArray& data, const WriteOptions& opt = {});
// Raises what a write of lSize bytes to sPath would raise before it writes
// anything (a folder, a special or read-only file, a missing folder, a size
// the reader refuses); writes nothing.
void CheckReplace(const QString& sPath, qint64 lSize);
// Writes an export of notes in the clear: atomically, readable by the writer
// only (0600, the writer's owner and group) also when it replaces a file that
// others could read, and through no link that belongs to someone else. What
// an earlier export of that name left behind is removed first
// (RemoveExportLeftovers).
bool WritePrivately(const QString& sPath, const QByteArray& data);
// Copies a file the same way; the target gets the source's owner, group and
// permissions.
void CopyAtomically(const QString& sSource, const QString& sTarget);

// What KeepAsBackup did.
struct BackupResult
{
    // False: the file was no longer as expected; nothing was made.
    bool fDone = false;
    // The backup is a second name of the file's inode (else a copy).
    bool fLinked = false;
    // The file's stamp afterwards: a link changes its change time.
    FileStamp after;
};

// Makes sBackup hold the content sFile has now, for a save that is about to
// replace sFile by a rename. Where the file system allows, sBackup becomes a
// hard link to sFile's inode (no byte is copied, and the rename leaves that
// inode to the backup alone); where it does not, a copy with sFile's owner,
// group and permissions. sBackup itself is replaced, never followed: a link
// or another entry there is replaced; a folder is refused. Raises the true
// cause (full disk, I/O error, owner that cannot be kept ...). The backup's
// folder entry is synced only when it lies in another folder than the real
// file, whose folder the save syncs after its rename anyway.
BackupResult KeepAsBackup(const QString& sFile, const QString& sBackup,
                          const FileStamp* pExpected = nullptr);

// The lock of sPath's real file: an flock on "<hash>.lock" in the lock folders
// of the writer ("quillbox" in $XDG_RUNTIME_DIR or /run/user/<uid>, and
// "quillbox-<uid>" in the temporary folder, each where it is the writer's own;
// for root writing another user's file, that user's), nullptr while someone
// holds it.
std::unique_ptr<IFileLock> TryLock(const QString& sPath);
// Removes the temporary files an interrupted write of sPath left beside it
// (the writer's own; root's removes every user's). Only for a writer that
// holds the file's lock.
void RemoveLeftovers(const QString& sPath);
// The same for an export, which has no lock: only regular files of the
// writer's own, and none when sPath is a link that a write would not follow.
void RemoveExportLeftovers(const QString& sPath);

} // namespace tmfw::fileio
