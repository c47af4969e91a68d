/*
 * Builds a small modal dialog with two groups of settings and passes their values in and out
 * through a QVariantMap. Run is the whole round trip: FromSeam makes the dialog and fills its
 * fields from the map, exec waits for the user, and ToSeam writes the outcome back. The widgets
 * themselves hold the state in between, so ToSeam has to run after exec and before the dialog is
 * destroyed. After a cancel just the cancel mark is written.
 */
#include "frmOptions.h"

#include "mConst.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A day at most, as the settings store accepts.
constexpr int MaxSeconds = 86400;

QSpinBox* SecondsBox(QWidget* pParent, const QString& sName)
{
    auto* p = new QSpinBox(pParent);
    p->setObjectName(sName);
    // The special text below is shown at the minimum, so the range has to begin at 0 for it to
    // work. Values outside are clamped: 100000 becomes 86400 and -5 becomes 0.
    p->setRange(0, MaxSeconds);
    p->setSuffix(QStringLiteral(" Sekunden"));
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

    auto* pLock = new QGroupBox(QStringLiteral("Sperren"), this);
    txtLockAfter = SecondsBox(pLock, QStringLiteral("txtLockAfter"));
    chkLockOnScreenLock = new QCheckBox(
        QStringLiteral("Sperren, wenn der &Bildschirm gesperrt wird"), pLock);
    chkLockOnScreenLock->setObjectName(QStringLiteral("chkLockOnScreenLock"));
    chkLockOnMinimize = new QCheckBox(QStringLiteral("Beim &Minimieren sperren"), pLock);
    chkLockOnMinimize->setObjectName(QStringLiteral("chkLockOnMinimize"));
    auto* pLockForm = new QFormLayout;
    auto* pLockAfterLabel =
        new QLabel(QStringLiteral("&Automatisch sperren ohne Eingabe nach:"), pLock);
    // The buddy makes the label's mnemonic, Alt+A, move the focus to the number box; a plain label
    // cannot take it.
    pLockAfterLabel->setBuddy(txtLockAfter);
    pLockForm->addRow(pLockAfterLabel, txtLockAfter);
    auto* pLockBox = new QVBoxLayout(pLock);
    pLockBox->addLayout(pLockForm);
    pLockBox->addWidget(chkLockOnScreenLock);
    pLockBox->addWidget(chkLockOnMinimize);

    auto* pClip = new QGroupBox(QStringLiteral("Zwischenablage"), this);
    txtClearClipboard = SecondsBox(pClip, QStringLiteral("txtClearClipboard"));
    auto* pClipLabel =
        new QLabel(QStringLiteral("Kopierten Text &entfernen nach:"), pClip);
    pClipLabel->setBuddy(txtClearClipboard);
    auto* pClipForm = new QFormLayout(pClip);
    pClipForm->addRow(pClipLabel, txtClearClipboard);
    auto* pClipNote = new QLabel(
        QStringLiteral("Kopierter Text wird auch beim Sperren und beim Beenden entfernt, "
                       "solange er noch in der Zwischenablage steht."),
        pClip);
    pClipNote->setWordWrap(true);
    pClipForm->addRow(pClipNote);

    cmdButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Replacing the text leaves the button's role alone, so OK still raises accepted and Cancel
    // still raises rejected.
    cmdButtons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    cmdButtons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Abbrechen"));
    connect(cmdButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(cmdButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* pMain = new QVBoxLayout(this);
    pMain->addWidget(pLock);
    pMain->addWidget(pClip);
    pMain->addWidget(cmdButtons);
    setMinimumWidth(420);
    txtLockAfter->setFocus(Qt::OtherFocusReason);
}

// A missing key gives an invalid QVariant, which reads as 0 or false: a map without
// LockAfterSeconds shows "nie" in that box.
std::unique_ptr<frmOptions> frmOptions::FromSeam(const QVariantMap& vData)
{
    // The cast yields null when the key is missing or the object is no widget; the dialog then has
    // no parent.
    QWidget* pOwner =
        qobject_cast<QWidget*>(vData.value(QStringLiteral("pOwner")).value<QObject*>());
    auto pDlg = std::make_unique<frmOptions>(pOwner);
    pDlg->txtLockAfter->setValue(vData.value(QStringLiteral("LockAfterSeconds")).toInt());
    pDlg->chkLockOnScreenLock->setChecked(vData.value(QStringLiteral("LockOnScreenLock")).toBool());
    pDlg->chkLockOnMinimize->setChecked(vData.value(QStringLiteral("LockOnMinimize")).toBool());
    pDlg->txtClearClipboard->setValue(vData.value(QStringLiteral("ClearClipboardSeconds")).toInt());
    return pDlg;
}

void frmOptions::ToSeam(QVariantMap& vData) const
{
    // result() is Rejected until accept() has run, so a dialog that was never executed also counts
    // as cancelled.
    const bool fCancel = result() != QDialog::Accepted;
    vData.insert(QStringLiteral("chkCancel"), fCancel);
    // Leaving here keeps the caller's own values in the map, not the edited ones the user has just
    // discarded.
    if (fCancel)
        return;
    vData.insert(QStringLiteral("LockAfterSeconds"), txtLockAfter->value());
    vData.insert(QStringLiteral("LockOnScreenLock"), chkLockOnScreenLock->isChecked());
    vData.insert(QStringLiteral("LockOnMinimize"), chkLockOnMinimize->isChecked());
    vData.insert(QStringLiteral("ClearClipboardSeconds"), txtClearClipboard->value());
}

int frmOptions::Run(QVariantMap& vData)
{
    const std::unique_ptr<frmOptions> pDlg = FromSeam(vData);
    const int lResult = pDlg->exec();
    pDlg->ToSeam(vData);
    return lResult;
}
