// The Tessmark framework as the program sees it: abstract services reached from
// one main object. The library (libtmfwhl40.so) exports a single C factory that
// creates an object by its programmatic identifier; nothing else crosses the
// library boundary.
#pragma once

#include "tmfw/FwError.h"
#include "tmfw/IModalHandler.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QAction;
class QIcon;
class QLabel;
class QMenu;
class QWidget;

namespace tmfw {

constexpr quint32 HKEY_CURRENT_USER = 0x80000001u;
enum RegValueType : int
{
    RegSz = 1,
    RegDword = 4
};

// ---------------------------------------------------------------- errors

// Implemented by the program and handed to the framework (ErrorSettings.EventSink).
class tmIErrEventSink
{
public:
    virtual ~tmIErrEventSink() = default;
    virtual void BeforeErrMsg(int lNumber, const QString& sDescription, const QString& sSource,
                              QString& sHelpFile, int& lHelpContextID, const QString& sAppName,
                              bool& fCancel) = 0;
    virtual void BeforeErrRaise(int lNumber, const QString& sDescription, const QString& sSource,
                                QString& sHelpFile, int& lHelpContextID, bool& fCancel) = 0;
    virtual void BeforeMsgShow(int lMsgID, const QString& sPrompt, const QString& sTitle,
                               QString& sHelpFile, int& lHelpContextID, bool& fCancel) = 0;
    virtual void DebugWindow(const QString& sAdditionalInfo) = 0;
    virtual void GetResource(int lResID, const QVariant& vResourceEventTag,
                             QString& sResString) = 0;
};

class IErrorSettings
{
public:
    virtual ~IErrorSettings() = default;
    virtual void SetAppTitle(const QString& s) = 0;
    virtual void SetEventSink(std::shared_ptr<tmIErrEventSink> pSink) = 0;
    virtual void SetProjectName(const QString& s) = 0;
    virtual void SetReportFlag(bool f) = 0;
    virtual void SetSupportEMail(const QString& s) = 0;
};

// The error prepared by a deferred RaiseError; Raise throws it.
class IPendingError
{
public:
    virtual ~IPendingError() = default;
    [[noreturn]] virtual void Raise() = 0;
};

class IErrorService
{
public:
    virtual ~IErrorService() = default;
    virtual void SetAppTitle(const QString& s) = 0;
    virtual void SetAppPath(const QString& s) = 0;
    virtual void SetProjectName(const QString& s) = 0;
    virtual void SetReportLevel(int l) = 0;
    virtual void SetNumberOffset(int l) = 0;
    virtual void SetReportStyle(int l) = 0;

    virtual void AddMessage(int lNumber, const QString& sText) = 0;
    // Message text with each "##" filled by the next parameter and each "@@"
    // turned into a line break.
    virtual QString MessageText(int lNumber, const QStringList& vPars = {}) = 0;
    // Modal message box captioned with the application title (or sTitle);
    // sPrompt, when not empty, replaces the message text. Returns 1, 2, 6 or 7.
    virtual int ShowMessage(int lNumber, int lButtons, const QStringList& vPars = {},
                            const QString& sPrompt = {}, const QString& sTitle = {}) = 0;
    // Number < 0: message |number| with its "##" filled (a non-empty description
    // replaces the text). 0: the error being handled once more. > 0: an error of
    // that number and description. Source and procedure are added to the error's
    // source. With fDeferred the error is only prepared (PendingError().Raise()).
    virtual void RaiseError(int lNumber, const QString& sSource = {},
                            const QString& sProcedure = {}, const QString& sDescription = {},
                            const QStringList& vPars = {}, bool fDeferred = false) = 0;
    virtual IPendingError& PendingError() = 0;
    // Shows the error being handled (number, description, source, procedure).
    virtual void ShowError(const QString& sSource, const QString& sProcedure) = 0;
};

// ---------------------------------------------------------------- library

// What a file on disk was when it was read or written. A file replaced by
// another (a new inode) or written in place (size, modification or change
// time) no longer has the same stamp.
struct FileStamp
{
    bool fExists = false;
    quint64 lDevice = 0;
    quint64 lInode = 0;
    qint64 lSize = 0;
    qint64 lModifiedNs = 0;
    qint64 lChangedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// An advisory lock that belongs to a file, not to a session: an flock on a
// file named by the hash of the file's canonical path in the user's own lock
// folders (never in the file's folder, which a sync tool may carry elsewhere).
// Released with the object, and by the system when the holding process ends
// however it ends.
class IFileLock
{
public:
    virtual ~IFileLock() = default;
    // Whether sPath names the locked file (through any chain of links).
    virtual bool Covers(const QString& sPath) const = 0;
};

// Bytes a sealed envelope adds to the text it seals (its head and its tag).
inline constexpr int KeyedEnvelopeOverhead = 57 + 16;
// The cost of the memory-hard derivation of every new envelope and verifier:
// two Argon2id passes over 64 MiB. Readers take the cost a file states.
inline constexpr quint32 KeyedPasses = 2;
inline constexpr quint32 KeyedMemKiB = 64 * 1024;

// What the head of a sealed envelope says, for a reader that only describes it.
struct KeyedEnvelopeInfo
{
    bool fEnvelope = false; // magic and minimum length present
    bool fValid = false;    // algorithm and parameters within what readers accept
    int lAlgorithm = 0;
    quint32 lPasses = 0;
    quint32 lMemKiB = 0;
    bool fBound = false;     // the envelope also authenticates a context (the file header)
    bool fMasterKey = false; // the body key is split from the master key (algorithm 3)
};

class IStringTools
{
public:
    virtual ~IStringTools() = default;
    virtual QString EnsureTrailing(const QString& sText, const QString& sTrail) = 0;
    virtual void AppendWithSeparator(QString& sTarget, const QString& sText,
                                     const QString& sSeparator, bool fSkipEmpty = false) = 0;
    virtual QString Enclose(const QString& sText, const QString& sPair) = 0;
    virtual QString StripEnclosure(const QString& sText, const QString& sPair) = 0;
    // Seals a text that is not an envelope; opens an envelope. Applying it twice
    // with the same key gives back exactly the first text. An envelope that does
    // not authenticate raises an error. A non-empty context (the file header) is
    // authenticated with the text when sealing, so the envelope opens only with
    // the same context; envelopes sealed without one ignore it when opened.
    // With a masterSalt (16 bytes), sealing splits the body key from the
    // master key of the password and that salt (algorithm 3, see
    // KeyedVerifier); opening always follows what the envelope says.
    virtual QByteArray KeyedTransform(const QByteArray& text, const QString& sKey,
                                      const QByteArray& context = {},
                                      const QByteArray& masterSalt = {}) = 0;
    // Opens the envelope that stands in data from lOffset to its end in place:
    // the plain text overwrites the cipher text, and the result is a view of
    // it inside data (valid while data is not changed). Raises as
    // KeyedTransform does; data then holds no plain text.
    virtual QByteArrayView KeyedOpenInPlace(QByteArray& data, qsizetype lOffset,
                                            const QString& sKey, const QByteArray& context) = 0;
    // Seals the text in data in place, as KeyedTransform seals it: afterwards
    // data holds prefix followed by the envelope. Where data has the room, no
    // second copy of the text is made; otherwise it moves once. The envelope
    // is then proved: opened in place again, its text compared with the text
    // sealed (by a keyed hash taken before), and sealed once more with the
    // same key and nonce, whose tag must be the first one. False when the
    // proof fails. Either way data then holds no plain text, and a buffer
    // given up on the way was wiped first; when it raises (out of memory, a
    // bad salt), data may still hold the text, for the caller to wipe.
    virtual bool KeyedSealInPlace(QByteArray& data, const QByteArray& prefix, const QString& sKey,
                                  const QByteArray& context, const QByteArray& masterSalt = {}) = 0;
    // The password verifier split from the master key of the password and a
    // 16-byte salt (32 bytes). The master key is kept like every derived key,
    // so that a check of the verifier followed by the open of a body sealed
    // under the same salt runs the memory-hard derivation once.
    virtual QByteArray KeyedVerifier(const QString& sKey, const QByteArray& masterSalt) = 0;
    virtual bool IsKeyedEnvelope(const QByteArray& text) = 0;
    virtual KeyedEnvelopeInfo DescribeKeyedEnvelope(const QByteArray& text) = 0;
    // Forgets every key derived for KeyedTransform (wiping it).
    virtual void ClearKeyCache() = 0;
    // How often the memory-hard key derivation has run in this process.
    virtual quint64 KeyDerivations() const = 0;
    virtual bool FileExists(const QString& sPath) = 0;
    // Whether two paths name the same file on disk (links followed); for
    // files that do not exist, whether the absolute paths are equal.
    virtual bool SameFile(const QString& sPath1, const QString& sPath2) = 0;
    virtual bool FolderExists(const QString& sPath) = 0;
    // The whole file, byte for byte. Only regular files are read (never a
    // device, a pipe or a socket), and none larger than 1 GiB.
    virtual QByteArray ReadTextFile(const QString& sPath) = 0;
    // Replaces the file atomically with exactly these bytes: the old file stays
    // intact until the new one is complete and synced, and an interrupted write
    // leaves nothing behind. The real file at the end of a chain of links is
    // replaced; a target that is not a regular file, and content the reader
    // would refuse, are refused. A new file is readable by its owner only; a
    // replaced file keeps its owner, group and permissions, or is not replaced.
    virtual void WriteTextFile(const QString& sPath, const QByteArray& text) = 0;
    // WriteTextFile for notes in the clear (an export): the file is readable
    // by its writer only (0600, the writer's owner and group), also when it
    // replaces a file others could read, and no symbolic link that belongs to
    // another user is followed.
    virtual void WritePrivateTextFile(const QString& sPath, const QByteArray& text) = 0;
    // Raises what WriteTextFile of lSize bytes to sPath would raise before
    // it writes anything; writes nothing.
    virtual void CheckWriteTextFile(const QString& sPath, qint64 lSize) = 0;
    // ReadTextFile that also gives the stamp of what it read.
    virtual QByteArray ReadTextFileStamped(const QString& sPath, FileStamp& stamp) = 0;
    // The stamp of the file as it is now (fExists false when there is none).
    virtual FileStamp FileStampOf(const QString& sPath) = 0;
    // WriteTextFile that gives the new file's stamp and, with pExpected, first
    // checks that the file is still as stamped: false, and nothing written,
    // when it is not. A failure after the file was replaced (the folder could
    // not be synced) raises with `written` already filled in. With
    // fnSetAsideName, the new file takes the old one's place by an exchange
    // of the two names where the file system can; when what came back is not
    // the file stamped (another program renamed its version over it after
    // the last look), that version is kept under the name fnSetAsideName
    // gives, readable by its writer only, and psSetAside gets its path.
    virtual bool WriteTextFileChecked(const QString& sPath, const QByteArray& text,
                                      const FileStamp* pExpected, FileStamp& written,
                                      const std::function<QString()>& fnSetAsideName = {},
                                      QString* psSetAside = nullptr) = 0;
    // Makes sBackup hold what sFile holds now, before a save replaces sFile by
    // a rename: a hard link to sFile's inode where the file system allows,
    // else a copy with sFile's owner, group and permissions. A link or other
    // entry at sBackup is replaced, never written through. With pExpected,
    // false and nothing made when sFile is no longer as stamped; `after` is
    // sFile's stamp once the backup is there (a link changes its change
    // time). Raises the true cause of a failure.
    virtual bool KeepAsBackup(const QString& sFile, const QString& sBackup,
                              const FileStamp* pExpected, FileStamp& after) = 0;
    // The lock of the file at sPath (which need not exist yet), or nullptr
    // while another holder has it (also a program of an earlier version that
    // holds its ".<name>.lock" beside the file; such a file that no one holds
    // is removed). Raises when the lock cannot be made.
    virtual std::unique_ptr<IFileLock> TryLockFile(const QString& sPath) = 0;
    // Removes temporary files that an interrupted write of sPath left beside
    // it. Only for a caller that holds the file's lock.
    virtual void RemoveWriteLeftovers(const QString& sPath) = 0;
    // Removes what a killed export to sPath left beside it (its text in the
    // clear under a temporary name): the writer's own regular files only. An
    // export does this itself; the program calls it at its start for the
    // export it proposes.
    virtual void RemoveExportLeftovers(const QString& sPath) = 0;
    // The folder of the path with a trailing separator.
    virtual QString FolderPart(const QString& sPath, bool fFlag = true) = 0;
    virtual QString FileBaseName(const QString& sPath) = 0;
    virtual QString FileNamePart(const QString& sPath, bool fFlag = false) = 0;
    // Windows-1252 bytes <-> text; the bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D
    // map to the control characters of the same code, so every byte survives.
    virtual QString AnsiToText(const QByteArray& bytes) = 0;
    virtual QByteArray TextToAnsi(const QString& sText) = 0;
    // Valid UTF-8 is taken as UTF-8, anything else as Windows-1252.
    virtual QString DecodeText(const QByteArray& bytes) = 0;
    // Windows-1252 bytes as UTF-8, without a text in between (a large file
    // then costs its bytes twice at most, not three times).
    virtual QByteArray AnsiToUtf8(const QByteArray& bytes) = 0;
};

class IFileDialogs
{
public:
    virtual ~IFileDialogs() = default;
    virtual QString InitialFolder() = 0;
    virtual void SetInitialFolder(const QString& s) = 0;
    virtual QString OpenFile(const QString& sInitialFolder, const QString& sFileName,
                             const QString& sTitle, const QString& sFilter, QWidget* pOwner,
                             int lFlags) = 0;
    virtual QString SaveFile(const QString& sInitialFolder, const QString& sFileName,
                             const QString& sTitle, const QString& sFilter, QWidget* pOwner,
                             int lFlags) = 0;
};

class IRegistry
{
public:
    virtual ~IRegistry() = default;
    // sPath is the key path ending in "\" followed by the value name.
    virtual QVariant ReadValue(const QString& sPath, quint32 eHKey, const QVariant& vDefault,
                               bool fRaiseErrors = false) = 0;
    virtual bool WriteValue(const QString& sPath, const QVariant& vData, quint32 eHKey,
                            int eValType, bool fRaiseErrors = false) = 0;
    virtual bool KeyExists(quint32 eHKey, const QString& sKeyPath) = 0;
    virtual bool ValueExists(quint32 eHKey, const QString& sKeyPath, const QString& sValName) = 0;
    virtual bool CreateKey(quint32 eHKey, const QString& sKeyPath) = 0;
    virtual bool DeleteKey(quint32 eHKey, const QString& sKeyPath) = 0;
};

class ISpecialFolders
{
public:
    virtual ~ISpecialFolders() = default;
    // Id 5: the user's documents folder with a trailing separator, "" when unknown.
    virtual QString FolderPath(int lFolderId) = 0;
};

class ILibrary
{
public:
    virtual ~ILibrary() = default;
    virtual IStringTools& StringTools() = 0;
    virtual IFileDialogs& FileDialogs() = 0;
    virtual IRegistry& Registry() = 0;
    virtual ISpecialFolders& SpecialFolders() = 0;
};

// ---------------------------------------------------------------- settings services

class IFormPositions
{
public:
    virtual ~IFormPositions() = default;
    virtual void SetOptionA(bool f) = 0;
    virtual void SetOptionB(bool f) = 0;
    virtual void SetLocation(quint32 eHKey, const QString& sKeyPath, int lReserved) = 0;
    // Restores the window's stored position and size now and stores them again
    // when the window closes.
    virtual void Attach(QWidget* pWindow, const QString& sWindowName) = 0;
};

class IRecentFileItem
{
public:
    virtual ~IRecentFileItem() = default;
    virtual QString Path() const = 0;
};

class IRecentFiles
{
public:
    virtual ~IRecentFiles() = default;
    virtual void SetRegistryKey(const QString& sKeyPath) = 0;
    virtual QString RegistryKey() const = 0;
    virtual void SetMaxCount(int l) = 0;
    virtual int MaxCount() const = 0;
    virtual int Count() const = 0;
    // Menu items 1..n show entries 1..n after Refresh; the rest are hidden.
    // Every menu attached is kept up to date while its items live (one that
    // starts with the same item replaces the earlier); an empty list detaches
    // them all.
    virtual void AttachMenu(const QList<QAction*>& vItems) = 0;
    virtual void Refresh() = 0;
    // Puts the path first; an entry for the same file (StringTools.SameFile)
    // is dropped; the list never grows beyond MaxCount.
    virtual void Add(const QString& sPath) = 0;
    virtual const IRecentFileItem& Item(int lIndex) const = 0; // 1-based
    virtual void Remove(int lIndex) = 0;                       // 1-based
};

class IPathCompactor
{
public:
    virtual ~IPathCompactor() = default;
    virtual QString CompactPath(const QString& sPath, QLabel* pLabel, int lReserved = 0) = 0;
};

class ITrayIcon
{
public:
    virtual ~ITrayIcon() = default;
    virtual void SetToolTip(const QString& s) = 0;
    virtual void SetIconSource(const QIcon* pIcon) = 0; // nullptr releases it
    virtual void SetForm(QWidget* pOwner) = 0;          // nullptr releases it
    // Whether the desktop has a notification area at all; without one Show
    // shows nothing, and a window must not be hidden behind the icon.
    virtual bool TrayAvailable() const = 0;
    virtual bool Visible() const = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool CanShowBalloon() const = 0;
    virtual void ShowBalloon(const QString& sText, const QString& sTitle, int lIcon,
                             int lTimeoutMs) = 0;
    // eButton 1 left, 2 right. Many Linux notification areas send a single
    // left click where Windows sends a double click: it arrives as MouseUp(1).
    // An empty function releases a handler.
    virtual void SetDblClickHandler(std::function<void(int)> fn) = 0;
    virtual void SetMouseUpHandler(std::function<void(int)> fn) = 0;
    // The icon's own menu: the notification area shows it on a right click,
    // and a StatusNotifier host (Plasma, the GNOME extension, Xfce's plugin)
    // is offered it over D-Bus, so it opens there where a menu popped up by
    // the program at the pointer would not. While one is set, a right click is
    // not reported as MouseUp(2). nullptr releases it.
    virtual void SetContextMenu(QMenu* pMenu) = 0;
};

class ISettingsServices
{
public:
    virtual ~ISettingsServices() = default;
    virtual IFormPositions& FormPositions() = 0;
    virtual IPathCompactor& PathCompactor() = 0;
    virtual IRecentFiles& RecentFiles() = 0;
    virtual ITrayIcon& TrayIcon() = 0;
};

// ---------------------------------------------------------------- dialogs, system, startup

class IFontDialog
{
public:
    virtual ~IFontDialog() = default;
    virtual void SetTitle(const QString& s) = 0;
    virtual QString FontName() const = 0;
    virtual void SetFontName(const QString& s) = 0;
    virtual int FontSize() const = 0;
    virtual void SetFontSize(int l) = 0;
    virtual int Style() const = 0; // 8 bold, 4 italic, 16 underline
    virtual void SetStyle(int l) = 0;
    virtual void SetOwner(QWidget* p) = 0;
    virtual void SetOptionA(bool f) = 0;
    virtual void SetOptionB(bool f) = 0;
    virtual void SetOptionC(bool f) = 0;
    virtual bool Show() = 0;
};

class IDialogs
{
public:
    virtual ~IDialogs() = default;
    virtual std::unique_ptr<IFontDialog> NewFontDialog() = 0;
};

class IFolderListing
{
public:
    virtual ~IFolderListing() = default;
    // Full paths of the files in sFolder matching the pattern part of sFilter
    // ("Beschreibung|*.qbx"), sorted by name.
    virtual QStringList ListFiles(const QString& sFolder, const QString& sFilter, int lReserved,
                                  bool fFullPath) = 0;
};

class IHelp
{
public:
    virtual ~IHelp() = default;
    virtual void ShowHelp(QWidget* pOwner, const QString& sHelpFile, const QString& sTopic = {},
                          int lContext = 0) = 0;
    virtual void CloseHelp(QWidget* pOwner) = 0;
};

class IWindowTools
{
public:
    virtual ~IWindowTools() = default;
    virtual void RestoreWindow(QWidget* pWindow) = 0;
};

class ISystemTools
{
public:
    virtual ~ISystemTools() = default;
    virtual IFolderListing& FolderListing() = 0;
    virtual IHelp& Help() = 0;
    virtual IWindowTools& WindowTools() = 0;
};

class ICommandLineParser
{
public:
    virtual ~ICommandLineParser() = default;
    virtual void SetOptionA(bool f) = 0;
    // Splits a command line at blanks; double quotes group and are removed.
    virtual void Parse(const QString& sCommandLine) = 0;
    virtual int Count() const = 0;
    virtual QString Item(int lIndex) const = 0; // 1-based, the argument's text
};

class IIniFile
{
public:
    virtual ~IIniFile() = default;
    virtual void SetFileName(const QString& s) = 0;
    virtual void Read(const QString& sReserved = {}) = 0;
    virtual bool SectionExists(const QString& sSection) const = 0;
    virtual bool KeyExists(const QString& sSection, const QString& sKey) const = 0;
    virtual QString Value(const QString& sSection, const QString& sKey) const = 0;
};

class IStartupTools
{
public:
    virtual ~IStartupTools() = default;
    virtual std::unique_ptr<ICommandLineParser> NewCommandLineParser() = 0;
    virtual std::unique_ptr<IIniFile> NewIniFile() = 0;
};

class IFileOperation
{
public:
    virtual ~IFileOperation() = default;
    virtual void SetMode(int l) = 0;
    virtual void ClearFiles() = 0;
    virtual void AddFile(const QString& sSource, const QString& sTarget) = 0;
    // Copies every source to its target (replaced atomically, keeping the
    // source's permissions). Returns false when a copy failed.
    virtual bool Execute() = 0;
};

// ---------------------------------------------------------------- main object

class IFramework
{
public:
    virtual ~IFramework() = default;
    virtual IErrorSettings& ErrorSettings() = 0;
    virtual IErrorService& Errors() = 0;
    virtual ILibrary& Library() = 0;
    virtual ISettingsServices& Settings() = 0;
    virtual IDialogs& Dialogs() = 0;
    virtual ISystemTools& System() = 0;
    virtual IStartupTools& Startup() = 0;
    virtual std::unique_ptr<IFileOperation> NewFileOperation() = 0;
    // A fresh error service, as the data file class keeps one of its own.
    virtual std::unique_ptr<IErrorService> NewErrorService() = 0;
    // Where every modal interaction goes. The program hands in its seam.
    virtual void SetModalHandler(IModalHandler* pHandler) = 0;
};

} // namespace tmfw

// The one export of libtmfwhl40.so: creates an object by programmatic identifier
// ("tmFwHlp40.tmFwHlpApp" gives an IFramework); nullptr for an unknown one.
extern "C" {
using TmFwCreateObjectFn = void* (*)(const char* szProgId);
}
#define TMFW_CREATE_OBJECT_SYMBOL "tmfwCreateObject"
