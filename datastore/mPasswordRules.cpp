/*
 * Checks a new password against the length limit, the old password and its repetition, and turns
 * the first fault found into a message number or a German sentence. Both NewPasswordFault forms
 * end in the same checks, so their order is fixed in one place.
 */
#include "mPasswordRules.h"

#include "mMessages.h"

namespace qbx {

qsizetype PasswordLength(QStringView sPW)
{
    qsizetype n = 0;
    // Skips the second half of a surrogate pair: "a" and an emoji are three units but count 2. An
    // unpaired surrogate counts as one character.
    for (qsizetype i = 0; i < sPW.size(); ++i)
        if (!(sPW[i].isLowSurrogate() && i > 0 && sPW[i - 1].isHighSurrogate()))
            ++n;
    return n;
}

bool IsPasswordTooLong(QStringView sPW)
{
    // Every character takes at least one UTF-16 unit: a short text needs no
    // counting.
    return sPW.size() > MaxPasswordLength && PasswordLength(sPW) > MaxPasswordLength;
}

ePasswordFault NewPasswordFault(QStringView sNew, QStringView sOld, bool fRepeatDiffers)
{
    if (sNew.isEmpty())
        return ePasswordFault::Empty;
    if (IsPasswordTooLong(sNew))
        return ePasswordFault::TooLong;
    // Changed only in letter case, a password is no better against someone
    // who knew the old one.
    if (!sOld.isEmpty() && sNew.compare(sOld, Qt::CaseInsensitive) == 0)
        return ePasswordFault::SameAsOld;
    if (fRepeatDiffers)
        return ePasswordFault::RepeatDiffers;
    return ePasswordFault::None;
}

ePasswordFault NewPasswordFault(QStringView sNew, QStringView sOld, QStringView sRepeat)
{
    // Compared exactly, yet reported last: an empty or overlong password is named first even when
    // the repetition differs too.
    return NewPasswordFault(sNew, sOld, sNew != sRepeat);
}

int PasswordFaultMessage(ePasswordFault eFault)
{
    switch (eFault) {
    case ePasswordFault::None:
    case ePasswordFault::Empty:
        break;
    case ePasswordFault::TooLong:
        return 124;
    case ePasswordFault::SameAsOld:
        return 125;
    case ePasswordFault::RepeatDiffers:
        return 126;
    }
    return 0;
}

QString PasswordFaultText(ePasswordFault eFault)
{
    // Handled before the lookup, since PasswordFaultMessage gives 0 for Empty just as for None.
    if (eFault == ePasswordFault::Empty)
        return QStringLiteral("Es wurde kein neues Kennwort eingegeben; es wurde nichts geändert.");
    const int lMessage = PasswordFaultMessage(eFault);
    return lMessage ? MessageTableText(lMessage) : QString();
}

} // namespace qbx
