// Square brackets mark the entry lines of the text form ("[Betreff]"), so
// neither a subject line nor an entry's text may hold them. This is the one
// place that says which characters are reserved and what replaces them.
#pragma once

#include <QString>

namespace qbx {

bool HasReservedChars(const QString& sText);
// Every "[" becomes "{" and every "]" becomes "}".
QString ReplaceReservedChars(QString sText);

} // namespace qbx
