/*
 * Builds the options dialog and carries its values between the widgets and the caller's form.
 * FromForm() fills the widgets, the modal run lets the user change them, and ToForm() writes them
 * back only after OK. Run() does these steps in one call, while FromSeam() and ToSeam() wrap the
 * two halves for a caller that holds a map and runs the dialog itself.
 */
#include "frmOptions.h"

#include "cuGroupBox.h"
#include "mConst.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A day at most, as the settings store accepts.
constexpr int MaxSeconds = 86400;

// Makes a spin box for a number of seconds, owned by pParent. It shows 0 as "nie", 1 as "1
// Sekunde" and 2 as "2 Sekunden".
QSpinBox* SecondsBox(QWidget* pParent, const QString& sName)
{
    auto* p = new QSpinBox(pParent);
    p->setObjectName(sName);
    // The lower end has to stay 0: Qt shows the special text at the minimum, whatever number that
    // is. Values outside are clamped, so 90000 becomes 86400.
    p->setRange(0, MaxSeconds);
    // "1 Sekunde", else "Sekunden".
    const auto suffix = [p](int l) {
        p->setSuffix(l == 1 ? QStringLiteral(" Sekunde") : QStringLiteral(" Sekunden"));
    };
    // valueChanged fires only on a change, so the suffix for the starting value is set by hand.
    suffix(p->value());
    // The box is also the context object, which ends the connection together with it. Setting a
    // suffix leaves the value alone, so the handler does not trigger itself.
    QObject::connect(p, &QSpinBox::valueChanged, p, suffix);
    // 0 reads as what it means.
    p->setSpecialValueText(QStringLiteral("nie"));
    p->setAccelerated(true);
    return p;
}

} // namespace

frmOptions::frmOptions(QWidget* pOwner) : QDialog(pOwner)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(qbx::AppTitle + QStringLiteral(" - Optionen"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // No tab order is set, so the Tab key follows the order in which the widgets are created. A
    // new field belongs at the place in this code where it appears on screen.
    auto* pLock = new cuGroupBox(QStringLiteral("Sperren"), this);
    txtLockAfter = SecondsBox(pLock, QStringLiteral("txtLockAfter"));
    chkLockOnScreenLock =
        new QCheckBox(QStringLiteral("Sperren, wenn der &Bildschirm gesperrt wird"), pLock);
    chkLockOnScreenLock->setObjectName(QStringLiteral("chkLockOnScreenLock"));
    chkLockOnMinimize = new QCheckBox(QStringLiteral("Beim &Minimieren sperren"), pLock);
    chkLockOnMinimize->setObjectName(QStringLiteral("chkLockOnMinimize"));
    auto* pLockForm = new QFormLayout;
    auto* pLockAfterLabel =
        new QLabel(QStringLiteral("Automatisch sperren ohne Eingabe &nach:"), pLock);
    // A label cannot take the focus, so its access key goes to the buddy. The keys N, B, M, S, P,
    // E, O and A are each used once in this dialog; a key used twice would only move the focus
    // between its widgets.
    pLockAfterLabel->setBuddy(txtLockAfter);
    pLockForm->addRow(pLockAfterLabel, txtLockAfter);
    auto* pLockBox = new QVBoxLayout(pLock);
    // The form layout was made without a parent; adding it here hands it to the box's layout.
    pLockBox->addLayout(pLockForm);
    pLockBox->addWidget(chkLockOnScreenLock);
    pLockBox->addWidget(chkLockOnMinimize);

    auto* pSave = new cuGroupBox(QStringLiteral("Speichern"), this);
    chkAutoSave =
        new QCheckBox(QStringLiteral("Nach jeder Änderung automatisch &speichern"), pSave);
    chkAutoSave->setObjectName(QStringLiteral("chkAutoSave"));
    chkSaveOnLock = new QCheckBox(QStringLiteral("Beim S&perren speichern"), pSave);
    chkSaveOnLock->setObjectName(QStringLiteral("chkSaveOnLock"));
    auto* pSaveBox = new QVBoxLayout(pSave);
    pSaveBox->addWidget(chkAutoSave);
    pSaveBox->addWidget(chkSaveOnLock);

    auto* pClip = new cuGroupBox(QStringLiteral("Zwischenablage"), this);
    txtClearClipboard = SecondsBox(pClip, QStringLiteral("txtClearClipboard"));
    auto* pClipLabel = new QLabel(QStringLiteral("Kopierten Text &entfernen nach:"), pClip);
    pClipLabel->setBuddy(txtClearClipboard);
    auto* pClipForm = new QFormLayout(pClip);
    pClipForm->addRow(pClipLabel, txtClearClipboard);
    auto* pClipNote = new QLabel(
        QStringLiteral("Kopierter Text wird auch beim Sperren und beim Beenden entfernt, "
                       "solange er noch in der Zwischenablage steht."),
        pClip);
    pClipNote->setWordWrap(true);
    // A row with a single widget spans both columns, which gives the wrapped text the full width.
    pClipForm->addRow(pClipNote);
    // Parcellite, Diodon and Clipman heed no mark of a secret: only the user
    // can keep a note out of their history (the manual says how).
    auto* pClipHistory = new QLabel(
        QStringLiteral("Parcellite, Diodon und Clipman merken sich kopierten Text trotzdem; "
                       "siehe Hilfe."),
        pClip);
    pClipHistory->setObjectName(QStringLiteral("lblClipboardHistory"));
    pClipHistory->setWordWrap(true);
    pClipForm->addRow(pClipHistory);

    cmdButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only the captions change. The buttons keep their roles, so the box still sends accepted and
    // rejected for them.
    cmdButtons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    cmdButtons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Abbrechen"));
    // accept() and reject() set the result() that ToForm() goes by. Esc and the close box end in
    // reject() as well.
    connect(cmdButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(cmdButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* pMain = new QVBoxLayout(this);
    pMain->addWidget(pLock);
    pMain->addWidget(pSave);
    pMain->addWidget(pClip);
    pMain->addWidget(cmdButtons);
    setMinimumWidth(420);
    txtLockAfter->setFocus(Qt::OtherFocusReason);
}

std::unique_ptr<frmOptions> frmOptions::FromForm(const qbx::OptionsForm& form)
{
    auto pDlg = std::make_unique<frmOptions>(qobject_cast<QWidget*>(form.pOwner.data()));
    // The spin boxes clamp what they are given: 100000 seconds show as 86400, and OK then writes
    // 86400 back to the form.
    pDlg->txtLockAfter->setValue(form.LockAfterSeconds);
    pDlg->chkLockOnScreenLock->setChecked(form.LockOnScreenLock);
    pDlg->chkLockOnMinimize->setChecked(form.LockOnMinimize);
    pDlg->txtClearClipboard->setValue(form.ClearClipboardSeconds);
    pDlg->chkAutoSave->setChecked(form.AutoSave);
    pDlg->chkSaveOnLock->setChecked(form.SaveOnLock);
    return pDlg;
}

void frmOptions::ToForm(qbx::OptionsForm& form) const
{
    // result() is Accepted only after OK, so a dialog that was never run counts as cancelled too.
    form.chkCancel = result() != QDialog::Accepted;
    // After a cancel the form keeps the values it came with; only its chkCancel is set.
    if (form.chkCancel)
        return;
    form.LockAfterSeconds = txtLockAfter->value();
    form.LockOnScreenLock = chkLockOnScreenLock->isChecked();
    form.LockOnMinimize = chkLockOnMinimize->isChecked();
    form.ClearClipboardSeconds = txtClearClipboard->value();
    form.AutoSave = chkAutoSave->isChecked();
    form.SaveOnLock = chkSaveOnLock->isChecked();
}

int frmOptions::Run(qbx::OptionsForm& form)
{
    const std::unique_ptr<frmOptions> pDlg = FromForm(form);
    const int lResult = pDlg->exec();
    pDlg->ToForm(form);
    return lResult;
}

std::unique_ptr<frmOptions> frmOptions::FromSeam(const QVariantMap& vData)
{
    // The form may end with this call, since FromForm() has put its values into the widgets by
    // then.
    qbx::OptionsForm form;
    form.Read(vData);
    return FromForm(form);
}

void frmOptions::ToSeam(QVariantMap& vData) const
{
    qbx::OptionsForm form;
    // The map is read first because ToForm() leaves the values alone after a cancel. Write() then
    // works from those that came in, not from the defaults of a fresh form.
    form.Read(vData);
    ToForm(form);
    form.Write(vData);
}
