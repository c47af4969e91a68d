// The main window and the recovery file: what is unsaved goes into it a
// moment after the last change (pApp::WriteRecovery: sealed, outside the data
// file's folder), so that a crash, a kill or a power cut costs at most that
// moment of typing; the next open of the data file offers to restore it.
// With the option, the data are also saved a few seconds after the last
// change and when the window locks.
#include "frmMain.h"

#include "cuSectionList.h"
#include "mConst.h"
#include "mFwModal.h"
#include "mMerge.h"
#include "mReservedChars.h"
#include "muFwHlp.h"
#include "pApp.h"

#include "tmfw/SecretBytes.h"

#include <QApplication>
#include <QDate>
#include <QPlainTextEdit>
#include <QTimer>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("frmMain");
// Time after a change before the recovery file holds it (a timer that the
// next keys do not push back), and the quiet time before the automatic save.
constexpr int RecoveryMs = 1500;
constexpr int AutoSaveMs = 3000;

} // namespace

void frmMain::CreateRecovery()
{
    m_pRecoveryTimer = new QTimer(this);
    m_pRecoveryTimer->setSingleShot(true);
    m_pRecoveryTimer->setInterval(RecoveryMs);
    connect(m_pRecoveryTimer, &QTimer::timeout, this, &frmMain::RecoveryTimer_Timeout);
    m_pAutoSaveTimer = new QTimer(this);
    m_pAutoSaveTimer->setSingleShot(true);
    m_pAutoSaveTimer->setInterval(AutoSaveMs);
    connect(m_pAutoSaveTimer, &QTimer::timeout, this, &frmMain::AutoSave_Timeout);
    // The data file found at start-up; once the window stands in front.
    QTimer::singleShot(0, this, &frmMain::OfferRecovery);
}

void frmMain::RecoveryTimer_Timeout()
{
    // A timer has no caller to report to: a recovery file that cannot be
    // written is tried again after the next change, and the save says what
    // is wrong with the folder.
    try {
        if (!App() || !m_fChanged)
            return;
        // Locked, the sealed data were kept at the lock.
        if (Locked())
            return;
        TakeTypedText();
        TheApp().WriteRecovery();
    } catch (...) {
    }
}

// The text being typed goes into its entry, as the lock's write-back takes
// it (brackets as braces, nothing asked); the text box keeps its mark and its
// undo.
void frmMain::TakeTypedText()
{
    if (!m_fTextChanged || lstSections->ListIndex() < 0)
        return;
    QString sText = Text1_RawText();
    const WipeOnExit wipe(sText);
    if (qbx::HasReservedChars(sText))
        sText = qbx::ReplaceReservedChars(sText);
    cuDataFileSection& entry = CurrentSection();
    if (sText != BoxText(entry.Value()))
        entry.SetValue(EntryText(sText));
}

void frmMain::AutoSave_Timeout()
{
    if (!App() || !m_fChanged || !m_security.fAutoSave || Locked())
        return;
    // Not under an open question or menu: the next change saves.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return;
    try {
        TakeTypedText();
        const pApp::SaveResult result = TheApp().Save(true);
        if (result.e == pApp::eSaved::Replaced) {
            // Another program's version is merged by a save the user makes.
            ShowSyncNote(QStringLiteral("Die Datei wurde außerhalb dieses Fensters geändert. "
                                        "Beim Speichern werden die Änderungen mit Ihren "
                                        "zusammengeführt."));
            return;
        }
        m_fChanged = false;
        UpdateState(false);
    } catch (...) {
        // Said in the line, not in a box that comes from nowhere; the
        // recovery file still holds the changes.
        ShowSyncNote(QStringLiteral("Automatisch speichern ist fehlgeschlagen: %1")
                         .arg(FwError::Current().Description()));
    }
}

void frmMain::OfferRecovery()
{
    try {
        if (!App() || !TheApp().DataFile() || TheApp().IsLocked() || !TheApp().HasRecovery())
            return;
        const QString sText =
            QStringLiteral("Für die Datei '%1' liegen ungespeicherte Änderungen vom letzten "
                           "Mal vor, zum Beispiel nach einem Absturz.\r\n\r\nSollen sie "
                           "wiederhergestellt werden? Mit „Nein“ werden sie verworfen.")
                .arg(TheApp().DataFilename());
        if (fwModal().MessageBox(sText, qbx::AppTitle, MbYesNo | MbIconQuestion) != IdYes) {
            TheApp().DropRecovery();
            return;
        }
        const QString sSubject = SelectedSubject();
        qbx::MergeReport report;
        QString sIgnored;
        if (!TheApp().RestoreRecovery(QDate::currentDate(), report, sIgnored)) {
            if (!sIgnored.isEmpty())
                fwModal().MessageBox(
                    QStringLiteral("Die ungespeicherten Änderungen können nicht "
                                   "wiederhergestellt werden: %1\r\n\r\nDie Datei bleibt, wie "
                                   "sie ist.")
                        .arg(sIgnored),
                    qbx::AppTitle, MbIconExclamation);
            return;
        }
        DataMerged(sSubject);
        if (report.vConflicts.isEmpty()) {
            ShowSyncNote(QStringLiteral("Die ungespeicherten Änderungen wurden wiederhergestellt. "
                                        "Speichern Sie, um sie zu behalten."));
            return;
        }
        ReportMerge(report, QString());
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("OfferRecovery"));
    }
}
