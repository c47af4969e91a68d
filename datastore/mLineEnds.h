// Entry texts end their lines with CR LF, as the data file holds them; so do
// the texts of the message table once filled. The main window's text box and
// the terminal end lines with LF. This is the one place where a text crosses
// between the two, for the window and quillbox-cli alike.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace qbx {

// The line end inside every entry text.
inline constexpr QStringView EntryLineEnd = u"\r\n";

// Every CR LF becomes LF. A CR alone is a character of the text and stays.
QString EntryTextToLf(QString sText);
// The same for an entry text's UTF-8 bytes, without a decoded copy: what the
// terminal gets of a note, byte for byte.
QByteArray EntryTextToLfUtf8(QByteArrayView text);
// Every LF becomes CR LF; a CR LF stays one line end, a CR alone stays.
QString EntryTextFromLf(QString sText);
// The lines of an entry text without their line ends; "" is one empty line.
QStringList EntryTextLines(const QString& sEntryText);

} // namespace qbx
