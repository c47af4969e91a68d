// A command line of a quillbox-cli session split into words as a shell
// splits it: blanks separate words, '...' keeps everything as it stands,
// "..." keeps everything but \" \\ \$ \` (the backslash goes), a backslash
// outside quotes keeps the next character, and a '#' at the start of a word
// begins a comment. Nothing is expanded: no variables, no globbing.
#pragma once

#include <QString>
#include <QStringList>

// False, with the German reason in sError and no words, for a quote left
// open or a backslash at the end of the line.
bool CliSplitWords(const QString& sLine, QStringList& vWords, QString& sError);
