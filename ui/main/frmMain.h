// The main window: the sorted subject lines on the left, the text of the
// selected entry on the right, the menus with every command. It reaches the
// data only through the application object (App()).
//
// The window is split by its seams: frmMain.cpp builds it and runs the list
// and the editor, frmMainEntries.cpp the entry and clipboard commands,
// frmMainFile.cpp the file commands, the password change and the closing,
// frmMainView.cpp the view settings and the notification area,
// frmMainLock.cpp the lock, its options and the clipboard guard, frmMainSync.cpp
// the data file changing on disk (reload, merge) and merging other files.
#pragma once

#include "cuSecuritySettings.h"
#include "pApp.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "cuQuickFilter.h"

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSessionManager;
class QSplitter;
class QTimer;
class cuDataFileSection;
class cuDataFileSections;
class cuClipboardGuard;
class cuDiskWatch;
class cuFilterEdit;
class cuFwTrayWrapper;
class cuLockTriggers;
class cuSectionList;
class cuUnlockView;
class frmFind;
namespace qbx {
struct MergeReport;
}

class frmMain : public QMainWindow
{
    Q_OBJECT

public:
    // Builds the window and loads it; App() must hold an open data file.
    explicit frmMain(QWidget* pParent = nullptr);
    ~frmMain() override;

    // ---- the controls and menu items, named as designed
    QSplitter* EO = nullptr;
    cuSectionList* lstSections = nullptr;
    // The quick filter above the list (frmMainFilter.cpp).
    cuFilterEdit* txtFilter = nullptr;
    QPlainTextEdit* Text1 = nullptr;

    QMenu* mFile = nullptr;
    QAction* mFile_CreateNew = nullptr;
    QAction* mFile_Open = nullptr;
    QAction* mFile_Save = nullptr;
    QAction* mFile_SaveAs = nullptr;
    QAction* mFile_OpenUncrypted = nullptr;
    QAction* mFile_SaveUncrypted = nullptr;
    QAction* mFile_Merge = nullptr;
    // Item 0 is the separator; items 1 to 12 are the recent files.
    QList<QAction*> mFile_Recent;
    QAction* mFile_Lock = nullptr;
    QAction* mFile_Quit = nullptr;

    QMenu* mEdit = nullptr;
    QAction* mEdit_Undo = nullptr;
    QAction* mEdit_Cut = nullptr;
    QAction* mEdit_Copy = nullptr;
    QAction* mEdit_Paste = nullptr;
    QAction* mEdit_Delete = nullptr;
    QAction* mEdit_EditSubject = nullptr;
    QAction* mEdit_DeleteSubject = nullptr;
    QAction* mEdit_New = nullptr;

    QMenu* mView = nullptr;
    QMenu* mView_Font = nullptr;
    QAction* mView_Font_List = nullptr;
    QAction* mView_Font_Textbox = nullptr;

    QMenu* mExtras = nullptr;
    QAction* mExtras_EditPW = nullptr;
    QAction* mExtras_Find = nullptr;
    QMenu* mExtras_Options = nullptr;
    QAction* mExtras_Options_Tray = nullptr;
    QAction* mExtras_Options_Security = nullptr;

    QMenu* mHelp = nullptr;
    QAction* mHelp_Help = nullptr;
    QAction* mHelp_Info = nullptr;

    QMenu* cList = nullptr;
    QAction* cList_EditSubject = nullptr;
    QAction* cList_New = nullptr;
    QAction* cList_DeleteSubject = nullptr;
    QAction* cList_Find = nullptr;

    // Strg+F: into the quick filter. A key of the window, not a menu item.
    QAction* actFilter = nullptr;
    // A line at the bottom of the window about the data file on disk, in a
    // strip of its own under list and text; it goes away by itself.
    QLabel* lblSync = nullptr;

    QMenu* cTray = nullptr;
    QAction* cTray_Restore = nullptr;
    QAction* cTray_Lock = nullptr;
    QAction* cTray_Quit = nullptr;

    // ---- procedures the commands and the search use
    void FillList();
    // The entry of the selected line.
    cuDataFileSection& CurrentSection();
    // False when the text held square brackets: message 133 was shown and the
    // brackets in sText are replaced by braces.
    bool CheckReservedChars(QString& sText);
    // The same for a subject line, which also holds no line break or other
    // control character: false when refused, sSubject then holds the mended
    // subject to offer again.
    bool CheckSubjectLine(QString& sSubject);
    // Tells the user when the data file opened while another program held its
    // lock, and takes the lock once it is free.
    void WatchDataFileLock();
    void UpdateState(bool fChanged);
    void SetEditMenu();
    // Writes the text box back into the current entry; false when refused
    // (square brackets), the text box then holds the corrected text.
    bool Text1_Validate();
    // Offers to save changes before other data are loaded; false: stop.
    bool SaveCurrentData();
    void OpenDataFile(const QString& sPath);
    // Asks for a new password; true when one was set.
    bool PWCreation();
    // The program is told to end and nobody can be asked (SIGTERM, SIGHUP):
    // what is unsaved is saved (the previous file stays as ".bak"), then the
    // window closes, which writes the settings and "DataFile" and releases
    // the lock. No message box is shown on the way.
    void EndUnasked();
    // A data file handed over by a second start of the program: offered by
    // the steps of "Öffnen" after its file dialog (save first? the same file?
    // the password).
    void OpenHandedOver(const QString& sPath);

    // ---- the window's state
    bool Changed() const { return m_fChanged; }
    bool TextChanged() const { return m_fTextChanged; }
    // The document's state, asked through the application object.
    bool PlainText() const { return App() && App()->IsPlainText(); }
    cuFwTrayWrapper* Tray() const { return m_Tray.get(); }

    // ---- the lock (frmMainLock.cpp)
    // Seals the data and shows the unlock view in place of list and text;
    // false when there is nothing to lock with (no password, plain-text
    // mode) or sealing failed (reported).
    bool Lock();
    // Opens the sealed data with sPW and shows them as they were; false
    // (message 112 shown) when sPW is not the password.
    bool Unlock(const QString& sPW);
    bool Locked() const { return App() && App()->IsLocked(); }
    // True when the data can be locked now.
    bool CanLock() const;
    // A trigger's request: locks at once, or as soon as no modal window of
    // the program is open any more (those are closed first).
    void RequestLock();
    cuLockTriggers* LockTriggers() const { return m_pLockTriggers; }
    cuClipboardGuard* ClipboardGuard() const { return m_pClipboardGuard; }
    cuUnlockView* UnlockView() const { return m_pUnlockView; }
    const cuSecuritySettings& SecuritySettings() const { return m_security; }
    void ApplySecuritySettings(const cuSecuritySettings& settings);

    // The width of the list pane in twips, as stored under "Split".
    int ListPaneTwips() const;
    // A font size in whole points as menus and settings show it: the nearest
    // whole number, halfway to the even one.
    static int WholePoints(qreal rSize);

    // The entry text as the text box shows it (platform line ends), and back
    // (CR LF, the line end of every entry text).
    // The window's inner rectangle rWanted moved, and shrunk where moving is
    // not enough, so that it and its frame (lTitle above, lBorder at the other
    // edges) lie within the screen's free area rScreen.
    static QRect FitIntoScreen(const QRect& rWanted, const QRect& rScreen, int lTitle, int lBorder);
    static QString BoxText(const QString& sEntryText);
    static QString EntryText(const QString& sBoxText);

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    // frmMain.cpp
    void CreateControls();
    void CreateMenus();
    void Form_Load();
    int Twips(int lTwips) const;
    cuDataFileSections& Sections() const;
    QString Text1_RawText() const;
    void Text1_FocusOut();
    void lstSections_Click();
    void lstSections_MouseUp(Qt::MouseButton eButton, const QPoint& ptGlobal);
    // Where a command leaves the focus (docs/main-window.md): the list, so
    // that the arrows walk it, or the text of the selected line.
    void FocusList();
    void FocusText();
    void Text1_Change();
    void mEdit_Undo_Click();

    // frmMainEntries.cpp
    void mEdit_New_Click();
    void mEdit_EditSubject_Click();
    void mEdit_DeleteSubject_Click();
    void mEdit_Cut_Click();
    void mEdit_Copy_Click();
    void mEdit_Paste_Click();
    void mEdit_Delete_Click();
    void cList_New_Click();
    void cList_EditSubject_Click();
    void cList_DeleteSubject_Click();
    void TypeIntoText();

    // frmMainFile.cpp
    void mFile_CreateNew_Click();
    void mFile_Open_Click();
    void OpenChosen(const QString& sPath);
    void mFile_Recent_Click(int lIndex);
    void mFile_OpenUncrypted_Click();
    void mFile_Save_Click();
    void mFile_SaveAs_Click();
    void mFile_SaveUncrypted_Click();
    void mFile_Quit_Click();
    void mExtras_EditPW_Click();
    void cTray_Quit_Click();
    void Save();
    bool SaveOpenData(bool fWithBackup);
    // Runs fnSave (its argument: overwrite a replaced file) and asks the
    // user when the file on disk was replaced: merge (fOfferMerge, where the
    // data can be merged), overwrite or cancel. False: not saved.
    bool SaveAskingOverwrite(const std::function<pApp::SaveResult(bool)>& fnSave,
                             bool fOfferMerge = false);
    // The one place that sets the window's marks after other data were
    // loaded (sSubject: the line to select again, "" for the first), after
    // a merge changed the data, and after they were saved.
    void DataLoaded(const QString& sSubject = QString());
    void DataMerged(const QString& sSubject);
    void DataSaved();
    void SaveUnasked();
    bool Form_QueryUnload();
    bool SaveBeforeClosing();
    void Form_Unload();
    void CommitData(QSessionManager& manager);

    // frmMainRecovery.cpp
    void CreateRecovery();
    void RecoveryTimer_Timeout();
    void TakeTypedText();
    void AutoSave_Timeout();
    // The unsaved changes of the last run of this data file, when its
    // recovery file lies there: offered for restoring.
    void OfferRecovery();

    // frmMainLock.cpp
    void CreateLock();
    void mFile_Lock_Click();
    void mExtras_Options_Security_Click();
    void UnlockView_Unlock();
    void LockRetry_Timeout();
    void QuietWriteBack();
    bool QueryUnloadLocked();
    void WipeTypedWords();
    void SetLockedMenus(bool fLocked);
    // frmMainFilter.cpp
    void CreateFilter(QWidget* pPane);
    void txtFilter_Change();
    void txtFilter_ToList(bool fFirstHit);
    void actFilter_Click();
    void ApplyFilter();
    // Empties the field and shows every line, without filtering anew.
    void ClearFilterQuietly();
    // The list shows no line (the filter hides every entry): the text box is
    // emptied and takes no typing until a line is selected again.
    void ShowNoEntry();
    void SelectFirstShown();
    // frmMainSync.cpp
    void SyncInit();
    void WatchDataFile();
    void CheckDiskChanges();
    void DiskFileGone();
    void ShowSyncNote(const QString& sText);
    void SayIfNotWritable();
    void HideSyncNote();
    QString SelectedSubject() const;
    void SelectSubject(const QString& sSubject);
    bool MergeDiskChanges();
    void ReportMerge(const qbx::MergeReport& report, const QString& sOther);
    bool AskReplacedFile(const QString& sReason, bool fOfferMerge, bool& fOverwrite);
    void mFile_Merge_Click();
    void MergeOtherFile(const QString& sPath);
    void OfferConflictCopies();
    void FoldConflictCopy(const QString& sCopy);

    // frmMainView.cpp
    void RegRead();
    void RegSave();
    void mView_Font_List_Click();
    void mView_Font_Textbox_Click();
    void mExtras_Find_Click();
    // The items whose keys work in the search window as in this window.
    QList<QAction*> KeyActions() const;
    void cList_Find_Click();
    void mExtras_Options_Tray_Click();
    void m_Tray_ShowMenu();
    void cTray_Restore_Click();
    void mHelp_Help_Click();
    void mHelp_Info_Click();
    void ShowFontNames();
    bool ChooseFont(QFont& font, const QString& sText);
    int PaneTwips(int lPixels) const;
    void SetListPaneTwips(int lTwips);
    void EO_Resize();

    bool m_fChanged = false;
    bool m_fTextChanged = false;
    bool m_fLoading = false;
    bool m_fHelpShown = false;
    bool m_fListFontChanged = false;
    bool m_fTextFontChanged = false;

    // The session is ending: closing offers only Yes and No.
    bool m_fSessionEnding = false;
    // Ending with nobody to ask: no message box at all.
    bool m_fEndUnasked = false;
    // A close of the window is being decided (its question, its save).
    bool m_fInClose = false;
    // A refused write-back on leaving the text box: the mouse click that took
    // the focus into the list must not select another line.
    bool m_fBlockListMouse = false;
    // Hits of filters typed since the list last changed, so that a longer or
    // a shortened filter need not look at every entry again.
    struct cuFilterHits
    {
        qbx::cuQuickFilter filter;
        std::vector<int> vHits;
    };
    std::vector<cuFilterHits> m_vFilterHits;
    unsigned m_lFilterGeneration = 0;
    QString m_sFontListCaption;
    QString m_sFontTextboxCaption;
    QIcon m_picIcon;
    std::unique_ptr<cuFwTrayWrapper> m_Tray;

    // The lock: what the window shows again when it is unlocked, the menu
    // items it switched off, and its helpers.
    bool m_fLockPending = false;
    int m_lLockedIndex = -1;
    bool m_fLockedInText = false;
    int m_lLockedCursor = 0;
    int m_lLockedAnchor = 0;
    int m_lLockedScroll = 0;
    QHash<QAction*, bool> m_vLockedActions;
    QPointer<QWidget> m_pHeldCentral;
    // The one search window, while it is open.
    QPointer<frmFind> m_pFind;
    cuUnlockView* m_pUnlockView = nullptr;
    cuLockTriggers* m_pLockTriggers = nullptr;
    cuClipboardGuard* m_pClipboardGuard = nullptr;
    cuSecuritySettings m_security;
    QTimer m_lockRetry;
    QTimer* m_pLockTimer = nullptr; // owned by the window
    // The data file on disk (frmMainSync.cpp).
    cuDiskWatch* m_pDiskWatch = nullptr;
    // Writes the recovery file a moment after the last change.
    QTimer* m_pRecoveryTimer = nullptr;
    QTimer* m_pAutoSaveTimer = nullptr;
    QTimer* m_pNoteTimer = nullptr;
    bool m_fSyncBusy = false;
};
