// The one application object of a running program. The windows reach the open
// data file, its name, its password and every flow of the document (open,
// create, save, lock, reload, merge, import, export) only through it; it
// forwards to the document and adds the start-up loop, the new-file dialog and
// the file dialogs' start folder. What the data are (plain text, locked) is
// the document's state, asked here, never kept by a window.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class cuDataFile;
class pDataFileHandler;
class pDataFileParser;
class QDate;
namespace qbx {
struct MergeReport;
}

class pApp
{
public:
    pApp();
    ~pApp();
    pApp(const pApp&) = delete;
    pApp& operator=(const pApp&) = delete;

    QString DataFilename() const;
    // nullptr until a data file has been opened or created.
    cuDataFile* DataFile() const;
    // A copy the caller wipes (tmfw::SecretBytes::WipeString); HasPW needs none.
    QString PW() const;
    bool HasPW() const;
    void SetPW(const QString& s);

    // Finds the data file, asks for its password and opens it; true when a
    // data file is open and the main window may be shown.
    bool Init(bool& fCreateNewDataFile);

    bool OpenDataFile(const QString& sFilename);
    bool OpenUncryptedFile(const QString& sFilename);
    // Asks for a new data file's path (the new-file dialog); "" when cancelled.
    QString ChooseNewFile();
    // Creates a new data file at sPath, asking for its password; false when
    // cancelled. An existing file there is replaced only once the new one is
    // written.
    bool NewFile(const QString& sPath);

    // What a save did. Replaced: the file on disk was replaced or changed by
    // someone else since it was read or last written, and nothing was
    // written; sReason says so. Any other failure raises.
    enum class eSaved
    {
        Saved,
        Replaced,
    };
    struct SaveResult
    {
        eSaved e = eSaved::Saved;
        QString sReason;
        // Saved: the conflict copy that keeps a version another program put
        // in the file's place during the save (empty when none).
        QString sSetAside;
    };
    // Saves the open data in their own form (sealed while locked, plain text
    // back to a plain text, else enciphered); fOverwriteReplaced overwrites a
    // replaced file.
    SaveResult Save(bool fWithBackup, bool fOverwriteReplaced = false);
    // Saves enciphered under a new name, which is the data file's from then on.
    SaveResult SaveAs(const QString& sPath, bool fOverwriteReplaced = false);
    // Raises qbx::ErrDataFileReplaced when the file was replaced (a save
    // without asking, for tools and tests).
    void SaveDataFile(bool fWithBackup, bool fOverwriteReplaced = false);
    void SaveDataFileAsText(const QString& sFilename);

    // ---- the state of the open data
    bool IsPlainText() const;
    // Why the open data file could not be saved where it is (read-only file
    // or folder), or "": said when it is opened, not only at the first save.
    QString WhyNotWritable() const;
    bool IsLocked() const;
    bool WaitsForLock() const;
    bool TakeLockIfFree();

    // ---- the lock: the open data held only sealed
    void Lock();
    // False, and nothing changed, when sPW is not the password.
    bool Unlock(const QString& sPW);

    // ---- the data file changing on disk
    bool FileChangedOnDisk() const;
    bool FileGoneFromDisk() const;
    // Not while locked: the sealed data cannot be merged.
    bool CanMerge() const;
    // False when the user cancelled a password: nothing changed then.
    bool ReloadFromDisk();
    bool MergeFromDisk(const QDate& dDay, qbx::MergeReport& report);
    // Three-way where the common version is at hand; accept sees the result
    // before it is taken (false: nothing changes).
    bool MergeFile(const QString& sOther, const QDate& dDay, qbx::MergeReport& report,
                   const std::function<bool(const qbx::MergeReport&)>& accept = {});

    // ---- when nobody can be asked (the program is told to end)
    // Keeps the unsaved data: saved, merged with a file that replaced ours and
    // saved, or written as a conflict copy beside the data file. The path of
    // the file they went to. Raises only when even the copy failed.
    QString KeepUnasked();

    // ---- the recovery file (pDataFileParser::WriteRecovery)
    void WriteRecovery();
    void DropRecovery();
    bool HasRecovery() const;
    bool RestoreRecovery(const QDate& dDay, qbx::MergeReport& report, QString& sIgnored);

    // The arguments the locator looks at instead of the program's own (tests).
    void SetCommandLine(const QStringList& vArgs);

private:
    // Opens the file the locator found (or creates it when the user asked for
    // a new one); false when the user cancelled.
    bool OpenFound(const QString& sName, bool& fCreateNewDataFile);
    static bool IsExistingFile(const QString& sPath);
    // The save's outcome, with a replaced file as a result instead of an error.
    SaveResult Saving(const std::function<void()>& fnSave);

    std::unique_ptr<pDataFileHandler> m_pHandler;
    std::unique_ptr<pDataFileParser> m_pParser;
};

// The program-wide application object: set by the start-up, cleared by EndApp.
// Releasing it writes "LastPath", "DataFile" and the recent-files list, so it
// must go while the settings store is still there.
pApp* App();
// The application object for code that cannot go on without it: raises 91
// "Es ist keine Anwendung geladen." while there is none.
pApp& TheApp();
void SetApp(std::unique_ptr<pApp> p);
