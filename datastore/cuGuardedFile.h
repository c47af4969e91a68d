// The data file on disk as the document guards it: its lock, what was last
// read or written there (stamp and fingerprint), the one test whether it was
// changed since, and the guarded replace (lock, change check, ".bak", atomic
// write) that every save of a data file goes through.
//
// Two writers of one data file never both succeed: the lock (an flock in the
// user's own lock folders, never beside the file) is held while the file is
// open and for every write, and before replacing the file the write checks
// that the file on disk is still the one last read or written. The new file
// then takes the old one's place by an exchange of names, and a version that
// another program renamed over the file after that check is kept as a
// conflict copy (docs/reliability.md).
#pragma once

#include "tmfw/Framework.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class cuGuardedFile
{
public:
    // What was last read from or written to a path.
    struct DiskState
    {
        QString sPath;
        tmfw::FileStamp stamp;
        QByteArray fingerprint; // empty when the content was not seen whole
    };
    // What the file holds for another writer: its lock, whether it waits for
    // the lock, what it last saw on disk. Swapped whole when another file is
    // opened, and put back when that fails.
    struct Hold
    {
        std::unique_ptr<tmfw::IFileLock> pLock;
        bool fWaitsForLock = false;
        DiskState disk;
    };

    // On (the default), the lock of an opened file is kept until another file
    // is opened or the document goes. Off, only writes lock.
    void SetLockWhileOpen(bool f) { m_fLockWhileOpen = f; }
    bool LockWhileOpen() const { return m_fLockWhileOpen; }

    // ---- the lock
    // Whether the lock held is sPath's (through any chain of links).
    bool Holds(const QString& sPath) const;
    // The lock of sPath, or nullptr while another writer has it. A device, a
    // pipe, a socket or an endless chain of links is refused, and a folder
    // that cannot take the lock file is named with the reason.
    static std::unique_ptr<tmfw::IFileLock> TakeLock(const QString& sPath);
    // The lock a write of sPath needs: nullptr when it is held already;
    // raises ErrDataFileLocked while another writer has it.
    std::unique_ptr<tmfw::IFileLock> LockForWrite(const QString& sPath,
                                                  tmfw::IErrorService& errors) const;
    // After a write to a file whose lock was not held (a new file, save as):
    // that file is the open one now, and its lock is kept instead.
    void KeepLock(std::unique_ptr<tmfw::IFileLock> pLock);
    void ReleaseLock();
    // True after an open while another writer held the lock: saves are
    // refused until TakeLockIfFree() has the lock.
    bool WaitsForLock() const { return m_hold.fWaitsForLock; }
    bool TakeLockIfFree(const QString& sPath);

    // ---- what is on disk
    void Remember(const QString& sPath, const tmfw::FileStamp& stamp, const QByteArray& content);
    // A file whose content was not seen whole (an imported text, a new name).
    void RememberUnseen(const QString& sPath, const tmfw::FileStamp& stamp);
    const DiskState& Disk() const { return m_hold.disk; }
    // Whether the file at sPath, which was read or written here, now holds
    // other content. A file that is gone, or unreadable now, counts as
    // unchanged: the next save writes it again, or says what is wrong.
    bool ChangedOnDisk(const QString& sPath) const;
    // Whether the file at sPath, which was read or written here, is gone
    // (deleted, moved away).
    bool GoneFromDisk(const QString& sPath) const;

    // ---- the guarded replace
    // The steps of every save over a data file, each before the one that
    // changes something: a target that cannot be written, a lock held by
    // another writer and a file replaced since it was last read or written
    // (ErrDataFileReplaced, unless fOverwriteReplaced) are refused before
    // the ".bak" is touched.
    void Replace(const QString& sPath, const QByteArray& content, bool fWithBackup,
                 bool fOverwriteReplaced, tmfw::IErrorService& errors);
    // Whether the last Replace put its content on disk (also when it raised
    // afterwards: the folder could not be synced).
    bool LastWriteLanded() const { return m_fLanded; }
    // The conflict copy the last Replace kept (a version another program put
    // in the file's place during the write), empty when there was none.
    const QString& LastSetAside() const { return m_sSetAside; }
    static QString BackupName(const QString& sPath);
    // "<name> (Konflikt JJJJ-MM-TT hh-mm-ss).qbx" beside the data file, with a
    // number added when that name is taken: what the next open offers to
    // merge (qbx::IsConflictCopyName).
    static QString ConflictCopyName(const QString& sDataFile, const QDateTime& dNow);
    // What a user who may not write a data file where it is can do instead.
    static QString SaveElsewhere();
    // Why a save of sPath would be refused because the file or its folder
    // may not be written (said when the file is opened), or "".
    static QString WhyNotWritable(const QString& sPath);

    // A device, a pipe, a socket or an endless chain of links: refused with
    // what it is, without opening it.
    static void RequireNoSpecialFile(const QString& sPath);
    // The fingerprint of a file's content (see Remember).
    static QByteArray Fingerprint(const QByteArray& content);

    // For an open: the hold of the file just read takes the place of the
    // current one, which is handed back for a failure to put back.
    Hold Exchange(Hold hold);
    void PutBack(Hold hold) { m_hold = std::move(hold); }

private:
    enum class eOnDisk
    {
        Same,    // as remembered (stamp, or the same content)
        Gone,    // removed or moved away
        Changed, // other content, or content not known to compare with
    };
    eOnDisk Compare(const QString& sPath, tmfw::FileStamp& now) const;
    std::optional<eOnDisk> Look(const QString& sPath) const;
    tmfw::FileStamp CheckUnchanged(const QString& sPath, bool fOverwriteReplaced,
                                   tmfw::IErrorService& errors) const;
    tmfw::FileStamp MakeBackup(const QString& sPath, const tmfw::FileStamp& expected,
                               tmfw::IErrorService& errors) const;
    void Write(const QString& sPath, const QByteArray& content, const tmfw::FileStamp& expected,
               tmfw::IErrorService& errors);

    Hold m_hold;
    bool m_fLockWhileOpen = true;
    bool m_fLanded = false;
    QString m_sSetAside;
};
