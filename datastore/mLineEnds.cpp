#include "mLineEnds.h"

namespace qbx {

namespace {
const QString CrLf = EntryLineEnd.toString();
const QString Lf = QStringLiteral("\n");
} // namespace

QString EntryTextToLf(QString sText)
{
    return sText.replace(CrLf, Lf);
}

QString EntryTextFromLf(QString sText)
{
    // CR LF first to LF, so that no line end gets a second CR.
    sText.replace(CrLf, Lf);
    return sText.replace(Lf, CrLf);
}

QStringList EntryTextLines(const QString& sEntryText)
{
    return sEntryText.split(CrLf);
}

} // namespace qbx
