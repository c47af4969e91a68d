// The main window and the recovery file: what is unsaved goes into it a
// moment after the last change (pApp::WriteRecovery: sealed, outside the data
// file's folder), so that a crash, a kill or a power cut costs at most that
// moment of typing; the next open of the data file offers to restore it.
#include "frmMain.h"

#include "cuSectionList.h"
#include "mConst.h"
#include "mFwModal.h"
#include "mMerge.h"
#include "mReservedChars.h"
#include "muFwHlp.h"
#include "pApp.h"

#include "tmfw/SecretBytes.h"

#include <QDate>
#include <QPlainTextEdit>
#include <QTimer>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("frmMain");
// Quiet time after a change before the recovery file is written.
constexpr int RecoveryMs = 1500;

} // namespace

void frmMain::CreateRecovery()
{
    m_pRecoveryTimer = new QTimer(this);
    m_pRecoveryTimer->setSingleShot(true);
    m_pRecoveryTimer->setInterval(RecoveryMs);
    connect(m_pRecoveryTimer, &QTimer::timeout, this, &frmMain::RecoveryTimer_Timeout);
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
        // The text being typed goes with it, as the lock's write-back takes
        // it (brackets as braces, nothing asked); the text box keeps its
        // mark and its undo.
        if (m_fTextChanged && lstSections->ListIndex() >= 0) {
            QString sText = Text1_RawText();
            const WipeOnExit wipe(sText);
            if (qbx::HasReservedChars(sText))
                sText = qbx::ReplaceReservedChars(sText);
            cuDataFileSection& entry = CurrentSection();
            if (sText != BoxText(entry.Value()))
                entry.SetValue(EntryText(sText));
        }
        TheApp().WriteRecovery();
    } catch (...) {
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
