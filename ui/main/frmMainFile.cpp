// The file commands of the main window, the password change and the closing.
#include "frmMain.h"

#include "cuAppEx.h"
#include "cuClipboardGuard.h"
#include "cuFwTrayWrapper.h"
#include "cuSectionList.h"
#include "mCommon.h"
#include "mConst.h"
#include "mDataFileMsg.h"
#include "mForms.h"
#include "mFwModal.h"
#include "mGlobal.h"
#include "muFwHlp.h"

#include "pApp.h"
#include "tmfw/SecretBytes.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScopedValueRollback>
#include <QSessionManager>
#include <QTimer>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("frmMain");
const QString TextFilter = QStringLiteral("Textdateien (*.txt)|*.txt");
constexpr int OpenFlags = OfnFileMustExist | OfnPathMustExist | OfnHideReadOnly;   // 6148
constexpr int SaveFlags = OfnPathMustExist | OfnHideReadOnly | OfnOverwritePrompt; // 2054
const QString PlainTextWarning =
    QStringLiteral("Die Klartextdatei enthält alle Einträge unverschlüsselt. Jeder, der die "
                   "Datei lesen kann, kann alle Ihre Notizen lesen.\r\n\r\nMöchten Sie die Daten "
                   "trotzdem im Klartext speichern?");

} // namespace

// ---------------------------------------------------------------- helpers

bool frmMain::SaveCurrentData()
{
    try {
        if (!Text1_Validate())
            return false;
        if (!m_fChanged)
            return true;
        const int lAnswer = fwMsgBox(115, MbYesNoCancel | MbIconQuestion);
        if (lAnswer == IdCancel)
            return false;
        // "Nein" keeps the recovery file: the other file may still fail to
        // open, and the changes then stay in this window.
        if (lAnswer == IdYes) {
            if (!SaveOpenData(true))
                return false;
            DataSaved();
        }
        return true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("SaveCurrentData"));
    }
}

void frmMain::OpenDataFile(const QString& sPath)
{
    try {
        // A cancelled password or a refused file leaves the open data, their
        // plain-text mode and their changed marks exactly as they were.
        if (!TheApp().OpenDataFile(sPath))
            return;
        DataLoaded();
        FocusList();
        WatchDataFileLock();
        SayIfNotWritable();
        OfferRecovery();
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("OpenDataFile"));
    }
}

// The data file opened while another program held its lock: the user is told
// once, saves are refused meanwhile (message 1168), and the window takes the
// lock as soon as the other program lets it go.
void frmMain::WatchDataFileLock()
{
    try {
        if (!TheApp().WaitsForLock()) {
            if (m_pLockTimer)
                m_pLockTimer->stop();
            return;
        }
        if (!m_pLockTimer) {
            m_pLockTimer = new QTimer(this);
            m_pLockTimer->setInterval(1000);
            connect(m_pLockTimer, &QTimer::timeout, this, [this] {
                // A timer has no caller to report to; the next tick tries again.
                try {
                    if (TheApp().TakeLockIfFree())
                        m_pLockTimer->stop();
                } catch (...) {
                }
            });
        }
        m_pLockTimer->start();
        fwMsgBox(qbx::ErrDataFileLocked, MbIconExclamation, {},
                 QStringLiteral("Die Datei '%1' wird gerade von einem anderen Programm geändert. "
                                "Sie ist geöffnet, kann aber erst gespeichert werden, wenn das "
                                "andere Programm sie freigibt; Quillbox übernimmt sie dann von "
                                "selbst.")
                     .arg(TheApp().DataFilename()));
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("WatchDataFileLock"));
    }
}

// Saves the open data where they came from, in their own form (the document
// knows it: sealed while locked, plain text, enciphered). Someone else (a sync
// tool, another machine) may have replaced the file since it was read or last
// saved: it is merged or overwritten only when the user says so. False when
// the user said No.
bool frmMain::SaveOpenData(bool fWithBackup)
{
    return SaveAskingOverwrite(
        [fWithBackup](bool fOverwrite) { return TheApp().Save(fWithBackup, fOverwrite); }, true);
}

bool frmMain::SaveAskingOverwrite(const std::function<pApp::SaveResult(bool)>& fnSave,
                                  bool fOfferMerge)
{
    // A merge is saved at once; when the file changes yet again meanwhile,
    // the question comes again.
    bool fOverwrite = false;
    for (;;) {
        const pApp::SaveResult result = fnSave(fOverwrite);
        if (result.e == pApp::eSaved::Saved) {
            // Nothing of the other program's version is lost, but the user
            // must know where it is.
            if (!result.sSetAside.isEmpty() && !m_fEndUnasked)
                fwMsgBox(0, MbIconExclamation, {},
                         qbx::SetAsideText(TheApp().DataFilename(), result.sSetAside) +
                             QStringLiteral(" Mit „Datei“ → „Zusammenführen ...“ können Sie sie "
                                            "übernehmen."));
            return true;
        }
        // Someone else's file is never overwritten, nor merged, without being asked.
        if (m_fEndUnasked)
            return false;
        // The sealed data of a locked window cannot be merged.
        if (!AskReplacedFile(result.sReason, fOfferMerge && TheApp().CanMerge(), fOverwrite))
            return false;
    }
}

// The window's marks once other data are loaded: nothing unsaved, the list
// filled anew, the file watched.
void frmMain::DataLoaded(const QString& sSubject)
{
    m_fChanged = false;
    m_fTextChanged = false;
    FillList();
    SelectSubject(sSubject);
    UpdateState(false);
    WatchDataFile();
}

// A file that may be read but not saved where it is says so at once, in the
// line under the list, not first when the user saves.
void frmMain::SayIfNotWritable()
{
    if (const QString sWhy = TheApp().WhyNotWritable(); !sWhy.isEmpty())
        ShowSyncNote(sWhy);
}

// A merge changed the data: they are unsaved now.
void frmMain::DataMerged(const QString& sSubject)
{
    FillList();
    SelectSubject(sSubject);
    m_fTextChanged = false;
    UpdateState(true);
}

void frmMain::DataSaved()
{
    m_fChanged = false;
    m_fTextChanged = false;
    UpdateState(false);
}

// ---------------------------------------------------------------- commands

void frmMain::mFile_CreateNew_Click()
{
    try {
        if (!SaveCurrentData())
            return;
        // The document asks for the password and replaces an existing file
        // of that name only once the new one is written, so a cancel leaves
        // both the old file and the open data as they were.
        if (!TheApp().NewFile(TheApp().ChooseNewFile()))
            return;
        DataLoaded();
        FocusList();
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("CreateNew"));
    }
}

void frmMain::mFile_Open_Click()
{
    try {
        if (!SaveCurrentData())
            return;
        const QString sPath = OpenDataFileDialog(this);
        if (sPath.isEmpty())
            return;
        OpenChosen(sPath);
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("Open"));
    }
}

// The steps of "Öffnen" once a path is chosen.
void frmMain::OpenChosen(const QString& sPath)
{
    if (fwStringTools().SameFile(sPath, TheApp().DataFilename())) {
        fwMsgBox(123, MbIconInformation);
        return;
    }
    OpenDataFile(sPath);
}

void frmMain::OpenHandedOver(const QString& sPath)
{
    try {
        if (!SaveCurrentData())
            return;
        IStringTools& st = fwStringTools();
        if (st.FolderExists(sPath)) {
            fwMsgBox(0, MbIconExclamation, {}, FolderGivenText(sPath));
            return;
        }
        if (!st.FileExists(sPath)) {
            fwMsgBox(145, MbIconExclamation, {sPath});
            return;
        }
        OpenChosen(sPath);
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("OpenHandedOver"));
    }
}

void frmMain::mFile_Recent_Click(int lIndex)
{
    try {
        if (!SaveCurrentData())
            return;
        const QString sPath = TheAppEx().RecentFiles().Item(lIndex).Path();
        if (!fwStringTools().FileExists(sPath)) {
            if (fwMsgBox(146, MbYesNo | MbIconExclamation | MbDefButton2, {sPath}) == IdYes)
                TheAppEx().RecentFiles().Remove(lIndex);
            return;
        }
        if (fwStringTools().SameFile(sPath, TheApp().DataFilename())) {
            fwMsgBox(147, MbIconExclamation, {sPath});
            return;
        }
        OpenDataFile(sPath);
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("mFile_Recent_Click"));
    }
}

void frmMain::mFile_OpenUncrypted_Click()
{
    try {
        if (!SaveCurrentData())
            return;
        // Through the shared dialogs, so the folder chosen becomes "LastPath".
        // It starts beside the open data file (the program's folder holds no
        // files of the user); default.txt is proposed only where there is one.
        IStringTools& st = fwStringTools();
        const QString sFolder = UserFilesFolder(QString());
        const QString sDefault = QStringLiteral("default.txt");
        const QString sPath = FileDialogs().OpenFile(
            sFolder,
            st.FileExists(st.EnsureTrailing(sFolder, QStringLiteral("/")) + sDefault) ? sDefault
                                                                                      : QString(),
            fwGetMsg(138), TextFilter, this, OpenFlags);
        if (sPath.isEmpty())
            return;
        if (TheApp().OpenUncryptedFile(sPath)) {
            DataLoaded();
            FocusList();
            SayIfNotWritable();
        }
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("OpenUncrypted"));
    }
}

void frmMain::mFile_Save_Click()
{
    try {
        Save();
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("Save"));
    }
}

void frmMain::Save()
{
    if (!Text1_Validate())
        return;
    if (!m_fChanged)
        return;
    if (!SaveOpenData(true))
        return;
    DataSaved();
}

void frmMain::mFile_SaveAs_Click()
{
    try {
        if (!Text1_Validate())
            return;
        if (PlainText()) {
            if (!TheApp().HasPW()) {
                if (!PWCreation())
                    return;
            } else if (fwMsgBox(141, MbYesNo | MbIconQuestion) != IdYes) {
                return;
            }
        }
        IStringTools& st = fwStringTools();
        const QString sPreset =
            st.FileBaseName(TheApp().DataFilename()) + QLatin1Char('.') + qbx::DataFileExt;
        QString sPath = FileDialogs().SaveFile(QString(), sPreset, fwGetMsg(140), DataFileFilter(),
                                               this, SaveFlags);
        if (sPath.isEmpty())
            return;
        if (st.SameFile(sPath, TheApp().DataFilename())) {
            if (!PlainText()) {
                Save();
                return;
            }
            // The plain text becomes a data file in its own place.
            sPath = TheApp().DataFilename();
        }
        // A save that fails or is declined keeps the old name and form: the
        // next "Speichern" must not go to a file that was never written.
        if (!SaveAskingOverwrite(
                [&sPath](bool fOverwrite) { return TheApp().SaveAs(sPath, fOverwrite); }))
            return;
        DataSaved();
        WatchDataFile();
        TheAppEx().RecentFiles().Add(sPath);
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("SaveAs"));
    }
}

void frmMain::mFile_SaveUncrypted_Click()
{
    try {
        if (!Text1_Validate())
            return;
        // Nothing protects a plain-text file: the user decides knowingly, and
        // a hasty Enter keeps the notes enciphered.
        if (fwModal().MessageBox(PlainTextWarning, qbx::AppTitle,
                                 MbYesNo | MbIconExclamation | MbDefButton2) != IdYes)
            return;
        IStringTools& st = fwStringTools();
        const QString sName = TheApp().DataFilename();
        const QString sPath = FileDialogs().SaveFile(
            UserFilesFolder(st.FolderPart(sName)), st.FileBaseName(sName) + QStringLiteral(".txt"),
            fwGetMsg(137), TextFilter, this, SaveFlags);
        if (sPath.isEmpty())
            return;
        TheApp().SaveDataFileAsText(sPath);
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("SaveAsText"));
    }
}

void frmMain::mExtras_EditPW_Click()
{
    try {
        if (!Text1_Validate())
            return;
        lstSections->setFocus(Qt::OtherFocusReason);
        if (!PWCreation())
            return;
        UpdateState(true);
        // A plain text is saved back as plain text: saying the password takes
        // effect with the next save would have the user trust a file that
        // still holds every note in the clear.
        if (PlainText())
            fwMsgBox(135, MbIconInformation, {},
                     QStringLiteral("Das Verschlüsselungskennwort wurde festgelegt.\n\n"
                                    "Die Datei '%1' ist eine unverschlüsselte Klartextdatei und "
                                    "wird auch beim Speichern unverschlüsselt geschrieben. "
                                    "Verschlüsselt werden die Daten erst, wenn Sie sie mit "
                                    "„Datei → Speichern unter ...“ als Datendatei speichern.")
                         .arg(TheApp().DataFilename()));
        else
            fwMsgBox(135, MbIconInformation);
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("EditPW"));
    }
}

bool frmMain::PWCreation()
{
    try {
        // The form wipes both passwords when it goes, also after a failure.
        qbx::PasswordForm form;
        form.sDataFile = TheApp().DataFilename();
        form.sPW = TheApp().PW();
        form.eMode = qbx::ePasswordMode::Change;
        form.pOwner = this;
        fwShowForm(form);
        if (form.chkCancel)
            return false;
        TheApp().SetPW(form.txtPW);
        return true;
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("PWCreation"));
        return false;
    }
}

void frmMain::mFile_Quit_Click()
{
    try {
        close();
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("Quit_Click"));
    }
}

void frmMain::cTray_Quit_Click()
{
    try {
        close();
    } catch (...) {
    }
}

// ---------------------------------------------------------------- closing

// The session manager asks before the session ends: the same closing, with
// only Yes and No to choose from.
void frmMain::CommitData(QSessionManager& manager)
{
    m_fSessionEnding = true;
    // Nobody may be asked: kept and closed as on an end signal.
    if (!manager.allowsInteraction())
        EndUnasked();
    else if (!close())
        manager.cancel();
    m_fSessionEnding = false;
}

void frmMain::EndUnasked()
{
    // Told to end while a close of its own runs (its question or save let
    // events run, and the signal came): Qt refuses a close inside a close,
    // so the end follows once that one has returned.
    if (m_fInClose) {
        QTimer::singleShot(0, this, &frmMain::EndUnasked);
        return;
    }
    m_fEndUnasked = true;
    SaveUnasked();
    close();
}

// Nobody can be asked: keep the changes rather than drop them (saved, merged
// with a file that replaced ours, or a conflict copy beside it). Brackets in
// the text box become braces, as after message 133.
void frmMain::SaveUnasked()
{
    const bool fWasUnasked = m_fEndUnasked;
    m_fEndUnasked = true;
    try {
        if (!Text1_Validate())
            Text1_Validate();
    } catch (...) {
    }
    if (m_fChanged) {
        // A failure cannot be reported to anyone; the files on disk stay as
        // they were.
        try {
            TheApp().KeepUnasked();
            DataSaved();
        } catch (...) {
        }
    }
    m_fEndUnasked = fWasUnasked;
}

void frmMain::closeEvent(QCloseEvent* pEvent)
{
    bool fQueried = false;
    {
        const QScopedValueRollback<bool> inClose(m_fInClose, true);
        fQueried = Form_QueryUnload();
    }
    if (!fQueried) {
        pEvent->ignore();
        return;
    }
    pEvent->accept();
    Form_Unload();
}

// False: the window stays open.
bool frmMain::Form_QueryUnload()
{
    if (Locked())
        return QueryUnloadLocked();
    bool fCancel = false;
    try {
        // A refused write-back has put braces in place of the brackets; that
        // corrected text is written back, so the last typing is not lost.
        if (!Text1_Validate())
            Text1_Validate();
    } catch (...) {
    }
    if (m_fChanged && !m_fEndUnasked) {
        try {
            const int lButtons = (m_fSessionEnding ? MbYesNo : MbYesNoCancel) | MbIconQuestion;
            const int lAnswer = fwMsgBox(136, lButtons);
            // The end closed the question: it keeps the changes itself.
            if (lAnswer == IdCancel || EndIsRequested()) {
                fCancel = true;
            } else if (lAnswer == IdYes) {
                fCancel = !SaveBeforeClosing();
            } else {
                // "Nein": the changes go, and are not offered again.
                TheApp().DropRecovery();
            }
        } catch (...) {
            fwErrShow(ClassName, QStringLiteral("Form_QueryUnload"));
            fCancel = true;
        }
    }
    try {
        // The position stored for the window is its normal one.
        if (isMinimized())
            fwFramework().System().WindowTools().RestoreWindow(this);
    } catch (...) {
    }
    if (fCancel) {
        try {
            UpdateState(false);
        } catch (...) {
        }
    }
    return !fCancel;
}

// A save on the way out. One that fails (reported) or is declined keeps the
// window and its changes: closing now would lose them without a word.
bool frmMain::SaveBeforeClosing()
{
    try {
        if (!SaveOpenData(true))
            return false;
        DataSaved();
        return true;
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("Form_QueryUnload"));
        return false;
    }
}

void frmMain::Form_Unload()
{
    // A copied note does not outlive the program on the clipboard, nor is it
    // handed to a clipboard manager at the end.
    try {
        if (m_pClipboardGuard)
            m_pClipboardGuard->End();
    } catch (...) {
    }
    if (m_fHelpShown) {
        try {
            fwFramework().System().Help().CloseHelp(this);
            QCoreApplication::processEvents();
        } catch (...) {
        }
    }
    try {
        RegSave();
    } catch (...) {
    }
    try {
        m_Tray.reset();
    } catch (...) {
    }
    // Only the window that Main() showed ends the program; one made on its own
    // (a test, a tool) has no program behind it to end.
    if (MainWindow() == this)
        EndApp();
}
