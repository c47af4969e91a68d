#include "pDataFileParser.h"

#include "mDataFileMsg.h"
#include "mFwModal.h"
#include "muFwHlp.h"

#include <QFileInfo>
#include <QVariantMap>

#include <sodium.h>

#include <cstring>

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
    if (!b.isEmpty())
        sodium_memzero(b.data(), size_t(b.size()));
    b.clear();
}

void WipeString(QString& s)
{
    if (!s.isEmpty())
        sodium_memzero(s.data(), size_t(s.size()) * sizeof(QChar));
    s.clear();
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

pDataFileParser::cuSecret::cuSecret(const cuSecret& o)
    : m_bytes(o.m_bytes.constData(), o.m_bytes.size())
{
}

pDataFileParser::cuSecret& pDataFileParser::cuSecret::operator=(const cuSecret& o)
{
    if (this != &o) {
        Wipe();
        // A deep copy: a shared buffer would survive the wipe of one owner.
        m_bytes = QByteArray(o.m_bytes.constData(), o.m_bytes.size());
    }
    return *this;
}

void pDataFileParser::cuSecret::Assign(const QString& s)
{
    Wipe();
    m_bytes = s.toUtf8();
}

void pDataFileParser::cuSecret::Wipe()
{
    WipeBytes(m_bytes);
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
        QByteArray pw = sPassword.toUtf8();
        unsigned char hash[32];
        const int rc =
            crypto_pwhash(hash, sizeof hash, pw.constData(), size_t(pw.size()), argonSalt,
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                          crypto_pwhash_ALG_ARGON2ID13);
        WipeBytes(pw);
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
            if (fExists) {
                content = st.ReadTextFile(sFile);
                fHasHeader = HasHeader(content);
                if (fHasHeader)
                    ReadHeader(st.AnsiToText(content.left(HeaderLength)));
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
        if (fExists && fHasHeader) {
            QByteArray plain;
            {
                // The body behind the header, without a copy of 50 MB.
                const QByteArray body = QByteArray::fromRawData(
                    content.constData() + qMin<qsizetype>(HeaderLength, content.size()),
                    qMax<qsizetype>(0, content.size() - HeaderLength));
                // Only an envelope may be opened: anything else (cut, damaged,
                // empty) would be sealed by the transform instead.
                if (!st.IsKeyedEnvelope(body))
                    qbx::DataFileRaise(pData->ErrorService(), -1163, {}, {});
                try {
                    plain = st.KeyedTransform(body, sPW);
                } catch (...) {
                    qbx::DataFileRaise(pData->ErrorService(), -1163, {}, {});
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
        if (!fExists) {
            try {
                cuDataFileSection& first = m_pDataFile->Sections().Add(fwGetMsg(143));
                first.SetValue(fwGetMsg(127));
                // A replaced file gets no ".bak": the user chose to replace it,
                // and its name's ".bak" belongs to the file's own history.
                SaveFile(!fReplacing);
            } catch (...) {
                m_pDataFile.swap(pData);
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
        auto pData = std::make_unique<cuDataFile>();
        // An import is a plain-text form; the setting must not stay on the data,
        // or the next SaveFile would write separator lines into the body.
        pData->SetOnSaveInsertCR(true);
        pData->FileRead(sName);
        pData->SetOnSaveInsertCR(false);
        m_pDataFile.swap(pData);
        m_sDataFilename = sName;
        m_fEnciphered = false;
        return m_pDataFile->Sections().Count() > 0;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("OpenUncryptedFile"));
    }
}

void pDataFileParser::SaveFile(bool fWithBackup, bool fOverwriteReplaced)
{
    Q_UNUSED(fOverwriteReplaced); // the change check comes with the data file lock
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

        QString sKey = m_pw.Text();
        QByteArray sealed;
        bool fProved = false;
        try {
            sealed = st.KeyedTransform(plain, sKey);
            if (st.IsKeyedEnvelope(sealed)) {
                QByteArray check = st.KeyedTransform(sealed, sKey);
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
        const QByteArray header = st.TextToAnsi(UDT2Header());
        QByteArray content = std::move(plain);
        content.resize(header.size() + sealed.size());
        std::memcpy(content.data(), header.constData(), size_t(header.size()));
        std::memcpy(content.data() + header.size(), sealed.constData(), size_t(sealed.size()));
        sealed.clear();

        // A target that cannot be replaced fails before the ".bak" is touched,
        // so both stay as they were.
        const QFileInfo fi(m_sDataFilename);
        if (fi.exists() &&
            (!(fi.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)) ||
             !fi.isWritable()))
            throw FwError(ErrPermissionDenied,
                          QStringLiteral("Zugriff verweigert: '%1'.").arg(m_sDataFilename));

        if (fWithBackup && st.FileExists(m_sDataFilename)) {
            const QString sBackup = st.FolderPart(m_sDataFilename) +
                                    st.FileBaseName(m_sDataFilename) + QStringLiteral(".bak");
            if (sBackup != m_sDataFilename) {
                std::unique_ptr<IFileOperation> pOp = fwApp()->NewFileOperation();
                pOp->SetMode(8);
                pOp->ClearFiles();
                pOp->AddFile(m_sDataFilename, sBackup);
                // The copy replaces the old ".bak" atomically; when it fails the
                // save stops rather than promise a backup that is not there.
                if (!pOp->Execute())
                    throw FwError(ErrPathFileAccess,
                                  QStringLiteral("Die Sicherungskopie '%1' konnte nicht angelegt "
                                                 "werden. Die Datei wurde nicht gespeichert.")
                                      .arg(sBackup));
            }
        }
        st.WriteTextFile(m_sDataFilename, content);
        m_fEnciphered = true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("SaveFile"));
    }
}

void pDataFileParser::SaveFileAsText(const QString& sName)
{
    try {
        if (!m_pDataFile)
            throw FwError(ErrInvalidCall, QStringLiteral("Es ist keine Datendatei geöffnet."));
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
            StringTools().WriteTextFile(sName, bytes);
        } catch (...) {
            WipeBytes(bytes);
            throw;
        }
        WipeBytes(bytes);
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("SaveFileAsText"));
    }
}
