// The document: the one object that opens, creates, saves, imports and exports
// data files, reloads and merges them when they change on disk, and keeps the
// open data sealed while the program is locked. It holds the current data file
// object, its path, the file header and the current password.
//
// Each flow is a short composition of three units: the header
// (cuDataFileHeader), the body's open and seal (mDataFileBody) and the file on
// disk with its lock and change check (cuGuardedFile). Every open, import or
// save that fails leaves the document as it was before the call. The window
// and quillbox-cli call the same flows; the form a save writes (enciphered,
// plain text, sealed while locked) is the document's own state.
//
// pDataFileParser.cpp: open, create, save, lock; pDataFileParserImport.cpp:
// plain-text import; pDataFileParserSync.cpp: reload and merge;
// pDataFileParserKeep.cpp: the end with nobody asked and the recovery file.
#pragma once

#include "cuDataFile.h"
#include "cuDataFileHeader.h"
#include "cuGuardedFile.h"
#include "cuVersionStore.h"
#include "mForms.h"
#include "mMerge.h"

#include "tmfw/Framework.h"
#include "tmfw/HugePages.h"
#include "tmfw/SecretBytes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class pDataFileParser
{
public:
    pDataFileParser();
    ~pDataFileParser();
    pDataFileParser(const pDataFileParser&) = delete;
    pDataFileParser& operator=(const pDataFileParser&) = delete;

    // nullptr before the first successful open, creation or import.
    cuDataFile* DataFile() const { return m_pDataFile.get(); }

    QString DataFilename() const { return m_sDataFilename; }
    void SetDataFilename(const QString& s) { m_sDataFilename = s; }

    // The current password ("" when none). Setting it renews the verifier in
    // the header record (creating a header first when there is none yet).
    // The returned copy is the caller's to wipe (tmfw::SecretBytes::WipeString).
    QString PW() const;
    bool HasPW() const { return !m_pw.IsEmpty(); }
    void SetPW(const QString& s);

    // Creates a new data file at sPath, asking for its password; false when
    // the user cancelled. An existing file there is replaced only once the
    // new one is written, so a cancel keeps it.
    bool NewFile(const QString& sPath);
    // True when a data file is open afterwards or when the user asked for a new
    // data file instead (fCreateNewDataFile is then true). A name that does not
    // exist creates a new data file under it.
    bool OpenFile(const QString& sName, bool& fCreateNewDataFile);
    // Imports a plain text file; the header record and password stay.
    bool OpenUncryptedFile(const QString& sName);
    // Turns a plain text file into a new data file at DataFilename, for a
    // document that holds no data: the text is refused as OpenUncryptedFile
    // refuses it, the file is locked, askPassword gives the new password,
    // and the file is written as SaveFile(true) writes it. The entries are
    // read straight into the body that is sealed, never into DataFile(), so
    // that a large text costs about twice its size in memory, not five
    // times. DataFile() stays nullptr.
    void ImportToDataFile(const QString& sName, const std::function<void(QString&)>& askPassword);
    // Writes header and sealed text form to DataFilename, after copying the old
    // file to its ".bak" when fWithBackup. Raises qbx::ErrDataFileReplaced
    // when the file on disk was replaced since it was read or last written,
    // unless fOverwriteReplaced.
    void SaveFile(bool fWithBackup, bool fOverwriteReplaced = false);
    // The one save of the open data, in the form they have: the sealed data
    // while locked (no password needed), plain text back to a text file that
    // was opened as one, else enciphered. Raises as SaveFile does.
    void Save(bool fWithBackup, bool fOverwriteReplaced = false);
    // Saves the data enciphered under a new name, which is the data file's
    // from then on (a plain text is a data file then). A failed save, or one
    // refused because that file was replaced, keeps the old name and form.
    void SaveAs(const QString& sPath, bool fOverwriteReplaced = false);
    // The data came from a plain text (OpenUncryptedFile, or a header-less
    // data file opened with no password) and are saved back as one.
    bool IsPlainText() const { return m_fPlainText; }
    // Why the open data file could not be saved where it is, or "".
    QString WhyNotWritable() const { return cuGuardedFile::WhyNotWritable(m_sDataFilename); }
    // Writes the plain-text form (with separator lines) to sName. Written to
    // the data file itself (a header-less data file saved as such), it is a
    // save like SaveFile: locked, refused with qbx::ErrDataFileReplaced when
    // the file was replaced (unless fOverwriteReplaced), and with fWithBackup
    // the old file is copied to its ".bak" first.
    void SaveFileAsText(const QString& sName, bool fOverwriteReplaced = false,
                        bool fWithBackup = false);
    // The conflict copy the last save of the data file kept: the version
    // another program (a sync tool) renamed over the file while the save
    // wrote, which would otherwise be lost. Empty when there was none.
    const QString& SetAsideBySave() const { return m_file.LastSetAside(); }

    // On (the default), the document keeps its data file's lock from the open
    // until it opens another file or is released, so that no other writer
    // changes the file meanwhile. Off, it locks only for its own writes: for a
    // tool that opens a file only to read it.
    void SetLockWhileOpen(bool f) { m_file.SetLockWhileOpen(f); }
    // On (the default), an open keeps the file's bytes as read, enciphered:
    // the base of a three-way merge with what another program saves
    // meanwhile. Off, such a merge is two-way (every difference a conflict,
    // nothing lost), and an open spares the copy of the whole file: for a
    // tool that opens a file only to read it.
    void SetMergeBaseKept(bool f) { m_fKeepMergeBase = f; }
    // Off (the default), an open leaves the allocator as it is. On, the open
    // of a large file grows the heap at once and marks it for huge pages
    // (tmfw::HugePageHeap): measured side by side, that pays for a tool that
    // reads a file, deciphers it, prints and ends, and costs more than it
    // saves where a save or a long-running window follows the open.
    void SetHugePageOpen(bool f) { m_fHugePageOpen = f; }
    // Takes the lock of DataFilename now, unless held already; raises
    // qbx::ErrDataFileLocked while another writer holds it.
    void LockDataFile();
    // True after an open while another writer held the file's lock: the file
    // is open, but every save is refused (ErrDataFileLocked) until
    // TakeLockIfFree() has taken the lock.
    bool WaitsForLock() const { return m_file.WaitsForLock(); }
    // Takes the lock the document waits for, when it is free now; true when
    // the document waits no longer.
    bool TakeLockIfFree();

    // What the current data file is made of, as last read or written.
    struct FileLayout
    {
        bool fKnown = false;    // the document read or wrote the file
        bool fHeader = false;   // a file header and an enciphered body
        qint64 lFileSize = 0;   // bytes
        qint64 lHeaderSize = 0; // bytes of the file header
        qint64 lBodySize = 0;   // bytes of the enciphered body
        tmfw::KeyedEnvelopeInfo envelope;
        // The verifier's one-way function and its parameters.
        bool fVerifier = false;
        // 2: checksum, verifier and body key split from one master key.
        int lHeaderVersion = 0;
        bool fVerifierArgon2id = false;
        quint32 lVerifierPasses = 0;
        quint32 lVerifierMemKiB = 0;
    };
    const FileLayout& Layout() const { return m_layout; }

    // The header version of the current record: 2 with the checksum and the
    // verifier split from the master key, 1 before.
    int HeaderVersion() const { return m_header.Version(); }

    // ---- the lock: the open data held only sealed
    // Seals the current data as a save would (header and sealed body, with the
    // key the open or the last save derived, so no new derivation), keeps only
    // that, and wipes the entries, the password and the derived keys.
    // DataFile() is nullptr while the data are sealed. Raises when there is
    // no password to seal with; nothing is changed then.
    void SealData();
    bool IsSealed() const { return !m_sealed.isEmpty(); }
    // Opens the sealed data with sPW and takes them over again, password
    // included. False, and nothing changed, when sPW is not the password.
    bool UnsealData(const QString& sPW);
    // Writes the sealed data to DataFilename exactly as SaveFile writes a
    // data file (lock, change check, ".bak" when fWithBackup); no password
    // is needed.
    void SaveSealedData(bool fWithBackup, bool fOverwriteReplaced = false);

    // When the data file changes on disk under the open data (a sync tool
    // brought another machine's version). The document keeps the file as it
    // last read or wrote it (its bytes, still enciphered) as the base of a
    // three-way merge, and deciphers it only for a merge.
    //
    // Whether the data file on disk holds other content than the document
    // last read or wrote there. A file that is gone counts as unchanged: the
    // next save writes it again.
    bool FileChangedOnDisk() const { return m_file.ChangedOnDisk(m_sDataFilename); }
    // Whether the data file was deleted or moved away since it was read or
    // last written: the open data are then in no file.
    bool FileGoneFromDisk() const { return m_file.GoneFromDisk(m_sDataFilename); }
    // Whether the open data can be merged with another version now (not
    // while they are sealed).
    bool CanMerge() const { return m_pDataFile != nullptr && !IsSealed(); }
    // Reads the data file on disk anew in place of the document's data. When
    // its password is not the current one (changed on another machine), the
    // password dialog asks for it. False when the user cancelled: nothing
    // changed then.
    bool ReloadFromDisk();
    // Merges the file on disk into the document's data: three-way against the
    // version both were made from (found by the versions' ids, see
    // MergeFile), else against the version last read or written, two-way
    // when neither is known. The file
    // on disk becomes the one the next save expects; its header and password
    // become the document's, unless the password was changed here since.
    // False when the user cancelled the password: nothing changed then.
    bool MergeFromDisk(const QDate& dDay, qbx::MergeReport& report);

    // ---- when nobody can be asked (the program is told to end)
    enum class eKept
    {
        Saved,        // saved as Save(true) saves
        Merged,       // merged three-way with the file that replaced ours, then saved
        ConflictCopy, // written beside the data file as a conflict copy
    };
    struct KeptResult
    {
        eKept e = eKept::Saved;
        QString sPath; // the file the data went to
    };
    // Keeps the open data: saved over the file last read or written; over a
    // file replaced meanwhile, merged with it (the merge keeps every text)
    // and saved; where neither can be done (sealed data over a replaced file,
    // a password the other version needs, a failed write), written as a
    // conflict copy beside the data file, which the next open offers. Asks
    // nothing. Raises only when even the copy cannot be written.
    KeptResult KeepUnasked(const QDateTime& dNow);
    // The name of a conflict copy of the data file made at dNow, free on disk.
    static QString ConflictCopyName(const QString& sDataFile, const QDateTime& dNow);

    // ---- the recovery file (cuRecoveryFile): the unsaved state, sealed
    // Keeps the open data as they stand in the data file's recovery file,
    // sealed with the current key (no new derivation), and the version they
    // started from beside it. Plain text (no password) is not kept. A save of
    // these data removes it; a save by another document leaves it.
    void WriteRecovery();
    void DropRecovery();
    // Whether a recovery file of the data file lies there.
    bool HasRecovery() const;
    // Merges the recovery file's state into the open data: three-way over the
    // version it started from, the recovered text kept under its subject and
    // the file's where both changed as a conflict entry. False, and nothing
    // changed, when it is not used: sIgnored then says why in German ("" when
    // the user cancelled its password). The recovery file stays until a save.
    bool RestoreRecovery(const QDate& dDay, qbx::MergeReport& report, QString& sIgnored);
    // Merges another data file into the document's data, asking for its
    // password when the current one does not open it: three-way against the
    // version both were made from, found by their versions' ids (the open
    // document's base, the ".bak" beside either file, the version store);
    // two-way (report.fTwoWay) when no such version is at hand. accept, when
    // given, sees the report before the result is taken: false leaves the
    // data as they were. False when the user cancelled or accept refused.
    bool MergeFile(const QString& sOther, const QDate& dDay, qbx::MergeReport& report,
                   const std::function<bool(const qbx::MergeReport&)>& accept = {});

    // The current data came from, or were last saved as, header and sealed body.
    bool IsEnciphered() const { return m_fEnciphered; }
    // The header record's text form, 1224 characters.
    QString HeaderText() const { return m_header.Text(); }

private:
    // The password's UTF-8 bytes in locked memory; a copy is a copy of the
    // bytes (never a shared buffer), wiped when replaced or released.
    class cuSecret
    {
    public:
        cuSecret() = default;
        cuSecret(const cuSecret& o) : m_bytes(o.m_bytes.Copy()) {}
        cuSecret& operator=(const cuSecret& o);
        void Assign(const QString& s) { m_bytes = tmfw::SecretBytes::FromText(s); }
        void Wipe() { m_bytes = tmfw::SecretBytes(); }
        bool IsEmpty() const { return m_bytes.isEmpty(); }
        QString Text() const { return m_bytes.ToText(); }
        bool Equals(const cuSecret& o) const { return m_bytes.Equals(o.m_bytes); }

    private:
        tmfw::SecretBytes m_bytes;
    };

    // What a failed open or save puts back.
    struct State
    {
        QString sDataFilename;
        cuDataFileHeader header;
        cuSecret pw;
        bool fEnciphered = false;
        bool fPlainText = false;
    };
    State SaveState() const;
    void RestoreState(const State& st);

    void WipeData();

    // What one open carries from step to step. The password and the file's
    // bytes are wiped when it goes.
    struct OpenPass
    {
        OpenPass() = default;
        OpenPass(const OpenPass&) = delete;
        OpenPass& operator=(const OpenPass&) = delete;
        ~OpenPass();
        // With SetHugePageOpen, a large file's bytes and entries go into huge
        // pages; the allocator is back to its defaults when the open ends.
        std::optional<tmfw::HugePageHeap> heap;
        QString sFile;
        bool fReplaceExisting = false; // NewFile: an existing file is replaced, not read
        bool fReplacing = false;
        bool fExists = false;
        bool fHasHeader = false;
        cuGuardedFile::Hold hold; // the file's lock and what was read
        QByteArray base;          // the file's bytes as read, for a later merge
        tmfw::FileStamp stamp;
        QByteArray content;
        QString sPW;
        FileLayout layout;
    };
    enum class PassOutcome
    {
        Read,              // a password was given, or the file needs none
        Cancelled,         // name and header are back as they were
        NewDataFileWanted, // the user asked for a new data file instead
    };

    bool OpenFileEx(const QString& sName, bool& fCreateNewDataFile, bool fReplaceExisting);
    PassOutcome RunOpenPasses(OpenPass& pass, bool& fCreateNewDataFile);
    void ReadDataFile(OpenPass& pass);
    void PrepareNewFile(const OpenPass& pass);
    QString QueryPassword(OpenPass& pass, bool fAllowBrowse, bool& fCreateNewDataFile);
    std::unique_ptr<cuDataFile> ReadContent(OpenPass& pass);
    void TakeOver(std::unique_ptr<cuDataFile> pData, OpenPass& pass);
    QString PWQuery(qbx::ePasswordMode eMode, const QString& sVerifier, const QString& sSalt,
                    bool fAllowBrowse, QString& sOtherFile, bool& fCreateNewDataFile);
    [[noreturn]] static void RaiseNothingOpen();
    void RequireEntries() const;
    // The errors of the data file class, also before any data are open.
    tmfw::IErrorService& Errors() const;

    // Every write of the data file: the guarded replace, then the document
    // knows what is on disk (also when the write landed and then failed).
    void WriteGuarded(const QString& sPath, const QByteArray& content, bool fWithBackup,
                      bool fOverwriteReplaced);
    void Remember(const QByteArray& content);
    FileLayout DescribeContent(const QByteArray& content, bool fHeader) const;

    // Importing plain text (pDataFileParserImport.cpp).
    static void RequireImportableSize(const QString& sName, const tmfw::FileStamp& stamp);
    static void RequireReplaceableByImport(const QString& sTarget);
    static void ReadPlainText(cuDataFile& data, const QString& sName, IEntrySink* pSink);
    static void RequireValidSubject(const QString& sSubject, const QString& sName);

    // Reading another version of a data file (pDataFileParserSync.cpp).
    struct DiskVersion
    {
        QByteArray content;
        tmfw::FileStamp stamp;
        cuSecret pw;
    };
    // fMayAsk false: a password the version needs is not asked for (false).
    bool ReadDiskVersion(const QString& sPath, const QString& sReason, DiskVersion& v,
                         bool fMayAsk = true);
    bool MergeFromDiskEx(const QDate& dDay, qbx::MergeReport& report, bool fMayAsk);
    // The open data as a file would hold them: sealed with the current key
    // (no new derivation), or the plain-text form without a password.
    QByteArray ContentForCopy();
    QString WriteConflictCopy(const QDateTime& dNow);
    // The entries of a data file's bytes, which stay as they are.
    static std::unique_ptr<cuDataFile> ReadSections(const QByteArray& content, const cuSecret& pw,
                                                    const QString& sPath);
    bool PasswordOpens(const QByteArray& content, const cuSecret& pw) const;
    QString AskPassword(const QString& sPath, const QByteArray& content, const QString& sReason);
    void TakeDiskVersion(DiskVersion& v, bool fHeaderAndPassword);
    void KeepBase(const QByteArray& content, const cuSecret& pw);
    // Into the version store (cuVersionStore).
    void KeepVersion(const QByteArray& content) const;
    // The version a save replaced, from its ".bak", for a document that kept
    // no base in memory (a single command of quillbox-cli).
    void KeepBackupVersion() const;
    // The version both the document's data and theirs (bytes of a data file,
    // opened with theirPW) were made from, and a password that opens it.
    // sOther: the file theirs came from, whose ".bak" may hold it.
    struct CommonVersion
    {
        QByteArray content;
        cuSecret pw;
    };
    bool FindCommonVersion(const QByteArray& theirs, const cuSecret& theirPW, const QString& sOther,
                           CommonVersion& common) const;
    // The entries of the common version, nullptr when there is none or it
    // does not open.
    std::unique_ptr<cuDataFile> CommonBase(const QByteArray& theirs, const cuSecret& theirPW,
                                           const QString& sOther) const;
    // The base is in the recovery folder since it was last kept.
    bool m_fRecoveryBaseKept = false;
    // The recovery file holds this document's state (written or restored
    // here): a save removes it. Another writer's save (quillbox-cli) never
    // removes the one a crashed run left.
    bool m_fRecoveryOwned = false;

    std::unique_ptr<cuDataFile> m_pDataFile;
    // The file as last read or written (enciphered as on disk), and the
    // password that opens it: the base of a three-way merge.
    QByteArray m_base;
    cuSecret m_basePW;
    bool m_fSealedBasePW = false; // sealed: the base's password was the current one
    QString m_sDataFilename;
    cuDataFileHeader m_header;
    cuSecret m_pw;
    bool m_fEnciphered = false;
    bool m_fPlainText = false;
    bool m_fKeepMergeBase = true;
    bool m_fHugePageOpen = false;
    cuGuardedFile m_file;
    // The versions recently read or written here, for later merges.
    cuVersionStore m_versions;
    // The id of a version merged into the data since they were last read or
    // written: the next save names it beside its parent.
    QByteArray m_mergedId;
    FileLayout m_layout;
    // While locked: the header and sealed body of the data, as a save writes
    // them, and the data's own separator setting.
    QByteArray m_sealed;
    bool m_fSealedSeparate = false;
};
