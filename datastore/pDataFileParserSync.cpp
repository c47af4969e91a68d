// The document's side of a data file that changes on disk while it is open:
// another machine's version, brought by a sync tool, read beside the open
// data, reloaded in their place or merged with them entry by entry.
#include "pDataFileParser.h"

#include "mDataFileBody.h"
#include "mDataFileMsg.h"
#include "mForms.h"
#include "muFwHlp.h"

#include <cstring>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("pDataFileParser");

} // namespace

void pDataFileParser::KeepBase(const QByteArray& content, const cuSecret& pw)
{
    m_fRecoveryBaseKept = false;
    m_base = content;
    m_basePW = pw;
}

std::unique_ptr<cuDataFile> pDataFileParser::ReadSections(const QByteArray& content,
                                                          const cuSecret& pw, const QString& sPath)
{
    // Opened in a copy: the bytes stay the base of the next merge.
    QByteArray bytes(content.size(), Qt::Uninitialized);
    memcpy(bytes.data(), content.constData(), size_t(content.size()));
    QString sPW = pw.Text();
    const WipeOnExit wipe(sPW);
    return qbx::OpenDataFileBytes(bytes, sPW, sPath);
}

// Whether pw is the password of the data file content: the header's verifier
// tells without deciphering (an empty verifier accepts any password; the
// body then decides when it is read).
bool pDataFileParser::PasswordOpens(const QByteArray& content, const cuSecret& pw) const
{
    if (!cuDataFileHeader::Starts(content))
        return true;
    if (pw.IsEmpty())
        return false;
    // The file's header is the one the password belongs to: no key derivation.
    if (!m_base.isEmpty() && cuDataFileHeader::Starts(m_base) && pw.Equals(m_basePW) &&
        m_base.size() >= cuDataFileHeader::Length && content.size() >= cuDataFileHeader::Length) {
        try {
            const cuDataFileHeader base = cuDataFileHeader::FromBytes(m_base);
            const cuDataFileHeader now = cuDataFileHeader::FromBytes(content);
            if (base.StoredVerifier() == now.StoredVerifier() && base.Salt() == now.Salt())
                return true;
        } catch (const FwError&) {
            // Compared the long way below.
        }
    }
    QString sPW = pw.Text();
    const WipeOnExit wipe(sPW);
    return qbx::PasswordOpens(content, sPW);
}

QString pDataFileParser::AskPassword(const QString& sPath, const QByteArray& content,
                                     const QString& sReason)
{
    const cuDataFileHeader header = cuDataFileHeader::FromBytes(content);
    QString sVerifier;
    try {
        sVerifier = header.StoredVerifier();
    } catch (const FwError&) {
        cuDataFileHeader::RaiseNotADataFile(content, sPath);
    }
    qbx::PasswordForm form;
    form.sDataFile = sPath;
    form.sPW = sVerifier;
    form.sSalt = header.Salt();
    form.eMode = qbx::ePasswordMode::Query;
    form.sReason = sReason;
    fwShowForm(form);
    QString sPW;
    if (!form.chkCancel)
        sPW = std::exchange(form.txtPW, QString());
    return sPW;
}

// Reads the file at sPath with its stamp and finds its password: the current
// one when it opens the file, else the one the user types (sReason says
// why). False when the user cancelled.
bool pDataFileParser::ReadDiskVersion(const QString& sPath, const QString& sReason, DiskVersion& v,
                                      bool fMayAsk)
{
    cuGuardedFile::RequireNoSpecialFile(sPath);
    v.content = fwStringTools().ReadTextFileStamped(sPath, v.stamp);
    if (!cuDataFileHeader::Starts(v.content))
        return true;
    // Refused, before a password is asked for, when it cannot be opened.
    cuDataFileHeader::Check(v.content, sPath);
    // The current password, or the one the file had when it was last read
    // or written here (the current one may have been changed since).
    for (const cuSecret* p : {&m_pw, &m_basePW}) {
        if (PasswordOpens(v.content, *p)) {
            v.pw = *p;
            return true;
        }
    }
    if (!fMayAsk)
        return false;
    QString sPW = AskPassword(sPath, v.content, sReason);
    if (sPW.isEmpty())
        return false;
    v.pw.Assign(sPW);
    SecretBytes::WipeString(sPW);
    return true;
}

// The file on disk is the document's file from now on: the next save
// expects it, and it is the base of the next merge.
void pDataFileParser::TakeDiskVersion(DiskVersion& v, bool fHeaderAndPassword)
{
    const bool fHeader = cuDataFileHeader::Starts(v.content);
    if (fHeaderAndPassword && fHeader) {
        m_header = cuDataFileHeader::FromBytes(v.content);
        if (!m_pw.Equals(v.pw)) {
            m_pw = v.pw;
            // Keys derived for the old password are of no further use.
            fwStringTools().ClearKeyCache();
        }
        m_fEnciphered = true;
    }
    m_file.Remember(m_sDataFilename, v.stamp, v.content);
    m_layout = DescribeContent(v.content, fHeader);
    KeepBase(v.content, fHeader ? v.pw : cuSecret());
}

bool pDataFileParser::ReloadFromDisk()
{
    try {
        if (!m_pDataFile || m_sDataFilename.isEmpty())
            RaiseNothingOpen();
        DiskVersion v;
        if (!ReadDiskVersion(m_sDataFilename,
                             QStringLiteral("Die Datei wurde auf einem anderen Rechner mit einem "
                                            "anderen Kennwort gespeichert. Geben Sie dieses "
                                            "Kennwort ein, um sie neu zu laden."),
                             v))
            return false;
        std::unique_ptr<cuDataFile> pData = ReadSections(v.content, v.pw, m_sDataFilename);
        if (!cuDataFileHeader::Starts(v.content))
            m_fEnciphered = false;
        m_pDataFile.swap(pData);
        TakeDiskVersion(v, true);
        return true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("ReloadFromDisk"));
    }
}

bool pDataFileParser::MergeFromDisk(const QDate& dDay, qbx::MergeReport& report)
{
    return MergeFromDiskEx(dDay, report, true);
}

bool pDataFileParser::MergeFromDiskEx(const QDate& dDay, qbx::MergeReport& report, bool fMayAsk)
{
    try {
        if (!m_pDataFile || m_sDataFilename.isEmpty())
            RaiseNothingOpen();
        DiskVersion v;
        if (!ReadDiskVersion(m_sDataFilename,
                             QStringLiteral("Die Datei wurde auf einem anderen Rechner mit einem "
                                            "anderen Kennwort gespeichert. Geben Sie dieses "
                                            "Kennwort ein, um sie mit Ihren Änderungen "
                                            "zusammenzuführen."),
                             v, fMayAsk))
            return false;
        std::unique_ptr<cuDataFile> pTheirs = ReadSections(v.content, v.pw, m_sDataFilename);

        // The base is deciphered only now, and only for this merge.
        std::unique_ptr<cuDataFile> pBase;
        if (!m_base.isEmpty()) {
            try {
                pBase = ReadSections(m_base, m_basePW, m_sDataFilename);
            } catch (const FwError&) {
                // Without a base nothing is deleted, and every difference is a
                // conflict: more to look at, nothing lost.
                pBase.reset();
            }
        }
        auto pResult = std::make_unique<cuDataFile>();
        pResult->SetHeader(m_pDataFile->Header());
        pResult->SetOnSaveInsertCR(m_pDataFile->OnSaveInsertCR());
        report = pBase ? qbx::MergeThreeWay(pBase->Sections(), m_pDataFile->Sections(),
                                            pTheirs->Sections(), dDay, pResult->Sections())
                       : qbx::MergeTwoWay(m_pDataFile->Sections(), pTheirs->Sections(), dDay,
                                          pResult->Sections());
        // A password changed here since the base stays, with its header.
        const bool fOwnPassword = !m_basePW.IsEmpty() && !m_pw.Equals(m_basePW);
        m_pDataFile.swap(pResult);
        TakeDiskVersion(v, !fOwnPassword);
        return true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("MergeFromDisk"));
    }
}

bool pDataFileParser::MergeFile(const QString& sOther, const QDate& dDay, qbx::MergeReport& report)
{
    try {
        if (!m_pDataFile)
            RaiseNothingOpen();
        IStringTools& st = fwStringTools();
        if (!m_sDataFilename.isEmpty() && st.SameFile(sOther, m_sDataFilename))
            throw FwError(
                ErrInvalidCall,
                QStringLiteral("Die Datei '%1' ist die geöffnete Datendatei selbst.").arg(sOther));
        if (st.FolderExists(sOther))
            throw FwError(ErrPathFileAccess,
                          QStringLiteral("'%1' ist ein Ordner und keine Datei.").arg(sOther));
        if (!st.FileExists(sOther))
            throw FwError(ErrFileNotFound,
                          QStringLiteral("Die Datei '%1' ist nicht vorhanden.").arg(sOther));
        DiskVersion v;
        if (!ReadDiskVersion(sOther,
                             QStringLiteral("Die Datei, deren Einträge übernommen werden sollen, "
                                            "hat ein anderes Kennwort. Geben Sie dieses Kennwort "
                                            "ein."),
                             v))
            return false;
        std::unique_ptr<cuDataFile> pOther = ReadSections(v.content, v.pw, sOther);
        SecretBytes::WipeBytes(v.content);
        auto pResult = std::make_unique<cuDataFile>();
        pResult->SetHeader(m_pDataFile->Header());
        pResult->SetOnSaveInsertCR(m_pDataFile->OnSaveInsertCR());
        report = qbx::MergeTwoWay(m_pDataFile->Sections(), pOther->Sections(), dDay,
                                  pResult->Sections());
        m_pDataFile.swap(pResult);
        return true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("MergeFile"));
    }
}
