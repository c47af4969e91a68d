// Output of the command-line tool: results on standard output, messages on
// standard error, both UTF-8 with LF line ends.
#pragma once

#include <QByteArray>
#include <QString>

// What a terminal would act on (escape sequences that move the cursor,
// retitle the window, change colours or what the next keys send) shown as
// text instead: every control character but the tab, and but the line breaks
// when fKeepLineBreaks, becomes "\xNN". Used only where the output is a
// terminal; a file or a pipe gets the bytes as they are.
QString CliTerminalSafe(const QString& s, bool fKeepLineBreaks);
// Whether standard output / standard error is a terminal.
bool CliStdoutIsTerminal();
// Writes bytes to standard output as they are.
void CliWriteOut(const QByteArray& bytes);
// A line of text on standard output; on a terminal every control character
// in it is shown escaped.
void CliPrintLine(const QString& s);
// A text of several lines on standard output (an entry's text, an export); on
// a terminal its control characters but the line breaks and tabs are shown
// escaped.
void CliPrintText(const QString& s);
// A message on standard error, headed by the program's name, ending in a line end.
void CliPrintMessage(const QString& sText);
// Flushes standard output; false when something could not be written.
bool CliFlushOut();
