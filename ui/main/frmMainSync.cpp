// The main window and a data file that changes on disk while it is open (a
// sync tool brought another machine's version): the disk watch (cuDiskWatch)
// says when, and the window shows it. Unchanged data here are reloaded
// quietly; changed data are merged by entry when they are saved. Conflict
// copies that sync tools leave beside the file are offered for merging, and
// "Zusammenführen ..." merges any other data file.
#include "frmMain.h"

#include "cuDataFileSections.h"
#include "cuDiskWatch.h"
#include "cuSectionList.h"
#include "mCommon.h"
#include "mConst.h"
#include "mForms.h"
#include "mFwModal.h"
#include "mMerge.h"
#include "muFwHlp.h"
#include "pApp.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("frmMain");
// How long a line about the file stays in the window.
constexpr int NoteMs = 10000;

// The question when a save finds the file replaced: merge (the default),
// overwrite or cancel.
int RunReplacedFileQuestion(qbx::ReplacedFileForm& form)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(qbx::AppTitle);
    box.setIcon(QMessageBox::Warning);
    box.setText(form.sText);
    QPushButton* pMerge = box.addButton(QStringLiteral("&Zusammenführen"), QMessageBox::AcceptRole);
    QPushButton* pOverwrite =
        box.addButton(QStringLiteral("&Überschreiben"), QMessageBox::DestructiveRole);
    QPushButton* pCancel = box.addButton(QStringLiteral("&Abbrechen"), QMessageBox::RejectRole);
    pMerge->setObjectName(QStringLiteral("cmdMerge"));
    pOverwrite->setObjectName(QStringLiteral("cmdOverwrite"));
    pCancel->setObjectName(QStringLiteral("cmdCancel"));
    box.setDefaultButton(pMerge);
    box.setEscapeButton(pCancel);
    box.exec();
    const QAbstractButton* pClicked = box.clickedButton();
    using eAnswer = qbx::ReplacedFileForm::eAnswer;
    form.answer = pClicked == pMerge       ? eAnswer::Merge
                  : pClicked == pOverwrite ? eAnswer::Overwrite
                                           : eAnswer::Cancel;
    return pClicked == pMerge ? 1 : 2;
}

QString SubjectList(const QStringList& v)
{
    QString s;
    for (const QString& sSubject : v)
        s += QStringLiteral("\r\n    ") + sSubject;
    return s;
}

// "1 neuer Eintrag", "2 neue Einträge": one part of the line that says what
// a conflict copy brought.
QString Counted(qsizetype n, const char* szOne, const char* szMany)
{
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? szOne : szMany));
}

// What a fold brings besides its conflict entries, as "2 geänderte Einträge,
// 1 neuer Eintrag" (empty when nothing).
QString FoldedParts(const qbx::MergeReport& report, bool fWithConflicts)
{
    QStringList vParts;
    if (!report.vChanged.isEmpty())
        vParts.append(Counted(report.vChanged.size(), "geänderter Eintrag", "geänderte Einträge"));
    if (!report.vAdded.isEmpty())
        vParts.append(Counted(report.vAdded.size(), "neuer Eintrag", "neue Einträge"));
    if (!report.vRemoved.isEmpty())
        vParts.append(Counted(report.vRemoved.size(), "gelöschter Eintrag", "gelöschte Einträge"));
    if (fWithConflicts && !report.vConflicts.isEmpty())
        vParts.append(Counted(report.vConflicts.size(), "Konflikteintrag", "Konflikteinträge"));
    return vParts.join(QStringLiteral(", "));
}

QString FoldedLine(const qbx::MergeReport& report, const QString& sCopy)
{
    const QString sParts = FoldedParts(report, true);
    QString s =
        sParts.isEmpty()
            ? QStringLiteral("Die Konfliktkopie '%1' enthält keine Änderungen, die "
                             "hier fehlen.")
                  .arg(sCopy)
            : QStringLiteral("Die Konfliktkopie '%1' wurde eingearbeitet: %2.").arg(sCopy, sParts);
    if (report.fTwoWay && report.Changes())
        s += QLatin1Char(' ') + qbx::TwoWayMergeNote();
    return s;
}

} // namespace

// ---------------------------------------------------------------- set-up

void frmMain::SyncInit()
{
    fwRegisterTypedForm<qbx::ReplacedFileForm>(&RunReplacedFileQuestion);

    mFile_Merge = new QAction(QStringLiteral("&Zusammenführen ..."), mFile);
    mFile_Merge->setObjectName(QStringLiteral("mFile_Merge"));
    connect(mFile_Merge, &QAction::triggered, this, &frmMain::mFile_Merge_Click);
    // After "Speichern unter ...", before the plain-text commands.
    QAction* pBefore = nullptr;
    for (QAction* p : mFile->actions())
        if (p->objectName() == QLatin1String("mFile_Bar0"))
            pBefore = p;
    mFile->insertAction(pBefore, mFile_Merge);

    // The line has a strip of its own under list and text, there only while
    // it is shown: nothing of a note is ever covered by it.
    auto* pStrip = new QStatusBar(this);
    pStrip->setObjectName(QStringLiteral("sbSync"));
    pStrip->setSizeGripEnabled(false);
    setStatusBar(pStrip);
    lblSync = new QLabel(pStrip);
    lblSync->setObjectName(QStringLiteral("lblSync"));
    lblSync->setWordWrap(true);
    lblSync->setTextFormat(Qt::PlainText);
    lblSync->setAutoFillBackground(true);
    lblSync->setFrameShape(QFrame::StyledPanel);
    lblSync->setMargin(Twips(60));
    // A note over the window's content, in the palette's colours for one
    // (pale yellow on light themes, the theme's own on dark ones).
    lblSync->setBackgroundRole(QPalette::ToolTipBase);
    lblSync->setForegroundRole(QPalette::ToolTipText);
    pStrip->addWidget(lblSync, 1);
    lblSync->hide();
    pStrip->hide();
    m_pNoteTimer = new QTimer(this);
    m_pNoteTimer->setSingleShot(true);
    connect(m_pNoteTimer, &QTimer::timeout, this, &frmMain::HideSyncNote);

    m_pDiskWatch = new cuDiskWatch(this);
    connect(m_pDiskWatch, &cuDiskWatch::ChangedOnDisk, this, &frmMain::CheckDiskChanges);
    connect(m_pDiskWatch, &cuDiskWatch::GoneFromDisk, this, &frmMain::DiskFileGone);
    connect(m_pDiskWatch, &cuDiskWatch::ConflictCopiesSeen, this, &frmMain::OfferConflictCopies);
    WatchDataFile();
}

void frmMain::WatchDataFile()
{
    if (m_pDiskWatch)
        m_pDiskWatch->Follow();
}

void frmMain::ShowSyncNote(const QString& sText)
{
    lblSync->setText(sText);
    lblSync->show();
    statusBar()->show();
    m_pNoteTimer->start(NoteMs);
}

void frmMain::HideSyncNote()
{
    m_pNoteTimer->stop();
    lblSync->hide();
    statusBar()->hide();
}

// ---------------------------------------------------------------- changes on disk

void frmMain::CheckDiskChanges()
{
    // Not while a dialog is open or another check runs: the next activation
    // or change looks again. Nor once the window ends: what it kept at the
    // end is not to be replaced by the file on disk.
    if (m_fSyncBusy || m_fEndUnasked || QApplication::activeModalWidget())
        return;
    try {
        if (!App() || !TheApp().DataFile())
            return;
        if (m_fChanged || m_fTextChanged) {
            // Nothing is taken from under the user's hands: the save merges.
            m_pDiskWatch->SkipOfferedVersion();
            ShowSyncNote(QStringLiteral("Die Datei wurde außerhalb dieses Fensters geändert, "
                                        "zum Beispiel auf einem anderen Rechner. Beim Speichern "
                                        "werden die Änderungen mit Ihren zusammengeführt."));
            return;
        }
        m_fSyncBusy = true;
        const QString sSubject = SelectedSubject();
        const bool fReloaded = TheApp().ReloadFromDisk();
        m_fSyncBusy = false;
        if (!fReloaded) {
            // Cancelled: not asked again for this version of the file.
            m_pDiskWatch->SkipOfferedVersion();
            return;
        }
        DataLoaded(sSubject);
        ShowSyncNote(QStringLiteral("Die Datei wurde außerhalb dieses Fensters geändert, zum "
                                    "Beispiel auf einem anderen Rechner, und neu geladen."));
    } catch (...) {
        m_fSyncBusy = false;
        fwErrShow(ClassName, QStringLiteral("CheckDiskChanges"));
    }
}

// The notes are in no file any more: they count as unsaved, so that
// "Speichern" writes them again and closing asks.
void frmMain::DiskFileGone()
{
    try {
        if (!App() || !TheApp().DataFile())
            return;
        UpdateState(true);
        ShowSyncNote(QStringLiteral("Die Datei '%1' wurde gelöscht oder verschoben. Ihre Notizen "
                                    "stehen nur noch in diesem Fenster; speichern Sie sie, um "
                                    "sie zu behalten.")
                         .arg(TheApp().DataFilename()));
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("DiskFileGone"));
    }
}

QString frmMain::SelectedSubject() const
{
    const int lIndex = lstSections->ListIndex();
    return lIndex < 0 ? QString() : lstSections->List(lIndex);
}

void frmMain::SelectSubject(const QString& sSubject)
{
    if (sSubject.isEmpty())
        return;
    for (int i = 0; i < lstSections->ListCount(); ++i) {
        if (cuDataFileSections::SameSubject(lstSections->List(i), sSubject)) {
            lstSections->SetListIndex(i);
            return;
        }
    }
}

// Merges the file on disk into the window's data (three-way); the data are
// marked changed and conflicts are listed. False when the user cancelled.
bool frmMain::MergeDiskChanges()
{
    m_fSyncBusy = true;
    try {
        const QString sSubject = SelectedSubject();
        qbx::MergeReport report;
        if (!TheApp().MergeFromDisk(QDate::currentDate(), report)) {
            m_fSyncBusy = false;
            return false;
        }
        DataMerged(sSubject);
        m_pDiskWatch->ClearSkipped();
        m_fSyncBusy = false;
        // The line that announced the merge is done with.
        m_pNoteTimer->stop();
        HideSyncNote();
        ReportMerge(report, QString());
        return true;
    } catch (...) {
        m_fSyncBusy = false;
        fwErrRaise(0, ClassName, QStringLiteral("MergeDiskChanges"));
    }
}

// What a merge did: conflicts in a short message, anything else in a line
// that goes away by itself. sOther names the file merged in ("" for the
// data file's own new version).
void frmMain::ReportMerge(const qbx::MergeReport& report, const QString& sOther)
{
    QString sDone;
    if (sOther.isEmpty())
        sDone = QStringLiteral("Die Änderungen aus der Datei wurden mit Ihren zusammengeführt.");
    else if (report.Changes()) {
        // What came in: new entries and the conflict entries that hold the
        // other side's texts.
        const qsizetype n =
            report.vAdded.size() + report.vChanged.size() + report.vConflicts.size();
        sDone = n == 1
                    ? QStringLiteral("Aus der Datei '%1' wurde 1 Eintrag übernommen.").arg(sOther)
                    : QStringLiteral("Aus der Datei '%1' wurden %2 Einträge übernommen.")
                          .arg(sOther)
                          .arg(n);
    } else
        sDone = QStringLiteral("Die Datei '%1' enthält keine Einträge, die hier fehlen oder "
                               "anders lauten.")
                    .arg(sOther);
    if (report.fTwoWay && report.Changes() && !sOther.isEmpty())
        sDone += QLatin1Char(' ') + qbx::TwoWayMergeNote();
    if (report.vConflicts.isEmpty()) {
        ShowSyncNote(sDone);
        return;
    }
    fwModal().MessageBox(
        sDone +
            QStringLiteral("\r\n\r\nDiese Einträge wurden auf beiden Seiten verschieden "
                           "geändert. Die andere Fassung steht jeweils in einem eigenen "
                           "Eintrag:") +
            SubjectList(report.vConflicts),
        qbx::AppTitle, MbIconInformation);
}

// The save's question about a replaced file. True when the caller may save
// (after a merge, or to overwrite: fOverwrite).
bool frmMain::AskReplacedFile(const QString& sReason, bool fOfferMerge, bool& fOverwrite)
{
    fOverwrite = false;
    if (!fOfferMerge) {
        const QString sText =
            sReason + QStringLiteral("\r\n\r\nMöchten Sie die Datei trotzdem mit den Daten aus "
                                     "diesem Fenster überschreiben?");
        fOverwrite = fwModal().MessageBox(sText, qbx::AppTitle,
                                          MbYesNo | MbIconExclamation | MbDefButton2) == IdYes;
        return fOverwrite;
    }
    qbx::ReplacedFileForm form;
    form.sText = sReason + QStringLiteral("\r\n\r\nZusammenführen übernimmt die Änderungen beider "
                                          "Seiten Eintrag für Eintrag; wo ein Eintrag auf beiden "
                                          "Seiten verschieden geändert wurde, bleiben beide "
                                          "Fassungen erhalten. Überschreiben ersetzt die Datei "
                                          "durch die Daten aus diesem Fenster.");
    fwShowForm(form);
    switch (form.answer) {
    case qbx::ReplacedFileForm::eAnswer::Overwrite:
        fOverwrite = true;
        return true;
    case qbx::ReplacedFileForm::eAnswer::Merge:
        return MergeDiskChanges();
    case qbx::ReplacedFileForm::eAnswer::Cancel:
        break;
    }
    return false;
}

// ---------------------------------------------------------------- merging other files

void frmMain::mFile_Merge_Click()
{
    try {
        if (!Text1_Validate())
            return;
        const QString sPath = OpenDataFileDialog(this);
        if (sPath.isEmpty())
            return;
        if (IsSameFile(sPath, TheApp().DataFilename())) {
            fwMsgBox(123, MbIconInformation);
            return;
        }
        MergeOtherFile(sPath);
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("mFile_Merge_Click"));
    }
}

void frmMain::MergeOtherFile(const QString& sPath)
{
    try {
        const QString sSubject = SelectedSubject();
        qbx::MergeReport report;
        if (!TheApp().MergeFile(sPath, QDate::currentDate(), report))
            return;
        if (report.Changes())
            DataMerged(sSubject);
        ReportMerge(report, sPath);
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("MergeOtherFile"));
    }
}

// Conflict copies beside the data file (there at the open, or put there by a
// sync tool while the window is open), each folded in once per run by the
// three-way rule; the program never deletes them.
void frmMain::OfferConflictCopies()
{
    if (m_fSyncBusy || m_fEndUnasked || QApplication::activeModalWidget())
        return;
    try {
        if (!App() || !TheApp().DataFile() || TheApp().IsLocked())
            return;
        for (const QString& sCopy : m_pDiskWatch->TakeNewConflictCopies()) {
            if (!Text1_Validate())
                return;
            FoldConflictCopy(sCopy);
        }
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("OfferConflictCopies"));
    }
}

// Folded at once where each side's edits land in their own entries; asked
// only where the fold would add conflict entries (the same entry changed
// differently on both sides). A line says what came in.
void frmMain::FoldConflictCopy(const QString& sCopy)
{
    try {
        const QString sSubject = SelectedSubject();
        const auto accept = [&sCopy](const qbx::MergeReport& r) {
            if (r.vConflicts.isEmpty())
                return true;
            QString sText = QStringLiteral("Neben der Datendatei liegt eine Konfliktkopie, die "
                                           "ein Synchronisationsprogramm angelegt hat:\r\n\r\n"
                                           "%1\r\n\r\n")
                                .arg(sCopy);
            if (r.fTwoWay)
                sText += qbx::TwoWayMergeNote() + QStringLiteral("\r\n\r\n");
            sText += QStringLiteral("Diese Einträge wurden hier und in der Kopie verschieden "
                                    "geändert; die Fassung der Kopie käme jeweils in einen "
                                    "eigenen Eintrag:") +
                     SubjectList(r.vConflicts);
            if (const QString sMore = FoldedParts(r, false); !sMore.isEmpty())
                sText += QStringLiteral("\r\n\r\nAußerdem würden ohne Konflikt übernommen: %1.")
                             .arg(sMore);
            sText += QStringLiteral("\r\n\r\nSoll die Kopie mit den geöffneten Daten "
                                    "zusammengeführt werden? Die Kopie selbst bleibt erhalten; "
                                    "Sie können sie danach löschen.");
            return fwModal().MessageBox(sText, qbx::AppTitle, MbYesNo | MbIconQuestion) == IdYes;
        };
        qbx::MergeReport report;
        if (!TheApp().MergeFile(sCopy, QDate::currentDate(), report, accept))
            return;
        if (report.Changes())
            DataMerged(sSubject);
        ShowSyncNote(FoldedLine(report, sCopy));
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("FoldConflictCopy"));
    }
}
