#include "pDataFileParser.h"

#include "cuRecoveryFile.h"
#include "mDataFileBody.h"
#include "mDataFileMsg.h"
#include "mForms.h"
#include "mPasswordRules.h"
#include "muFwHlp.h"

#include <cstring>
#include <utility>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("pDataFileParser");

[[noreturn]] void RaiseNoPassword()
{
    // Without a password there is no verifier in the header, and the file
    // could never be opened again.
    throw FwError(ErrInvalidCall,
                  QStringLiteral("Die Daten können nicht verschlüsselt gespeichert werden, "
                                 "weil kein Kennwort festgelegt ist."));
}

} // namespace

void pDataFileParser::RaiseNothingOpen()
{
    throw FwError(ErrInvalidCall, QStringLiteral("Es ist keine Datendatei geöffnet."));
}

// ---------------------------------------------------------------- password bytes

pDataFileParser::cuSecret& pDataFileParser::cuSecret::operator=(const cuSecret& o)
{
    if (this != &o)
        m_bytes = o.m_bytes.Copy();
    return *this;
}

// ---------------------------------------------------------------- document

pDataFileParser::pDataFileParser() = default;

pDataFileParser::~pDataFileParser()
{
    // Release is quiet: nothing can be reported any more, and the keys must go
    // whatever else fails.
    try {
        WipeData();
    } catch (...) {
    }
    try {
        if (IFramework* pFw = fwApp())
            pFw->Library().StringTools().ClearKeyCache();
    } catch (...) {
    }
}

QString pDataFileParser::PW() const
{
    return m_pw.Text();
}

void pDataFileParser::SetPW(const QString& s)
{
    try {
        // Every caller checks a new password first; none longer than the
        // rule allows may reach a header that others must open again.
        if (qbx::IsPasswordTooLong(s))
            throw FwError(ErrInvalidCall, qbx::PasswordFaultText(qbx::ePasswordFault::TooLong));
        // Data opened from a header-less file have no header yet: give them a
        // real one (banner, random fill, salt) before the verifier goes in.
        if (!m_header.IsPresent())
            m_header = cuDataFileHeader::Create();
        // Keys derived for the old password are of no further use; the master
        // key the new verifier is split from stays for the next save.
        fwStringTools().ClearKeyCache();
        m_header.SetVerifier(s);
        m_pw.Assign(s);
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("PW (Let)"));
    }
}

IErrorService& pDataFileParser::Errors() const
{
    return m_pDataFile ? m_pDataFile->ErrorService() : qbx::PlainDataFileErrors();
}

pDataFileParser::State pDataFileParser::SaveState() const
{
    return State{m_sDataFilename, m_header, m_pw, m_fEnciphered, m_fPlainText};
}

void pDataFileParser::RestoreState(const State& st)
{
    m_sDataFilename = st.sDataFilename;
    m_header = st.header;
    m_pw = st.pw;
    m_fEnciphered = st.fEnciphered;
    m_fPlainText = st.fPlainText;
}

// ---------------------------------------------------------------- open

QString pDataFileParser::PWQuery(qbx::ePasswordMode eMode, const QString& sVerifier,
                                 const QString& sSalt, bool fAllowBrowse, QString& sOtherFile,
                                 bool& fCreateNewDataFile)
{
    sOtherFile.clear();
    try {
        qbx::PasswordForm form;
        form.sDataFile = m_sDataFilename;
        form.sPW = sVerifier;
        form.sSalt = sSalt;
        form.eMode = eMode;
        form.fAllowBrowseButton = fAllowBrowse;
        fwShowForm(form);

        QString sPW;
        if (form.chkReload)
            sOtherFile = form.lblPathTag;
        else if (form.chkNewDataFile)
            fCreateNewDataFile = true;
        else if (!form.chkCancel)
            sPW = std::exchange(form.txtPW, QString());
        return sPW;
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("PWQuery"));
        return QString();
    }
}

bool pDataFileParser::OpenFile(const QString& sName, bool& fCreateNewDataFile)
{
    return OpenFileEx(sName, fCreateNewDataFile, false);
}

bool pDataFileParser::NewFile(const QString& sPath)
{
    try {
        if (sPath.isEmpty())
            return false;
        bool fCreateNewDataFile = false;
        return OpenFileEx(sPath, fCreateNewDataFile, true);
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("NewFile"));
    }
}

// One open, in the order of SaveFile backwards: the passes read a file,
// check its header and ask for the password (the dialog may name another file
// and start a new pass); then the body is deciphered and parsed, and only a
// data file read whole takes the place of the current one.
bool pDataFileParser::OpenFileEx(const QString& sName, bool& fCreateNewDataFile,
                                 bool fReplaceExisting)
{
    const State before = SaveState();
    try {
        if (sName.isEmpty())
            return false;
        OpenPass pass;
        pass.sFile = sName;
        pass.fReplaceExisting = fReplaceExisting;
        const PassOutcome outcome = RunOpenPasses(pass, fCreateNewDataFile);
        if (outcome != PassOutcome::Read)
            return outcome == PassOutcome::NewDataFileWanted;
        std::unique_ptr<cuDataFile> pData = ReadContent(pass);
        TakeOver(std::move(pData), pass);
        return true;
    } catch (...) {
        RestoreState(before);
        fwErrRaise(0, ClassName, QStringLiteral("OpenFile"));
    }
}

pDataFileParser::OpenPass::~OpenPass()
{
    SecretBytes::WipeString(sPW);
    SecretBytes::WipeBytes(content);
    SecretBytes::WipeBytes(base);
}

// The passes of one open: each reads the named file, checks its header and
// asks for its password; a pass ends the loop unless the dialog names
// another file. Cancelling puts back the name and header remembered in the
// last pass.
pDataFileParser::PassOutcome pDataFileParser::RunOpenPasses(OpenPass& pass,
                                                            bool& fCreateNewDataFile)
{
    bool fAllowBrowse = false;
    bool fRemembered = false;
    QString sRememberedName;
    cuDataFileHeader rememberedHeader;
    for (;;) {
        fRemembered = !m_sDataFilename.isEmpty();
        if (fRemembered) {
            sRememberedName = m_sDataFilename;
            rememberedHeader = m_header;
        } else {
            // No data file is open: the dialog may offer other files.
            fAllowBrowse = true;
        }
        m_sDataFilename = pass.sFile;
        SecretBytes::WipeString(pass.sPW);
        SecretBytes::WipeBytes(pass.content);

        ReadDataFile(pass);
        if (pass.fExists && pass.fHasHeader) {
            // Refused, before a password is asked for, when it cannot be opened.
            cuDataFileHeader::Check(pass.content, pass.sFile);
            m_header = cuDataFileHeader::FromBytes(pass.content);
        } else if (!pass.fExists) {
            PrepareNewFile(pass);
            fAllowBrowse = false;
        }
        const QString sOther = QueryPassword(pass, fAllowBrowse, fCreateNewDataFile);
        if (sOther.isEmpty())
            break;
        pass.sFile = sOther;
        fAllowBrowse = true;
    }

    if (pass.sPW.isEmpty() && !(pass.fExists && !pass.fHasHeader)) {
        // Cancelled, or the user wants a new data file instead.
        if (fCreateNewDataFile)
            return PassOutcome::NewDataFileWanted;
        if (fRemembered) {
            m_sDataFilename = sRememberedName;
            m_header = rememberedHeader;
        }
        return PassOutcome::Cancelled;
    }
    return PassOutcome::Read;
}

// Locks and reads the file of this pass, and tells a data file with header
// from a plain text form. A file that does not exist is only noted.
void pDataFileParser::ReadDataFile(OpenPass& pass)
{
    IStringTools& st = fwStringTools();
    if (st.FolderExists(pass.sFile))
        throw FwError(ErrPathFileAccess,
                      QStringLiteral("'%1' ist ein Ordner und keine Datei.").arg(pass.sFile));
    pass.fReplacing = pass.fReplaceExisting && st.FileExists(pass.sFile);
    pass.fExists = !pass.fReplaceExisting && st.FileExists(pass.sFile);
    pass.fReplaceExisting = false;
    pass.fHasHeader = false;
    // Locked before it is read, so that no other writer changes it between
    // this read and the next save. A new file is locked by its first save; a
    // cancelled creation leaves no lock file.
    pass.hold = cuGuardedFile::Hold();
    cuGuardedFile::RequireNoSpecialFile(pass.sFile);
    if (pass.fExists && m_file.LockWhileOpen() && !m_file.Holds(pass.sFile)) {
        try {
            pass.hold.pLock = cuGuardedFile::TakeLock(pass.sFile);
            pass.hold.fWaitsForLock = !pass.hold.pLock;
        } catch (const FwError&) {
            // A folder without room for a lock file is still read; its first
            // write reports why it cannot be locked.
        }
    }
    pass.stamp = st.FileStampOf(pass.sFile);
    pass.heap.reset();
    if (pass.fExists) {
        if (m_fHugePageOpen)
            pass.heap.emplace(pass.stamp.lSize);
        pass.content = st.ReadTextFileStamped(pass.sFile, pass.stamp);
        pass.fHasHeader = cuDataFileHeader::Starts(pass.content);
    }
}

// A new data file gets a new header; its folder must exist, since asking for
// a password for a file that cannot be written would only end in a failed save.
void pDataFileParser::PrepareNewFile(const OpenPass& pass)
{
    IStringTools& st = fwStringTools();
    const QString sFolder = st.FolderPart(pass.sFile);
    if (!sFolder.isEmpty() && !st.FolderExists(sFolder))
        throw FwError(ErrPathNotFound,
                      QStringLiteral("Pfad nicht gefunden: '%1'.").arg(pass.sFile));
    m_header = cuDataFileHeader::Create();
}

// The password dialog of this pass: it checks the typed password against the
// header's verifier, or asks for a new one. Returns the other file the user
// picked instead ("" when none).
QString pDataFileParser::QueryPassword(OpenPass& pass, bool fAllowBrowse, bool& fCreateNewDataFile)
{
    QString sOther;
    if (pass.fExists && pass.fHasHeader) {
        pass.sPW = PWQuery(qbx::ePasswordMode::Query, m_header.StoredVerifier(), m_header.Salt(),
                           fAllowBrowse, sOther, fCreateNewDataFile);
    } else if (!pass.fExists) {
        pass.sPW = PWQuery(qbx::ePasswordMode::Create, QString(), QString(), false, sOther,
                           fCreateNewDataFile);
        if (pass.sPW.isEmpty())
            m_sDataFilename.clear();
        else
            SetPW(pass.sPW);
    }
    return sOther;
}

// The entries of the file read in this pass: the deciphered body, or the
// plain text form of a header-less file. Nothing of the document changes.
std::unique_ptr<cuDataFile> pDataFileParser::ReadContent(OpenPass& pass)
{
    pass.hold.disk = cuGuardedFile::DiskState{pass.sFile, pass.stamp, {}};
    if (!pass.fExists)
        return std::make_unique<cuDataFile>();
    pass.hold.disk.fingerprint = cuGuardedFile::Fingerprint(pass.content);
    pass.layout = DescribeContent(pass.content, pass.fHasHeader);
    // The bytes as on disk, enciphered, stay as the base of a later merge;
    // the copy is the one the decipher in place would make anyway.
    if (m_fKeepMergeBase) {
        pass.base = QByteArray(pass.content.size(), Qt::Uninitialized);
        tmfw::AdviseHugePages(pass.base.data(), size_t(pass.base.size()));
        memcpy(pass.base.data(), pass.content.constData(), size_t(pass.content.size()));
    }
    // Parsed straight from the deciphered bytes, which are wiped whether that
    // succeeds or not.
    return qbx::OpenDataFileBytes(pass.content, pass.sPW, pass.sFile);
}

// The data read become the document's; the lock moves to the file now open.
// A new file gets its first entry and is saved; if that fails, everything
// goes back as it was.
void pDataFileParser::TakeOver(std::unique_ptr<cuDataFile> pData, OpenPass& pass)
{
    if (pass.fExists && pass.fHasHeader) {
        m_pw.Assign(pass.sPW);
        m_fEnciphered = true;
    } else if (pass.fExists) {
        m_fEnciphered = false;
    }
    // Data without a password (a plain text form found with none open
    // before) are saved back as plain text until saved under a new name.
    m_fPlainText = m_pw.IsEmpty();
    SecretBytes::WipeString(pass.sPW);

    m_pDataFile.swap(pData);
    // The previous file's lock goes at the end of this call (kept until then
    // for a failed creation).
    cuGuardedFile::Hold previous = m_file.Exchange(std::move(pass.hold));
    const FileLayout previousLayout = std::exchange(m_layout, pass.layout);
    m_mergedId.clear();
    if (pass.fExists) {
        KeepBase(pass.base, m_pw);
        return;
    }
    try {
        cuDataFileSection& first = m_pDataFile->Sections().Add(fwGetMsg(143));
        first.SetValue(fwGetMsg(127));
        // A replaced file gets no ".bak": the user chose to replace it, and
        // its name's ".bak" belongs to the file's own history.
        SaveFile(!pass.fReplacing, pass.fReplacing);
    } catch (...) {
        m_pDataFile.swap(pData);
        m_file.PutBack(std::move(previous));
        m_layout = previousLayout;
        throw;
    }
}

// ---------------------------------------------------------------- lock

void pDataFileParser::LockDataFile()
{
    try {
        if (!m_pDataFile || m_sDataFilename.isEmpty())
            RaiseNothingOpen();
        m_file.KeepLock(m_file.LockForWrite(m_sDataFilename, Errors()));
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("LockDataFile"));
    }
}

bool pDataFileParser::TakeLockIfFree()
{
    if (!m_file.WaitsForLock())
        return true;
    if (!m_pDataFile || m_sDataFilename.isEmpty())
        return false;
    return m_file.TakeLockIfFree(m_sDataFilename);
}

// ---------------------------------------------------------------- save

void pDataFileParser::Save(bool fWithBackup, bool fOverwriteReplaced)
{
    try {
        if (IsSealed())
            SaveSealedData(fWithBackup, fOverwriteReplaced);
        else if (m_fPlainText)
            SaveFileAsText(m_sDataFilename, fOverwriteReplaced, fWithBackup);
        else
            SaveFile(fWithBackup, fOverwriteReplaced);
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Save"));
    }
}

void pDataFileParser::SaveAs(const QString& sPath, bool fOverwriteReplaced)
{
    const QString sOldName = m_sDataFilename;
    const bool fOldPlainText = m_fPlainText;
    try {
        if (!m_pDataFile)
            RaiseNothingOpen();
        m_sDataFilename = sPath;
        m_fPlainText = false;
        SaveFile(false, fOverwriteReplaced);
        // The unsaved state kept for the old name is saved under the new one.
        if (m_fRecoveryOwned && !sOldName.isEmpty())
            cuRecoveryFile(sOldName).Remove();
    } catch (...) {
        // A save that failed must not leave the data bound to a file that was
        // never written: the next save would go there unseen.
        m_sDataFilename = sOldName;
        m_fPlainText = fOldPlainText;
        fwErrRaise(0, ClassName, QStringLiteral("SaveAs"));
    }
}

// Data of no entry are never written over a data file: it could not be opened
// again.
void pDataFileParser::RequireEntries() const
{
    if (m_pDataFile && m_pDataFile->Sections().Count() == 0)
        throw FwError(ErrInvalidCall,
                      QStringLiteral("Die Daten enthalten keinen Eintrag und werden nicht "
                                     "gespeichert: Eine Datei ohne Eintrag ließe sich nicht mehr "
                                     "öffnen. Legen Sie einen Eintrag an und speichern Sie "
                                     "erneut."));
}

void pDataFileParser::SaveFile(bool fWithBackup, bool fOverwriteReplaced)
{
    try {
        if (!m_pDataFile)
            RaiseNothingOpen();
        RequireEntries();
        if (m_pw.IsEmpty() || !m_header.IsPresent())
            RaiseNoPassword();
        // Every save writes header version 2: a header of version 1 gets the
        // new verifier and its checksum (one derivation, whose master key
        // then seals the body too). The derivation's memory is given back
        // before the text of the body is built.
        const cuDataFileHeader headerBefore = m_header;
        QByteArray content;
        try {
            QString sKey = m_pw.Text();
            const WipeOnExit wipe(sKey);
            if (m_header.Version() != 2)
                m_header.SetVerifier(sKey);
            // A new version, made from the one last read or written: the
            // document's header takes its id once the file holds it.
            cuDataFileHeader header = m_header;
            header.StampNewVersion(m_mergedId);
            content = qbx::SealDataFile(*m_pDataFile, header, sKey);
        } catch (...) {
            m_header = headerBefore;
            throw;
        }
        WriteGuarded(m_sDataFilename, content, fWithBackup, fOverwriteReplaced);
        m_fEnciphered = true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("SaveFile"));
    }
}

void pDataFileParser::SaveFileAsText(const QString& sName, bool fOverwriteReplaced,
                                     bool fWithBackup)
{
    try {
        if (!m_pDataFile)
            RaiseNothingOpen();
        // The separator lines belong to this text only; the data keep their
        // own setting for the enciphered saves.
        QByteArray bytes = m_pDataFile->GetTextUtf8(true);
        const WipeOnExit wipe(bytes);
        // Written over the data file itself, this is a save and is guarded as
        // one; an export elsewhere is the user's own file.
        if (sName == m_sDataFilename || m_file.Holds(sName)) {
            RequireEntries();
            WriteGuarded(sName, bytes, fWithBackup, fOverwriteReplaced);
        } else {
            // Notes in the clear: for the writer's eyes only, whatever the
            // file it replaces allowed.
            fwStringTools().WritePrivateTextFile(sName, bytes);
        }
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("SaveFileAsText"));
    }
}

void pDataFileParser::WriteGuarded(const QString& sPath, const QByteArray& content,
                                   bool fWithBackup, bool fOverwriteReplaced)
{
    try {
        m_file.Replace(sPath, content, fWithBackup, fOverwriteReplaced, Errors());
    } catch (...) {
        // Replaced, but the folder could not be synced: the file on disk is
        // this content all the same, and the next merge must know it.
        if (m_file.LastWriteLanded())
            Remember(content);
        throw;
    }
    Remember(content);
}

void pDataFileParser::Remember(const QByteArray& content)
{
    // What the recovery file kept is in the data file now.
    if (m_fRecoveryOwned && m_file.Disk().sPath == m_sDataFilename)
        DropRecovery();
    const bool fHeader = cuDataFileHeader::Starts(content);
    // The header written is the document's now, with its version's id; what
    // was merged in is part of that version.
    if (fHeader && content.size() > cuDataFileHeader::Length) {
        m_header = cuDataFileHeader::FromBytes(content);
        m_mergedId.clear();
    }
    m_layout = DescribeContent(content, fHeader);
    // The version this one was made from and the one written: a sync tool's
    // conflict copy of either is folded back against them.
    if (!m_base.isEmpty())
        KeepVersion(m_base);
    else
        KeepBackupVersion();
    KeepVersion(content);
    KeepBase(content, m_pw);
}

// ---------------------------------------------------------------- sealed while locked

// The notes go overwritten, not only freed.
void pDataFileParser::WipeData()
{
    if (m_pDataFile)
        m_pDataFile->Sections().Wipe();
    m_pDataFile.reset();
}

void pDataFileParser::SealData()
{
    try {
        if (IsSealed())
            return;
        if (!m_pDataFile)
            RaiseNothingOpen();
        if (m_pw.IsEmpty() || !m_header.IsPresent())
            throw FwError(ErrInvalidCall,
                          QStringLiteral("Die Daten können nicht gesperrt werden, weil kein "
                                         "Kennwort festgelegt ist."));
        // Sealed as a save of this header would seal it: a header of version 2
        // splits the body key from the cached master key; an older header
        // keeps its own kind until the next real save upgrades it, since that
        // upgrade needs a derivation of its own. The key is in the cache
        // since the open or the last save, and the proof opens the envelope
        // again before anything clear is wiped, so a lock never loses what
        // it could not seal.
        const bool fSeparate = m_pDataFile->OnSaveInsertCR();
        {
            QString sKey = m_pw.Text();
            const WipeOnExit wipe(sKey);
            // Saved while locked, this is a new version of the file.
            cuDataFileHeader header = m_header;
            header.StampNewVersion(m_mergedId);
            m_sealed = qbx::SealDataFile(*m_pDataFile, header, sKey);
        }
        m_fSealedSeparate = fSeparate;
        WipeData();
        // The password the merge base opens with goes too; when it is the
        // current one, the unlock gives it back.
        m_fSealedBasePW = !m_basePW.IsEmpty() && m_pw.Equals(m_basePW);
        m_basePW.Wipe();
        m_pw.Wipe();
        fwStringTools().ClearKeyCache();
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("SealData"));
    }
}

bool pDataFileParser::UnsealData(const QString& sPW)
{
    try {
        if (!IsSealed())
            throw FwError(ErrInvalidCall, QStringLiteral("Die Daten sind nicht gesperrt."));
        // The header's verifier answers a wrong password before the body is
        // tried; behind an empty verifier the body's answer is the same one.
        if (!qbx::PasswordOpens(m_sealed, sPW))
            return false;
        QByteArray sealed = m_sealed;
        sealed.detach();
        std::unique_ptr<cuDataFile> pData;
        try {
            pData = qbx::OpenDataFileBytes(sealed, sPW, m_sDataFilename);
        } catch (const FwError& e) {
            if (e.Number() == 1163 && m_header.StoredVerifier().isEmpty())
                return false;
            throw;
        }
        pData->SetOnSaveInsertCR(m_fSealedSeparate);
        m_pDataFile = std::move(pData);
        m_pw.Assign(sPW);
        if (m_fSealedBasePW)
            m_basePW = m_pw;
        SecretBytes::WipeBytes(m_sealed);
        return true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("UnsealData"));
    }
}

void pDataFileParser::SaveSealedData(bool fWithBackup, bool fOverwriteReplaced)
{
    try {
        if (!IsSealed())
            throw FwError(ErrInvalidCall, QStringLiteral("Die Daten sind nicht gesperrt."));
        // The same guarded steps as SaveFile, after its sealing.
        WriteGuarded(m_sDataFilename, m_sealed, fWithBackup, fOverwriteReplaced);
        m_fEnciphered = true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("SaveSealedData"));
    }
}

// ---------------------------------------------------------------- what a file is

pDataFileParser::FileLayout pDataFileParser::DescribeContent(const QByteArray& content,
                                                             bool fHeader) const
{
    FileLayout layout;
    layout.fKnown = true;
    layout.fHeader = fHeader;
    layout.lFileSize = content.size();
    if (!fHeader)
        return layout;
    layout.lHeaderSize = qMin<qint64>(cuDataFileHeader::Length, content.size());
    layout.lBodySize = content.size() - layout.lHeaderSize;
    layout.envelope = fwStringTools().DescribeKeyedEnvelope(
        QByteArray::fromRawData(content.constData() + layout.lHeaderSize, layout.lBodySize));
    layout.lHeaderVersion = m_header.Version();
    const cuDataFileHeader::VerifierInfo verifier = m_header.DescribeVerifier();
    layout.fVerifier = verifier.fReadable;
    layout.fVerifierArgon2id = verifier.fArgon2id;
    layout.lVerifierPasses = verifier.lPasses;
    layout.lVerifierMemKiB = verifier.lMemKiB;
    return layout;
}
