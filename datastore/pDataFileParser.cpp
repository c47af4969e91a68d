#include "pDataFileParser.h"

#include "cuDataFileBody.h"
#include "mDataFileMsg.h"
#include "mReservedChars.h"
#include "mFwModal.h"
#include "muFwHlp.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVariantMap>

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("pDataFileParser");

constexpr int HeaderLength = 1224;
// Widths of the header fields: banner, fill, verifier length, fill, verifier,
// salt, fill (its last two characters CR LF).
constexpr std::array<int, 7> FieldWidths = {198, 213, 2, 180, 392, 10, 229};
enum HeaderField
{
    FldBanner = 0,
    FldFill1,
    FldVerifierLength,
    FldFill2,
    FldVerifier,
    FldSalt,
    FldFill3
};

// Header version 1: the verifier is Argon2id of the password under a salt
// made from field 6; the body has its own Argon2id key (two derivations per
// open). The key of the salt hash binds the salt to this use.
const QByteArray VerifierSaltKey("Quillbox-PWV-v1!", 16);
const QString VerifierPrefix = QStringLiteral("a2id:2:65536:");
// Header version 2: one master key (Argon2id of the password under a salt
// made from field 6 with another key, so that no version-1 verifier of the
// same file gives it away); verifier and body key are split from it. The
// header carries a checksum of its own bytes, checked before the password.
const QByteArray MasterSaltKey("Quillbox-MKS-v2!", 16);
const QString VerifierPrefixV2 = QStringLiteral("a2kdf:2:65536:");
const QByteArray ChecksumKey("Quillbox-HDR-v2!", 16);
// The checksum: 32 hex digits in field 7, just before its final CR LF. It
// covers every other byte of the header.
constexpr int ChecksumOffset = 1190;
constexpr int ChecksumLength = 32;

IStringTools& StringTools()
{
    IFramework* pFw = fwApp();
    if (!pFw)
        throw FwError(ErrCannotCreateObject, QStringLiteral("Das Framework ist nicht verfügbar."));
    return pFw->Library().StringTools();
}

QString Fit(const QString& s, int lWidth)
{
    if (s.size() >= lWidth)
        return s.left(lWidth);
    return s + QString(lWidth - s.size(), QLatin1Char(' '));
}

QString Banner()
{
    const QString sRule(64, QLatin1Char('#'));
    const QString sCrLf = QStringLiteral("\r\n");
    return sRule + sCrLf +
           QStringLiteral("# Diese Datei darf keinesfalls manuell geändert werden!") +
           QString(8, QLatin1Char(' ')) + QLatin1Char('#') + sCrLf + sRule + sCrLf;
}

void WipeBytes(QByteArray& b)
{
    SecretBytes::WipeBytes(b);
}

void WipeString(QString& s)
{
    SecretBytes::WipeString(s);
}

// Identifies a file's content for the check before it is replaced. The tag at
// the end of an enciphered body authenticates every byte before it, so its
// first and last bytes (header, envelope head with its nonce, tag) stand for
// the whole without hashing 50 MB; a plain text form is hashed whole.
QByteArray Fingerprint(const QByteArray& content, bool fEnciphered)
{
    constexpr qsizetype Edge = 4096;
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 32);
    const quint64 lSize = quint64(content.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&lSize), sizeof lSize);
    const auto* p = reinterpret_cast<const unsigned char*>(content.constData());
    if (fEnciphered && content.size() > 2 * Edge) {
        crypto_generichash_update(&state, p, Edge);
        crypto_generichash_update(&state, p + content.size() - Edge, Edge);
    } else {
        crypto_generichash_update(&state, p, size_t(content.size()));
    }
    QByteArray out(32, Qt::Uninitialized);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(out.data()), 32);
    return out;
}

void InitSodium()
{
    if (sodium_init() < 0)
        throw FwError(
            ErrInvalidCall,
            QStringLiteral("Die Verschlüsselungsbibliothek konnte nicht gestartet werden."));
}

} // namespace

// ---------------------------------------------------------------- password bytes

pDataFileParser::cuSecret& pDataFileParser::cuSecret::operator=(const cuSecret& o)
{
    if (this != &o)
        m_bytes = o.m_bytes.Copy();
    return *this;
}

// ---------------------------------------------------------------- document

pDataFileParser::pDataFileParser()
{
    for (int i = 0; i < 7; ++i)
        m_header.vFields[size_t(i)] = QString(FieldWidths[size_t(i)], QChar(0));
}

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
        // Data opened from a header-less file have no header yet: give them a
        // real one (banner, random fill, salt) before the verifier goes in.
        if (!m_header.fPresent)
            CreateHeader();
        // Keys derived for the old password are of no further use; the master
        // key the new verifier is split from stays for the next save.
        StringTools().ClearKeyCache();
        WriteVerifier(s);
        m_pw.Assign(s);
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("PW (Let)"));
    }
}

QString pDataFileParser::PWVerifier(const QString& sPassword, const QString& sSalt)
{
    try {
        const QByteArray key = StringTools().KeyedVerifier(sPassword, MasterSalt(sSalt));
        return VerifierPrefixV2 + QString::fromLatin1(key.toHex());
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("PWVerifier"));
    }
}

QString pDataFileParser::PWVerifier(const QString& sPassword, const QString& sSalt,
                                    const QString& sStoredVerifier)
{
    try {
        if (VerifierVersion(sStoredVerifier) == 1)
            return PWVerifierV1(sPassword, sSalt);
        return PWVerifier(sPassword, sSalt);
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("PWVerifier"));
    }
}

int pDataFileParser::VerifierVersion(const QString& sVerifier)
{
    if (sVerifier.startsWith(VerifierPrefixV2))
        return 2;
    if (sVerifier.startsWith(VerifierPrefix))
        return 1;
    return 0;
}

// The verifier of header version 1: Argon2id of the password itself.
QString pDataFileParser::PWVerifierV1(const QString& sPassword, const QString& sSalt)
{
    InitSodium();
    const QByteArray salt = StringTools().TextToAnsi(sSalt);
    unsigned char argonSalt[crypto_pwhash_SALTBYTES];
    static_assert(crypto_pwhash_SALTBYTES == 16);
    crypto_generichash(argonSalt, sizeof argonSalt,
                       reinterpret_cast<const unsigned char*>(salt.constData()),
                       size_t(salt.size()),
                       reinterpret_cast<const unsigned char*>(VerifierSaltKey.constData()),
                       size_t(VerifierSaltKey.size()));
    unsigned char hash[32];
    int rc = 0;
    {
        const SecretBytes pw = SecretBytes::FromText(sPassword);
        rc = crypto_pwhash(hash, sizeof hash, pw.constData(), size_t(pw.size()), argonSalt,
                           crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                           crypto_pwhash_ALG_ARGON2ID13);
    }
    if (rc != 0) {
        sodium_memzero(hash, sizeof hash);
        throw FwError(ErrOutOfMemory,
                      QStringLiteral("Nicht genügend Speicher für die Kennwortprüfung."));
    }
    char hex[2 * sizeof hash + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    const QString sVerifier = VerifierPrefix + QLatin1String(hex);
    sodium_memzero(hash, sizeof hash);
    sodium_memzero(hex, sizeof hex);
    return sVerifier;
}

// The 16-byte salt of the master key, made from the header's 10-byte salt.
QByteArray pDataFileParser::MasterSalt(const QString& sSalt)
{
    InitSodium();
    const QByteArray salt = StringTools().TextToAnsi(sSalt);
    QByteArray out(16, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char*>(salt.constData()),
                       size_t(salt.size()),
                       reinterpret_cast<const unsigned char*>(MasterSaltKey.constData()),
                       size_t(MasterSaltKey.size()));
    return out;
}

// The checksum of a header's bytes: keyed BLAKE2b-128 of every byte but the
// checksum's own, as 32 lower-case hex digits.
QByteArray pDataFileParser::HeaderChecksum(QByteArrayView header)
{
    InitSodium();
    crypto_generichash_state state;
    crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(ChecksumKey.constData()),
                            size_t(ChecksumKey.size()), ChecksumLength / 2);
    const auto* p = reinterpret_cast<const unsigned char*>(header.data());
    crypto_generichash_update(&state, p, ChecksumOffset);
    crypto_generichash_update(&state, p + ChecksumOffset + ChecksumLength,
                              size_t(HeaderLength - ChecksumOffset - ChecksumLength));
    unsigned char sum[ChecksumLength / 2];
    crypto_generichash_final(&state, sum, sizeof sum);
    return QByteArray(reinterpret_cast<const char*>(sum), sizeof sum).toHex();
}

// Writes the verifier of the current kind for the current password and the
// checksum into the record: the header becomes one of version 2.
void pDataFileParser::WriteVerifier(const QString& sPassword)
{
    const QString sVerifier = PWVerifier(sPassword, m_header.vFields[FldSalt]);
    m_header.vFields[FldVerifier] = Fit(sVerifier, FieldWidths[FldVerifier]);
    m_header.vFields[FldVerifierLength] =
        QStringLiteral("%1").arg(sVerifier.size(), 2, 10, QLatin1Char('0'));
    QByteArray header = StringTools().TextToAnsi(UDT2Header());
    const QByteArray sum = HeaderChecksum(header);
    const int iInField = ChecksumOffset - (HeaderLength - FieldWidths[FldFill3]);
    m_header.vFields[FldFill3].replace(iInField, ChecksumLength, QString::fromLatin1(sum));
}

int pDataFileParser::HeaderVersion() const
{
    try {
        return VerifierVersion(StoredVerifier()) == 2 ? 2 : 1;
    } catch (const FwError&) {
        return 1;
    }
}

// ---------------------------------------------------------------- header record

void pDataFileParser::CreateHeader()
{
    try {
        InitSodium();
        QByteArray fill(1026, Qt::Uninitialized);
        for (int i = 0; i < 1024; ++i)
            fill[i] = char(33 + randombytes_uniform(125)); // codes 33 to 157
        fill[1024] = '\r';
        fill[1025] = '\n';
        const QString sFill = StringTools().AnsiToText(fill);
        m_header.vFields[FldBanner] = Banner();
        Header2UDT(sFill);
        m_header.fPresent = true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("CreateHeader"));
    }
}

void pDataFileParser::ReadHeader(const QString& sHeader)
{
    try {
        m_header.vFields[FldBanner] =
            Fit(sHeader.left(FieldWidths[FldBanner]), FieldWidths[FldBanner]);
        Header2UDT(sHeader.mid(FieldWidths[FldBanner]));
        m_header.fPresent = true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("ReadHeader"));
    }
}

void pDataFileParser::Header2UDT(const QString& sText)
{
    try {
        int iPos = 0;
        for (int i = FldFill1; i <= FldFill3; ++i) {
            const int lWidth = FieldWidths[size_t(i)];
            m_header.vFields[size_t(i)] = Fit(sText.mid(iPos, lWidth), lWidth);
            iPos += lWidth;
        }
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Header2UDT"));
    }
}

QString pDataFileParser::UDT2Header() const
{
    QString s;
    s.reserve(HeaderLength);
    for (const QString& sField : m_header.vFields)
        s += sField;
    return s;
}

bool pDataFileParser::HasHeader(const QByteArray& content)
{
    // A header-less file is a text form: blanks, empty lines (CR LF or LF, as
    // Linux editors write them) and a byte-order mark may stand before its "[".
    QByteArrayView s(content);
    if (s.startsWith("\xEF\xBB\xBF"))
        s = s.sliced(3);
    qsizetype i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\r' || s[i] == '\n' || s[i] == '\t'))
        ++i;
    if (i >= s.size())
        return true;
    if (s[i] == '[')
        return false;
    return !IsTextFormWithLeadingLines(s);
}

// A plain text form whose entries follow some lines of text (its header
// text), as an import of such a text writes it back: text without NUL bytes
// that does not begin as a data file header does and holds an entry line.
bool pDataFileParser::IsTextFormWithLeadingLines(QByteArrayView s)
{
    if (s.startsWith(QByteArrayView("################")) || s.contains('\0'))
        return false;
    for (qsizetype i = 0; (i = s.indexOf('[', i)) >= 0; ++i) {
        qsizetype iStart = i;
        while (iStart > 0 && s[iStart - 1] == ' ')
            --iStart;
        if (iStart > 0 && s[iStart - 1] != '\n' && s[iStart - 1] != '\r')
            continue;
        const qsizetype iEnd = s.indexOf('\n', i);
        const QByteArrayView line = s.sliced(i, (iEnd < 0 ? s.size() : iEnd) - i);
        if (line.contains(']'))
            return true;
    }
    return false;
}

QString pDataFileParser::StoredVerifier() const
{
    try {
        const QString sLength = m_header.vFields[FldVerifierLength].trimmed();
        bool fOk = !sLength.isEmpty();
        for (const QChar c : sLength)
            fOk = fOk && c >= u'0' && c <= u'9';
        if (!fOk)
            throw FwError(ErrTypeMismatch, QStringLiteral("Typen unverträglich."));
        return m_header.vFields[FldVerifier].left(sLength.toInt());
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("StoredVerifier"));
    }
}

// ---------------------------------------------------------------- state

pDataFileParser::State pDataFileParser::SaveState() const
{
    State st;
    st.sDataFilename = m_sDataFilename;
    st.header = m_header;
    st.pw = m_pw;
    st.fEnciphered = m_fEnciphered;
    return st;
}

void pDataFileParser::RestoreState(const State& st)
{
    m_sDataFilename = st.sDataFilename;
    m_header = st.header;
    m_pw = st.pw;
    m_fEnciphered = st.fEnciphered;
}

// ---------------------------------------------------------------- operations

QString pDataFileParser::PWQuery(int eMode, const QString& sVerifier, const QString& sSalt,
                                 bool fAllowBrowse, QString& sOtherFile, bool& fCreateNewDataFile)
{
    sOtherFile.clear();
    try {
        QVariantMap v;
        v.insert(QStringLiteral("sDataFile"), m_sDataFilename);
        v.insert(QStringLiteral("sPW"), sVerifier);
        v.insert(QStringLiteral("sSalt"), sSalt);
        v.insert(QStringLiteral("eMode"), eMode);
        v.insert(QStringLiteral("fAllowBrowseButton"), fAllowBrowse);
        fwModal().ShowForm(QStringLiteral("frmPassword"), v);

        QString sPW;
        if (v.value(QStringLiteral("chkReload")).toBool())
            sOtherFile = v.value(QStringLiteral("lblPathTag")).toString();
        else if (v.value(QStringLiteral("chkNewDataFile")).toBool())
            fCreateNewDataFile = true;
        // The dialog starts cancelled; only its OK clears the mark.
        else if (!v.value(QStringLiteral("chkCancel"), true).toBool())
            sPW = v.value(QStringLiteral("txtPW")).toString();
        v.remove(QStringLiteral("txtPW"));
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
    WipeString(sPW);
    WipeBytes(content);
    WipeBytes(base);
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
    HeaderRecord rememberedHeader;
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
        WipeString(pass.sPW);
        WipeBytes(pass.content);

        ReadDataFile(pass);
        if (pass.fExists && pass.fHasHeader) {
            CheckHeader(pass);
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
    IStringTools& st = StringTools();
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
    pass.pLock.reset();
    pass.fLockBusy = false;
    RequireNoSpecialFile(pass.sFile);
    if (pass.fExists && m_fLockWhileOpen && !(m_pLock && m_pLock->Covers(pass.sFile))) {
        try {
            pass.pLock = TakeLock(pass.sFile);
            pass.fLockBusy = !pass.pLock;
        } catch (const FwError&) {
            // A folder without room for a lock file is still read; its first
            // write reports why it cannot be locked.
        }
    }
    pass.stamp = st.FileStampOf(pass.sFile);
    pass.heap.reset();
    if (pass.fExists) {
        pass.heap.emplace(pass.stamp.lSize);
        pass.content = st.ReadTextFileStamped(pass.sFile, pass.stamp);
        pass.fHasHeader = HasHeader(pass.content);
    }
}

// Takes the header into the record and refuses, before a password is asked
// for, what cannot be opened, with the reason.
void pDataFileParser::CheckHeader(OpenPass& pass)
{
    IStringTools& st = StringTools();
    const QByteArray& content = pass.content;
    ReadHeader(st.AnsiToText(content.left(HeaderLength)));
    QString sVerifier;
    try {
        sVerifier = StoredVerifier();
    } catch (const FwError&) {
        RaiseNotADataFile(content, pass.sFile);
    }
    const KeyedEnvelopeInfo body = st.DescribeKeyedEnvelope(
        QByteArray::fromRawData(content.constData() + qMin<qsizetype>(HeaderLength, content.size()),
                                qMax<qsizetype>(0, content.size() - HeaderLength)));
    if (!body.fEnvelope)
        RaiseUnreadableBody(QStringLiteral("Die Datei '%1' ist unvollständig oder keine "
                                           "Datendatei: Hinter ihrem Dateikopf fehlt "
                                           "der verschlüsselte Inhalt, oder er ist "
                                           "abgeschnitten.")
                                .arg(pass.sFile));
    // A file cut short has said so above. A flipped byte in the salt or the
    // verifier must not read as a wrong password: version 2 checks its
    // checksum, and a verifier of no kind any version writes is damage too
    // (an empty one is allowed: any password then goes on to the body).
    static const QRegularExpression VerifierForm(
        QStringLiteral("^(a2id:2:65536:|a2kdf:2:65536:)[0-9a-f]{64}$"));
    if (!sVerifier.isEmpty() && !VerifierForm.match(sVerifier).hasMatch())
        RaiseDamagedHeader(pass.sFile,
                           QStringLiteral("Sein Kennwortprüfwert ist verändert."));
    const QByteArray headerBytes = content.left(HeaderLength);
    if (VerifierVersion(sVerifier) == 2 &&
        HeaderChecksum(headerBytes) != headerBytes.sliced(ChecksumOffset, ChecksumLength))
        RaiseDamagedHeader(pass.sFile,
                           QStringLiteral("Seine Prüfsumme stimmt nicht."));
    if (!body.fValid)
        RaiseUnreadableBody(QStringLiteral("Die Datei '%1' ist beschädigt: Die Angaben am "
                                           "Anfang ihres verschlüsselten Inhalts sind "
                                           "ungültig.")
                                .arg(pass.sFile));
}

// A new data file gets a new header; its folder must exist, since asking for
// a password for a file that cannot be written would only end in a failed save.
void pDataFileParser::PrepareNewFile(const OpenPass& pass)
{
    IStringTools& st = StringTools();
    const QString sFolder = st.FolderPart(pass.sFile);
    if (!sFolder.isEmpty() && !st.FolderExists(sFolder))
        throw FwError(ErrPathNotFound, QStringLiteral("Pfad nicht gefunden: '%1'.").arg(pass.sFile));
    CreateHeader();
}

// The password dialog of this pass: it checks the typed password against the
// header's verifier, or asks for a new one. Returns the other file the user
// picked instead ("" when none).
QString pDataFileParser::QueryPassword(OpenPass& pass, bool fAllowBrowse, bool& fCreateNewDataFile)
{
    QString sOther;
    if (pass.fExists && pass.fHasHeader) {
        pass.sPW = PWQuery(0, StoredVerifier(), m_header.vFields[FldSalt], fAllowBrowse, sOther,
                           fCreateNewDataFile);
    } else if (!pass.fExists) {
        pass.sPW = PWQuery(1, QString(), QString(), false, sOther, fCreateNewDataFile);
        if (pass.sPW.isEmpty())
            m_sDataFilename.clear();
        else
            SetPW(pass.sPW);
    }
    return sOther;
}

// The body behind the header, opened in place with the typed password: the
// plain text overwrites the cipher text inside the file's bytes, and the
// result is a view of it there. The header is authenticated with the body:
// another file's body behind this header does not open.
QByteArrayView pDataFileParser::DecipherBody(OpenPass& pass, IErrorService& errors)
{
    IStringTools& st = StringTools();
    const QByteArray header = pass.content.left(HeaderLength);
    try {
        return st.KeyedOpenInPlace(pass.content, HeaderLength, pass.sPW, header);
    } catch (...) {
        // Only a password the header's verifier accepts tells a damaged body
        // from a wrong password (an empty verifier accepts any).
        const QString sVerifier = StoredVerifier();
        if (sVerifier.isEmpty() ||
            PWVerifier(pass.sPW, m_header.vFields[FldSalt], sVerifier) != sVerifier)
            qbx::DataFileRaise(errors, -1163, {}, {});
        RaiseUnreadableBody(
            QStringLiteral("Die Datei '%1' ist beschädigt: Das Kennwort passt zu ihrem "
                           "Dateikopf, aber ihr verschlüsselter Inhalt lässt sich "
                           "damit nicht öffnen. Er wurde verändert, ist unvollständig "
                           "oder gehört zu einer anderen Datei.")
                .arg(pass.sFile));
    }
}

// The entries of the file read in this pass: the deciphered body, or the
// plain text form of a header-less file. Nothing of the document changes.
std::unique_ptr<cuDataFile> pDataFileParser::ReadContent(OpenPass& pass)
{
    auto pData = std::make_unique<cuDataFile>();
    if (pass.fExists) {
        pass.disk = DiskState{pass.sFile, pass.stamp, Fingerprint(pass.content, pass.fHasHeader)};
        pass.layout = DescribeContent(pass.content, pass.fHasHeader);
        // The bytes as on disk, enciphered, stay as the base of a later merge;
        // the copy is the one the decipher in place would make anyway.
        if (m_fKeepMergeBase) {
            pass.base = QByteArray(pass.content.size(), Qt::Uninitialized);
            tmfw::AdviseHugePages(pass.base.data(), size_t(pass.base.size()));
            memcpy(pass.base.data(), pass.content.constData(), size_t(pass.content.size()));
        }
    } else {
        pass.disk = DiskState{pass.sFile, pass.stamp, {}};
    }
    // The entries are parsed straight from the UTF-8 bytes; the file's bytes,
    // plain text by then, are wiped whether that succeeds or not.
    try {
        if (pass.fExists && pass.fHasHeader) {
            const QByteArrayView plain = DecipherBody(pass, pData->ErrorService());
            pData->BufferReadUtf8(plain);
        } else if (pass.fExists) {
            // A header-less data file is a plain-text form, as the export writes it.
            pData->SetOnSaveInsertCR(true);
            pData->BufferReadUtf8(pass.content);
            pData->SetOnSaveInsertCR(false);
        }
    } catch (...) {
        WipeBytes(pass.content);
        throw;
    }
    WipeBytes(pass.content);
    return pData;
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
    WipeString(pass.sPW);

    m_pDataFile.swap(pData);
    // The previous file's lock goes at the end of this call (kept until then
    // for a failed creation).
    std::unique_ptr<IFileLock> pPreviousLock;
    if (pass.pLock || !(m_pLock && m_pLock->Covers(pass.sFile)))
        pPreviousLock = std::exchange(m_pLock, std::move(pass.pLock));
    const bool fPreviousWaits = std::exchange(m_fWaitsForLock, pass.fLockBusy);
    const DiskState previousDisk = std::exchange(m_disk, pass.disk);
    const FileLayout previousLayout = std::exchange(m_layout, pass.layout);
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
        if (pPreviousLock)
            m_pLock = std::move(pPreviousLock);
        m_disk = previousDisk;
        m_layout = previousLayout;
        m_fWaitsForLock = fPreviousWaits;
        throw;
    }
}

QString pDataFileParser::NewFile()
{
    try {
        QVariantMap v;
        v.insert(QStringLiteral("sPath"), QString());
        fwModal().ShowForm(QStringLiteral("dlgNewDataFile"), v);
        const QString sPath = v.value(QStringLiteral("sPath")).toString();
        if (sPath.isEmpty())
            return QString();
        // An existing file of that name is not deleted here: it is replaced by
        // the new data file only once the password is given and the new file
        // is written, so cancelling keeps it.
        bool fCreateNewDataFile = false;
        return OpenFileEx(sPath, fCreateNewDataFile, true) ? sPath : QString();
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("NewFile"));
    }
}

bool pDataFileParser::OpenUncryptedFile(const QString& sName)
{
    try {
        // Stamped before it is read: a change while it is read counts as a
        // change, never the other way round.
        const FileStamp stamp = StringTools().FileStampOf(sName);
        RequireImportableSize(sName, stamp);
        auto pData = std::make_unique<cuDataFile>();
        ReadPlainText(*pData, sName, nullptr);
        // An import is a plain-text form; the setting must not stay on the data,
        // or the next SaveFile would write separator lines into the body.
        pData->SetOnSaveInsertCR(false);
        for (const cuDataFileSection& e : pData->Sections())
            RequireValidSubject(e.Name(), sName);
        m_pDataFile.swap(pData);
        m_sDataFilename = sName;
        m_fEnciphered = false;
        // The data file that was open is closed; an imported text is locked
        // only when it is saved as such.
        m_pLock.reset();
        m_fWaitsForLock = false;
        m_disk = DiskState{sName, stamp, {}};
        m_layout = FileLayout();
        KeepBase(QByteArray(), cuSecret());
        return m_pDataFile->Sections().Count() > 0;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("OpenUncryptedFile"));
    }
}

namespace {

// The body of an import, with the first subject that breaks the rule of
// subjects: the rule is checked after the read, as for an import into the
// document, so that both say the same of a text with more than one fault.
class ImportBody : public cuDataFileBody
{
public:
    ImportBody(qsizetype lExpected, qsizetype lRoom, IErrorService* pErrors)
        : cuDataFileBody(lExpected, lRoom, false, pErrors)
    {
    }
    void AddEntry(const QString& sSubject, QByteArray aValue) override
    {
        if (!m_oFault && qbx::SubjectFault(sSubject) != qbx::eSubjectFault::None)
            m_oFault = sSubject;
        cuDataFileBody::AddEntry(sSubject, std::move(aValue));
    }
    const std::optional<QString>& FirstFault() const { return m_oFault; }

private:
    std::optional<QString> m_oFault;
};

} // namespace

void pDataFileParser::ImportToDataFile(const QString& sName,
                                       const std::function<void(QString&)>& askPassword)
{
    try {
        if (m_pDataFile || IsSealed() || m_sDataFilename.isEmpty())
            throw FwError(ErrInvalidCall,
                          QStringLiteral("Die Klartextdatei kann nur in eine neue Datendatei "
                                         "eingelesen werden."));
        const FileStamp stamp = StringTools().FileStampOf(sName);
        RequireImportableSize(sName, stamp);
        cuDataFile data;
        // The body is about the size of the text: the separator lines go,
        // lone line breaks become CR LF, Windows-1252 becomes UTF-8. A guess
        // too small costs one move of the buffer.
        ImportBody body(stamp.lSize + stamp.lSize / 8, HeaderLength + 4096, &data.ErrorService());
        ReadPlainText(data, sName, &body);
        if (body.FirstFault())
            RequireValidSubject(*body.FirstFault(), sName);
        // A target that cannot be written, or a body too large for a data
        // file, is refused before a password is asked for; so is a target
        // another writer holds.
        StringTools().CheckWriteTextFile(m_sDataFilename,
                                         HeaderLength + KeyedEnvelopeOverhead + body.Size());
        KeepLock(LockForWrite(m_sDataFilename));
        // As for an import into the document: a text imported over itself
        // (--force) that changes while the password is typed is not replaced
        // unseen.
        m_disk = DiskState{sName, stamp, {}};

        // The text read is gone; the derivation's memory comes on top of the
        // body alone.
        QString sPW;
        try {
            askPassword(sPW);
            // Without a password there is no verifier in the header, and the
            // file could never be opened again.
            if (sPW.isEmpty())
                throw FwError(ErrInvalidCall,
                              QStringLiteral("Die Daten können nicht verschlüsselt gespeichert "
                                             "werden, weil kein Kennwort festgelegt ist."));
            m_header = HeaderRecord();
            SetPW(sPW);
        } catch (...) {
            WipeString(sPW);
            throw;
        }
        WipeString(sPW);
        QByteArray content = body.Take();
        try {
            SealText(content, MasterSalt(m_header.vFields[FldSalt]));
            ReplaceGuarded(m_sDataFilename, content, true, false);
        } catch (...) {
            WipeBytes(content);
            throw;
        }
        m_fEnciphered = true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("ImportToDataFile"));
    }
}

// A text too large to be saved as a data file is refused from its size,
// before gigabytes are read and decoded only to be refused at the save.
void pDataFileParser::RequireImportableSize(const QString& sName, const FileStamp& stamp)
{
    // The header and the envelope's head and tag come on top of the text.
    constexpr qint64 MaxImportSize = (qint64(1) << 30) - HeaderLength - 4096;
    if (stamp.fExists && stamp.lSize > MaxImportSize)
        throw FwError(ErrOverflow,
                      QStringLiteral("Die Datei '%1' ist mit %2 Bytes zu groß: Eine Datendatei "
                                     "darf höchstens 1 GiB groß werden. Es wurde nichts "
                                     "eingelesen.")
                          .arg(sName)
                          .arg(stamp.lSize));
}

// A plain text read with the rules of the plain form, into data's entries or
// into pSink.
void pDataFileParser::ReadPlainText(cuDataFile& data, const QString& sName, IEntrySink* pSink)
{
    data.SetOnSaveInsertCR(true);
    try {
        if (pSink)
            data.FileReadInto(sName, *pSink);
        else
            data.FileRead(sName);
    } catch (const FwError& e) {
        // 1161: a data file given where a text is expected.
        if (e.Number() != 1161)
            throw;
        throw FwError(1161, QStringLiteral("Die Datei '%1' ist eine verschlüsselte "
                                           "Datendatei. Eingelesen werden nur Klartextdateien; "
                                           "eine Datendatei wird mit \"Öffnen\" "
                                           "geöffnet.\n")
                                    .arg(sName) +
                                e.Description());
    }
}

// The import takes subjects only as the window and quillbox-cli accept them
// (mReservedChars): a subject with brackets, a line break or a control
// character, or an empty one, is refused with the entry named, so that the
// user mends it in the text; nothing is changed behind the user's back.
void pDataFileParser::RequireValidSubject(const QString& sSubject, const QString& sName)
{
    const qbx::eSubjectFault eFault = qbx::SubjectFault(sSubject);
    if (eFault == qbx::eSubjectFault::None)
        return;
    QString sShown;
    for (const QChar c : sSubject)
        sShown +=
            c.unicode() < 0x20 || c.unicode() == 0x7F
                ? QStringLiteral("\\x") +
                      QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'))
                : QString(c);
    throw FwError(ErrInvalidCall,
                  QStringLiteral("Die Datei '%1' kann nicht eingelesen werden: Der Eintrag "
                                 "'[%2]' hat eine unzulässige Betreffzeile. %3 Ändern Sie die "
                                 "Zeile in der Datei und lesen Sie sie erneut ein.")
                      .arg(sName, sShown, qbx::SubjectFaultText(eFault)));
}

void pDataFileParser::LockDataFile()
{
    try {
        if (!m_pDataFile || m_sDataFilename.isEmpty())
            throw FwError(ErrInvalidCall, QStringLiteral("Es ist keine Datendatei geöffnet."));
        KeepLock(LockForWrite(m_sDataFilename));
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("LockDataFile"));
    }
}

bool pDataFileParser::TakeLockIfFree()
{
    if (!m_fWaitsForLock)
        return true;
    if (!m_pDataFile || m_sDataFilename.isEmpty())
        return false;
    try {
        std::unique_ptr<IFileLock> pLock = TakeLock(m_sDataFilename);
        if (!pLock)
            return false;
        m_pLock = std::move(pLock);
        m_fWaitsForLock = false;
        return true;
    } catch (const FwError&) {
        // Asked again later; a save says what is wrong.
        return false;
    }
}

void pDataFileParser::SaveFile(bool fWithBackup, bool fOverwriteReplaced)
{
    try {
        if (!m_pDataFile)
            throw FwError(ErrInvalidCall, QStringLiteral("Es ist keine Datendatei geöffnet."));
        // Without a password there is no verifier in the header, and the file
        // could never be opened again.
        if (m_pw.IsEmpty() || !m_header.fPresent)
            throw FwError(ErrInvalidCall,
                          QStringLiteral("Die Daten können nicht verschlüsselt gespeichert werden, "
                                         "weil kein Kennwort festgelegt ist."));
        // Every save writes header version 2: a header of version 1 gets the
        // new verifier and its checksum (one derivation, whose master key
        // then seals the body too). The derivation's memory is given back
        // before the text of the body is built.
        const HeaderRecord headerBefore = m_header;
        QByteArray content;
        try {
            if (HeaderVersion() != 2) {
                QString sKey = m_pw.Text();
                try {
                    WriteVerifier(sKey);
                } catch (...) {
                    WipeString(sKey);
                    throw;
                }
                WipeString(sKey);
            }
            content = SealedContent(MasterSalt(m_header.vFields[FldSalt]));
        } catch (...) {
            m_header = headerBefore;
            throw;
        }
        ReplaceGuarded(m_sDataFilename, content, fWithBackup, fOverwriteReplaced);
        m_fEnciphered = true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("SaveFile"));
    }
}

QByteArray pDataFileParser::SealedContent(const QByteArray& masterSalt)
{
    // The body never carries the export's separator lines: the reader of a
    // deciphered body does not drop them.
    const bool fSeparate = m_pDataFile->OnSaveInsertCR();
    m_pDataFile->SetOnSaveInsertCR(false);
    QByteArray content;
    try {
        content = m_pDataFile->GetTextUtf8();
    } catch (...) {
        m_pDataFile->SetOnSaveInsertCR(fSeparate);
        throw;
    }
    m_pDataFile->SetOnSaveInsertCR(fSeparate);
    SealText(content, masterSalt);
    return content;
}

// The text form in content sealed in place behind the header, and proved.
void pDataFileParser::SealText(QByteArray& content, const QByteArray& masterSalt)
{
    IStringTools& st = StringTools();
    // The header goes into the envelope's authentication: a body opens only
    // behind the header it was saved with.
    QString sKey = m_pw.Text();
    bool fProved = false;
    try {
        const QByteArray header = st.TextToAnsi(UDT2Header());
        fProved = st.KeyedSealInPlace(content, header, sKey, header, masterSalt);
    } catch (...) {
        WipeBytes(content);
        WipeString(sKey);
        throw;
    }
    WipeString(sKey);
    if (!fProved) {
        WipeBytes(content);
        fwErrRaise(-148, QString(), QString());
    }
}

void pDataFileParser::SaveFileAsText(const QString& sName, bool fOverwriteReplaced,
                                     bool fWithBackup)
{
    try {
        if (!m_pDataFile)
            throw FwError(ErrInvalidCall, QStringLiteral("Es ist keine Datendatei geöffnet."));
        IStringTools& st = StringTools();
        // The separator lines belong to this text only; the data keep their
        // own setting for the enciphered saves.
        const bool fSeparate = m_pDataFile->OnSaveInsertCR();
        m_pDataFile->SetOnSaveInsertCR(true);
        QByteArray bytes;
        try {
            bytes = m_pDataFile->GetTextUtf8();
        } catch (...) {
            m_pDataFile->SetOnSaveInsertCR(fSeparate);
            throw;
        }
        m_pDataFile->SetOnSaveInsertCR(fSeparate);
        try {
            // Written over the data file itself, this is a save and is
            // guarded as one; an export elsewhere is the user's own file.
            if (sName == m_sDataFilename || (m_pLock && m_pLock->Covers(sName))) {
                ReplaceGuarded(sName, bytes, fWithBackup, fOverwriteReplaced);
            } else {
                // Notes in the clear: for the writer's eyes only, whatever
                // the file it replaces allowed.
                st.WritePrivateTextFile(sName, bytes);
            }
        } catch (...) {
            WipeBytes(bytes);
            throw;
        }
        WipeBytes(bytes);
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("SaveFileAsText"));
    }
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
            throw FwError(ErrInvalidCall, QStringLiteral("Es ist keine Datendatei geöffnet."));
        if (m_pw.IsEmpty() || !m_header.fPresent)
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
        m_sealed = SealedContent(HeaderVersion() == 2 ? MasterSalt(m_header.vFields[FldSalt])
                                                      : QByteArray());
        m_fSealedSeparate = fSeparate;
        WipeData();
        // The password the merge base opens with goes too; when it is the
        // current one, the unlock gives it back.
        m_fSealedBasePW = !m_basePW.IsEmpty() && SameSecret(m_pw, m_basePW);
        m_basePW.Wipe();
        m_pw.Wipe();
        StringTools().ClearKeyCache();
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("SealData"));
    }
}

bool pDataFileParser::UnsealData(const QString& sPW)
{
    try {
        if (!IsSealed())
            throw FwError(ErrInvalidCall, QStringLiteral("Die Daten sind nicht gesperrt."));
        if (sPW.isEmpty())
            return false;
        IStringTools& st = StringTools();
        // The header's verifier answers a wrong password before the body is
        // tried; an empty verifier leaves the answer to the body.
        const QString sVerifier = StoredVerifier();
        if (!sVerifier.isEmpty() &&
            PWVerifier(sPW, m_header.vFields[FldSalt], sVerifier) != sVerifier)
            return false;
        const QByteArray header = QByteArray::fromRawData(m_sealed.constData(), HeaderLength);
        const QByteArray body = QByteArray::fromRawData(m_sealed.constData() + HeaderLength,
                                                        m_sealed.size() - HeaderLength);
        QByteArray plain;
        try {
            plain = st.KeyedTransform(body, sPW, header);
        } catch (const FwError&) {
            if (sVerifier.isEmpty())
                return false;
            throw;
        }
        auto pData = std::make_unique<cuDataFile>();
        QString sText = st.DecodeText(plain);
        WipeBytes(plain);
        try {
            pData->BufferRead(sText);
        } catch (...) {
            WipeString(sText);
            throw;
        }
        WipeString(sText);
        pData->SetOnSaveInsertCR(m_fSealedSeparate);
        m_pDataFile = std::move(pData);
        m_pw.Assign(sPW);
        if (m_fSealedBasePW)
            m_basePW = m_pw;
        WipeBytes(m_sealed);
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
        ReplaceGuarded(m_sDataFilename, m_sealed, fWithBackup, fOverwriteReplaced);
        m_fEnciphered = true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("SaveSealedData"));
    }
}

// ---------------------------------------------------------------- lock and change check

// The steps of every save over the data file, each before the one that
// changes something.
void pDataFileParser::ReplaceGuarded(const QString& sPath, const QByteArray& content,
                                     bool fWithBackup, bool fOverwriteReplaced)
{
    // A target that cannot be replaced (read-only, no regular file, a size
    // the reader refuses) fails before the ".bak" is touched, so both stay
    // as they were.
    StringTools().CheckWriteTextFile(sPath, content.size());
    // Locked and checked before the ".bak" is touched: a save that may not
    // happen changes nothing.
    std::unique_ptr<IFileLock> pLock = LockForWrite(sPath);
    FileStamp expected = CheckUnchanged(sPath, fOverwriteReplaced);
    if (fWithBackup)
        expected = MakeBackup(sPath, expected);
    WriteDataFile(sPath, content, expected);
    KeepLock(std::move(pLock));
}

// A device, a pipe or a socket is refused by the file layer, which says what
// it is without opening it; no lock file is made beside it.
void pDataFileParser::RequireNoSpecialFile(const QString& sPath)
{
    const QFileInfo fi(sPath);
    if (fi.exists() && !fi.isFile() && !fi.isDir())
        (void)StringTools().ReadTextFile(sPath);
    // A chain of links that never ends is no file to be created either: the
    // file layer says so instead of "not found".
    struct stat st
    {
    };
    if (fi.isSymLink() && ::stat(QFile::encodeName(sPath).constData(), &st) != 0 &&
        errno == ELOOP)
        (void)StringTools().ReadTextFile(sPath);
}

std::unique_ptr<IFileLock> pDataFileParser::TakeLock(const QString& sPath)
{
    RequireNoSpecialFile(sPath);
    IStringTools& st = StringTools();
    std::unique_ptr<IFileLock> pLock;
    try {
        pLock = st.TryLockFile(sPath);
    } catch (const FwError& e) {
        // The lock file is hidden and the user never named it: what cannot
        // be written is the data file's folder.
        if (e.Number() != ErrPermissionDenied && e.Number() != ErrDiskFull)
            throw;
        const QString sFolder = QFileInfo(st.FolderPart(sPath)).absoluteFilePath();
        QString sWhy;
        if (e.Number() == ErrDiskFull)
            sWhy = QStringLiteral("Der Datenträger ist voll.");
        else if (e.Description().contains(QStringLiteral("schreibgeschützten")))
            sWhy = QStringLiteral("Der Ordner liegt auf einem schreibgeschützten Datenträger.");
        else
            sWhy = QStringLiteral("In diesem Ordner dürfen Sie keine Dateien anlegen.");
        throw FwError(e.Number(),
                      QStringLiteral("Die Datei '%1' kann im Ordner '%2' nicht gespeichert werden. "
                                     "%3")
                          .arg(sPath, sFolder, sWhy));
    }
    if (pLock) {
        // Whatever an interrupted write of these files left is no one's now.
        st.RemoveWriteLeftovers(sPath);
        st.RemoveWriteLeftovers(BackupName(sPath));
    }
    return pLock;
}

// The lock a write of sPath needs: nullptr when the document holds it already.
std::unique_ptr<IFileLock> pDataFileParser::LockForWrite(const QString& sPath)
{
    if (m_pLock && m_pLock->Covers(sPath))
        return nullptr;
    std::unique_ptr<IFileLock> pLock = TakeLock(sPath);
    if (!pLock)
        qbx::DataFileRaise(m_pDataFile ? m_pDataFile->ErrorService() : qbx::PlainDataFileErrors(),
                           -qbx::ErrDataFileLocked, {}, {}, {sPath});
    return pLock;
}

// After a write to a file the document did not hold the lock of (a new file,
// save as): the document has that file open now and keeps its lock instead.
void pDataFileParser::KeepLock(std::unique_ptr<IFileLock> pLock)
{
    if (pLock && m_fLockWhileOpen) {
        m_pLock = std::move(pLock);
        m_fWaitsForLock = false;
    }
}

// The stamp the write must still find. Raises ErrDataFileReplaced when the
// file is no longer what this document read or last wrote there: another
// inode or other times, and other content. A name the document never read
// (save as, over a file the user chose) is not compared.
FileStamp pDataFileParser::CheckUnchanged(const QString& sPath, bool fOverwriteReplaced)
{
    IStringTools& st = StringTools();
    const FileStamp now = st.FileStampOf(sPath);
    if (fOverwriteReplaced || m_disk.sPath != sPath || now == m_disk.stamp)
        return now;
    // Removed or moved away: writing loses nothing that is on the disk.
    if (!now.fExists)
        return now;
    // Touched, copied back or synced with the same content: nothing to lose.
    if (m_disk.stamp.fExists && !m_disk.fingerprint.isEmpty()) {
        FileStamp again;
        QByteArray content = st.ReadTextFileStamped(sPath, again);
        const bool fSame = Fingerprint(content, HasHeader(content)) == m_disk.fingerprint;
        WipeBytes(content);
        if (fSame)
            return again;
    }
    qbx::DataFileRaise(m_pDataFile ? m_pDataFile->ErrorService() : qbx::PlainDataFileErrors(),
                       -qbx::ErrDataFileReplaced, {}, {}, {sPath});
}

void pDataFileParser::WriteDataFile(const QString& sPath, const QByteArray& content,
                                    const FileStamp& expected)
{
    FileStamp written;
    bool fWritten = false;
    try {
        fWritten = StringTools().WriteTextFileChecked(sPath, content, &expected, written);
    } catch (...) {
        // Replaced, but the folder could not be synced: the file on disk is
        // this content all the same, and the next save must know it.
        if (written.fExists)
            Remember(sPath, written, content);
        throw;
    }
    // Something replaced the file while this one was written.
    if (!fWritten)
        qbx::DataFileRaise(m_pDataFile ? m_pDataFile->ErrorService() : qbx::PlainDataFileErrors(),
                           -qbx::ErrDataFileReplaced, {}, {}, {sPath});
    Remember(sPath, written, content);
}

void pDataFileParser::Remember(const QString& sPath, const FileStamp& stamp,
                               const QByteArray& content)
{
    const bool fHeader = HasHeader(content);
    m_disk = DiskState{sPath, stamp, Fingerprint(content, fHeader)};
    m_layout = DescribeContent(content, fHeader);
    KeepBase(content, m_pw);
}

QString pDataFileParser::BackupName(const QString& sPath) const
{
    IStringTools& st = StringTools();
    return st.FolderPart(sPath) + st.FileBaseName(sPath) + QStringLiteral(".bak");
}

FileStamp pDataFileParser::MakeBackup(const QString& sPath, const FileStamp& expected)
{
    IStringTools& st = StringTools();
    if (!expected.fExists)
        return expected;
    const QString sBackup = BackupName(sPath);
    if (sBackup == sPath)
        return expected;
    // The ".bak" keeps the old file's inode where it can (the rename of the
    // save then leaves that inode to it alone), else a copy; a link planted
    // at its name is replaced, never followed. When it fails the save stops
    // rather than promise a backup that is not there, and says why.
    FileStamp after;
    bool fDone = false;
    try {
        fDone = st.KeepAsBackup(sPath, sBackup, &expected, after);
    } catch (const FwError& e) {
        throw FwError(e.Number(),
                      QStringLiteral("Die Sicherungskopie '%1' konnte nicht angelegt werden: %2 "
                                     "Die Datei wurde nicht gespeichert.")
                          .arg(sBackup, e.Description()));
    }
    if (!fDone)
        qbx::DataFileRaise(m_pDataFile->ErrorService(), -qbx::ErrDataFileReplaced, {}, {}, {sPath});
    return after;
}

QByteArray pDataFileParser::FingerprintOf(const QByteArray& content)
{
    return Fingerprint(content, HasHeader(content));
}

// ---------------------------------------------------------------- what a file is

void pDataFileParser::RaiseNotADataFile(const QByteArray& content, const QString& sPath) const
{
    QString sWhy;
    if (content.isEmpty())
        sWhy = QStringLiteral("Sie ist leer.");
    else if (std::all_of(content.cbegin(), content.cend(),
                         [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }))
        sWhy = QStringLiteral("Sie enthält nur Leerzeichen und Zeilenumbrüche.");
    else if (!content.startsWith(StringTools().TextToAnsi(Banner())))
        sWhy = QStringLiteral("Sie beginnt weder mit dem Dateikopf einer Datendatei noch mit "
                              "einem Eintrag in eckigen Klammern.");
    else
        sWhy = QStringLiteral("Ihr Dateikopf ist beschädigt.");
    // The number stays the one a damaged header always raised.
    throw FwError(
        ErrTypeMismatch,
        QStringLiteral("Die Datei '%1' ist keine lesbare Datendatei. %2").arg(sPath, sWhy));
}

// A header whose bytes were changed: refused before the password is asked
// for, with the same number as every header that cannot be read.
void pDataFileParser::RaiseDamagedHeader(const QString& sPath, const QString& sWhy)
{
    throw FwError(ErrTypeMismatch,
                  QStringLiteral("Die Datei '%1' ist beschädigt: Ihr Dateikopf wurde verändert. "
                                 "%2 Das Kennwort kann daher nicht geprüft werden. Öffnen Sie "
                                 "gegebenenfalls die Sicherungskopie (.bak).")
                      .arg(sPath, sWhy));
}

// A body that cannot be opened for a reason other than the password keeps
// the number of 1163, which callers know, but not its advice to check the
// password: the reason says what is wrong instead.
void pDataFileParser::RaiseUnreadableBody(const QString& sWhy)
{
    throw FwError(1163, sWhy);
}

pDataFileParser::FileLayout pDataFileParser::DescribeContent(const QByteArray& content,
                                                             bool fHeader) const
{
    FileLayout layout;
    layout.fKnown = true;
    layout.fHeader = fHeader;
    layout.lFileSize = content.size();
    if (!fHeader)
        return layout;
    layout.lHeaderSize = qMin<qint64>(HeaderLength, content.size());
    layout.lBodySize = content.size() - layout.lHeaderSize;
    layout.envelope = StringTools().DescribeKeyedEnvelope(
        QByteArray::fromRawData(content.constData() + layout.lHeaderSize, layout.lBodySize));
    layout.lHeaderVersion = HeaderVersion();
    // "a2id:passes:KiB:hash" or "a2kdf:passes:KiB:hash", as PWVerifier writes it.
    try {
        const QStringList vParts = StoredVerifier().split(QLatin1Char(':'));
        if (vParts.size() == 4) {
            bool fPasses = false;
            bool fMemory = false;
            layout.fVerifierArgon2id =
                vParts.at(0) == QLatin1String("a2id") || vParts.at(0) == QLatin1String("a2kdf");
            layout.lVerifierPasses = vParts.at(1).toUInt(&fPasses);
            layout.lVerifierMemKiB = vParts.at(2).toUInt(&fMemory);
            layout.fVerifier = fPasses && fMemory;
        }
    } catch (const FwError&) {
        // A header without a readable verifier describes none.
    }
    return layout;
}
