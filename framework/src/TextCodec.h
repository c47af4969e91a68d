// Windows-1252 and the "UTF-8, else Windows-1252" rule for text read from files.
#pragma once

#include <QByteArray>
#include <QString>

namespace tmfw::codec {

// The five bytes the code page leaves undefined map to the control characters
// of the same code, as Windows itself does, so every byte survives.
QString AnsiToText(QByteArrayView bytes);
// The same characters as UTF-8.
QByteArray AnsiToUtf8(QByteArrayView bytes);
// Characters outside the code page become "?".
QByteArray TextToAnsi(QStringView sText);
// Valid UTF-8 (a leading byte-order mark dropped) as UTF-8, anything else as
// Windows-1252: old files from Windows keep their umlauts.
QString DecodeText(QByteArrayView bytes);

} // namespace tmfw::codec
