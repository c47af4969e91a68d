// The one dialog through which the user gives a data file's password: for an
// existing file (mode 0), for a file about to be created (mode 1, typed twice)
// and as the new password of the open file (mode 2, typed twice, after the
// current one). A new password's strength is shown as it is typed, and a
// weak one is kept only when the user says so once. At start-up
// it also lets the user switch to another data file or ask for a new one. It
// opens nothing itself: it sets its result marks, hides itself, and the
// caller reads them.
//
// Reached through the modal seam as "frmPassword" (docs/forms.md).
#pragma once

#include "mForms.h"

#include <QDialog>
#include <QList>
#include <QVariantMap>

#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class cuPasswordEdit;

class frmPassword : public QDialog
{
    Q_OBJECT
public:
    // Without an owner the dialog is a window of its own with its own
    // taskbar entry (at start-up no other window exists).
    explicit frmPassword(QWidget* pOwner = nullptr);
    ~frmPassword() override;

    // sPW: mode 0 the verifier stored in the file's header ("" accepts any
    // password), mode 2 the current password; sSalt: mode 0 the header's salt.
    void pubInit(const QString& sDataFile, const QString& sPW, const QString& sSalt,
                 qbx::ePasswordMode eMode, bool fAllowBrowseButton);

    // Says why the password is asked for (a file changed on another machine,
    // a file to merge) in place of the usual prompt; "" brings that back.
    void SetReason(const QString& sReason);

    // The full path of the data file shown (another one after chkReload).
    QString lblPathTag() const { return m_sPathTag; }

    // The seam's side (docs/forms.md): a dialog made and initialised from
    // its form, its result marks written back into it, and both around a
    // modal run; FromSeam and ToSeam do the same with the seam's map.
    static std::unique_ptr<frmPassword> FromForm(const qbx::PasswordForm& form);
    void ToForm(qbx::PasswordForm& form) const;
    static int Run(qbx::PasswordForm& form);
    static std::unique_ptr<frmPassword> FromSeam(const QVariantMap& vData);
    void ToSeam(QVariantMap& vData) const;

    QLabel* Label1 = nullptr;
    // The data file's name, larger and bold, above its full path.
    QLabel* lblFile = nullptr;
    QLabel* lblPath = nullptr;
    QToolButton* cmdMenu = nullptr;
    // Mode 2: the current password, asked for first (not when the open data
    // have none, as after a plain-text import).
    QLabel* lblOld = nullptr;
    cuPasswordEdit* txtPWOld = nullptr;
    QLabel* lblLabel = nullptr;
    cuPasswordEdit* txtPW = nullptr;
    QLabel* lbl2 = nullptr;
    cuPasswordEdit* txtPW2 = nullptr;
    // Modes 1 and 2: the strength of the new password.
    QLabel* lblStrength = nullptr;
    QProgressBar* barStrength = nullptr;
    // Shows the passwords in clear while it is held down or checked.
    QCheckBox* chkShow = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    // Result marks, never shown.
    QCheckBox* chkCancel = nullptr;
    QCheckBox* chkReload = nullptr;
    QCheckBox* chkNewDataFile = nullptr;
    QMenu* cRecent = nullptr;
    QAction* cRecent_Browse = nullptr;
    QAction* cRecent_New = nullptr;
    // Item 0 is the separator, items 1.. the recent files.
    QList<QAction*> cRecent_List;

public slots:
    void reject() override;

private:
    void UpdateOK();
    void UpdateStrength();
    void UpdateShown();
    bool AsksOld() const;
    void cmdOK_Click();
    void cmdMenu_Click();
    void cRecent_Browse_Click();
    void cRecent_List_Click(int lIndex);
    void cRecent_New_Click();
    void SelectFile(const QString& sPath);
    void ShowPath(const QString& sPath);
    void ShowPrompt(const QString& sText);
    int PromptMessage() const;
    void WipeStored();

    qbx::ePasswordMode m_eMode = qbx::ePasswordMode::Query;
    QString m_sPW;
    QString m_sSalt;
    QString m_sPathTag;
    QString m_sReason;
    // The weak-password question was answered for the password typed; typing
    // again asks again.
    bool m_fWeakAsked = false;
};
