/*
 * Reads command lines and passwords for a session, either in blocks from standard input or key by
 * key from a terminal. The stream reader keeps what it read ahead in one buffer shared by ReadLine
 * and ReadSecret, so a password right behind a command is found there. The line editor holds raw
 * mode only while one line is typed, decodes the keys into code points and redraws after each key
 * that does not end the line. Deadlines are absolute times in milliseconds, with -1 for none.
 */
#include "cuCliInput.h"

#include "mCliTerminal.h"

#include "tmfw/FwError.h"

#include <QDeadlineTimer>

#include <sodium.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace tmfw;

namespace {

constexpr qsizetype BlockSize = 65536;

// The reason comes from errno, which must still hold the value of the failed call.
[[noreturn]] void RaiseUnreadable()
{
    throw FwError(ErrPathFileAccess, QStringLiteral("Die Eingabe kann nicht gelesen werden (%1).")
                                         .arg(QString::fromLocal8Bit(strerror(errno))));
}

// Waits for input on fd until the deadline (-1: forever); false when none came.
bool WaitForInput(int fd, qint64 lDeadlineMs)
{
    for (;;) {
        int lWait = -1;
        if (lDeadlineMs >= 0) {
            // The rest of the time is worked out anew on each pass, so a signal that interrupts
            // poll does not prolong the wait.
            const qint64 lLeft = lDeadlineMs - QDeadlineTimer::current().deadline();
            if (lLeft <= 0)
                return false;
            // poll takes an int of milliseconds; the cap of 1 << 30, about twelve days, keeps the
            // conversion from overflowing.
            lWait = int(qMin<qint64>(lLeft, 1 << 30));
        }
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, lWait);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseUnreadable();
        // A closed input also counts as ready: the read that follows then returns 0 and reports
        // the end.
        return n > 0;
    }
}

qint64 DeadlineFor(int lIdleSeconds)
{
    // The widening comes before the multiplication, so large idle times do not overflow an int.
    // 300 seconds give now + 300000.
    return lIdleSeconds > 0 ? QDeadlineTimer::current().deadline() + qint64(lIdleSeconds) * 1000
                            : -1;
}

void Wipe(std::u32string& s)
{
    // clear() only resets the length and would leave the characters in memory, so they are zeroed
    // first.
    if (!s.empty())
        sodium_memzero(s.data(), s.size() * sizeof(char32_t));
    s.clear();
}

} // namespace

// ---------------------------------------------------------------- a stream

cuCliStreamInput::~cuCliStreamInput()
{
    // Input read ahead but never asked for may still be in here.
    if (!m_buffer.isEmpty())
        sodium_memzero(m_buffer.data(), size_t(m_buffer.size()));
}

// Moves the bytes not yet taken to the front and zeroes what lies behind them. With 10 bytes and 6
// taken, 4 move to the front and the 6 behind them are zeroed, which also removes the old copies
// of the moved ones. m_iScanned counts from m_iTaken and so stays right.
void cuCliStreamInput::Compact()
{
    if (m_iTaken == 0)
        return;
    const qsizetype nLeft = m_buffer.size() - m_iTaken;
    memmove(m_buffer.data(), m_buffer.constData() + m_iTaken, size_t(nLeft));
    sodium_memzero(m_buffer.data() + nLeft, size_t(m_iTaken));
    m_buffer.truncate(nLeft);
    m_iTaken = 0;
}

// Returns false both at the end and on a timeout; only fTimedOut tells them apart. Callers must
// fetch their pointers into m_buffer again afterwards, since the bytes may have moved.
bool cuCliStreamInput::Fill(qint64 lDeadlineMs, bool& fTimedOut)
{
    fTimedOut = false;
    if (m_fEnded)
        return false;
    if (!WaitForInput(STDIN_FILENO, lDeadlineMs)) {
        fTimedOut = true;
        return false;
    }
    // The buffer never moves while it holds a secret it has not wiped: it
    // grows only into room reserved before (a move would leave a copy).
    if (m_iTaken > m_buffer.size() / 2)
        Compact();
    const qsizetype nOld = m_buffer.size();
    if (m_buffer.capacity() - nOld < BlockSize) {
        QByteArray bigger;
        bigger.reserve(qMax<qsizetype>(2 * m_buffer.capacity(), nOld + BlockSize));
        bigger.append(m_buffer);
        // The old block is released when bigger goes out of scope, so it is zeroed while still
        // reachable.
        if (!m_buffer.isEmpty())
            sodium_memzero(m_buffer.data(), size_t(m_buffer.size()));
        m_buffer.swap(bigger);
    }
    // The buffer is lengthened for a whole block and cut back to what arrived: with 10 bytes held
    // and 200 read, it goes to 65546 and then to 210.
    m_buffer.resize(nOld + BlockSize);
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, m_buffer.data() + nOld, size_t(BlockSize));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_buffer.truncate(nOld);
            RaiseUnreadable();
        }
        m_buffer.truncate(nOld + n);
        if (n == 0)
            m_fEnded = true;
        return n > 0;
    }
}

cuCliInput::eRead cuCliStreamInput::ReadLine(const QString&, QByteArray& line, int lIdleSeconds,
                                             bool)
{
    if (!line.isEmpty())
        sodium_memzero(line.data(), size_t(line.size()));
    line.clear();
    // One deadline covers the whole line, so bytes trickling in do not extend it.
    const qint64 lDeadline = DeadlineFor(lIdleSeconds);
    for (;;) {
        const char* pStart = m_buffer.constData() + m_iTaken;
        const qsizetype nAvail = m_buffer.size() - m_iTaken;
        // Only bytes not searched before are looked at, so a long line arriving in many blocks is
        // not scanned from its start each time.
        const auto* pEnd = static_cast<const char*>(
            nAvail > m_iScanned ? memchr(pStart + m_iScanned, '\n', size_t(nAvail - m_iScanned))
                                : nullptr);
        // A last line without a line end still counts once the input has ended. For "ab\r\ncd",
        // the first call finds n = 3, returns "ab" and takes 4 bytes; the next returns "cd" and
        // takes 2, as no line end follows.
        if (pEnd || (m_fEnded && nAvail > 0)) {
            const qsizetype n = pEnd ? pEnd - pStart : nAvail;
            qsizetype nLine = n;
            if (nLine > 0 && pStart[nLine - 1] == '\r')
                --nLine;
            line = QByteArray(pStart, nLine);
            sodium_memzero(m_buffer.data() + m_iTaken, size_t(qMin(n + 1, nAvail)));
            m_iTaken += qMin(n + 1, nAvail);
            m_iScanned = 0;
            return eRead::Line;
        }
        m_iScanned = nAvail;
        if (m_fEnded)
            return eRead::End;
        bool fTimedOut = false;
        // A false without a timeout means the end of the input; the next pass then hands out the
        // remaining bytes or returns End.
        if (!Fill(lDeadline, fTimedOut) && fTimedOut)
            return eRead::Idle;
    }
}

// Takes the next line from the same buffer as ReadLine, but without an idle limit. The bytes go
// straight into out, so no further copy has to be wiped, and the buffer's own are zeroed as they
// are taken. An empty line yields an empty secret and true.
bool cuCliStreamInput::ReadSecret(cuCliSecret& out)
{
    out.Wipe();
    for (;;) {
        const qsizetype nAvail = m_buffer.size() - m_iTaken;
        char* pStart = m_buffer.data() + m_iTaken;
        const auto* pEnd = static_cast<const char*>(memchr(pStart, '\n', size_t(nAvail)));
        if (pEnd || (m_fEnded && nAvail > 0)) {
            const qsizetype n = pEnd ? pEnd - pStart : nAvail;
            for (qsizetype i = 0; i < n; ++i)
                out.Append(pStart[i]);
            out.ChopCarriageReturn();
            out.DropByteOrderMark();
            const qsizetype nTaken = qMin(n + 1, nAvail);
            sodium_memzero(pStart, size_t(nTaken));
            m_iTaken += nTaken;
            m_iScanned = 0;
            return true;
        }
        if (m_fEnded)
            return false;
        bool fTimedOut = false;
        Fill(-1, fTimedOut);
    }
}

// ---------------------------------------------------------------- the terminal

namespace {

// Shared with the signal handler, hence the type. While it is 1, g_cooked must hold the settings
// to restore; being global, it allows only one RawMode at a time.
volatile sig_atomic_t g_fRaw = 0;
termios g_cooked;

constexpr int CaughtSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

// Puts the terminal back first, then raises the signal again with its default action, so the
// process ends by that signal and its parent sees the true cause.
extern "C" void RestoreCookedAndDie(int nSignal)
{
    if (g_fRaw)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_cooked);
    signal(nSignal, SIG_DFL);
    raise(nSignal);
}

// Raw mode for the time of one line: keys one by one, no echo, Strg+C and
// Strg+Z as keys; output as before, so "\n" still starts a new line.
class RawMode
{
public:
    RawMode()
    {
        // Without terminal settings to read, g_fRaw stays 0 and the destructor has nothing to
        // undo.
        if (tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        termios raw = m_saved;
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
        // With ICRNL off, Enter arrives as '\r'; with IXON off, Strg+S and Strg+Q no longer stop
        // and resume the output.
        raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR);
        // A read returns as soon as one byte is there; time limits come from the poll in ReadKey.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        // The order matters: settings saved, handlers installed, flag set, and only then the
        // terminal switched. A signal at any point after the switch thus finds all it needs to
        // restore it.
        g_cooked = m_saved;
        struct sigaction act
        {
        };
        act.sa_handler = RestoreCookedAndDie;
        sigemptyset(&act.sa_mask);
        for (size_t i = 0; i < std::size(CaughtSignals); ++i)
            sigaction(CaughtSignals[i], &act, &m_previous[i]);
        g_fRaw = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    // Also runs when a read error is thrown during editing, so the shell gets its terminal back.
    // The flag falls only after the settings are restored, so a signal in between still restores
    // them.
    ~RawMode()
    {
        if (!g_fRaw)
            return;
        tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
        g_fRaw = 0;
        for (size_t i = 0; i < std::size(CaughtSignals); ++i)
            sigaction(CaughtSignals[i], &m_previous[i], nullptr);
    }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

private:
    termios m_saved{};
    struct sigaction m_previous[std::size(CaughtSignals)];
};

// One byte of the terminal; -1 at its end, -2 when nothing came by the deadline.
int ReadKey(qint64 lDeadlineMs)
{
    if (!WaitForInput(STDIN_FILENO, lDeadlineMs))
        return -2;
    for (;;) {
        // Unsigned, so that bytes from 0x80 up stay positive and cannot be taken for -1 or -2.
        unsigned char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseUnreadable();
        return n == 0 ? -1 : int(c);
    }
}

QByteArray Utf8(const std::u32string& s, size_t iFrom = 0, size_t iTo = std::u32string::npos)
{
    iTo = qMin(iTo, s.size());
    if (iFrom >= iTo)
        return QByteArray();
    return QString::fromUcs4(s.data() + iFrom, qsizetype(iTo - iFrom)).toUtf8();
}

// Only blanks and tabs separate words, so Strg+W removes "foo-bar" as a whole.
bool IsWordChar(char32_t c)
{
    return c != U' ' && c != U'\t';
}

} // namespace

// The text is kept in code points, so one cursor step or deletion never splits a UTF-8 sequence.
// iCursor stays between 0 and text.size(), the latter meaning behind the last character.
struct cuCliLineEditor::Editing
{
    QByteArray prompt;
    std::u32string text;
    size_t iCursor = 0;
};

cuCliLineEditor::cuCliLineEditor()
{
    // The editing goes to the terminal itself, so that standard output holds
    // only what the commands print, also when it is redirected.
    m_fdOut = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

cuCliLineEditor::~cuCliLineEditor()
{
    Forget();
    if (m_fdOut >= 0)
        ::close(m_fdOut);
}

void cuCliLineEditor::Forget()
{
    for (std::u32string& s : m_vHistory)
        Wipe(s);
    m_vHistory.clear();
}

void cuCliLineEditor::Write(const QByteArray& bytes)
{
    // Standard error stands in when /dev/tty could not be opened.
    CliWriteAll(m_fdOut >= 0 ? m_fdOut : STDERR_FILENO, bytes);
}

void cuCliLineEditor::Redraw(const Editing& e)
{
    // Control characters never get into the line (the keys are taken
    // apart above), so the text can be written as it stands.
    QByteArray out = "\r" + e.prompt + Utf8(e.text) + "\x1b[K";
    // The cursor stands behind the text now and is moved back: with 5 characters and iCursor 3, by
    // 2. A count of 0 must not be sent, since terminals read it as 1.
    const size_t nBack = e.text.size() - e.iCursor;
    if (nBack > 0)
        out += "\x1b[" + QByteArray::number(qulonglong(nBack)) + 'D';
    Write(out);
    sodium_memzero(out.data(), size_t(out.size()));
}

cuCliInput::eRead cuCliLineEditor::ReadLine(const QString& sPrompt, QByteArray& line,
                                            int lIdleSeconds, bool fHistory)
{
    if (!line.isEmpty())
        sodium_memzero(line.data(), size_t(line.size()));
    line.clear();
    // Standard output is written before the prompt appears.
    std::fflush(stdout);
    Editing e;
    e.prompt = sPrompt.toUtf8();
    std::u32string draft; // the line being typed while the history is shown
    // An index equal to the history's size stands for the line being typed, smaller ones for
    // stored lines.
    size_t iHistory = m_vHistory.size();
    const RawMode raw;
    Redraw(e);
    // Each way out of the loop passes through here, so that the text and draft are wiped. A line
    // equal to the last stored one is not stored again, and at MaxHistory the oldest makes room.
    auto finish = [&](eRead eResult) {
        if (eResult == eRead::Line)
            line = Utf8(e.text);
        if (fHistory && eResult == eRead::Line && !e.text.empty() &&
            (m_vHistory.empty() || m_vHistory.back() != e.text)) {
            if (m_vHistory.size() >= MaxHistory) {
                Wipe(m_vHistory.front());
                m_vHistory.erase(m_vHistory.begin());
            }
            m_vHistory.push_back(e.text);
        }
        Wipe(e.text);
        Wipe(draft);
        Write("\r\n");
        return eResult;
    };
    // Leaving the typed line saves it as draft. With 3 entries iHistory starts at 3; going up
    // shows entry 2, and going down again brings the draft back. Edits to a shown entry change
    // only e.text, not the history.
    auto show = [&](size_t i) {
        if (i == iHistory)
            return;
        if (iHistory == m_vHistory.size())
            draft = e.text;
        iHistory = i;
        Wipe(e.text);
        e.text = i < m_vHistory.size() ? m_vHistory[i] : draft;
        e.iCursor = e.text.size();
    };
    for (;;) {
        // The deadline is set anew for each key, so the idle time counts from the last one.
        const int c = ReadKey(DeadlineFor(lIdleSeconds));
        if (c == -2)
            return finish(eRead::Idle);
        if (c == -1)
            return finish(e.text.empty() ? eRead::End : eRead::Line);
        switch (c) {
        case '\r':
        case '\n':
            return finish(eRead::Line);
        case 0x04: // Strg+D: the end on an empty line, else delete
            if (e.text.empty())
                return finish(eRead::End);
            if (e.iCursor < e.text.size())
                e.text.erase(e.iCursor, 1);
            break;
        // The caller gets an empty line, not End, so this does not look like the end of the input.
        case 0x03: // Strg+C: the line is dropped
            Write("^C");
            Wipe(e.text);
            e.iCursor = 0;
            return finish(eRead::Line);
        // Terminals send one or the other for the backspace key.
        case 0x7F:
        case 0x08:
            if (e.iCursor > 0)
                e.text.erase(--e.iCursor, 1);
            break;
        // A control key sends its letter's code less 0x40, so Strg+A is 0x41 - 0x40 = 0x01. The
        // cases below follow the same rule.
        case 0x01:
            e.iCursor = 0;
            break;
        case 0x05:
            e.iCursor = e.text.size();
            break;
        case 0x02:
            if (e.iCursor > 0)
                --e.iCursor;
            break;
        case 0x06:
            if (e.iCursor < e.text.size())
                ++e.iCursor;
            break;
        case 0x0B:
            e.text.erase(e.iCursor);
            break;
        case 0x15:
            e.text.erase(0, e.iCursor);
            e.iCursor = 0;
            break;
        // Skips blanks before the cursor, then the word before them. For "ls foo  " with the
        // cursor at 8, i goes to 6 and then 3, leaving "ls ".
        case 0x17: {
            size_t i = e.iCursor;
            while (i > 0 && !IsWordChar(e.text[i - 1]))
                --i;
            while (i > 0 && IsWordChar(e.text[i - 1]))
                --i;
            e.text.erase(i, e.iCursor - i);
            e.iCursor = i;
            break;
        }
        case 0x10:
            if (iHistory > 0)
                show(iHistory - 1);
            break;
        case 0x0E:
            if (iHistory < m_vHistory.size())
                show(iHistory + 1);
            break;
        // The short deadline tells a lone Esc from a key sequence: if nothing follows within 50
        // ms, ReadKey returns -2 and the key is ignored.
        case 0x1B: {
            // An escape sequence of a key: its bytes follow at once.
            const qint64 lSoon = QDeadlineTimer::current().deadline() + 50;
            const int c1 = ReadKey(lSoon);
            if (c1 != '[' && c1 != 'O')
                break;
            // Digits before the final byte are collected as the key's number: Delete sends ESC [ 3
            // ~, giving params "3" and c2 '~'. Home and End have several forms, depending on the
            // terminal.
            int c2 = ReadKey(lSoon);
            QByteArray params;
            while (c2 >= '0' && c2 <= '9') {
                params += char(c2);
                c2 = ReadKey(lSoon);
            }
            if (c2 == 'A' && iHistory > 0)
                show(iHistory - 1);
            else if (c2 == 'B' && iHistory < m_vHistory.size())
                show(iHistory + 1);
            else if (c2 == 'C' && e.iCursor < e.text.size())
                ++e.iCursor;
            else if (c2 == 'D' && e.iCursor > 0)
                --e.iCursor;
            else if (c2 == 'H' || (c2 == '~' && (params == "1" || params == "7")))
                e.iCursor = 0;
            else if (c2 == 'F' || (c2 == '~' && (params == "4" || params == "8")))
                e.iCursor = e.text.size();
            else if (c2 == '~' && params == "3" && e.iCursor < e.text.size())
                e.text.erase(e.iCursor, 1);
            break;
        }
        default: {
            if (c < 0x20)
                break; // other control keys do nothing
            // The lead byte of a UTF-8 sequence gives the first bits and the number of bytes to
            // follow, each adding six bits. For "ä", 0xC3 0xA4, u starts as 3 and becomes (3 << 6)
            // | 0x24 = 0xE4.
            char32_t u = char32_t(c);
            int nMore = 0;
            if (c >= 0xF0)
                u = char32_t(c & 0x07), nMore = 3;
            else if (c >= 0xE0)
                u = char32_t(c & 0x0F), nMore = 2;
            else if (c >= 0xC0)
                u = char32_t(c & 0x1F), nMore = 1;
            else if (c >= 0x80)
                break; // a continuation byte out of place
            bool fValid = true;
            for (int i = 0; i < nMore; ++i) {
                const int cc = ReadKey(-1);
                if (cc < 0 || (cc & 0xC0) != 0x80) {
                    fValid = false;
                    break;
                }
                u = (u << 6) | char32_t(cc & 0x3F);
            }
            // Surrogates and values above U+10FFFF are not valid characters; 0x80 to 0x9F are
            // control characters, which Redraw would send to the terminal unescaped.
            if (!fValid || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF || (u >= 0x80 && u < 0xA0))
                break;
            e.text.insert(e.iCursor++, 1, u);
            break;
        }
        }
        Redraw(e);
    }
}

// The editor reads single bytes and holds none ahead, so reading standard input directly misses
// nothing. Raw mode is off here, as it ends with each ReadLine.
bool cuCliLineEditor::ReadSecret(cuCliSecret& out)
{
    return CliReadStdinLine(out);
}
