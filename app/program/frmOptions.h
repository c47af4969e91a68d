// The options of the lock and the clipboard (Extras > Optionen): after how
// many seconds without input the program locks, whether it locks with the
// screen and on minimising, and after how many seconds a copied note text
// leaves the clipboard. It changes nothing itself: the caller reads the values.
//
// Reached through the modal seam as "frmOptions" (docs/forms.md).
#pragma once

#include <QDialog>
#include <QVariantMap>

#include <memory>

class QCheckBox;
class QDialogButtonBox;
class QSpinBox;

class frmOptions : public QDialog
{
    Q_OBJECT
public:
    explicit frmOptions(QWidget* pOwner = nullptr);

    static std::unique_ptr<frmOptions> FromSeam(const QVariantMap& vData);
    void ToSeam(QVariantMap& vData) const;
    static int Run(QVariantMap& vData);

    QSpinBox* txtLockAfter = nullptr;
    QCheckBox* chkLockOnScreenLock = nullptr;
    QCheckBox* chkLockOnMinimize = nullptr;
    QSpinBox* txtClearClipboard = nullptr;
    QDialogButtonBox* cmdButtons = nullptr;
};
