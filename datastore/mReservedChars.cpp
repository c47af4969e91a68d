/*
 * Tests subject lines and entry texts for characters the text form cannot hold, and replaces them.
 * Two private character tests serve both the fault check and the mending, so a non-empty subject
 * that has been mended passes the check. Nothing here keeps state.
 */
#include "mReservedChars.h"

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
        // Only noted, because a line break further on takes precedence: U+0001 followed by LF
        // reports LineBreak.
        fControl = fControl || IsControl(c);
    }
    if (fControl)
        return eSubjectFault::ControlChar;
    if (HasReservedChars(sSubject))
        return eSubjectFault::ReservedChars;
    return eSubjectFault::None;
}

QString MendSubject(QString sSubject)
{
    // Must run before the loop, which would turn each half of the pair into its own space.
    sSubject.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : sSubject)
        if (IsControl(c) || IsLineBreak(c))
            c = QLatin1Char(' ');
    return ReplaceReservedChars(sSubject);
}

QString SubjectFaultText(eSubjectFault eFault)
{
    switch (eFault) {
    // None, like a value outside the enum, ends at the empty string below.
    case eSubjectFault::None:
        break;
    case eSubjectFault::Empty:
        return QStringLiteral("Die Betreffzeile darf nicht leer sein.");
    case eSubjectFault::LineBreak:
        return QStringLiteral("Die Betreffzeile darf keinen Zeilenumbruch enthalten.");
    case eSubjectFault::ControlChar:
        return QStringLiteral("Die Betreffzeile darf keine Steuerzeichen enthalten.");
    case eSubjectFault::ReservedChars:
        return QStringLiteral("Die Betreffzeile darf keine eckigen Klammern enthalten.");
    }
    return QString();
}

} // namespace qbx
