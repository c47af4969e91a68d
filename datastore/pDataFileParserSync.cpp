// The document's side of a data file that changes on disk while it is open:
// another machine's version, brought by a sync tool, read beside the open
// data, reloaded in their place or merged with them entry by entry.
#include "pDataFileParser.h"

#include "mDataFileBody.h"
#include "mDataFileMsg.h"
#include "mForms.h"
#include "muFwHlp.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <vector>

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

// Kept only once a write has landed (or a merge replaces the base): an open
// writes nothing, and a process that dies in a save dies in the data file's
// write, not in this one.
void pDataFileParser::KeepVersion(const QByteArray& content) const
{
    if (content.isEmpty())
        return;
    const QString sPath = m_file.Disk().sPath;
    m_versions.Keep(sPath.isEmpty() ? m_sDataFilename : sPath, content);
}

void pDataFileParser::KeepBackupVersion() const
{
    const QString sPath = m_file.Disk().sPath.isEmpty() ? m_sDataFilename : m_file.Disk().sPath;
    QFile backup(cuGuardedFile::BackupName(sPath));
    // The ".bak" a checked save has just linked is the very file it read: the
    // version this one was made from. One too large for the store is not read.
    const qint64 lSize = backup.size();
    if (QFileInfo(backup.fileName()).isSymLink() || lSize <= cuDataFileHeader::Length ||
        lSize > m_versions.LargestKept() || !backup.open(QIODevice::ReadOnly))
        return;
    KeepVersion(backup.read(lSize));
}

namespace {

QByteArray IdOf(const QByteArray& content)
{
    if (content.size() <= cuDataFileHeader::Length || !cuDataFileHeader::Starts(content))
        return {};
    return cuDataFileHeader::FromBytes(content).VersionId();
}

// The versions a header's version was made from, nearest first: the one
// merged in, then its ancestors.
QList<QByteArray> ParentsOf(const cuDataFileHeader& header)
{
    QList<QByteArray> v;
    if (const QByteArray merged = header.MergedId(); !merged.isEmpty())
        v.append(merged);
    return v + header.AncestorIds();
}

QList<QByteArray> ParentsOf(const QByteArray& content)
{
    if (content.size() <= cuDataFileHeader::Length || !cuDataFileHeader::Starts(content))
        return {};
    return ParentsOf(cuDataFileHeader::FromBytes(content));
}

// A ".bak" that is a regular file, read as it is; nothing when there is none.
QByteArray ReadBackup(const QString& sPath)
{
    const QFileInfo fi(sPath);
    if (!fi.isFile() || fi.isSymLink())
        return {};
    try {
        cuGuardedFile::RequireNoSpecialFile(sPath);
        return fwStringTools().ReadTextFile(sPath);
    } catch (const FwError&) {
        return {};
    }
}

// How many versions of either side are looked at.
constexpr int MaxWalk = 64;

} // namespace

bool pDataFileParser::FindCommonVersion(const QByteArray& theirs, const cuSecret& theirPW,
                                        const QString& sOther, CommonVersion& common) const
{
    const QByteArray ourId = m_header.VersionId();
    const QByteArray theirId = IdOf(theirs);
    if (ourId.isEmpty() || theirId.isEmpty())
        return false;
    // Where a version may be found: the document's base, the ".bak" beside
    // the data file and beside the other file (a sync tool carries it along),
    // the versions kept here.
    std::vector<QByteArray> vBackups;
    QStringList vBackupNames;
    if (!m_sDataFilename.isEmpty())
        vBackupNames.append(cuGuardedFile::BackupName(m_sDataFilename));
    if (!sOther.isEmpty() && !vBackupNames.contains(cuGuardedFile::BackupName(sOther)))
        vBackupNames.append(cuGuardedFile::BackupName(sOther));
    for (const QString& sBak : vBackupNames)
        vBackups.push_back(ReadBackup(sBak));
    const auto lookup = [&](const QByteArray& id) -> QByteArray {
        if (IdOf(m_base) == id)
            return m_base;
        if (IdOf(theirs) == id)
            return theirs;
        for (const QByteArray& bak : vBackups)
            if (IdOf(bak) == id)
                return bak;
        return m_versions.Find(id);
    };
    // The versions each side was made from, nearest first: those its header
    // names, then those the headers of the versions at hand name.
    const auto ancestors = [&](const QList<QByteArray>& vStart) {
        QList<QByteArray> v;
        for (const QByteArray& id : vStart)
            if (!id.isEmpty() && !v.contains(id))
                v.append(id);
        for (qsizetype i = 1; i < v.size() && v.size() < MaxWalk; ++i)
            for (const QByteArray& parent : ParentsOf(lookup(v[i])))
                if (!v.contains(parent))
                    v.append(parent);
        return v;
    };
    const QList<QByteArray> vTheirs =
        ancestors(QList<QByteArray>{theirId} + ParentsOf(cuDataFileHeader::FromBytes(theirs)));
    // The data as they stand were made from the version last read or
    // written and from what was merged into them since.
    const QList<QByteArray> vOurs =
        ancestors(QList<QByteArray>{ourId, m_mergedId} + ParentsOf(m_header));
    for (const QByteArray& id : vOurs) {
        if (!vTheirs.contains(id))
            continue;
        const QByteArray content = lookup(id);
        if (content.isEmpty())
            continue;
        for (const cuSecret* p : {&m_pw, &m_basePW, &theirPW}) {
            if (PasswordOpens(content, *p)) {
                common.content = content;
                common.pw = *p;
                return true;
            }
        }
    }
    return false;
}

std::unique_ptr<cuDataFile> pDataFileParser::CommonBase(const QByteArray& theirs,
                                                        const cuSecret& theirPW,
                                                        const QString& sOther) const
{
    CommonVersion common;
    if (!FindCommonVersion(theirs, theirPW, sOther, common))
        return nullptr;
    try {
        return ReadSections(common.content, common.pw, sOther);
    } catch (const FwError&) {
        // A version that does not open is no base: the merge is two-way.
        return nullptr;
    }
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
        m_mergedId.clear();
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

        // The base is deciphered only now, and only for this merge: the
        // version both sides were made from where the ids tell it (another
        // machine's save need not have started from ours), else the version
        // last read or written here.
        std::unique_ptr<cuDataFile> pBase =
            m_fKeepMergeBase ? CommonBase(v.content, v.pw, QString()) : nullptr;
        if (!pBase && !m_base.isEmpty()) {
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
        // The file on disk becomes the parent of the next save; the version
        // these data were made from is merged into it.
        const QByteArray ourId = m_header.VersionId();
        m_pDataFile.swap(pResult);
        // The version these data were made from stays at hand for a later
        // merge with a version made from it elsewhere.
        KeepVersion(m_base);
        TakeDiskVersion(v, !fOwnPassword);
        // (With the password changed here, the header stays ours: the file
        // on disk is the one merged in then.)
        const QByteArray other = m_header.VersionId() == ourId ? IdOf(v.content) : ourId;
        if (!other.isEmpty())
            m_mergedId = other;
        return true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("MergeFromDisk"));
    }
}

bool pDataFileParser::MergeFile(const QString& sOther, const QDate& dDay, qbx::MergeReport& report,
                                const std::function<bool(const qbx::MergeReport&)>& accept)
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
        const std::unique_ptr<cuDataFile> pBase = CommonBase(v.content, v.pw, sOther);
        const QByteArray theirId = IdOf(v.content);
        SecretBytes::WipeBytes(v.content);
        auto pResult = std::make_unique<cuDataFile>();
        pResult->SetHeader(m_pDataFile->Header());
        pResult->SetOnSaveInsertCR(m_pDataFile->OnSaveInsertCR());
        qbx::MergeReport merged =
            pBase ? qbx::MergeThreeWay(pBase->Sections(), m_pDataFile->Sections(),
                                       pOther->Sections(), dDay, pResult->Sections())
                  : qbx::MergeTwoWay(m_pDataFile->Sections(), pOther->Sections(), dDay,
                                     pResult->Sections());
        if (accept && !accept(merged)) {
            pResult->Sections().Wipe();
            return false;
        }
        report = std::move(merged);
        m_pDataFile.swap(pResult);
        if (!theirId.isEmpty())
            m_mergedId = theirId;
        return true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("MergeFile"));
    }
}
