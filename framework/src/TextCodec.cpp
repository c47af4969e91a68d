/*
 * Converts between Windows-1252 bytes, UTF-16 text and UTF-8 bytes. One table covers 0x80 to 0x9F
 * and serves both directions, by index when decoding and by search when encoding. DecodeText tries
 * UTF-8 first and falls back on AnsiToText.
 */
#include "TextCodec.h"

#include <QStringDecoder>

namespace tmfw::codec {

namespace {
// Windows-1252 for the bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

QString AnsiToText(QByteArrayView bytes)
{
    QString s(bytes.size(), Qt::Uninitialized);
    QChar* pOut = s.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *pOut++ = (b >= 0x80 && b < 0xA0) ? QChar(Cp1252High[b - 0x80]) : QChar(b);
    }
    return s;
}

QByteArray AnsiToUtf8(QByteArrayView bytes)
{
    // This pass computes the exact output size, because the second one writes without bounds
    // checks; both must sort the characters alike. 0xE4 adds one byte to its own, 0x80 (U+20AC)
    // adds two.
    qsizetype n = bytes.size();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80)
            n += (b < 0xA0 && Cp1252High[b - 0x80] >= 0x800) ? 2 : 1;
    }
    QByteArray out(n, Qt::Uninitialized);
    char* p = out.data();
    // For example, 0xE4 becomes C3 A4, and 0x80 becomes E2 82 AC.
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const char16_t u = (b >= 0x80 && b < 0xA0) ? Cp1252High[b - 0x80] : char16_t(b);
        if (u < 0x80) {
            *p++ = char(u);
        } else if (u < 0x800) {
            *p++ = char(0xC0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3F));
        } else {
            *p++ = char(0xE0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

QByteArray TextToAnsi(QStringView sText)
{
    QByteArray out(sText.size(), Qt::Uninitialized);
    char* pOut = out.data();
    for (const QChar ch : sText) {
        const char16_t u = ch.unicode();
        unsigned char b = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            b = static_cast<unsigned char>(u);
        } else {
            // The index found gives the byte: U+20AC is entry 0 and becomes 0x80. U+0081 is found
            // too, so undefined bytes survive the round trip.
            for (int i = 0; i < 32; ++i)
                if (Cp1252High[i] == u) {
                    b = static_cast<unsigned char>(0x80 + i);
                    break;
                }
        }
        *pOut++ = static_cast<char>(b);
    }
    return out;
}

QString DecodeText(QByteArrayView bytes)
{
    QByteArrayView view = bytes;
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    // Stateless makes a sequence cut off at the end an error instead of input held back for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(view);
    if (!utf8.hasError())
        return s;
    // The fallback takes all of bytes, not view, so nothing is dropped when the text is not UTF-8.
    return AnsiToText(bytes);
}

} // namespace tmfw::codec
