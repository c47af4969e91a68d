// Square brackets mark the entry lines of the text form ("[Betreff]"), so
// neither a subject line nor an entry's text may hold them. An entry line is
// one line, so a subject line holds no line break either, nor any other
// control character (an escape sequence, a NUL) that a list or a terminal
// would not show as typed; a tab is allowed. This is the one place that says which characters are
// reserved and what replaces them, for the window, quillbox-cli and the import.
#pragma once

#include <QString>

class cuDataFileSections;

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
    LineBreak,     // CR, LF, or a Unicode line or paragraph separator
    ControlChar,   // any other control character but the tab
    ReservedChars, // "[" or "]"
    BlankOnly,     // nothing but blanks (TrimSubject leaves nothing)
    OuterBlanks    // blanks at the start or the end
};
eSubjectFault SubjectFault(const QString& sSubject);
// Blanks at the ends are taken away from a subject typed (in the window or
// for quillbox-cli); an imported text keeps them, as the export of older data
// has them, and only a pair that looks alike is refused there.
bool OnlyTypedSubjectsAvoid(eSubjectFault eFault);
bool HasSubjectControlChars(const QString& sSubject);
// A line break or control character becomes a space (a CR LF pair one
// space), "[" and "]" braces, and blanks at either end go (TrimSubject):
// what the window offers instead.
QString MendSubject(QString sSubject);
// The fault as a German sentence, for messages.
QString SubjectFaultText(eSubjectFault eFault);

// Blanks at either end of a subject are invisible in the list, so "Bank" and
// "Bank " would look like one entry twice: a subject made or renamed loses
// them. Blanks are the spaces of Unicode (QChar::isSpace: also the tab and
// the no-break spaces) and the zero-width spaces and joiners (U+200B to
// U+200D, U+2060); not a byte-order mark, which an import keeps as it is.
QString TrimSubject(const QString& sSubject);
// Subjects that look alike: one after NFC normalisation ("Ä" precomposed or
// "A" and a combining diaeresis), case folding and TrimSubject. A new or
// renamed subject must not look like another one; a data file that already
// holds such a pair still opens with both.
QString SubjectLookKey(const QString& sSubject);
bool SubjectsLookAlike(const QString& s1, const QString& s2);
// The subject in sections that looks like sSubject, other than sExcept (the
// entry being renamed); a null string when there is none.
QString LookAlikeSubject(const cuDataFileSections& sections, const QString& sSubject,
                         const QString& sExcept = QString());

} // namespace qbx
