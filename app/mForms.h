// The data of the program's own dialogs, typed: one struct per dialog with
// its fields under their own names, converted to and from the modal seam's
// map in one place. Callers fill a form and call fwShowForm; each dialog
// registers a runner that takes its form. Tests script the seam's map by the
// same names.
//
// Results follow the dialogs' rule: a dialog starts cancelled, and only its
// OK clears chkCancel, so a form the seam did not answer reads as cancelled.
#pragma once

#include "mFwModal.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

namespace qbx {

// What the password dialog asks for.
enum class ePasswordMode
{
    Query = 0,  // the password of an existing data file, checked against its verifier
    Create = 1, // a new data file's password, typed twice
    Change = 2, // the current password, then the new one twice
};

// frmPassword.
struct PasswordForm
{
    static const QString& Name();
    PasswordForm() = default;
    PasswordForm(const PasswordForm&) = delete;
    PasswordForm& operator=(const PasswordForm&) = delete;
    // The passwords go overwritten with the form.
    ~PasswordForm();

    QString sDataFile;
    // Query: the stored verifier; Change: the current password.
    QString sPW;
    QString sSalt;
    ePasswordMode eMode = ePasswordMode::Query;
    bool fAllowBrowseButton = false;
    QString sReason; // why the password is asked for, when not to open the file
    QPointer<QObject> pOwner;

    bool chkCancel = true;
    bool chkReload = false;      // the user picked another file (lblPathTag)
    bool chkNewDataFile = false; // the user wants a new data file instead
    QString txtPW;
    QString lblPathTag;

    void Read(const QVariantMap& v);
    void Write(QVariantMap& v) const;
};

// frmDataFile: the dialog when no data file is found at start-up.
struct DataFileForm
{
    static const QString& Name();
    QPointer<QObject> pOwner;
    bool chkCancel = true;
    QString pubDataFile;
    bool fNewDataFile = false;

    void Read(const QVariantMap& v);
    void Write(QVariantMap& v) const;
};

// frmOptions: the lock and the clipboard.
struct OptionsForm
{
    static const QString& Name();
    QPointer<QObject> pOwner;
    int LockAfterSeconds = 0;
    bool LockOnScreenLock = false;
    bool LockOnMinimize = false;
    int ClearClipboardSeconds = 0;
    bool AutoSave = false;
    bool SaveOnLock = false;
    bool chkCancel = true;

    void Read(const QVariantMap& v);
    void Write(QVariantMap& v) const;
};

// dlgNewDataFile: the path of a new data file ("" when cancelled).
struct NewDataFileForm
{
    static const QString& Name();
    QPointer<QObject> pOwner;
    QString sPath;

    void Read(const QVariantMap& v);
    void Write(QVariantMap& v) const;
};

// dlgReplacedFile: a save found the file replaced by another program.
struct ReplacedFileForm
{
    static const QString& Name();
    enum class eAnswer
    {
        Cancel,
        Merge,
        Overwrite,
    };
    QString sText;
    eAnswer answer = eAnswer::Cancel;

    void Read(const QVariantMap& v);
    void Write(QVariantMap& v) const;
};

// fuFwCore: the framework could not be started.
struct CoreErrorForm
{
    static const QString& Name();
    QPointer<QObject> pOwner;
    int lNumber = 0;
    QString sSource;
    QString sDescription;

    void Read(const QVariantMap& v);
    void Write(QVariantMap& v) const;
};

// frmSplash: the information window.
struct SplashForm
{
    static const QString& Name();
    QPointer<QObject> oOwner;
    QIcon pIcon;
    bool fNoCopyrightInfo = false;
    QString sURL;
    QString sEMail;

    void Read(const QVariantMap& v);
    void Write(QVariantMap& v) const;
};

} // namespace qbx

// Shows the dialog of a form through the modal seam and reads its answer
// back into the form; the dialog's result (1 OK, 2 cancelled, ...).
template <class TForm> int fwShowForm(TForm& form)
{
    QVariantMap v;
    form.Write(v);
    const int lResult = fwModal().ShowForm(TForm::Name(), v);
    form.Read(v);
    // A password that went through the map stays in the form only.
    v.remove(QStringLiteral("txtPW"));
    v.remove(QStringLiteral("sPW"));
    return lResult;
}

// Registers a dialog that runs on its form.
template <class TForm, class FnRun> void fwRegisterTypedForm(FnRun fnRun)
{
    fwRegisterForm(TForm::Name(), [fnRun](QVariantMap& v) {
        TForm form;
        form.Read(v);
        const int lResult = fnRun(form);
        form.Write(v);
        return lResult;
    });
}
