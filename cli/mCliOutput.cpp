/*
 * Sends results to standard output and messages to standard error, escaping control characters
 * only for a stream that is a terminal. Results pass through CliWriteOut, which records a failed
 * write instead of reporting it; CliFlushOut tells the caller at the end.
 */
#include "mCliOutput.h"

#include "mLineEnds.h"

#include <cstdio>

#include <unistd.h>

namespace {
// Not reset anywhere, so one short write makes every later CliFlushOut return false.
bool g_fWriteFailed = false;

bool IsControl(char16_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}
} // namespace

QString CliTerminalSafe(const QString& s, bool fKeepLineBreaks)
{
    bool fAny = false;
    for (const QChar c : s)
        if (IsControl(c.unicode()) && c != u'\t') {
            fAny = true;
            break;
        }
    if (!fAny)
        return s;
    QString sOut;
    sOut.reserve(s.size() + 16);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        // A carriage return counts as a break only before a line feed; a lone one would let later
        // text overwrite the line, so it becomes "\x0D".
        const bool fLineBreak =
            c == u'\n' || (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n');
        if (!IsControl(c) || c == u'\t' || (fKeepLineBreaks && fLineBreak))
            sOut += s[i];
        else
            sOut += QStringLiteral("\\x") +
                    QString::number(int(c), 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    return sOut;
}

bool CliStdoutIsTerminal()
{
    static const bool fTerminal = ::isatty(STDOUT_FILENO) == 1;
    return fTerminal;
}

void CliWriteOut(const QByteArray& bytes)
{
    if (!bytes.isEmpty() &&
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()))
        g_fWriteFailed = true;
}

void CliPrintLine(const QString& s)
{
    // The line end is added after escaping, or it would itself be escaped.
    CliWriteOut((CliStdoutIsTerminal() ? CliTerminalSafe(s, false) : s).toUtf8() + '\n');
}

void CliPrintText(const QString& s)
{
    CliWriteOut((CliStdoutIsTerminal() ? CliTerminalSafe(s, true) : s).toUtf8());
}

void CliPrintMessage(const QString& sText)
{
    // A filled message breaks its lines as an entry text does.
    const QString sUnix = qbx::EntryTextToLf(sText);
    const QString sShown = ::isatty(STDERR_FILENO) == 1 ? CliTerminalSafe(sUnix, true) : sUnix;
    QByteArray out = "quillbox-cli: " + sShown.toUtf8();
    if (!out.endsWith('\n'))
        out += '\n';
    // Results printed earlier leave the buffer first, so they stay ahead of the message where both
    // streams share a terminal.
    std::fflush(stdout);
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
}

bool CliFlushOut()
{
    return std::fflush(stdout) == 0 && !std::ferror(stdout) && !g_fWriteFailed;
}
