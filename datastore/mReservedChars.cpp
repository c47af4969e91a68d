#include "mReservedChars.h"

#include "cuDataFileSections.h"

#include <optional>

namespace qbx {

namespace {

bool IsLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029);
}

bool IsControl(QChar c)
{
    // CR and LF count as control characters here too, but U+2028 and U+2029 do not, so callers
    // test both kinds.
    const char16_t u = c.unicode();
    // A tab is held by an entry line and read back as it was.
    if (u == u'\t')
        return false;
    return u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F);
}

bool IsBlank(QChar c)
{
    const char16_t u = c.unicode();
    // Not U+FEFF: as a byte-order mark the import keeps it where it stands.
    return c.isSpace() || (u >= 0x200B && u <= 0x200D) || u == 0x2060;
}

} // namespace

bool HasReservedChars(const QString& sText)
{
    return sText.contains(QLatin1Char('[')) || sText.contains(QLatin1Char(']'));
}

QString ReplaceReservedChars(QString sText)
{
    sText.replace(QLatin1Char('['), QLatin1Char('{'));
    sText.replace(QLatin1Char(']'), QLatin1Char('}'));
    return sText;
}

bool HasSubjectControlChars(const QString& sSubject)
{
    for (const QChar c : sSubject)
        if (IsControl(c) || IsLineBreak(c))
            return true;
    return false;
}

eSubjectFault SubjectFault(const QString& sSubject)
{
    if (sSubject.isEmpty())
        return eSubjectFault::Empty;
    bool fControl = false;
    for (const QChar c : sSubject) {
        if (IsLineBreak(c))
            return eSubjectFault::LineBreak;
        fControl = fControl || IsControl(c);
    }
    if (fControl)
        return eSubjectFault::ControlChar;
    if (HasReservedChars(sSubject))
        return eSubjectFault::ReservedChars;
    if (TrimSubject(sSubject).isEmpty())
        return eSubjectFault::BlankOnly;
    if (IsBlank(sSubject.front()) || IsBlank(sSubject.back()))
        return eSubjectFault::OuterBlanks;
    return eSubjectFault::None;
}

bool OnlyTypedSubjectsAvoid(eSubjectFault eFault)
{
    return eFault == eSubjectFault::OuterBlanks;
}

QString MendSubject(QString sSubject)
{
    sSubject.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : sSubject)
        if (IsControl(c) || IsLineBreak(c))
            c = QLatin1Char(' ');
    return TrimSubject(ReplaceReservedChars(sSubject));
}

QString SubjectFaultText(eSubjectFault eFault)
{
    switch (eFault) {
    case eSubjectFault::None:
        break;
    case eSubjectFault::Empty:
        return QStringLiteral("Die Betreffzeile darf nicht leer sein.");
    case eSubjectFault::BlankOnly:
        return QStringLiteral("Die Betreffzeile darf nicht nur aus Leerzeichen bestehen.");
    case eSubjectFault::OuterBlanks:
        return QStringLiteral(
            "Die Betreffzeile darf nicht mit einem Leerzeichen beginnen oder enden.");
    case eSubjectFault::LineBreak:
        return QStringLiteral("Die Betreffzeile darf keinen Zeilenumbruch enthalten.");
    case eSubjectFault::ControlChar:
        return QStringLiteral("Die Betreffzeile darf keine Steuerzeichen enthalten.");
    case eSubjectFault::ReservedChars:
        return QStringLiteral("Die Betreffzeile darf keine eckigen Klammern enthalten.");
    }
    return QString();
}

QString TrimSubject(const QString& sSubject)
{
    qsizetype i = 0;
    qsizetype n = sSubject.size();
    while (i < n && IsBlank(sSubject.at(i)))
        ++i;
    while (n > i && IsBlank(sSubject.at(n - 1)))
        --n;
    return sSubject.mid(i, n - i);
}

QString SubjectLookKey(const QString& sSubject)
{
    return TrimSubject(sSubject).normalized(QString::NormalizationForm_C).toCaseFolded();
}

bool SubjectsLookAlike(const QString& s1, const QString& s2)
{
    return SubjectLookKey(s1) == SubjectLookKey(s2);
}

namespace {

// Whether the look key of sName is sKey, decided without building the key
// when sName holds nothing beyond Latin-1 between its trimmed ends: such text
// is already in NFC and none of its characters compose with each other, so
// its key is the trimmed subject folded one character at a time. Empty when
// sName holds other characters (a combining mark may change the character
// before it), and the key has to be built. A new or renamed subject is
// checked against every entry, and building 100,000 keys took most of it.
std::optional<bool> Latin1KeyIs(const QString& sName, QStringView sKey)
{
    qsizetype i = 0;
    qsizetype n = sName.size();
    while (i < n && IsBlank(sName.at(i)))
        ++i;
    while (n > i && IsBlank(sName.at(n - 1)))
        --n;
    bool fSame = n - i == sKey.size();
    for (qsizetype j = i; j < n; ++j) {
        const char16_t u = sName.at(j).unicode();
        if (u > 0xFF)
            return std::nullopt;
        if (fSame && QChar::toCaseFolded(char32_t(u)) != sKey.at(j - i).unicode())
            fSame = false;
    }
    return fSame;
}

} // namespace

QString LookAlikeSubject(const cuDataFileSections& sections, const QString& sSubject,
                         const QString& sExcept)
{
    const QString sKey = SubjectLookKey(sSubject);
    // The walk waits on memory, one entry and its subject apart from the next:
    // ask for the entries a few places ahead, and for the subjects of the
    // entries that came already.
    constexpr int EntriesAhead = 8;
    constexpr int SubjectsAhead = 4;
    const auto itEnd = sections.end();
    auto itEntry = sections.begin();
    auto itSubject = sections.begin();
    for (int i = 0; i < EntriesAhead && itEntry != itEnd; ++i) {
        __builtin_prefetch(&*itEntry);
        ++itEntry;
    }
    for (int i = 0; i < SubjectsAhead && itSubject != itEnd; ++i)
        ++itSubject;
    for (auto it = sections.begin(); it != itEnd; ++it) {
        if (itEntry != itEnd) {
            __builtin_prefetch(&*itEntry);
            ++itEntry;
        }
        if (itSubject != itEnd) {
            __builtin_prefetch(itSubject->Name().constData());
            ++itSubject;
        }
        const cuDataFileSection& entry = *it;
        const QString& sName = entry.Name();
        const std::optional<bool> fLatin1Same = Latin1KeyIs(sName, sKey);
        if (fLatin1Same ? !*fLatin1Same : SubjectLookKey(sName) != sKey)
            continue;
        if (!sExcept.isNull() && cuDataFileSections::SameSubject(sName, sExcept))
            continue;
        return sName;
    }
    return QString();
}

} // namespace qbx
