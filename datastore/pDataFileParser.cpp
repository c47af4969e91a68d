#include "pDataFileParser.h"

#include "mDataFileMsg.h"
#include "mFwModal.h"
#include "muFwHlp.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QVariantMap>

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <utility>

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

// Keys the verifier's salt hash, so the verifier salt is bound to this use.
const QByteArray VerifierSaltKey("Quillbox-PWV-v1!", 16);
const QString VerifierPrefix = QStringLiteral("a2id:2:65536:");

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
        m_pDataFile.reset();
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
        const QString sVerifier = PWVerifier(s, m_header.vFields[FldSalt]);
        m_pw.Assign(s);
        m_header.vFields[FldVerifier] = Fit(sVerifier, FieldWidths[FldVerifier]);
        m_header.vFields[FldVerifierLength] =
            QStringLiteral("%1").arg(sVerifier.size(), 2, 10, QLatin1Char('0'));
        // Keys derived for the old password are of no further use.
        StringTools().ClearKeyCache();
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("PW (Let)"));
    }
}

QString pDataFileParser::PWVerifier(const QString& sPassword, const QString& sSalt)
{
    try {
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
                               crypto_pwhash_OPSLIMIT_INTERACTIVE,
                               crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13);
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
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("PWVerifier"));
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
    return i >= s.size() || s[i] != '[';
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

bool pDataFileParser::OpenFileEx(const QString& sName, bool& fCreateNewDataFile,
                                 bool fReplaceExisting)
{
    const State before = SaveState();
    try {
        if (sName.isEmpty())
            return false;
        IStringTools& st = StringTools();

        QString sFile = sName;
        bool fAllowBrowse = false;
        bool fRemembered = false;
        QString sRememberedName;
        HeaderRecord rememberedHeader;
        QString sPW;
        QByteArray content;
        bool fExists = false;
        bool fHasHeader = false;
        bool fReplacing = false;
        std::unique_ptr<IFileLock> pLock;
        FileStamp stamp;

        for (;;) {
            fRemembered = !m_sDataFilename.isEmpty();
            if (fRemembered) {
                sRememberedName = m_sDataFilename;
                rememberedHeader = m_header;
            } else {
                // No data file is open: the dialog may offer other files.
                fAllowBrowse = true;
            }
            m_sDataFilename = sFile;
            WipeString(sPW);
            content.clear();

            if (st.FolderExists(sFile))
                throw FwError(ErrPathFileAccess,
                              QStringLiteral("'%1' ist ein Ordner und keine Datei.").arg(sFile));
            fReplacing = fReplaceExisting && st.FileExists(sFile);
            fExists = !fReplaceExisting && st.FileExists(sFile);
            fReplaceExisting = false;
            fHasHeader = false;
            // Locked before it is read, so that no other writer changes it
            // between this read and the next save. A new file is locked by
            // its first save; a cancelled creation leaves no lock file.
            pLock.reset();
            RequireNoSpecialFile(sFile);
            if (fExists && m_fLockWhileOpen && !(m_pLock && m_pLock->Covers(sFile))) {
                try {
                    pLock = TakeLock(sFile);
                } catch (const FwError&) {
                    // A folder without room for a lock file is still read; its
                    // first write reports why it cannot be locked.
                }
            }
            stamp = st.FileStampOf(sFile);
            if (fExists) {
                content = st.ReadTextFileStamped(sFile, stamp);
                fHasHeader = HasHeader(content);
                if (fHasHeader) {
                    ReadHeader(st.AnsiToText(content.left(HeaderLength)));
                    // What cannot be opened is refused before a password is
                    // asked for, and with the reason.
                    try {
                        (void)StoredVerifier();
                    } catch (const FwError&) {
                        RaiseNotADataFile(content, sFile);
                    }
                    const KeyedEnvelopeInfo body = st.DescribeKeyedEnvelope(QByteArray::fromRawData(
                        content.constData() + qMin<qsizetype>(HeaderLength, content.size()),
                        qMax<qsizetype>(0, content.size() - HeaderLength)));
                    if (!body.fEnvelope)
                        RaiseUnreadableBody(
                            QStringLiteral("Die Datei '%1' ist unvollständig oder keine "
                                           "Datendatei: Hinter ihrem Dateikopf fehlt "
                                           "der verschlüsselte Inhalt, oder er ist "
                                           "abgeschnitten.")
                                .arg(sFile));
                    if (!body.fValid)
                        RaiseUnreadableBody(
                            QStringLiteral("Die Datei '%1' ist beschädigt: Die Angaben am "
                                           "Anfang ihres verschlüsselten Inhalts sind "
                                           "ungültig.")
                                .arg(sFile));
                }
            } else {
                // Asking for a password for a file that cannot be written
                // would only end in a failed save.
                const QString sFolder = st.FolderPart(sFile);
                if (!sFolder.isEmpty() && !st.FolderExists(sFolder))
                    throw FwError(ErrPathNotFound,
                                  QStringLiteral("Pfad nicht gefunden: '%1'.").arg(sFile));
                CreateHeader();
                fAllowBrowse = false;
            }

            QString sOther;
            if (fExists && fHasHeader) {
                sPW = PWQuery(0, StoredVerifier(), m_header.vFields[FldSalt], fAllowBrowse, sOther,
                              fCreateNewDataFile);
            } else if (!fExists) {
                sPW = PWQuery(1, QString(), QString(), false, sOther, fCreateNewDataFile);
                if (sPW.isEmpty())
                    m_sDataFilename.clear();
                else
                    SetPW(sPW);
            }
            if (sOther.isEmpty())
                break;
            sFile = sOther;
            fAllowBrowse = true;
        }

        if (sPW.isEmpty() && !(fExists && !fHasHeader)) {
            // Cancelled, or the user wants a new data file instead.
            if (fCreateNewDataFile)
                return true;
            if (fRemembered) {
                m_sDataFilename = sRememberedName;
                m_header = rememberedHeader;
            }
            return false;
        }

        auto pData = std::make_unique<cuDataFile>();
        DiskState disk{sFile, stamp, {}};
        FileLayout layout;
        QByteArray base;
        if (fExists) {
            disk.fingerprint = Fingerprint(content, fHasHeader);
            layout = DescribeContent(content, fHasHeader);
            base = content;
        }
        if (fExists && fHasHeader) {
            QByteArray plain;
            {
                // The body behind the header, without a copy of 50 MB.
                const QByteArray body = QByteArray::fromRawData(content.constData() + HeaderLength,
                                                                content.size() - HeaderLength);
                // The header is authenticated with the body: another file's
                // body behind this header does not open.
                const QByteArray header =
                    QByteArray::fromRawData(content.constData(), HeaderLength);
                try {
                    plain = st.KeyedTransform(body, sPW, header);
                } catch (...) {
                    // Only a password the header's verifier accepts tells a
                    // damaged body from a wrong password (an empty verifier
                    // accepts any).
                    const QString sVerifier = StoredVerifier();
                    if (sVerifier.isEmpty() ||
                        PWVerifier(sPW, m_header.vFields[FldSalt]) != sVerifier)
                        qbx::DataFileRaise(pData->ErrorService(), -1163, {}, {});
                    RaiseUnreadableBody(
                        QStringLiteral("Die Datei '%1' ist beschädigt: Das Kennwort passt zu ihrem "
                                       "Dateikopf, aber ihr verschlüsselter Inhalt lässt sich "
                                       "damit nicht öffnen. Er wurde verändert, ist unvollständig "
                                       "oder gehört zu einer anderen Datei.")
                            .arg(sFile));
                }
            }
            content.clear();
            QString sText = st.DecodeText(plain);
            WipeBytes(plain);
            pData->BufferRead(sText);
            WipeString(sText);
            m_pw.Assign(sPW);
            m_fEnciphered = true;
        } else if (fExists) {
            QString sText = st.DecodeText(content);
            WipeBytes(content);
            // A header-less data file is a plain-text form, as the export writes it.
            pData->SetOnSaveInsertCR(true);
            pData->BufferRead(sText);
            pData->SetOnSaveInsertCR(false);
            WipeString(sText);
            m_fEnciphered = false;
        }
        WipeString(sPW);

        m_pDataFile.swap(pData);
        // The lock moves to the file now open; the previous file's goes at
        // the end of this call (kept until then for a failed creation).
        std::unique_ptr<IFileLock> pPreviousLock;
        if (pLock || !(m_pLock && m_pLock->Covers(sFile)))
            pPreviousLock = std::exchange(m_pLock, std::move(pLock));
        const DiskState previousDisk = std::exchange(m_disk, disk);
        const FileLayout previousLayout = std::exchange(m_layout, layout);
        if (fExists)
            KeepBase(base, m_pw);
        if (!fExists) {
            try {
                cuDataFileSection& first = m_pDataFile->Sections().Add(fwGetMsg(143));
                first.SetValue(fwGetMsg(127));
                // A replaced file gets no ".bak": the user chose to replace it,
                // and its name's ".bak" belongs to the file's own history.
                SaveFile(!fReplacing, fReplacing);
            } catch (...) {
                m_pDataFile.swap(pData);
                if (pPreviousLock)
                    m_pLock = std::move(pPreviousLock);
                m_disk = previousDisk;
                m_layout = previousLayout;
                throw;
            }
        }
        return true;
    } catch (...) {
        RestoreState(before);
        fwErrRaise(0, ClassName, QStringLiteral("OpenFile"));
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
        auto pData = std::make_unique<cuDataFile>();
        // An import is a plain-text form; the setting must not stay on the data,
        // or the next SaveFile would write separator lines into the body.
        pData->SetOnSaveInsertCR(true);
        pData->FileRead(sName);
        pData->SetOnSaveInsertCR(false);
        m_pDataFile.swap(pData);
        m_sDataFilename = sName;
        m_fEnciphered = false;
        // The data file that was open is closed; an imported text is locked
        // only when it is saved as such.
        m_pLock.reset();
        m_disk = DiskState{sName, stamp, {}};
        m_layout = FileLayout();
        KeepBase(QByteArray(), cuSecret());
        return m_pDataFile->Sections().Count() > 0;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("OpenUncryptedFile"));
    }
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
        IStringTools& st = StringTools();

        // The body never carries the export's separator lines: the reader of a
        // deciphered body does not drop them.
        const bool fSeparate = m_pDataFile->OnSaveInsertCR();
        m_pDataFile->SetOnSaveInsertCR(false);
        QByteArray plain;
        try {
            plain = m_pDataFile->GetTextUtf8();
        } catch (...) {
            m_pDataFile->SetOnSaveInsertCR(fSeparate);
            throw;
        }
        m_pDataFile->SetOnSaveInsertCR(fSeparate);

        // The header goes into the envelope's authentication: a body opens
        // only behind the header it was saved with.
        const QByteArray header = st.TextToAnsi(UDT2Header());
        QString sKey = m_pw.Text();
        QByteArray sealed;
        bool fProved = false;
        try {
            sealed = st.KeyedTransform(plain, sKey, header);
            if (st.IsKeyedEnvelope(sealed)) {
                QByteArray check = st.KeyedTransform(sealed, sKey, header);
                fProved = check == plain;
                WipeBytes(check);
            }
        } catch (...) {
            WipeBytes(plain);
            WipeString(sKey);
            throw;
        }
        WipeString(sKey);
        if (!fProved) {
            WipeBytes(plain);
            fwErrRaise(-148, QString(), QString());
        }

        // Header and sealed body go into the wiped buffer of the text: its
        // pages are in memory already, a fresh buffer of 50 MB is not.
        sodium_memzero(plain.data(), size_t(plain.size()));
        QByteArray content = std::move(plain);
        content.resize(header.size() + sealed.size());
        std::memcpy(content.data(), header.constData(), size_t(header.size()));
        std::memcpy(content.data() + header.size(), sealed.constData(), size_t(sealed.size()));
        sealed.clear();

        // A target that cannot be replaced (read-only, no regular file, a size
        // the reader refuses) fails before the ".bak" is touched, so both stay
        // as they were.
        st.CheckWriteTextFile(m_sDataFilename, content.size());

        // Locked and checked before the ".bak" is touched: a save that may not
        // happen changes nothing.
        std::unique_ptr<IFileLock> pLock = LockForWrite(m_sDataFilename);
        const FileStamp expected = CheckUnchanged(m_sDataFilename, fOverwriteReplaced);
        if (fWithBackup)
            MakeBackup(m_sDataFilename);
        WriteDataFile(m_sDataFilename, content, expected);
        m_fEnciphered = true;
        KeepLock(std::move(pLock));
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("SaveFile"));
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
                st.CheckWriteTextFile(sName, bytes.size());
                std::unique_ptr<IFileLock> pLock = LockForWrite(sName);
                const FileStamp expected = CheckUnchanged(sName, fOverwriteReplaced);
                if (fWithBackup)
                    MakeBackup(sName);
                WriteDataFile(sName, bytes, expected);
                KeepLock(std::move(pLock));
            } else {
                st.WriteTextFile(sName, bytes);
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

// ---------------------------------------------------------------- lock and change check

// A device, a pipe or a socket is refused by the file layer, which says what
// it is without opening it; no lock file is made beside it.
void pDataFileParser::RequireNoSpecialFile(const QString& sPath)
{
    const QFileInfo fi(sPath);
    if (fi.exists() && !fi.isFile() && !fi.isDir())
        (void)StringTools().ReadTextFile(sPath);
}

std::unique_ptr<IFileLock> pDataFileParser::TakeLock(const QString& sPath)
{
    RequireNoSpecialFile(sPath);
    IStringTools& st = StringTools();
    std::unique_ptr<IFileLock> pLock = st.TryLockFile(sPath);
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
    if (pLock && m_fLockWhileOpen)
        m_pLock = std::move(pLock);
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
        qbx::DataFileRaise(m_pDataFile->ErrorService(), -qbx::ErrDataFileReplaced, {}, {}, {sPath});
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

void pDataFileParser::MakeBackup(const QString& sPath)
{
    IStringTools& st = StringTools();
    if (!st.FileExists(sPath))
        return;
    const QString sBackup = BackupName(sPath);
    if (sBackup == sPath)
        return;
    std::unique_ptr<IFileOperation> pOp = fwApp()->NewFileOperation();
    pOp->SetMode(8);
    pOp->ClearFiles();
    pOp->AddFile(sPath, sBackup);
    // The copy replaces the old ".bak" atomically; when it fails the save
    // stops rather than promise a backup that is not there.
    if (!pOp->Execute())
        throw FwError(ErrPathFileAccess,
                      QStringLiteral("Die Sicherungskopie '%1' konnte nicht angelegt werden. Die "
                                     "Datei wurde nicht gespeichert.")
                          .arg(sBackup));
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

// The message of 1163, with the reason in front that it cannot say itself.
void pDataFileParser::RaiseUnreadableBody(const QString& sWhy)
{
    throw FwError(1163, sWhy + QLatin1Char('\n') + qbx::PlainDataFileErrors().MessageText(1163));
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
    // "a2id:passes:KiB:hash", as PWVerifier writes it.
    try {
        const QStringList vParts = StoredVerifier().split(QLatin1Char(':'));
        if (vParts.size() == 4) {
            bool fPasses = false;
            bool fMemory = false;
            layout.fVerifierArgon2id = vParts.at(0) == QLatin1String("a2id");
            layout.lVerifierPasses = vParts.at(1).toUInt(&fPasses);
            layout.lVerifierMemKiB = vParts.at(2).toUInt(&fMemory);
            layout.fVerifier = fPasses && fMemory;
        }
    } catch (const FwError&) {
        // A header without a readable verifier describes none.
    }
    return layout;
}
