// The main window: the sorted subject lines on the left, the text of the
// selected entry on the right, the menus with every command. It reaches the
// data only through the application object (App()).
//
// The window is split by its seams: frmMain.cpp builds it and runs the list
// and the editor, frmMainEntries.cpp the entry and clipboard commands,
// frmMainFile.cpp the file commands, the password change and the closing,
// frmMainView.cpp the view settings and the notification area, frmMainSync.cpp
// the data file changing on disk (reload, merge) and merging other files.
#pragma once

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSessionManager;
class QSplitter;
class QTimer;
class cuDataFileSection;
class cuDataFileSections;
class cuFwTrayWrapper;
class cuSectionList;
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

    QMenu* mHelp = nullptr;
    QAction* mHelp_Help = nullptr;
    QAction* mHelp_Info = nullptr;

    QMenu* cList = nullptr;
    QAction* cList_EditSubject = nullptr;
    QAction* cList_New = nullptr;
    QAction* cList_DeleteSubject = nullptr;
    QAction* cList_Find = nullptr;

    // A line over the bottom of the window about the data file on disk; it
    // goes away by itself.
    QLabel* lblSync = nullptr;

    QMenu* cTray = nullptr;
    QAction* cTray_Restore = nullptr;
    QAction* cTray_Quit = nullptr;

    // ---- procedures the commands and the search use
    void FillList();
    // The entry of the selected line.
    cuDataFileSection& CurrentSection();
    // False when the text held square brackets: message 133 was shown and the
    // brackets in sText are replaced by braces.
    bool CheckReservedChars(QString& sText);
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

    // ---- the window's state
    bool Changed() const { return m_fChanged; }
    bool TextChanged() const { return m_fTextChanged; }
    bool PlainText() const { return m_fPlainText; }
    cuFwTrayWrapper* Tray() const { return m_Tray.get(); }

    // The width of the list pane in twips, as stored under "Split".
    int ListPaneTwips() const;
    // A font size in whole points as menus and settings show it: the nearest
    // whole number, halfway to the even one.
    static int WholePoints(qreal rSize);

    // The entry text as the text box shows it (platform line ends), and back
    // (CR LF, the line end of every entry text).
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

    // frmMainFile.cpp
    void mFile_CreateNew_Click();
    void mFile_Open_Click();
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
    bool SaveAskingOverwrite(const std::function<void(bool)>& fnSave, bool fOfferMerge = false);
    bool Form_QueryUnload();
    void Form_Unload();
    void CommitData(QSessionManager& manager);

    // frmMainSync.cpp
    void SyncInit();
    void WatchDataFile();
    void CheckDiskChanges();
    void ShowSyncNote(const QString& sText);
    QString SelectedSubject() const;
    void SelectSubject(const QString& sSubject);
    bool MergeDiskChanges();
    void ReportMerge(const qbx::MergeReport& report, const QString& sOther);
    bool AskReplacedFile(const QString& sReason, bool fOfferMerge, bool& fOverwrite);
    void mFile_Merge_Click();
    void MergeOtherFile(const QString& sPath);
    void OfferConflictCopies();

    // frmMainView.cpp
    void RegRead();
    void RegSave();
    void mView_Font_List_Click();
    void mView_Font_Textbox_Click();
    void mExtras_Find_Click();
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
    bool m_fPlainText = false;
    bool m_fHelpShown = false;
    bool m_fListFontChanged = false;
    bool m_fTextFontChanged = false;

    // The session is ending: closing offers only Yes and No.
    bool m_fSessionEnding = false;
    // A refused write-back on leaving the text box: the mouse click that took
    // the focus into the list must not select another line.
    bool m_fBlockListMouse = false;
    QString m_sFontListCaption;
    QString m_sFontTextboxCaption;
    QIcon m_picIcon;
    std::unique_ptr<cuFwTrayWrapper> m_Tray;

    // The data file on disk (frmMainSync.cpp).
    QFileSystemWatcher* m_pWatcher = nullptr;
    QTimer* m_pSyncTimer = nullptr;
    QTimer* m_pNoteTimer = nullptr;
    QString m_sWatchedFile;
    // A version on disk not to look at again (reload cancelled, or left for
    // the save to merge).
    QString m_sSkippedVersion;
    QStringList m_vOfferedCopies;
    bool m_fSyncBusy = false;
};
