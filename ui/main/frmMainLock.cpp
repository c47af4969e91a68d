// The lock of the main window: "Sperren" and the automatic triggers, the
// unlock view, the options of the lock and the clipboard, and closing while
// locked. While locked the notes exist only sealed in the document
// (pApp::Lock); the window holds no subject and no text.
#include "frmMain.h"

#include "cuAppEx.h"
#include "cuClipboardGuard.h"
#include "cuDataFile.h"
#include "cuDiskWatch.h"
#include "cuFilterEdit.h"
#include "cuLockTriggers.h"
#include "cuPasswordEdit.h"
#include "cuScreenLockListener.h"
#include "cuSectionList.h"
#include "cuUnlockView.h"
#include "frmFind.h"
#include "mConst.h"
#include "mForms.h"
#include "mFwModal.h"
#include "mReservedChars.h"
#include "muFwHlp.h"
#include "pApp.h"

#include "tmfw/SecretBytes.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QThread>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("frmMain");

struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The program's main event loop runs at level 1; a modal window or a menu run
// by exec() adds a level. A test without a loop runs at 0.
bool InNestedLoop()
{
    return QThread::currentThread()->loopLevel() > 1;
}

} // namespace

void frmMain::CreateLock()
{
    m_pClipboardGuard = new cuClipboardGuard(this);
    m_pLockTriggers = new cuLockTriggers(this);
    connect(m_pLockTriggers, &cuLockTriggers::LockRequested, this, &frmMain::RequestLock);
    m_lockRetry.setInterval(100);
    connect(&m_lockRetry, &QTimer::timeout, this, &frmMain::LockRetry_Timeout);
    cuSecuritySettings settings;
    try {
        settings = cuSecuritySettings::Read(TheAppEx().Registry());
    } catch (...) {
        // Without the settings store the defaults hold: locking after five
        // minutes is the safe side.
    }
    ApplySecuritySettings(settings);
    m_pLockTriggers->ScreenLock().ListenDefault();
}

void frmMain::ApplySecuritySettings(const cuSecuritySettings& settings)
{
    m_security = settings;
    if (m_pLockTriggers)
        m_pLockTriggers->Apply(settings);
    if (m_pClipboardGuard)
        m_pClipboardGuard->SetSeconds(settings.lClearClipboardSeconds);
}

bool frmMain::CanLock() const
{
    // Plain-text mode has nothing to seal with, and its file on disk is clear
    // text anyway.
    const pApp* p = App();
    return p && !p->IsLocked() && !p->IsPlainText() && p->HasPW() && p->DataFile();
}

// ---------------------------------------------------------------- commands

void frmMain::mFile_Lock_Click()
{
    try {
        Lock();
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("Lock"));
    }
}

void frmMain::mExtras_Options_Security_Click()
{
    try {
        qbx::OptionsForm form;
        form.LockAfterSeconds = m_security.lLockAfterSeconds;
        form.LockOnScreenLock = m_security.fLockOnScreenLock;
        form.LockOnMinimize = m_security.fLockOnMinimize;
        form.ClearClipboardSeconds = m_security.lClearClipboardSeconds;
        form.AutoSave = m_security.fAutoSave;
        form.SaveOnLock = m_security.fSaveOnLock;
        form.pOwner = this;
        fwShowForm(form);
        if (form.chkCancel)
            return;
        const auto seconds = [](int l) { return qBound(0, l, cuSecuritySettings::MaxSeconds); };
        cuSecuritySettings settings;
        settings.lLockAfterSeconds = seconds(form.LockAfterSeconds);
        settings.fLockOnScreenLock = form.LockOnScreenLock;
        settings.fLockOnMinimize = form.LockOnMinimize;
        settings.lClearClipboardSeconds = seconds(form.ClearClipboardSeconds);
        settings.fAutoSave = form.AutoSave;
        settings.fSaveOnLock = form.SaveOnLock;
        // In effect at once, also when the settings store cannot keep them.
        ApplySecuritySettings(settings);
        settings.Save(TheAppEx().Registry());
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("Options"));
    }
}

// ---------------------------------------------------------------- locking

void frmMain::RequestLock()
{
    if (!CanLock())
        return;
    QWidget* pModal = QApplication::activeModalWidget();
    if (!pModal && !InNestedLoop() && !QApplication::activePopupWidget()) {
        m_fLockPending = false;
        m_lockRetry.stop();
        mFile_Lock_Click();
        return;
    }
    // A dialog or a menu is open, and a command may wait for its answer: the
    // dialog is cancelled, and the lock follows once the command has ended.
    // A question that cannot be cancelled keeps the lock waiting.
    m_fLockPending = true;
    if (QWidget* pPopup = QApplication::activePopupWidget())
        pPopup->close();
    if (auto* pDialog = qobject_cast<QDialog*>(pModal))
        pDialog->reject();
    m_lockRetry.start();
}

void frmMain::LockRetry_Timeout()
{
    if (!m_fLockPending || !CanLock()) {
        m_fLockPending = false;
        m_lockRetry.stop();
        return;
    }
    RequestLock();
}

// The write-back of the lock asks nothing: brackets become braces without
// message 133, as a lock may come while nobody is there to answer.
void frmMain::QuietWriteBack()
{
    if (lstSections->ListIndex() < 0)
        return;
    QString sText = Text1_RawText();
    if (qbx::HasReservedChars(sText))
        sText = qbx::ReplaceReservedChars(sText);
    cuDataFileSection& entry = CurrentSection();
    if (sText != BoxText(entry.Value())) {
        entry.SetValue(EntryText(sText));
        m_fChanged = true;
    }
    SecretBytes::WipeString(sText);
    m_fTextChanged = false;
}

bool frmMain::Lock()
{
    if (!CanLock())
        return false;
    try {
        QuietWriteBack();
        // The unlock fills the list anew, unfiltered: the line to select again
        // is counted among all lines, and the typed filter goes with the notes.
        WipeTypedWords();
        m_lLockedIndex = lstSections->ListIndex();
        m_fLockedInText = focusWidget() == Text1;
        m_lLockedCursor = Text1->textCursor().position();
        m_lLockedAnchor = Text1->textCursor().anchor();
        m_lLockedScroll = Text1->verticalScrollBar()->value();
        // Sealing comes before anything is emptied: when it fails, the window
        // stays as it was and says why.
        TheApp().Lock();
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("Lock"));
        return false;
    }
    // The sealed data are what a crash while locked would leave: saved now
    // when the option says so (no password needed), else kept in the
    // recovery file.
    if (m_fChanged) {
        try {
            if (m_security.fSaveOnLock && TheApp().Save(true).e == pApp::eSaved::Saved)
                m_fChanged = false;
            else
                TheApp().WriteRecovery();
        } catch (...) {
            // A save or recovery file that fails is no reason not to lock;
            // the changes stay sealed in memory, and the next save reports.
            try {
                TheApp().WriteRecovery();
            } catch (...) {
            }
        }
    }
    m_fLockPending = false;
    m_lockRetry.stop();

    // What the program owns of the notes goes: the list, the text box with
    // its undo history, the search windows and a copied text.
    for (frmFind* pFind : findChildren<frmFind*>()) {
        pFind->Wipe();
        pFind->close();
    }
    // A word selected in the filter or the search field is the desktop's
    // middle-click selection, held by this program until another takes it.
    if (QClipboard* pClipboard = QGuiApplication::clipboard())
        if (pClipboard->supportsSelection() && pClipboard->ownsSelection())
            pClipboard->clear(QClipboard::Selection);
    if (m_pClipboardGuard)
        m_pClipboardGuard->Clear();
    m_fLoading = true;
    lstSections->SetItems({});
    Text1->document()->setUndoRedoEnabled(false);
    Text1->clear();
    Text1->document()->setUndoRedoEnabled(true);
    m_fLoading = false;

    if (!m_pUnlockView) {
        m_pUnlockView = new cuUnlockView(this);
        m_pUnlockView->hide();
        connect(m_pUnlockView, &cuUnlockView::Unlock, this, &frmMain::UnlockView_Unlock);
        connect(m_pUnlockView, &cuUnlockView::Quit, this, [this] { mFile_Quit_Click(); });
    }
    // The list and the text box stay the window's, hidden, for the unlock.
    m_pHeldCentral = takeCentralWidget();
    m_pHeldCentral->setParent(this);
    m_pHeldCentral->hide();
    setCentralWidget(m_pUnlockView);
    m_pUnlockView->show();
    SetLockedMenus(true);
    if (m_pLockTriggers)
        m_pLockTriggers->SetArmed(false);
    try {
        m_pUnlockView->Start(TheApp().DataFilename());
    } catch (...) {
        m_pUnlockView->Start(QString());
    }
    return true;
}

// Only quitting, the help and the window's own restore stay while locked.
void frmMain::SetLockedMenus(bool fLocked)
{
    if (fLocked) {
        const QList<QAction*> vKeep = {mFile->menuAction(), mFile_Quit, mHelp->menuAction(),
                                       mHelp_Help,          mHelp_Info, cTray_Restore,
                                       cTray_Quit};
        m_vLockedActions.clear();
        for (QAction* p : findChildren<QAction*>()) {
            auto* pOwner = qobject_cast<QWidget*>(p->parent());
            if (vKeep.contains(p) || p->isSeparator() ||
                (pOwner && m_pUnlockView && m_pUnlockView->isAncestorOf(pOwner)) ||
                pOwner == m_pUnlockView)
                continue;
            m_vLockedActions.insert(p, p->isEnabled());
            p->setEnabled(false);
        }
        return;
    }
    for (auto it = m_vLockedActions.cbegin(); it != m_vLockedActions.cend(); ++it)
        if (it.key())
            it.key()->setEnabled(it.value());
    m_vLockedActions.clear();
}

// The filter's words, in the field and in the hits kept for narrowing, are
// overwritten before they are let go: they tell what the user looked for.
void frmMain::WipeTypedWords()
{
    for (cuFilterHits& known : m_vFilterHits)
        known.filter.Wipe();
    txtFilter->Wipe();
    ClearFilterQuietly();
}

// ---------------------------------------------------------------- unlocking

void frmMain::UnlockView_Unlock()
{
    QString sPW = m_pUnlockView->Password();
    const WipeOnExit wipe(sPW);
    try {
        Unlock(sPW);
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("Unlock"));
    }
}

bool frmMain::Unlock(const QString& sPW)
{
    if (!Locked())
        return true;
    bool fOpened = false;
    try {
        const WaitCursor wait;
        fOpened = TheApp().Unlock(sPW);
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("Unlock"));
        return false;
    }
    if (!fOpened) {
        try {
            fwMsgBox(112, MbIconExclamation);
        } catch (...) {
        }
        if (m_pUnlockView)
            m_pUnlockView->SelectPassword();
        return false;
    }

    if (m_pUnlockView) {
        m_pUnlockView->Wipe();
        takeCentralWidget();
        m_pUnlockView->setParent(this);
        m_pUnlockView->hide();
    }
    if (m_pHeldCentral) {
        setCentralWidget(m_pHeldCentral);
        // Hidden on purpose at the lock, so the layout would not show it.
        m_pHeldCentral->show();
    }
    SetLockedMenus(false);
    m_fTextChanged = false;
    try {
        // The list as it was, the same line selected, the text and where the
        // cursor stood; the changed mark was never touched.
        FillList();
        const int lCount = lstSections->ListCount();
        if (m_lLockedIndex > 0 && m_lLockedIndex < lCount)
            lstSections->SetListIndex(m_lLockedIndex);
        // A selection (a search hit, words marked to replace) stays selected,
        // so the keys typed after the unlock act on it as they would have.
        const int lLast = Text1->document()->characterCount() - 1;
        QTextCursor cursor = Text1->textCursor();
        cursor.setPosition(qBound(0, m_lLockedAnchor, lLast));
        cursor.setPosition(qBound(0, m_lLockedCursor, lLast), QTextCursor::KeepAnchor);
        Text1->setTextCursor(cursor);
        Text1->verticalScrollBar()->setValue(m_lLockedScroll);
        UpdateState(false);
        // Back where it was: in the text box, or else in the list (the
        // filter's word went with the lock).
        if (m_fLockedInText)
            FocusText();
        else
            FocusList();
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("Unlock"));
    }
    if (m_pLockTriggers)
        m_pLockTriggers->SetArmed(true);
    // A file replaced or removed while the data were sealed is reloaded or
    // announced now, as when it happens with the window open.
    if (m_pDiskWatch)
        m_pDiskWatch->CheckNow();
    return true;
}

// ---------------------------------------------------------------- closing while locked

// Nobody is asked: whoever closes a locked window may not be the one who made
// the changes, so they are saved (sealed, as they are; the previous file
// becomes the ".bak") rather than dropped. A file replaced by another program
// meanwhile is only overwritten when the user says so (sealed data cannot be
// merged); No, or a save that fails, keeps the window and its changes.
bool frmMain::QueryUnloadLocked()
{
    // At the end, nobody asked, the changes are kept already.
    const bool fCancel = m_fChanged && !m_fEndUnasked && !SaveBeforeClosing();
    try {
        if (isMinimized())
            fwFramework().System().WindowTools().RestoreWindow(this);
    } catch (...) {
    }
    return !fCancel;
}
