#include "cuDataFileHeader.h"

#include "muFwHlp.h"

#include "tmfw/SecretBytes.h"

#include <QRegularExpression>

#include <sodium.h>

#include <algorithm>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("cuDataFileHeader");

// Version 1: the verifier is Argon2id of the password under a salt made from
// the salt field; the body has its own Argon2id key (two derivations per
// open). The key of the salt hash binds the salt to this use. Its cost is
// the one those files were written with, whatever new files cost.
const QByteArray VerifierSaltKey("Quillbox-PWV-v1!", 16);
constexpr quint32 V1Passes = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr quint32 V1MemKiB = crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024;
// Version 2: one master key (Argon2id of the password under a salt made from
// the salt field with another key, so that no version-1 verifier of the same
// file gives it away); verifier and body key are split from it.
const QByteArray MasterSaltKey("Quillbox-MKS-v2!", 16);
const QByteArray ChecksumKey("Quillbox-HDR-v2!", 16);

QString Prefix(const char* szKind, quint32 lPasses, quint32 lMemKiB)
{
    return QStringLiteral("%1:%2:%3:").arg(QLatin1String(szKind)).arg(lPasses).arg(lMemKiB);
}

const QString& PrefixV1()
{
    static const QString s = Prefix("a2id", V1Passes, V1MemKiB);
    return s;
}

const QString& PrefixV2()
{
    static const QString s = Prefix("a2kdf", KeyedPasses, KeyedMemKiB);
    return s;
}

QString Fit(const QString& s, int lWidth)
{
    if (s.size() >= lWidth)
        return s.left(lWidth);
    return s + QString(lWidth - s.size(), QLatin1Char(' '));
}

void InitSodium()
{
    if (sodium_init() < 0)
        throw FwError(
            ErrInvalidCall,
            QStringLiteral("Die Verschlüsselungsbibliothek konnte nicht gestartet werden."));
}

} // namespace

cuDataFileHeader::cuDataFileHeader()
{
    for (size_t i = 0; i < Widths.size(); ++i)
        m_vFields[i] = QString(Widths[i], QChar(0));
}

cuDataFileHeader cuDataFileHeader::Create()
{
    try {
        InitSodium();
        QByteArray fill(1026, Qt::Uninitialized);
        for (int i = 0; i < 1024; ++i)
            fill[i] = char(33 + randombytes_uniform(125)); // codes 33 to 157
        fill[1024] = '\r';
        fill[1025] = '\n';
        cuDataFileHeader h;
        h.m_vFields[FldBanner] = Banner();
        h.SetFields(fwStringTools().AnsiToText(fill));
        h.m_fPresent = true;
        return h;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Create"));
    }
}

cuDataFileHeader cuDataFileHeader::FromBytes(QByteArrayView content)
{
    try {
        const QString sHeader = fwStringTools().AnsiToText(
            QByteArray::fromRawData(content.data(), qMin<qsizetype>(Length, content.size())));
        cuDataFileHeader h;
        h.m_vFields[FldBanner] = Fit(sHeader.left(Widths[FldBanner]), Widths[FldBanner]);
        h.SetFields(sHeader.mid(Widths[FldBanner]));
        h.m_fPresent = true;
        return h;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("FromBytes"));
    }
}

// The fields after the banner, from the text that follows it.
void cuDataFileHeader::SetFields(const QString& sText)
{
    int iPos = 0;
    for (int i = FldFill1; i <= FldFill3; ++i) {
        const int lWidth = Widths[size_t(i)];
        m_vFields[size_t(i)] = Fit(sText.mid(iPos, lWidth), lWidth);
        iPos += lWidth;
    }
}

QString cuDataFileHeader::Text() const
{
    QString s;
    s.reserve(Length);
    for (const QString& sField : m_vFields)
        s += sField;
    return s;
}

QByteArray cuDataFileHeader::Bytes() const
{
    return fwStringTools().TextToAnsi(Text());
}

QString cuDataFileHeader::Banner()
{
    const QString sRule(64, QLatin1Char('#'));
    const QString sCrLf = QStringLiteral("\r\n");
    return sRule + sCrLf +
           QStringLiteral("# Diese Datei darf keinesfalls manuell geändert werden!") +
           QString(8, QLatin1Char(' ')) + QLatin1Char('#') + sCrLf + sRule + sCrLf;
}

QString cuDataFileHeader::StoredVerifier() const
{
    try {
        const QString sLength = m_vFields[FldVerifierLength].trimmed();
        const bool fOk =
            !sLength.isEmpty() && std::all_of(sLength.cbegin(), sLength.cend(),
                                              [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (!fOk)
            throw FwError(ErrTypeMismatch, QStringLiteral("Typen unverträglich."));
        return m_vFields[FldVerifier].left(sLength.toInt());
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("StoredVerifier"));
    }
}

int cuDataFileHeader::VerifierVersion(const QString& sVerifier)
{
    if (sVerifier.startsWith(PrefixV2()))
        return 2;
    if (sVerifier.startsWith(PrefixV1()))
        return 1;
    return 0;
}

int cuDataFileHeader::Version() const
{
    try {
        return VerifierVersion(StoredVerifier()) == 2 ? 2 : 1;
    } catch (const FwError&) {
        return 1;
    }
}

void cuDataFileHeader::SetVerifier(const QString& sPassword)
{
    try {
        const QString sVerifier = PWVerifier(sPassword, Salt());
        m_vFields[FldVerifier] = Fit(sVerifier, Widths[FldVerifier]);
        m_vFields[FldVerifierLength] =
            QStringLiteral("%1").arg(sVerifier.size(), 2, 10, QLatin1Char('0'));
        UpdateChecksum();
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("SetVerifier"));
    }
}

void cuDataFileHeader::UpdateChecksum()
{
    const QByteArray sum = Checksum(Bytes());
    const int iInField = ChecksumOffset - (Length - Widths[FldFill3]);
    m_vFields[FldFill3].replace(iInField, ChecksumLength, QString::fromLatin1(sum));
}

// ---------------------------------------------------------------- version identity

namespace {

// The second fill field: "qbxid:" own ":" merged ":" three ancestors; the
// first fill field: "qbxan:" six more ancestors. Ids are 32 hex digits, all
// zeros for none.
const QString IdMark = QStringLiteral("qbxid:");
const QString MoreMark = QStringLiteral("qbxan:");
constexpr int IdsInFill2 = 5;
constexpr int IdsInFill1 = 6;

bool IsHex(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

// The ids after sMark in sField, empty when the mark is not written in full
// (random fill may begin like one).
QList<QByteArray> IdsIn(QStringView sField, const QString& sMark, int lCount)
{
    QList<QByteArray> v;
    if (!sField.startsWith(sMark) || sField.size() < sMark.size() + 33 * lCount - 1)
        return v;
    for (int i = 0; i < lCount; ++i) {
        const qsizetype iAt = sMark.size() + 33 * i;
        if (!IsHex(sField.mid(iAt, 32)) || (i < lCount - 1 && sField.at(iAt + 32) != u':'))
            return {};
        v.append(QByteArray::fromHex(sField.mid(iAt, 32).toLatin1()));
    }
    return v;
}

bool IsNone(const QByteArray& id)
{
    return id.count('\0') == id.size();
}

QString IdsText(const QString& sMark, const QList<QByteArray>& vIds)
{
    QStringList v;
    for (const QByteArray& id : vIds)
        v.append(QString::fromLatin1((id.size() == 16 ? id : QByteArray(16, '\0')).toHex()));
    return sMark + v.join(QLatin1Char(':'));
}

} // namespace

QByteArray cuDataFileHeader::VersionId() const
{
    const QList<QByteArray> v = IdsIn(m_vFields[FldFill2], IdMark, IdsInFill2);
    return v.isEmpty() || IsNone(v[0]) ? QByteArray() : v[0];
}

QByteArray cuDataFileHeader::MergedId() const
{
    const QList<QByteArray> v = IdsIn(m_vFields[FldFill2], IdMark, IdsInFill2);
    return v.isEmpty() || IsNone(v[1]) || VersionId().isEmpty() ? QByteArray() : v[1];
}

QList<QByteArray> cuDataFileHeader::AncestorIds() const
{
    QList<QByteArray> v;
    if (VersionId().isEmpty())
        return v;
    QList<QByteArray> vAll = IdsIn(m_vFields[FldFill2], IdMark, IdsInFill2).mid(2);
    vAll += IdsIn(m_vFields[FldFill1], MoreMark, IdsInFill1);
    for (const QByteArray& id : vAll) {
        if (IsNone(id))
            break;
        v.append(id);
    }
    return v;
}

QByteArray cuDataFileHeader::ParentId() const
{
    const QList<QByteArray> v = AncestorIds();
    return v.isEmpty() ? QByteArray() : v.first();
}

void cuDataFileHeader::StampNewVersion(const QByteArray& merged)
{
    try {
        InitSodium();
        QList<QByteArray> vAncestors = AncestorIds();
        if (const QByteArray own = VersionId(); !own.isEmpty())
            vAncestors.prepend(own);
        vAncestors.resize(MaxAncestors);
        QByteArray own(16, Qt::Uninitialized);
        // Never all zeros, which reads as no id.
        do
            randombytes_buf(own.data(), size_t(own.size()));
        while (IsNone(own));
        const QString sIds =
            IdsText(IdMark, QList<QByteArray>{own, merged} + vAncestors.mid(0, IdsInFill2 - 2));
        const QString sMore = IdsText(MoreMark, vAncestors.mid(IdsInFill2 - 2));
        m_vFields[FldFill2].replace(0, sIds.size(), sIds);
        m_vFields[FldFill1].replace(0, sMore.size(), sMore);
        if (Version() == 2)
            UpdateChecksum();
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("StampNewVersion"));
    }
}

bool cuDataFileHeader::Accepts(const QString& sPassword) const
{
    try {
        const QString sVerifier = StoredVerifier();
        return sVerifier.isEmpty() || PWVerifier(sPassword, Salt(), sVerifier) == sVerifier;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Accepts"));
    }
}

QByteArray cuDataFileHeader::SealSalt() const
{
    return Version() == 2 ? MasterSalt(Salt()) : QByteArray();
}

cuDataFileHeader::VerifierInfo cuDataFileHeader::DescribeVerifier() const
{
    VerifierInfo info;
    // "kind:passes:KiB:hash", as PWVerifier writes it.
    try {
        const QStringList vParts = StoredVerifier().split(QLatin1Char(':'));
        if (vParts.size() == 4) {
            bool fPasses = false;
            bool fMemory = false;
            info.fArgon2id =
                vParts.at(0) == QLatin1String("a2id") || vParts.at(0) == QLatin1String("a2kdf");
            info.lPasses = vParts.at(1).toUInt(&fPasses);
            info.lMemKiB = vParts.at(2).toUInt(&fMemory);
            info.fReadable = fPasses && fMemory;
        }
    } catch (const FwError&) {
        // A header without a readable verifier describes none.
    }
    return info;
}

// ---------------------------------------------------------------- verifier

QString cuDataFileHeader::PWVerifier(const QString& sPassword, const QString& sSalt)
{
    try {
        const QByteArray key = fwStringTools().KeyedVerifier(sPassword, MasterSalt(sSalt));
        return PrefixV2() + QString::fromLatin1(key.toHex());
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("PWVerifier"));
    }
}

QString cuDataFileHeader::PWVerifier(const QString& sPassword, const QString& sSalt,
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

// The verifier of version 1: Argon2id of the password itself.
QString cuDataFileHeader::PWVerifierV1(const QString& sPassword, const QString& sSalt)
{
    InitSodium();
    const QByteArray salt = fwStringTools().TextToAnsi(sSalt);
    unsigned char argonSalt[crypto_pwhash_SALTBYTES];
    static_assert(crypto_pwhash_SALTBYTES == 16);
    crypto_generichash(
        argonSalt, sizeof argonSalt, reinterpret_cast<const unsigned char*>(salt.constData()),
        size_t(salt.size()), reinterpret_cast<const unsigned char*>(VerifierSaltKey.constData()),
        size_t(VerifierSaltKey.size()));
    unsigned char hash[32];
    int rc = 0;
    {
        const SecretBytes pw = SecretBytes::FromText(sPassword);
        rc = crypto_pwhash(hash, sizeof hash, pw.constData(), size_t(pw.size()), argonSalt,
                           V1Passes, size_t(V1MemKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13);
    }
    if (rc != 0) {
        sodium_memzero(hash, sizeof hash);
        throw FwError(ErrOutOfMemory,
                      QStringLiteral("Nicht genügend Speicher für die Kennwortprüfung."));
    }
    char hex[2 * sizeof hash + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    const QString sVerifier = PrefixV1() + QLatin1String(hex);
    sodium_memzero(hash, sizeof hash);
    sodium_memzero(hex, sizeof hex);
    return sVerifier;
}

// The 16-byte salt of the master key, made from the header's 10-byte salt.
QByteArray cuDataFileHeader::MasterSalt(const QString& sSalt)
{
    InitSodium();
    const QByteArray salt = fwStringTools().TextToAnsi(sSalt);
    QByteArray out(16, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char*>(salt.constData()),
                       size_t(salt.size()),
                       reinterpret_cast<const unsigned char*>(MasterSaltKey.constData()),
                       size_t(MasterSaltKey.size()));
    return out;
}

// Keyed BLAKE2b-128 of every byte of a header but the checksum's own, as 32
// lower-case hex digits.
QByteArray cuDataFileHeader::Checksum(QByteArrayView header)
{
    InitSodium();
    crypto_generichash_state state;
    crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(ChecksumKey.constData()),
                            size_t(ChecksumKey.size()), ChecksumLength / 2);
    const auto* p = reinterpret_cast<const unsigned char*>(header.data());
    crypto_generichash_update(&state, p, ChecksumOffset);
    crypto_generichash_update(&state, p + ChecksumOffset + ChecksumLength,
                              size_t(Length - ChecksumOffset - ChecksumLength));
    unsigned char sum[ChecksumLength / 2];
    crypto_generichash_final(&state, sum, sizeof sum);
    return QByteArray(reinterpret_cast<const char*>(sum), sizeof sum).toHex();
}

// ---------------------------------------------------------------- what a file is

bool cuDataFileHeader::Starts(QByteArrayView content)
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
bool cuDataFileHeader::IsTextFormWithLeadingLines(QByteArrayView s)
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

void cuDataFileHeader::Check(const QByteArray& content, const QString& sPath)
{
    IStringTools& st = fwStringTools();
    const cuDataFileHeader h = FromBytes(content);
    QString sVerifier;
    try {
        sVerifier = h.StoredVerifier();
    } catch (const FwError&) {
        RaiseNotADataFile(content, sPath);
    }
    const KeyedEnvelopeInfo body = st.DescribeKeyedEnvelope(
        QByteArray::fromRawData(content.constData() + qMin<qsizetype>(Length, content.size()),
                                qMax<qsizetype>(0, content.size() - Length)));
    if (!body.fEnvelope)
        throw FwError(1163, QStringLiteral("Die Datei '%1' ist unvollständig oder keine "
                                           "Datendatei: Hinter ihrem Dateikopf fehlt "
                                           "der verschlüsselte Inhalt, oder er ist "
                                           "abgeschnitten.")
                                .arg(sPath));
    // A file cut short has said so above. A flipped byte in the salt or the
    // verifier must not read as a wrong password: version 2 checks its
    // checksum, and a verifier of no kind any version writes is damage too
    // (an empty one is allowed: any password then goes on to the body).
    static const QRegularExpression VerifierForm(
        QStringLiteral("^(%1|%2)[0-9a-f]{64}$")
            .arg(QRegularExpression::escape(PrefixV1()), QRegularExpression::escape(PrefixV2())));
    if (!sVerifier.isEmpty() && !VerifierForm.match(sVerifier).hasMatch())
        RaiseDamaged(sPath, QStringLiteral("Sein Kennwortprüfwert ist verändert."));
    const QByteArrayView headerBytes(content.constData(), Length);
    if (VerifierVersion(sVerifier) == 2 &&
        Checksum(headerBytes) != headerBytes.sliced(ChecksumOffset, ChecksumLength))
        RaiseDamaged(sPath, QStringLiteral("Seine Prüfsumme stimmt nicht."));
    if (!body.fValid)
        throw FwError(1163, QStringLiteral("Die Datei '%1' ist beschädigt: Die Angaben am "
                                           "Anfang ihres verschlüsselten Inhalts sind "
                                           "ungültig.")
                                .arg(sPath));
}

void cuDataFileHeader::RaiseNotADataFile(const QByteArray& content, const QString& sPath)
{
    QString sWhy;
    if (content.isEmpty())
        sWhy = QStringLiteral("Sie ist leer.");
    else if (std::all_of(content.cbegin(), content.cend(),
                         [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }))
        sWhy = QStringLiteral("Sie enthält nur Leerzeichen und Zeilenumbrüche.");
    else if (!content.startsWith(fwStringTools().TextToAnsi(Banner())))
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
void cuDataFileHeader::RaiseDamaged(const QString& sPath, const QString& sWhy)
{
    throw FwError(ErrTypeMismatch,
                  QStringLiteral("Die Datei '%1' ist beschädigt: Ihr Dateikopf wurde verändert. "
                                 "%2 Das Kennwort kann daher nicht geprüft werden. Öffnen Sie "
                                 "gegebenenfalls die Sicherungskopie (.bak).")
                      .arg(sPath, sWhy));
}
