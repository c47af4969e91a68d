// What a data file's password may be: one rule for the password dialog and
// quillbox-cli, so that a password one of them sets the other takes too. The
// length counts characters as the user does (code points): an emoji is one
// character, not the two UTF-16 units a QString holds for it.
#pragma once

#include <QString>
#include <QStringView>

namespace qbx {

// The header once kept the password's length in two decimal digits.
inline constexpr int MaxPasswordLength = 99;

// The length in characters, without the copy that toUcs4() would leave
// behind in memory.
qsizetype PasswordLength(QStringView sPW);
// Longer than MaxPasswordLength: refused as a new password and as the
// password of a file to open.
bool IsPasswordTooLong(QStringView sPW);

// Why a new password is not taken; the first fault found, in this order.
enum class ePasswordFault
{
    None,
    Empty,
    TooLong,
    SameAsOld,    // the current password, letter case ignored
    RepeatDiffers // the second typing is not the first, letter case included
};
// sOld: the current password, "" when the data have none (a new file, a
// plain text). fRepeatDiffers: whether the second typing differed; false
// where a password is typed only once (read from standard input).
ePasswordFault NewPasswordFault(QStringView sNew, QStringView sOld, bool fRepeatDiffers);
// The same with the second typing itself.
ePasswordFault NewPasswordFault(QStringView sNew, QStringView sOld, QStringView sRepeat);

// The fault's message in the message table (124, 125, 126); 0 for None and
// for Empty, which the table has no text for: the dialog never lets an empty
// password through.
int PasswordFaultMessage(ePasswordFault eFault);
// The fault as the German sentence shown to the user; "" for None.
QString PasswordFaultText(ePasswordFault eFault);

} // namespace qbx
