// Square brackets mark the entry lines of the text form ("[Betreff]"), so
// neither a subject line nor an entry's text may hold them. An entry line is
// one line, so a subject line holds no line break either, nor any other
// control character (an escape sequence, a NUL) that a list or a terminal
// would not show as typed; a tab is allowed. This is the one place that says which characters are reserved and
// what replaces them, for the window, quillbox-cli and the import.
#pragma once

#include <QString>

namespace qbx {

bool HasReservedChars(const QString& sText);
// Every "[" becomes "{" and every "]" becomes "}".
QString ReplaceReservedChars(QString sText);

// Why a subject line cannot be stored as it is; the first fault found, in
// this order.
enum class eSubjectFault
{
    None,
    Empty,
    LineBreak,    // CR, LF, or a Unicode line or paragraph separator
    ControlChar,  // any other control character but the tab
    ReservedChars // "[" or "]"
};
eSubjectFault SubjectFault(const QString& sSubject);
bool HasSubjectControlChars(const QString& sSubject);
// A line break or control character becomes a space (a CR LF pair one
// space), "[" and "]" braces: what the window offers instead.
QString MendSubject(QString sSubject);
// The fault as a German sentence, for messages.
QString SubjectFaultText(eSubjectFault eFault);

} // namespace qbx
