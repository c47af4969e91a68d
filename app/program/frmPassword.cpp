#include "frmPassword.h"

#include "cuAppEx.h"
#include "cuGroupBox.h"
#include "cuPasswordEdit.h"
#include "mColours.h"
#include "mCommon.h"
#include "mConst.h"
#include "mFwModal.h"
#include "mPasswordRules.h"
#include "mPasswordStrength.h"
#include "mTwips.h"
#include "muFwHlp.h"
#include "pDataFileParser.h"
#include "tmfw/SecretBytes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tmfw;

namespace {

const QString FormName = QStringLiteral("frmPassword");
const QString WeakQuestion =
    QStringLiteral("Das neue Kennwort ist %1 und leicht zu erraten.\r\n\r\nMöchten Sie es "
                   "trotzdem verwenden?");

// Turns a missing framework into an FwError, so callers can use the reference without a null
// check. ShowPath asks fwApp() itself, because it can do without.
IFramework& Framework()
{
    IFramework* pFw = fwApp();
    if (!pFw)
        throw FwError(ErrCannotCreateObject, QStringLiteral("Das Framework ist nicht verfügbar."));
    return *pFw;
}

IRecentFiles& RecentFiles()
{
    cuAppEx* pAppEx = AppEx();
    if (!pAppEx)
        throw FwError(ErrCannotCreateObject,
                      QStringLiteral("Die Einstellungen sind nicht verfügbar."));
    return pAppEx->RecentFiles();
}

// The box is a hidden child that just stores a flag: the parent deletes it, and the object name
// lets it be found like any other control.
QCheckBox* ResultMark(const QString& sName, bool fChecked, QWidget* pParent)
{
    auto* p = new QCheckBox(pParent);
    p->setObjectName(sName);
    p->setChecked(fChecked);
    p->hide();
    return p;
}

void WipeText(QString& s)
{
    tmfw::SecretBytes::WipeString(s);
}

// Ties the cursor to a scope, so that it is restored on an exception too. Override cursors form a
// stack, hence each set needs exactly one restore.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

frmPassword::frmPassword(QWidget* pOwner)
    : QDialog(pOwner, (pOwner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(FormName);
    setWindowTitle(qbx::AppTitle + QStringLiteral(" - Kennwort"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);

    // The data file line: the file's name stands out, so that a file handed
    // over by a double click or the command line is recognised at a glance;
    // the full path below it tells two files of one name apart. Colours come
    // from the palette, so the lines read on light and dark themes alike.
    auto* pUpper = new cuGroupBox(this);
    Label1 = new QLabel(QStringLiteral("Datendatei:"), pUpper);
    Label1->setObjectName(QStringLiteral("Label1"));
    lblFile = new QLabel(pUpper);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setTextFormat(Qt::PlainText);
    lblFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont fileFont = font;
    fileFont.setBold(true);
    fileFont.setPointSizeF(font.pointSizeF() * 1.25);
    lblFile->setFont(fileFont);
    lblPath = new QLabel(pUpper);
    lblPath->setObjectName(QStringLiteral("lblPath"));
    lblPath->setTextFormat(Qt::PlainText);
    lblPath->setMinimumWidth(TwipsToPixels(4035, this));
    lblPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cmdMenu = new QToolButton(pUpper);
    cmdMenu->setObjectName(QStringLiteral("cmdMenu"));
    cmdMenu->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    cmdMenu->setToolTip(QStringLiteral("Andere Datendatei wählen"));
    cmdMenu->setAccessibleName(QStringLiteral("Andere Datendatei wählen"));
    cmdMenu->setFixedSize(TwipsToPixels(435, this), TwipsToPixels(315, this));
    auto* pUpperLayout = new QGridLayout(pUpper);
    pUpperLayout->addWidget(Label1, 0, 0);
    pUpperLayout->addWidget(lblFile, 1, 0);
    pUpperLayout->addWidget(lblPath, 2, 0);
    pUpperLayout->addWidget(cmdMenu, 0, 1, 3, 1, Qt::AlignVCenter);
    pUpperLayout->setColumnStretch(0, 1);

    // The password fields.
    auto* pLower = new cuGroupBox(this);
    lblLabel = new QLabel(pLower);
    lblLabel->setObjectName(QStringLiteral("lblLabel"));
    lblLabel->setWordWrap(true);
    lblLabel->setTextFormat(Qt::PlainText);
    lblLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblOld = new QLabel(QStringLiteral("&Bisheriges Kennwort"), pLower);
    lblOld->setObjectName(QStringLiteral("lblOld"));
    txtPWOld = new cuPasswordEdit(pLower);
    txtPWOld->setObjectName(QStringLiteral("txtPWOld"));
    lblOld->setBuddy(txtPWOld);
    txtPW = new cuPasswordEdit(pLower);
    txtPW->setObjectName(QStringLiteral("txtPW"));
    txtPW->setAccessibleName(QStringLiteral("Kennwort"));
    lbl2 = new QLabel(QStringLiteral("Wiederholung"), pLower);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    txtPW2 = new cuPasswordEdit(pLower);
    txtPW2->setObjectName(QStringLiteral("txtPW2"));
    lbl2->setBuddy(txtPW2);
    lblStrength = new QLabel(QStringLiteral("Stärke:"), pLower);
    lblStrength->setObjectName(QStringLiteral("lblStrength"));
    barStrength = new QProgressBar(pLower);
    barStrength->setObjectName(QStringLiteral("barStrength"));
    // Empty, then one step per grade.
    barStrength->setRange(0, 5);
    barStrength->setValue(0);
    barStrength->setTextVisible(true);
    barStrength->setAlignment(Qt::AlignCenter);
    barStrength->setAccessibleName(QStringLiteral("Stärke des Kennworts"));
    chkShow = new QCheckBox(QStringLiteral("Kennwort an&zeigen"), pLower);
    chkShow->setObjectName(QStringLiteral("chkShow"));
    cmdOK = new QPushButton(QStringLiteral("&OK"), pLower);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdOK->setEnabled(false);
    cmdCancel = new QPushButton(QStringLiteral("&Abbrechen"), pLower);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    for (QPushButton* p : {cmdOK, cmdCancel})
        p->setMinimumSize(TwipsToPixels(1035, this), TwipsToPixels(435, this));
    chkCancel = ResultMark(QStringLiteral("chkCancel"), true, pLower);
    chkReload = ResultMark(QStringLiteral("chkReload"), false, pLower);
    chkNewDataFile = ResultMark(QStringLiteral("chkNewDataFile"), false, this);

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    pButtons->addWidget(cmdOK);
    pButtons->addWidget(cmdCancel);
    pButtons->addStretch(1);
    auto* pStrength = new QHBoxLayout;
    pStrength->addWidget(lblStrength);
    pStrength->addWidget(barStrength, 1);
    auto* pLowerLayout = new QVBoxLayout(pLower);
    pLowerLayout->addWidget(lblOld);
    pLowerLayout->addWidget(txtPWOld);
    pLowerLayout->addSpacing(TwipsToPixels(120, this));
    pLowerLayout->addWidget(lblLabel);
    pLowerLayout->addWidget(txtPW);
    pLowerLayout->addSpacing(TwipsToPixels(120, this));
    pLowerLayout->addWidget(lbl2);
    pLowerLayout->addWidget(txtPW2);
    pLowerLayout->addLayout(pStrength);
    pLowerLayout->addWidget(chkShow);
    pLowerLayout->addSpacing(TwipsToPixels(120, this));
    pLowerLayout->addLayout(pButtons);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(TwipsToPixels(60, this), TwipsToPixels(60, this),
                                TwipsToPixels(60, this), TwipsToPixels(60, this));
    pLayout->addWidget(pUpper);
    pLayout->addWidget(pLower, 1);

    // The pop-up menu of the data file button.
    cRecent = new QMenu(this);
    cRecent->setObjectName(QStringLiteral("cRecent"));
    cRecent_Browse = cRecent->addAction(QStringLiteral("Datendatei öffnen ..."));
    cRecent_New = cRecent->addAction(QStringLiteral("Neue Datendatei anlegen"));

    setTabOrder(txtPWOld, txtPW);
    setTabOrder(txtPW, txtPW2);
    setTabOrder(txtPW2, chkShow);
    setTabOrder(chkShow, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, cmdMenu);

    connect(txtPWOld, &QLineEdit::textChanged, this, &frmPassword::UpdateOK);
    connect(txtPW, &QLineEdit::textChanged, this, &frmPassword::UpdateOK);
    connect(txtPW, &QLineEdit::textChanged, this, &frmPassword::UpdateStrength);
    connect(txtPW2, &QLineEdit::textChanged, this, &frmPassword::UpdateOK);
    connect(chkShow, &QCheckBox::toggled, this, &frmPassword::UpdateShown);
    connect(chkShow, &QCheckBox::pressed, this, &frmPassword::UpdateShown);
    connect(chkShow, &QCheckBox::released, this, &frmPassword::UpdateShown);
    connect(cmdOK, &QPushButton::clicked, this, &frmPassword::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPassword::reject);
    connect(cmdMenu, &QToolButton::clicked, this, &frmPassword::cmdMenu_Click);
    connect(cRecent_Browse, &QAction::triggered, this, &frmPassword::cRecent_Browse_Click);
    connect(cRecent_New, &QAction::triggered, this, &frmPassword::cRecent_New_Click);

    txtPW->setFocus();
}

frmPassword::~frmPassword()
{
    WipeStored();
}

void frmPassword::WipeStored()
{
    WipeText(m_sPW);
    WipeText(m_sSalt);
}

void frmPassword::pubInit(const QString& sDataFile, const QString& sPW, const QString& sSalt,
                          qbx::ePasswordMode eMode, bool fAllowBrowseButton)
{
    try {
        cmdMenu->setVisible(fAllowBrowseButton);
        const bool fRepeat = eMode != qbx::ePasswordMode::Query;
        lbl2->setVisible(fRepeat);
        txtPW2->setVisible(fRepeat);
        lblStrength->setVisible(fRepeat);
        barStrength->setVisible(fRepeat);
        const bool fOld = eMode == qbx::ePasswordMode::Change && !sPW.isEmpty();
        lblOld->setVisible(fOld);
        txtPWOld->setVisible(fOld);
        WipeStored();
        m_eMode = eMode;
        m_sPW = QString(sPW.constData(), sPW.size());
        m_sSalt = sSalt;

        // The labels get their final width from the layout; only then can
        // the prompt be fitted and the path be shortened to fit. The file's
        // name is in place before, as its line counts in the height.
        ShowPath(sDataFile);
        ShowPrompt(m_sReason.isEmpty() ? fwGetMsg(PromptMessage()) : m_sReason);
        ShowPath(sDataFile);

        UpdateStrength();
        UpdateOK();
        (AsksOld() ? txtPWOld : txtPW)->setFocus();

        if (fAllowBrowseButton) {
            IRecentFiles& recent = RecentFiles();
            if (cRecent_List.isEmpty()) {
                cRecent_List.append(cRecent->addSeparator());
                for (int i = 1; i <= recent.MaxCount(); ++i) {
                    QAction* pItem = cRecent->addAction(QString());
                    pItem->setCheckable(true);
                    pItem->setVisible(false);
                    connect(pItem, &QAction::triggered, this, [this, i] { cRecent_List_Click(i); });
                    cRecent_List.append(pItem);
                }
            }
            recent.AttachMenu(cRecent_List);
            recent.Refresh();
        }
    } catch (...) {
        fwErrRaise(0, FormName, QStringLiteral("pubInit"));
    }
}

void frmPassword::SetReason(const QString& sReason)
{
    // The reason takes the place of the usual prompt, which would speak of
    // opening the file and so contradict it.
    m_sReason = sReason;
    ShowPrompt(sReason.isEmpty() ? fwGetMsg(PromptMessage()) : sReason);
}

int frmPassword::PromptMessage() const
{
    return m_eMode == qbx::ePasswordMode::Create   ? 109
           : m_eMode == qbx::ePasswordMode::Change ? 134
                                                   : 119;
}

void frmPassword::ShowPrompt(const QString& sText)
{
    lblLabel->setText(sText);
    // A wrapped label does not tell the dialog's fixed size how tall it gets
    // at the width it is given: the width comes from the layout first, then
    // the height that the text needs there, so that no line is cut off and no
    // empty room is left below the text.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const int lLeast = TwipsToPixels(555, this);
    QWidget* pBox = lblLabel->parentWidget();
    auto fit = [this, pBox] {
        // The box's size is kept by the dialog's layout until the box says
        // it changed; that message would only come from the event loop.
        pBox->layout()->invalidate();
        pBox->updateGeometry();
        layout()->invalidate();
        layout()->activate();
        setFixedSize(sizeHint().expandedTo(QSize(TwipsToPixels(4905, this), 0)));
        layout()->activate();
    };
    // The width the label gets inside the box: a hidden dialog does not lay
    // out its boxes yet, so it is worked out from the margins around it.
    auto labelWidth = [this, pBox] {
        const QMargins outer = layout()->contentsMargins();
        const QMargins frame = pBox->contentsMargins();
        const QMargins inner = pBox->layout()->contentsMargins();
        return width() - outer.left() - outer.right() - frame.left() - frame.right() -
               inner.left() - inner.right();
    };
    for (int i = 0; i < 2; ++i) {
        fit();
        // The label's height for a width never falls below its least
        // height: that is let go first, or it would only ever grow.
        lblLabel->setMinimumHeight(0);
        lblLabel->setMaximumHeight(QWIDGETSIZE_MAX);
        // Half a line below the text keeps it off the field.
        lblLabel->setFixedHeight(qMax(lLeast, lblLabel->heightForWidth(labelWidth()) +
                                                  lblLabel->fontMetrics().lineSpacing() / 2));
    }
    fit();
}

void frmPassword::ShowPath(const QString& sPath)
{
    m_sPathTag = sPath;
    lblFile->setText(QFileInfo(sPath).fileName());
    lblFile->setToolTip(sPath);
    lblPath->setToolTip(sPath);
    IFramework* pFw = fwApp();
    lblPath->setText(pFw ? pFw->Settings().PathCompactor().CompactPath(sPath, lblPath, 0) : sPath);
}

bool frmPassword::AsksOld() const
{
    return m_eMode == qbx::ePasswordMode::Change && !m_sPW.isEmpty();
}

void frmPassword::UpdateOK()
{
    cmdOK->setEnabled(!txtPW->text().isEmpty() &&
                      (m_eMode == qbx::ePasswordMode::Query || !txtPW2->text().isEmpty()) &&
                      (!AsksOld() || !txtPWOld->text().isEmpty()));
}

void frmPassword::UpdateStrength()
{
    m_fWeakAsked = false;
    if (m_eMode == qbx::ePasswordMode::Query)
        return;
    const QString sPW = txtPW->text();
    const qbx::cuPasswordStrength strength =
        qbx::EstimatePasswordStrength(sPW, {QFileInfo(m_sPathTag).completeBaseName()});
    barStrength->setValue(sPW.isEmpty() ? 0 : strength.lScore + 1);
    barStrength->setFormat(sPW.isEmpty() ? QString() : qbx::PasswordStrengthWord(strength.lScore));
    // Red to green, so that the grade shows at a glance too. The word on the
    // bar takes whichever text colour of the palette stands out most from
    // the grade's colour, so that it reads on yellow as well as on red.
    static const QColor vColours[] = {QColor(0xC0, 0x20, 0x20), QColor(0xE0, 0x70, 0x10),
                                      QColor(0xD0, 0xB0, 0x00), QColor(0x50, 0xA0, 0x30),
                                      QColor(0x20, 0x80, 0x20)};
    const QColor chunk = vColours[qBound(0, strength.lScore, 4)];
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, chunk);
    pal.setColor(QPalette::HighlightedText, qbx::ReadableOn(chunk, palette()));
    barStrength->setPalette(pal);
}

void frmPassword::UpdateShown()
{
    // While the button is held the text is shown whatever the check state. After the release only
    // the check state counts, so pressing a checked box keeps the text visible until it is let go
    // and unchecked.
    const bool fShown = chkShow->isChecked() || chkShow->isDown();
    for (cuPasswordEdit* p : {txtPWOld, txtPW, txtPW2})
        p->SetShown(fShown);
}

void frmPassword::cmdOK_Click()
{
    try {
        // A click on a disabled default button cannot come from the user, but
        // the checks below assume text in the fields.
        if (!cmdOK->isEnabled())
            return;
        // The current password first: only who knows it may set another.
        if (AsksOld() && txtPWOld->text() != m_sPW) {
            fwMsgBox(112, MbIconExclamation);
            txtPWOld->setFocus();
            txtPWOld->SelectForRetyping();
            return;
        }
        const QString sPW = txtPW->text();
        // A new password is checked as quillbox-cli checks it; the password
        // of a file to open only for its length. Mode 0 keeps the verifier in
        // m_sPW, mode 1 has no current password.
        using qbx::ePasswordFault;
        const ePasswordFault eFault =
            m_eMode == qbx::ePasswordMode::Query
                ? (qbx::IsPasswordTooLong(sPW) ? ePasswordFault::TooLong : ePasswordFault::None)
                : qbx::NewPasswordFault(sPW,
                                        m_eMode == qbx::ePasswordMode::Change ? m_sPW : QString(),
                                        txtPW2->text());
        // OK is disabled while the field is empty; should a click come
        // through all the same, no empty password is taken.
        if (eFault == ePasswordFault::Empty)
            return;
        if (eFault != ePasswordFault::None) {
            fwMsgBox(qbx::PasswordFaultMessage(eFault),
                     eFault == ePasswordFault::TooLong ? MbIconStop : MbIconExclamation);
            (eFault == ePasswordFault::RepeatDiffers ? txtPW2 : txtPW)->setFocus();
            return;
        }
        if (m_eMode == qbx::ePasswordMode::Query && !sPW.isEmpty() && !m_sPW.isEmpty()) {
            bool fWrong = false;
            {
                const WaitCursor wait;
                fWrong = cuDataFileHeader::PWVerifier(sPW, m_sSalt, m_sPW) != m_sPW;
            }
            if (fWrong) {
                fwMsgBox(112, MbIconExclamation);
                // Selected, so the next try replaces the wrong password
                // instead of being added to it.
                txtPW->setFocus();
                txtPW->SelectForRetyping();
                return;
            }
        }
        if (m_eMode != qbx::ePasswordMode::Query && !m_fWeakAsked) {
            const qbx::cuPasswordStrength strength =
                qbx::EstimatePasswordStrength(sPW, {QFileInfo(m_sPathTag).completeBaseName()});
            if (qbx::IsWeakPassword(strength.lScore)) {
                // Asked once: a second OK with the same password keeps it.
                m_fWeakAsked = true;
                const QString sText = WeakQuestion.arg(qbx::PasswordStrengthWord(strength.lScore));
                if (fwModal().MessageBox(sText, qbx::AppTitle,
                                         MbYesNo | MbIconExclamation | MbDefButton2) != IdYes) {
                    txtPW->setFocus();
                    txtPW->SelectForRetyping();
                    return;
                }
            }
        }
        chkCancel->setChecked(false);
        done(QDialog::Accepted);
    } catch (...) {
        fwErrShow(FormName, QStringLiteral("cmdOK_Click"));
    }
}

void frmPassword::reject()
{
    // Esc, "&Abbrechen" and a close request of the window manager all cancel.
    chkCancel->setChecked(true);
    QDialog::reject();
}

void frmPassword::cmdMenu_Click()
{
    try {
        IRecentFiles& recent = RecentFiles();
        // The check marks are set afresh at each opening, as clicking a checkable item toggles it
        // and the shown file may have changed. The test against Count() comes first, so Item(i) is
        // not called for unused entries.
        for (int i = 1; i < cRecent_List.size(); ++i)
            cRecent_List[i]->setChecked(i <= recent.Count() &&
                                        IsSameFile(recent.Item(i).Path(), m_sPathTag));
        // popup returns at once; the choice arrives later through the triggered signals of the
        // actions.
        cRecent->popup(cmdMenu->mapToGlobal(QPoint(0, cmdMenu->height())));
    } catch (...) {
        // An exception must not escape from a slot into Qt's event loop, so the FwError of
        // RecentFiles() ends here too.
        fwErrShow(FormName, QStringLiteral("cmdMenu_Click"));
    }
}

void frmPassword::cRecent_Browse_Click()
{
    try {
        const QString sPath = OpenDataFileDialog(this);
        // An empty path means that no file was chosen. Choosing the file already shown is ignored
        // too, so the typed password stays.
        if (!sPath.isEmpty() && !IsSameFile(sPath, m_sPathTag))
            SelectFile(sPath);
    } catch (...) {
        fwErrShow(FormName, QStringLiteral("cmdBrowse"));
    }
}

// lIndex counts from 1, as in cRecent_List. If the file no longer exists the user may drop it from
// the list, and the dialog stays open whatever the answer.
void frmPassword::cRecent_List_Click(int lIndex)
{
    try {
        IRecentFiles& recent = RecentFiles();
        const QString sPath = recent.Item(lIndex).Path();
        if (!Framework().Library().StringTools().FileExists(sPath)) {
            if (fwMsgBox(146, MbYesNo | MbIconExclamation | MbDefButton2, {sPath}) == IdYes)
                recent.Remove(lIndex);
            return;
        }
        if (!IsSameFile(sPath, m_sPathTag))
            SelectFile(sPath);
        else
            fwMsgBox(147, MbIconExclamation, {sPath});
    } catch (...) {
        fwErrShow(FormName, QStringLiteral("cRecent_List_Click"));
    }
}

void frmPassword::cRecent_New_Click()
{
    try {
        // Calls done() directly and leaves chkCancel checked, so a caller has to look at
        // chkNewDataFile before it takes the result for a plain cancel.
        chkNewDataFile->setChecked(true);
        done(QDialog::Rejected);
    } catch (...) {
        fwErrShow(FormName, QStringLiteral("cRecent_New_Click"));
    }
}

// Ends the dialog so that the caller can start over with another file. What was typed was meant
// for the former file and is wiped first. chkCancel stays checked, so chkReload is what tells this
// from a cancel, and lblPathTag() then gives the new path.
void frmPassword::SelectFile(const QString& sPath)
{
    try {
        txtPW->Wipe();
        txtPW2->Wipe();
        ShowPath(sPath);
        chkReload->setChecked(true);
        RecentFiles().Add(sPath);
        done(QDialog::Rejected);
    } catch (...) {
        fwErrRaise(0, FormName, QStringLiteral("SelectFile"));
    }
}

std::unique_ptr<frmPassword> frmPassword::FromForm(const qbx::PasswordForm& form)
{
    auto pDlg = std::make_unique<frmPassword>(qobject_cast<QWidget*>(form.pOwner.data()));
    pDlg->pubInit(form.sDataFile, form.sPW, form.sSalt, form.eMode, form.fAllowBrowseButton);
    if (!form.sReason.isEmpty())
        pDlg->SetReason(form.sReason);
    return pDlg;
}

void frmPassword::ToForm(qbx::PasswordForm& form) const
{
    // The current password came in for the comparison of mode 2; it does not
    // go back.
    tmfw::SecretBytes::WipeString(form.sPW);
    form.chkCancel = chkCancel->isChecked();
    form.chkReload = chkReload->isChecked();
    form.chkNewDataFile = chkNewDataFile->isChecked();
    form.lblPathTag = lblPathTag();
    tmfw::SecretBytes::WipeString(form.txtPW);
    if (!form.chkCancel)
        form.txtPW = txtPW->TakeText();
}

int frmPassword::Run(qbx::PasswordForm& form)
{
    const std::unique_ptr<frmPassword> pDlg = FromForm(form);
    const int lResult = pDlg->exec();
    pDlg->ToForm(form);
    return lResult;
}

std::unique_ptr<frmPassword> frmPassword::FromSeam(const QVariantMap& vData)
{
    qbx::PasswordForm form;
    form.Read(vData);
    return FromForm(form);
}

void frmPassword::ToSeam(QVariantMap& vData) const
{
    qbx::PasswordForm form;
    form.Read(vData);
    ToForm(form);
    form.Write(vData);
}
