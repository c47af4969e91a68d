#include "cuCliModal.h"

#include "mCliOutput.h"
#include "mPasswordRules.h"
#include "muFwHlp.h"
#include "pDataFileParser.h"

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
    vData.insert(QStringLiteral("chkCancel"), true);
    vData.insert(QStringLiteral("chkReload"), false);
    vData.insert(QStringLiteral("chkNewDataFile"), false);
    vData.insert(QStringLiteral("txtPW"), QString());
    vData.insert(QStringLiteral("lblPathTag"), vData.value(QStringLiteral("sDataFile")));
    vData.insert(QStringLiteral("sPath"), QString());
    if (sFormName == QLatin1String("frmPassword"))
        QueryPassword(vData);
    return 0;
}

void cuCliModal::QueryPassword(QVariantMap& vData)
{
    m_sRefusal.clear();
    try {
        const QString sDataFile = vData.value(QStringLiteral("sDataFile")).toString();
        // Creating a data file is the import's work alone; a query for a new
        // password here means the file vanished after it was checked.
        if (vData.value(QStringLiteral("eMode")).toInt() != 0) {
            m_sRefusal = fwGetMsg(145, {sDataFile});
            return;
        }
        // Another file than the one named first (merge): say whose password.
        if (!vData.value(QStringLiteral("sReason")).toString().isEmpty() &&
            !m_passwords.FromStdin())
            CliPrintMessage(QStringLiteral("Kennwort der Datei '%1':").arg(sDataFile));
        const cuCliSecret pw = m_passwords.Current();
        if (pw.IsEmpty()) {
            m_sRefusal = QStringLiteral("Es wurde kein Kennwort eingegeben.");
            return;
        }
        QString sPW = pw.Text();
        const QString sVerifier = vData.value(QStringLiteral("sPW")).toString();
        if (pw.IsOverlong() || qbx::IsPasswordTooLong(sPW))
            m_sRefusal = qbx::PasswordFaultText(qbx::ePasswordFault::TooLong);
        else if (!sVerifier.isEmpty() &&
                 cuDataFileHeader::PWVerifier(sPW, vData.value(QStringLiteral("sSalt")).toString(),
                                             sVerifier) != sVerifier)
            m_sRefusal = fwGetMsg(112);
        if (m_sRefusal.isEmpty()) {
            vData.insert(QStringLiteral("chkCancel"), false);
            vData.insert(QStringLiteral("txtPW"), sPW);
        }
        tmfw::SecretBytes::WipeString(sPW);
    } catch (...) {
        m_sRefusal = FwError::Current().Description();
    }
}
