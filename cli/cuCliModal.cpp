#include "cuCliModal.h"

#include "cuDataFileHeader.h"
#include "mCliOutput.h"
#include "mPasswordRules.h"
#include "muFwHlp.h"

using namespace tmfw;

cuCliModal::cuCliModal(cuCliPasswords& passwords) : m_passwords(passwords) {}

int cuCliModal::MessageBox(const QString& sText, const QString&, int lStyle)
{
    CliPrintMessage(sText);
    // Nobody can answer: every question gets the answer that changes nothing.
    switch (lStyle & 0x7) {
    case MbOkCancel:
    case MbYesNoCancel:
        return IdCancel;
    case MbYesNo:
        return IdNo;
    default:
        return IdOk;
    }
}

QString cuCliModal::InputBox(const QString&, const QString&, const QString&)
{
    return QString();
}

QString cuCliModal::FileDialog(bool, const QString&, const QString&, const QString&, const QString&,
                               int, QWidget*)
{
    return QString();
}

bool cuCliModal::FontDialog(FontChoice&)
{
    return false;
}

int cuCliModal::ShowForm(const QString& sFormName, QVariantMap& vData)
{
    if (sFormName != qbx::PasswordForm::Name()) {
        // Every other dialog is cancelled: a new data file's path, too.
        vData.insert(QStringLiteral("chkCancel"), true);
        vData.insert(QStringLiteral("sPath"), QString());
        return 0;
    }
    qbx::PasswordForm form;
    form.Read(vData);
    form.chkCancel = true;
    form.chkReload = false;
    form.chkNewDataFile = false;
    form.lblPathTag = form.sDataFile;
    QueryPassword(form);
    form.Write(vData);
    return 0;
}

void cuCliModal::QueryPassword(qbx::PasswordForm& form)
{
    m_sRefusal.clear();
    try {
        // Creating a data file is the import's work alone; a query for a new
        // password here means the file vanished after it was checked.
        if (form.eMode != qbx::ePasswordMode::Query) {
            m_sRefusal = fwGetMsg(145, {form.sDataFile});
            return;
        }
        // Another file than the one named first (merge): say whose password.
        if (!form.sReason.isEmpty() && !m_passwords.FromStdin())
            CliPrintMessage(QStringLiteral("Kennwort der Datei '%1':").arg(form.sDataFile));
        const cuCliSecret pw = m_passwords.Current();
        if (pw.IsEmpty()) {
            m_sRefusal = QStringLiteral("Es wurde kein Kennwort eingegeben.");
            return;
        }
        QString sPW = pw.Text();
        const tmfw::WipeOnExit wipe(sPW);
        const QString& sVerifier = form.sPW;
        if (pw.IsOverlong() || qbx::IsPasswordTooLong(sPW))
            m_sRefusal = qbx::PasswordFaultText(qbx::ePasswordFault::TooLong);
        else if (!sVerifier.isEmpty() &&
                 cuDataFileHeader::PWVerifier(sPW, form.sSalt, sVerifier) != sVerifier)
            m_sRefusal = fwGetMsg(112);
        if (m_sRefusal.isEmpty()) {
            form.chkCancel = false;
            form.txtPW = sPW;
        }
    } catch (...) {
        m_sRefusal = FwError::Current().Description();
    }
}
