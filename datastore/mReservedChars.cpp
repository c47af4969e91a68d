#include "mReservedChars.h"

namespace qbx {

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

} // namespace qbx
