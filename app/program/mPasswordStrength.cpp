#include "mPasswordStrength.h"

#include <sodium.h>
#include <zxcvbn.h>

#include <vector>

namespace qbx {

namespace {

// Grade limits in bits. A data file's password can be tried offline, each
// try costing one Argon2id derivation: below 28 bits (some hundred million
// tries) a password falls to one computer within days, below 40 within
// years to a determined attacker; 60 and more bits are out of reach.
constexpr double ScoreLimits[] = {28.0, 40.0, 60.0, 80.0};

std::vector<char> Utf8(const QString& s)
{
    // Straight into a buffer of our own that is wiped afterwards; toUtf8()
    // would leave a copy behind in a QByteArray.
    std::vector<char> v(size_t(s.size()) * 3 + 1, '\0');
    char* p = v.data();
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), s[++i].unicode());
        if (c < 0x80) {
            *p++ = char(c);
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        } else {
            *p++ = char(0xF0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3F));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    return v;
}

} // namespace

cuPasswordStrength EstimatePasswordStrength(const QString& sPW, const QStringList& vUserWords)
{
    cuPasswordStrength result;
    if (sPW.isEmpty())
        return result;

    QStringList vWords = vUserWords;
    vWords << QStringLiteral("quillbox") << QStringLiteral("kennwort") << QStringLiteral("passwort")
           << QStringLiteral("geheim") << QStringLiteral("notizen");
    std::vector<QByteArray> vWordBytes;
    std::vector<const char*> vDict;
    for (const QString& w : vWords)
        if (!w.isEmpty())
            vWordBytes.push_back(w.toLower().toUtf8());
    for (const QByteArray& b : vWordBytes)
        vDict.push_back(b.constData());
    vDict.push_back(nullptr);

    std::vector<char> vPW = Utf8(sPW);
    result.rBits = ZxcvbnMatch(vPW.data(), vDict.data(), nullptr);
    sodium_memzero(vPW.data(), vPW.size());

    result.lScore = 0;
    for (const double rLimit : ScoreLimits)
        if (result.rBits >= rLimit)
            ++result.lScore;
    return result;
}

QString PasswordStrengthWord(int lScore)
{
    switch (lScore) {
    case 0:
        return QStringLiteral("sehr schwach");
    case 1:
        return QStringLiteral("schwach");
    case 2:
        return QStringLiteral("mittel");
    case 3:
        return QStringLiteral("stark");
    default:
        return QStringLiteral("sehr stark");
    }
}

} // namespace qbx
