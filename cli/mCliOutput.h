// Output of the command-line tool: results on standard output, messages on
// standard error, both UTF-8 with LF line ends.
#pragma once

#include <QByteArray>
#include <QString>

// A text with CR LF line breaks (entry texts, message table texts) as LF text.
QString CliUnixText(QString s);
// Writes bytes to standard output as they are.
void CliWriteOut(const QByteArray& bytes);
// A line of text on standard output.
void CliPrintLine(const QString& s);
// A message on standard error, headed by the program's name, ending in a line end.
void CliPrintMessage(const QString& sText);
// Flushes standard output; false when something could not be written.
bool CliFlushOut();
