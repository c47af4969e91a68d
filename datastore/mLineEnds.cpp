#include "mLineEnds.h"

#include <cstring>

namespace qbx {

namespace {
const QString CrLf = EntryLineEnd.toString();

// Drops every CR that stands right before an LF, in place: one pass, so that
// a note of many megabytes costs what its characters cost.
template <class Char> qsizetype DropCrBeforeLf(Char* p, qsizetype n)
{
    qsizetype iOut = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (!(p[i] == Char('\r') && i + 1 < n && p[i + 1] == Char('\n')))
            p[iOut++] = p[i];
    return iOut;
}
} // namespace

QString EntryTextToLf(QString sText)
{
    if (!sText.contains(u'\r'))
        return sText;
    sText.truncate(DropCrBeforeLf(sText.data(), sText.size()));
    return sText;
}

QByteArray EntryTextToLfUtf8(QByteArrayView text)
{
    QByteArray out(text.data(), text.size());
    if (memchr(out.constData(), '\r', size_t(out.size())))
        out.truncate(DropCrBeforeLf(out.data(), out.size()));
    return out;
}

QString EntryTextFromLf(QString sText)
{
    // Every LF gets a CR in front unless it has one already: a CR LF stays
    // one line end, a CR alone stays a character.
    const qsizetype n = sText.size();
    const QChar* p = sText.constData();
    qsizetype nMissing = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] == u'\n' && (i == 0 || p[i - 1] != u'\r'))
            ++nMissing;
    if (nMissing == 0)
        return sText;
    QString sOut(n + nMissing, Qt::Uninitialized);
    QChar* q = sOut.data();
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == u'\n' && (i == 0 || p[i - 1] != u'\r'))
            *q++ = u'\r';
        *q++ = p[i];
    }
    return sOut;
}

QStringList EntryTextLines(const QString& sEntryText)
{
    return sEntryText.split(CrLf);
}

} // namespace qbx
