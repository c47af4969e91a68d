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
// Copies a file the same way; the target gets the source's owner, group and
// permissions.
void CopyAtomically(const QString& sSource, const QString& sTarget);

std::unique_ptr<IFileLock> TryLock(const QString& sPath);
void RemoveLeftovers(const QString& sPath);

} // namespace tmfw::fileio
