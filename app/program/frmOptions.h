// The options of the lock and the clipboard (Extras > Optionen): after how
// many seconds without input the program locks, whether it locks with the
// screen and on minimising, and after how many seconds a copied note text
// leaves the clipboard. It changes nothing itself: the caller reads the values.
//
// Reached through the modal seam as "frmOptions" (docs/forms.md).
#pragma once

#include "mForms.h"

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

    // The seam's side (docs/forms.md): a dialog made from its form, its
    // answer written back into it, and both around a modal run; FromSeam and
    // ToSeam do the same with the seam's map.
    static std::unique_ptr<frmOptions> FromForm(const qbx::OptionsForm& form);
    void ToForm(qbx::OptionsForm& form) const;
    static int Run(qbx::OptionsForm& form);
    static std::unique_ptr<frmOptions> FromSeam(const QVariantMap& vData);
    void ToSeam(QVariantMap& vData) const;

    QSpinBox* txtLockAfter = nullptr;
    QCheckBox* chkLockOnScreenLock = nullptr;
    QCheckBox* chkLockOnMinimize = nullptr;
    QCheckBox* chkAutoSave = nullptr;
    QCheckBox* chkSaveOnLock = nullptr;
    QSpinBox* txtClearClipboard = nullptr;
    QDialogButtonBox* cmdButtons = nullptr;
};
