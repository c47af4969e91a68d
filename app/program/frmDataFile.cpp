/*
 * Shows the start-up choice of data file and reduces every way out of it to a path, a create-anew
 * flag and a cancel mark. The buttons and the recent-files menu either end in Choose(), which
 * stores the path and the flag and accepts, or in cmdQuit_Click(), which ticks the hidden
 * chkCancel and rejects. Run() shows the dialog modally and then has ToForm() copy the three
 * values into the caller's form. Browse() and Choose() let exceptions pass, so each handler that
 * Qt calls catches them and shows the error itself.
 */
#include "frmDataFile.h"

#include "cuAppEx.h"
#include "mCommon.h"
#include "mConst.h"
#include "mTwips.h"
#include "muFwHlp.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using namespace tmfw;

namespace {

const QString FormName = QStringLiteral("frmDataFile");

// Takes fractional points, as the sizes used here are not whole: at 96 dpi 9.75 points are 13
// pixels and 8.25 points are 11.
QFont SegoeUI(double dPoints)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSizeF(dPoints);
    return font;
}

} // namespace

// Qt::CustomizeWindowHint turns off the default title bar buttons, so only the ones listed appear
// and there is none to minimise or maximise. Without an owner the dialog is a window of its own.
frmDataFile::frmDataFile(QWidget* pOwner)
    : QDialog(pOwner, (pOwner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(FormName);
    setWindowTitle(qbx::AppTitle + QStringLiteral(" - Datendatei"));
    setFont(SegoeUI(9.75));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);

    // Never shown: it only carries the cancel mark from cmdQuit_Click() to ToForm(), and starts
    // unticked.
    chkCancel = new QCheckBox(this);
    chkCancel->setObjectName(QStringLiteral("chkCancel"));
    chkCancel->hide();

    auto* pFrame = new QGroupBox(QStringLiteral("Hinweis"), this);
    Label2 = new QLabel(QStringLiteral("Ihre Quillbox-Daten werden in einer verschlüsselten Datei "
                                       "mit der Erweiterung *.qbx gespeichert. "),
                        pFrame);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(QStringLiteral("Die Automatik konnte keine bereits bestehende Datei "
                                       "finden. Bitte wählen Sie daher eine der folgenden "
                                       "Optionen:"),
                        pFrame);
    Label3->setObjectName(QStringLiteral("Label3"));
    for (QLabel* p : {Label2, Label3}) {
        p->setWordWrap(true);
        p->setTextFormat(Qt::PlainText);
        p->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    auto* pFrameLayout = new QVBoxLayout(pFrame);
    pFrameLayout->addWidget(Label2);
    pFrameLayout->addWidget(Label3);

    cmdBrowse = new QPushButton(QStringLiteral("&Bestehende Datei öffnen"), this);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    cmdNew = new QPushButton(QStringLiteral("&Neue Datei anlegen"), this);
    cmdNew->setObjectName(QStringLiteral("cmdNew"));
    cmdQuit = new QPushButton(QStringLiteral("&Programm beenden"), this);
    cmdQuit->setObjectName(QStringLiteral("cmdQuit"));
    auto* pButtons = new QHBoxLayout;
    for (QPushButton* p : {cmdBrowse, cmdNew, cmdQuit}) {
        p->setFont(SegoeUI(8.25));
        // A minimum only, so that a larger font can still make the buttons taller; 375 twips are
        // 25 pixels at 96 dpi.
        p->setMinimumHeight(TwipsToPixels(375, this));
        pButtons->addWidget(p);
    }
    // Enter opens an existing file, the usual way on.
    cmdBrowse->setDefault(true);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(TwipsToPixels(135, this), TwipsToPixels(75, this),
                                TwipsToPixels(135, this), TwipsToPixels(135, this));
    pLayout->addWidget(pFrame, 1);
    pLayout->addLayout(pButtons);

    cRecent = new QMenu(this);
    cRecent->setObjectName(QStringLiteral("cRecent"));
    cRecent_Browse = cRecent->addAction(QStringLiteral("Andere Datei ..."));
    connect(cRecent_Browse, &QAction::triggered, this, [this] {
        // Browse() does not catch, and an exception must not escape from a slot into Qt's event
        // loop.
        try {
            Browse();
        } catch (...) {
            fwErrShow(FormName, QStringLiteral("Browse"));
        }
    });

    connect(cmdBrowse, &QPushButton::clicked, this, &frmDataFile::cmdBrowse_Click);
    connect(cmdNew, &QPushButton::clicked, this, &frmDataFile::cmdNew_Click);
    connect(cmdQuit, &QPushButton::clicked, this, &frmDataFile::cmdQuit_Click);

    // On load: the recent files into the pop-up menu. Without the settings
    // store the menu has no recent files and the button opens the dialog.
    try {
        IRecentFiles& recent = TheAppEx().RecentFiles();
        // The separator takes index 0, so that an entry's index in the list equals the number of
        // its recent file, which counts from 1. With a MaxCount() of 4 the list has five actions,
        // and file 3 is at index 3.
        cRecent_List.append(cRecent->addSeparator());
        for (int i = 1; i <= recent.MaxCount(); ++i) {
            // Every possible entry is made once, empty and hidden. Its number i is captured by
            // value, so a click reports the position in the list and the path is looked up only
            // then.
            QAction* pItem = cRecent->addAction(QString());
            pItem->setVisible(false);
            connect(pItem, &QAction::triggered, this, [this, i] { cRecent_List_Click(i); });
            cRecent_List.append(pItem);
        }
        recent.AttachMenu(cRecent_List);
        recent.Refresh();
    } catch (...) {
        fwErrShow(FormName, QStringLiteral("Form_Load"));
    }

    // Comes after all texts, fonts and layouts, as sizeHint() depends on them. expandedTo() takes
    // the larger value for width and height separately: at 96 dpi the least size is 428 x 161, so
    // a hint of 450 x 150 gives 450 x 161.
    setFixedSize(
        sizeHint().expandedTo(QSize(TwipsToPixels(6420, this), TwipsToPixels(2415, this))));
    cmdBrowse->setFocus();
}

// Both values are set before done() ends the modal loop, because ToForm() reads them right after.
// done() does not pass through reject(), so chkCancel stays unticked. Callers keep an empty path
// away from here.
void frmDataFile::Choose(const QString& sPath, bool fNew)
{
    m_sDataFile = sPath;
    m_fNewDataFile = fNew;
    done(QDialog::Accepted);
}

void frmDataFile::cmdBrowse_Click()
{
    try {
        // Asked anew at each click: once the last recent file is removed from the list, the next
        // click opens the file dialog directly. A null AppEx() leads there too.
        const bool fRecent = AppEx() && AppEx()->RecentFiles().Count() > 0;
        if (!fRecent) {
            Browse();
            return;
        }
        // popup() returns at once; the choice arrives later through the actions' triggered
        // signals. The point (0, height) puts the menu at the button's lower left corner.
        cRecent->popup(cmdBrowse->mapToGlobal(QPoint(0, cmdBrowse->height())));
    } catch (...) {
        fwErrShow(FormName, QStringLiteral("cmdBrowse_Click"));
    }
}

void frmDataFile::Browse()
{
    // An empty path means that nothing was chosen, and the dialog stays open for another try.
    const QString sPath = OpenDataFileDialog(this);
    if (!sPath.isEmpty())
        Choose(sPath, false);
}

void frmDataFile::cRecent_List_Click(int lIndex)
{
    try {
        IRecentFiles& recent = TheAppEx().RecentFiles();
        const QString sPath = recent.Item(lIndex).Path();
        // A listed file may have been moved or deleted since it was last used. The user is then
        // asked whether to drop the entry, with No as the default button, and the dialog stays
        // open whatever the answer.
        if (!fwStringTools().FileExists(sPath)) {
            if (fwMsgBox(146, MbYesNo | MbIconExclamation | MbDefButton2, {sPath}) == IdYes)
                recent.Remove(lIndex);
            return;
        }
        Choose(sPath, false);
    } catch (...) {
        fwErrShow(FormName, QStringLiteral("cRecent_List_Click"));
    }
}

void frmDataFile::cmdNew_Click()
{
    try {
        // An existing file of the chosen name is not deleted here: the new
        // data file replaces it only once it is written, so cancelling the
        // password afterwards keeps it.
        const QString sPath = NewDataFileDialog(this);
        if (!sPath.isEmpty())
            Choose(sPath, true);
    } catch (...) {
        fwErrShow(FormName, QStringLiteral("cmdNew_Click"));
    }
}

void frmDataFile::cmdQuit_Click()
{
    // Ticked before done(), so that the mark is set when Run() continues. done() is called
    // directly, since the overridden reject() leads back here and would recurse without end.
    chkCancel->setChecked(true);
    done(QDialog::Rejected);
}

void frmDataFile::reject()
{
    // Esc and the close box (QDialog turns closing a shown dialog into a
    // reject) end the program like "&Programm beenden". A dialog that has
    // hidden itself is closed by its caller without that.
    cmdQuit_Click();
}

void frmDataFile::ToForm(qbx::DataFileForm& form) const
{
    form.chkCancel = chkCancel->isChecked();
    form.pubDataFile = pubDataFile();
    form.fNewDataFile = pubNewDataFile();
}

int frmDataFile::Run(qbx::DataFileForm& form)
{
    // A missing owner, or one that is no widget, gives a null pointer here, and the dialog opens
    // as a window of its own.
    frmDataFile dlg(qobject_cast<QWidget*>(form.pOwner.data()));
    const int lResult = dlg.exec();
    // Read after exec() whatever its result, as the form needs the cancel mark as well as the
    // path.
    dlg.ToForm(form);
    return lResult;
}
