// The document when nobody can be asked: the program is told to end (an end
// signal, the session's end) and what is unsaved must land in a file whatever
// the state of the data file on disk.
#include "pDataFileParser.h"

#include "cuRecoveryFile.h"
#include "mDataFileBody.h"
#include "mDataFileMsg.h"
#include "muFwHlp.h"

#include <QDateTime>
#include <QFileInfo>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("pDataFileParser");

bool IsReplaced(const FwError& e)
{
    return e.Number() == qbx::ErrDataFileReplaced;
}

} // namespace

QString pDataFileParser::ConflictCopyName(const QString& sDataFile, const QDateTime& dNow)
{
    return cuGuardedFile::ConflictCopyName(sDataFile, dNow);
}

QByteArray pDataFileParser::ContentForCopy()
{
    if (IsSealed())
        return m_sealed;
    if (!m_pDataFile)
        RaiseNothingOpen();
    if (m_pw.IsEmpty() || !m_header.IsPresent())
        return m_pDataFile->GetTextUtf8(true);
    QString sKey = m_pw.Text();
    const WipeOnExit wipe(sKey);
    // A version of its own, made from the one the data file holds: the merge
    // that folds the copy back finds their common version by it.
    cuDataFileHeader header = m_header;
    header.StampNewVersion(m_mergedId);
    return qbx::SealDataFile(*m_pDataFile, header, sKey);
}

QString pDataFileParser::WriteConflictCopy(const QDateTime& dNow)
{
    const QString sCopy = ConflictCopyName(m_sDataFilename, dNow);
    QByteArray content = ContentForCopy();
    const WipeOnExit wipe(content);
    // For the writer's eyes only, like an export: without a password the
    // copy is the plain-text form.
    fwStringTools().WritePrivateTextFile(sCopy, content);
    return sCopy;
}

pDataFileParser::KeptResult pDataFileParser::KeepUnasked(const QDateTime& dNow)
{
    try {
        if (!m_pDataFile && !IsSealed())
            RaiseNothingOpen();
        try {
            Save(true);
            return {eKept::Saved, m_sDataFilename};
        } catch (const FwError& e) {
            // Replaced by another program: merged where the data can be, with
            // no password to ask for; every other failure (the lock held by
            // another writer, a full disk, a folder that is read-only now)
            // leaves the copy below.
            if (IsReplaced(e) && CanMerge()) {
                try {
                    qbx::MergeReport report;
                    if (MergeFromDiskEx(dNow.date(), report, false)) {
                        Save(true);
                        return {eKept::Merged, m_sDataFilename};
                    }
                } catch (const FwError&) {
                    // The merge or its save failed: the copy keeps the data.
                }
            }
        }
        const QString sCopy = WriteConflictCopy(dNow);
        // The copy holds what the recovery file kept, and the next open
        // offers the copy.
        DropRecovery();
        return {eKept::ConflictCopy, sCopy};
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("KeepUnasked"));
    }
}

// ---------------------------------------------------------------- the recovery file

void pDataFileParser::WriteRecovery()
{
    try {
        if (m_sDataFilename.isEmpty() || (!IsSealed() && !m_pDataFile))
            return;
        // Nothing is kept in the clear: plain text without a password stays
        // only in memory.
        if (!IsSealed() && (m_pw.IsEmpty() || !m_header.IsPresent()))
            return;
        QByteArray state = ContentForCopy();
        const WipeOnExit wipe(state);
        const cuRecoveryFile recovery(m_sDataFilename);
        // The base is large and changes only with a save or reload: written
        // once each time, with the owner line.
        if (m_fRecoveryOwned && m_fRecoveryBaseKept && QFileInfo::exists(recovery.OwnerPath())) {
            recovery.Write(state, QByteArray(), false);
            return;
        }
        recovery.Write(state, m_base);
        m_fRecoveryBaseKept = true;
        m_fRecoveryOwned = true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("WriteRecovery"));
    }
}

void pDataFileParser::DropRecovery()
{
    try {
        if (!m_sDataFilename.isEmpty())
            cuRecoveryFile(m_sDataFilename).Remove();
        m_fRecoveryBaseKept = false;
        m_fRecoveryOwned = false;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("DropRecovery"));
    }
}

bool pDataFileParser::HasRecovery() const
{
    return !m_sDataFilename.isEmpty() && cuRecoveryFile(m_sDataFilename).Exists();
}

bool pDataFileParser::RestoreRecovery(const QDate& dDay, qbx::MergeReport& report,
                                      QString& sIgnored)
{
    sIgnored.clear();
    try {
        if (!m_pDataFile || IsSealed())
            RaiseNothingOpen();
        const cuRecoveryFile recovery(m_sDataFilename);
        cuRecoveryFile::Found found = recovery.Read();
        const WipeOnExit wipeState(found.state);
        const WipeOnExit wipeBase(found.base);
        if (!found.sWhy.isEmpty()) {
            sIgnored = found.sWhy;
            return false;
        }
        if (found.state.isEmpty() || !cuDataFileHeader::Starts(found.state)) {
            sIgnored = QStringLiteral("'%1' ist leer oder keine Datendatei.").arg(recovery.Path());
            return false;
        }
        // Sealed with the password of that time: the current one, the one the
        // file was read with, or the one the user types.
        cuSecret pw;
        for (const cuSecret* p : {&m_pw, &m_basePW}) {
            if (pw.IsEmpty() && PasswordOpens(found.state, *p))
                pw = *p;
        }
        if (pw.IsEmpty()) {
            QString sPW = AskPassword(
                m_sDataFilename, found.state,
                QStringLiteral("Die ungespeicherten Änderungen wurden mit einem anderen Kennwort "
                               "verschlüsselt. Geben Sie dieses Kennwort ein, um sie "
                               "wiederherzustellen."));
            const WipeOnExit wipe(sPW);
            if (sPW.isEmpty())
                return false;
            pw.Assign(sPW);
        }
        std::unique_ptr<cuDataFile> pOurs;
        try {
            pOurs = ReadSections(found.state, pw, recovery.Path());
        } catch (const FwError& e) {
            sIgnored = e.Description();
            return false;
        }
        std::unique_ptr<cuDataFile> pBase;
        if (!found.base.isEmpty()) {
            try {
                pBase = ReadSections(found.base, pw, recovery.BasePath());
            } catch (const FwError&) {
                // Without its base the merge is two-way: nothing is deleted,
                // every difference a conflict; more to look at, nothing lost.
            }
        }
        auto pResult = std::make_unique<cuDataFile>();
        pResult->SetHeader(m_pDataFile->Header());
        pResult->SetOnSaveInsertCR(m_pDataFile->OnSaveInsertCR());
        report = pBase ? qbx::MergeThreeWay(pBase->Sections(), pOurs->Sections(),
                                            m_pDataFile->Sections(), dDay, pResult->Sections())
                       : qbx::MergeTwoWay(pOurs->Sections(), m_pDataFile->Sections(), dDay,
                                          pResult->Sections());
        m_pDataFile.swap(pResult);
        pResult->Sections().Wipe();
        // The restored state is this document's now: its save removes it.
        m_fRecoveryOwned = true;
        return true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("RestoreRecovery"));
    }
}
