// The document's side of a data file that changes on disk while it is open:
// another machine's version, brought by a sync tool, read beside the open
// data, reloaded in their place or merged with them entry by entry.
#include "pDataFileParser.h"

#include "mDataFileMsg.h"
#include "mFwModal.h"
#include "muFwHlp.h"

#include <QFileInfo>
#include <QVariantMap>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("pDataFileParser");

IStringTools& StringTools()
{
    IFramework* pFw = fwApp();
    if (!pFw)
        throw FwError(ErrCannotCreateObject, QStringLiteral("Das Framework ist nicht verfügbar."));
    return pFw->Library().StringTools();
}

// The verifier and salt a file header holds, read as the open reads them:
// field 3 (offset 411) the verifier's length, field 5 (593) the verifier,
// field 6 (985) the salt.
struct HeaderKey
{
    QString sVerifier;
    QString sSalt;
    bool fValid = false;
};

HeaderKey HeaderKeyOf(const QByteArray& content)
{
    HeaderKey k;
    const QString sHeader = StringTools().AnsiToText(content.left(1224));
    const QString sLength = sHeader.mid(411, 2).trimmed();
    bool fOk = !sLength.isEmpty();
    for (const QChar c : sLength)
        fOk = fOk && c >= u'0' && c <= u'9';
    if (!fOk)
        return k;
    k.sVerifier = sHeader.mid(593, 392).left(sLength.toInt());
    k.sSalt = sHeader.mid(985, 10);
    k.fValid = true;
    return k;
}

} // namespace

bool pDataFileParser::SameSecret(const cuSecret& a, const cuSecret& b)
{
    QString sA = a.Text();
    QString sB = b.Text();
    const bool f = sA == sB;
    SecretBytes::WipeString(sA);
    SecretBytes::WipeString(sB);
    return f;
}

void pDataFileParser::KeepBase(const QByteArray& content, const cuSecret& pw)
{
    m_base = content;
    m_basePW = pw;
}

bool pDataFileParser::FileChangedOnDisk() const
{
    try {
        if (m_disk.sPath.isEmpty() || m_disk.sPath != m_sDataFilename || !m_disk.stamp.fExists)
            return false;
        IStringTools& st = StringTools();
        const FileStamp now = st.FileStampOf(m_disk.sPath);
        if (!now.fExists || now == m_disk.stamp)
            return false;
        // Touched or copied back with the same content: nothing new.
        if (!m_disk.fingerprint.isEmpty()) {
            FileStamp again;
            const QByteArray content = st.ReadTextFileStamped(m_disk.sPath, again);
            return FingerprintOf(content) != m_disk.fingerprint;
        }
        return true;
    } catch (...) {
        // Unreadable now: the next save's own check tells what is wrong.
        return false;
    }
}

std::unique_ptr<cuDataFile> pDataFileParser::ReadSections(const QByteArray& content,
                                                          const cuSecret& pw,
                                                          const QString& sPath) const
{
    auto pData = std::make_unique<cuDataFile>();
    if (!HasHeader(content)) {
        pData->SetOnSaveInsertCR(true);
        pData->BufferReadUtf8(content);
        pData->SetOnSaveInsertCR(false);
        return pData;
    }
    if (content.size() <= HeaderBytes)
        RaiseUnreadableBody(QStringLiteral("Die Datei '%1' ist unvollständig oder keine "
                                           "Datendatei.")
                                .arg(sPath));
    const QByteArray body = QByteArray::fromRawData(content.constData() + HeaderBytes,
                                                    content.size() - HeaderBytes);
    const QByteArray header = QByteArray::fromRawData(content.constData(), HeaderBytes);
    QByteArray plain;
    QString sPW = pw.Text();
    try {
        plain = StringTools().KeyedTransform(body, sPW, header);
    } catch (...) {
        SecretBytes::WipeString(sPW);
        RaiseUnreadableBody(QStringLiteral("Die Datei '%1' lässt sich mit diesem Kennwort "
                                           "nicht öffnen, oder sie ist beschädigt.")
                                .arg(sPath));
    }
    SecretBytes::WipeString(sPW);
    try {
        pData->BufferReadUtf8(plain);
    } catch (...) {
        SecretBytes::WipeBytes(plain);
        throw;
    }
    SecretBytes::WipeBytes(plain);
    return pData;
}

// Whether pw is the password of the data file content: the header's verifier
// tells without deciphering (an empty verifier accepts any password; the
// body then decides when it is read).
bool pDataFileParser::PasswordOpens(const QByteArray& content, const cuSecret& pw) const
{
    if (!HasHeader(content))
        return true;
    if (pw.IsEmpty())
        return false;
    const HeaderKey k = HeaderKeyOf(content);
    if (!k.fValid)
        return false;
    if (k.sVerifier.isEmpty())
        return true;
    // The file's header is the one the password belongs to: no key derivation.
    if (!m_base.isEmpty() && HasHeader(m_base) && SameSecret(pw, m_basePW)) {
        const HeaderKey base = HeaderKeyOf(m_base);
        if (base.fValid && base.sVerifier == k.sVerifier && base.sSalt == k.sSalt)
            return true;
    }
    QString sPW = pw.Text();
    const bool f = PWVerifier(sPW, k.sSalt, k.sVerifier) == k.sVerifier;
    SecretBytes::WipeString(sPW);
    return f;
}

QString pDataFileParser::AskPassword(const QString& sPath, const QByteArray& content,
                                     const QString& sReason)
{
    const HeaderKey k = HeaderKeyOf(content);
    if (!k.fValid)
        RaiseNotADataFile(content, sPath);
    QVariantMap v;
    v.insert(QStringLiteral("sDataFile"), sPath);
    v.insert(QStringLiteral("sPW"), k.sVerifier);
    v.insert(QStringLiteral("sSalt"), k.sSalt);
    v.insert(QStringLiteral("eMode"), 0);
    v.insert(QStringLiteral("fAllowBrowseButton"), false);
    v.insert(QStringLiteral("sReason"), sReason);
    fwModal().ShowForm(QStringLiteral("frmPassword"), v);
    QString sPW;
    if (!v.value(QStringLiteral("chkCancel"), true).toBool())
        sPW = v.value(QStringLiteral("txtPW")).toString();
    v.remove(QStringLiteral("txtPW"));
    return sPW;
}

// Reads the file at sPath with its stamp and finds its password: the current
// one when it opens the file, else the one the user types (sReason says
// why). False when the user cancelled.
bool pDataFileParser::ReadDiskVersion(const QString& sPath, const QString& sReason,
                                      DiskVersion& v)
{
    IStringTools& st = StringTools();
    RequireNoSpecialFile(sPath);
    v.content = st.ReadTextFileStamped(sPath, v.stamp);
    if (!HasHeader(v.content))
        return true;
    if (!HeaderKeyOf(v.content).fValid)
        RaiseNotADataFile(v.content, sPath);
    // The current password, or the one the file had when it was last read
    // or written here (the current one may have been changed since).
    for (const cuSecret* p : {&m_pw, &m_basePW}) {
        if (PasswordOpens(v.content, *p)) {
            v.pw = *p;
            return true;
        }
    }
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
    const bool fHeader = HasHeader(v.content);
    if (fHeaderAndPassword && fHeader) {
        ReadHeader(StringTools().AnsiToText(v.content.left(HeaderBytes)));
        if (!SameSecret(m_pw, v.pw)) {
            m_pw = v.pw;
            // Keys derived for the old password are of no further use.
            StringTools().ClearKeyCache();
        }
        m_fEnciphered = true;
    }
    m_disk = DiskState{m_sDataFilename, v.stamp, FingerprintOf(v.content)};
    m_layout = DescribeContent(v.content, fHeader);
    KeepBase(v.content, fHeader ? v.pw : cuSecret());
}

bool pDataFileParser::ReloadFromDisk()
{
    try {
        if (!m_pDataFile || m_sDataFilename.isEmpty())
            throw FwError(ErrInvalidCall, QStringLiteral("Es ist keine Datendatei geöffnet."));
        DiskVersion v;
        if (!ReadDiskVersion(m_sDataFilename,
                             QStringLiteral("Die Datei wurde auf einem anderen Rechner mit einem "
                                            "anderen Kennwort gespeichert. Geben Sie dieses "
                                            "Kennwort ein, um sie neu zu laden."),
                             v))
            return false;
        std::unique_ptr<cuDataFile> pData = ReadSections(v.content, v.pw, m_sDataFilename);
        if (!HasHeader(v.content))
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
    try {
        if (!m_pDataFile || m_sDataFilename.isEmpty())
            throw FwError(ErrInvalidCall, QStringLiteral("Es ist keine Datendatei geöffnet."));
        DiskVersion v;
        if (!ReadDiskVersion(m_sDataFilename,
                             QStringLiteral("Die Datei wurde auf einem anderen Rechner mit einem "
                                            "anderen Kennwort gespeichert. Geben Sie dieses "
                                            "Kennwort ein, um sie mit Ihren Änderungen "
                                            "zusammenzuführen."),
                             v))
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
        const bool fOwnPassword = !m_basePW.IsEmpty() && !SameSecret(m_pw, m_basePW);
        m_pDataFile.swap(pResult);
        TakeDiskVersion(v, !fOwnPassword);
        return true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("MergeFromDisk"));
    }
}

bool pDataFileParser::MergeFile(const QString& sOther, const QDate& dDay,
                                qbx::MergeReport& report)
{
    try {
        if (!m_pDataFile)
            throw FwError(ErrInvalidCall, QStringLiteral("Es ist keine Datendatei geöffnet."));
        IStringTools& st = StringTools();
        const QString sSelf = QFileInfo(m_sDataFilename).canonicalFilePath();
        if (!sSelf.isEmpty() && QFileInfo(sOther).canonicalFilePath() == sSelf)
            throw FwError(ErrInvalidCall,
                          QStringLiteral("Die Datei '%1' ist die geöffnete Datendatei selbst.")
                              .arg(sOther));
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
