#include "mPasswordStrength.h"

#include <QFile>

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

// Common German words and first names, the most frequent first (zxcvbn rates
// a word by its place in the list). zxcvbn's own lists are English: without
// these, "Mein Hund heißt Bello" would pass for a random string.
const QStringList& GermanWords()
{
    static const QStringList vWords = [] {
        QStringList v;
        QFile file(QStringLiteral(":/quillbox/words/german-words.txt"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return v;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString sWord = QString::fromUtf8(line).trimmed();
            if (!sWord.isEmpty() && !sWord.startsWith(QLatin1Char('#')))
                v.append(sWord);
        }
        return v;
    }();
    return vWords;
}

} // namespace

int GermanWordCount()
{
    return int(GermanWords().size());
}

cuPasswordStrength EstimatePasswordStrength(const QString& sPW, const QStringList& vUserWords)
{
    cuPasswordStrength result;
    if (sPW.isEmpty())
        return result;

    QStringList vWords = vUserWords;
    vWords << QStringLiteral("quillbox") << QStringLiteral("kennwort") << QStringLiteral("passwort")
           << QStringLiteral("geheim") << QStringLiteral("notizen");
    vWords << GermanWords();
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
    // zxcvbn prices each space as a random character, so a sentence of
    // common words passes for strong. Words with spaces between them are
    // guessed as the words alone, plus a bit for each separator.
    std::vector<char> vJoined(vPW.size(), '\0');
    size_t nJoined = 0;
    int nSpaces = 0;
    for (const char c : vPW) {
        if (c == ' ')
            ++nSpaces;
        else if (c != '\0')
            vJoined[nJoined++] = c;
    }
    if (nSpaces > 0 && nJoined > 0)
        result.rBits =
            qMin(result.rBits, ZxcvbnMatch(vJoined.data(), vDict.data(), nullptr) + nSpaces);
    sodium_memzero(vJoined.data(), vJoined.size());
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
