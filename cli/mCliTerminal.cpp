/*
 * Reads password lines straight from file descriptors, from the terminal with echo off or from
 * standard input, and the rest of standard input as a block. No read goes through a buffer that
 * outlives the call, so after a line is taken the next reader starts right behind its line feed.
 * While echo is off, a signal handler stands ready to restore the terminal settings from two
 * globals.
 */
#include "mCliTerminal.h"

#include "tmfw/FwError.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace tmfw;

namespace {

// What the signal handler needs to give the terminal its echo back.
volatile sig_atomic_t g_fdTerminal = -1;
termios g_savedTerminal;

constexpr int CaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Calls only functions allowed in a signal handler. With the default action back in place, the
// raised signal ends the process as if it had never been caught, and the parent sees the true
// cause.
extern "C" void RestoreTerminalAndDie(int nSignal)
{
    if (g_fdTerminal >= 0)
        tcsetattr(g_fdTerminal, TCSANOW, &g_savedTerminal);
    signal(nSignal, SIG_DFL);
    raise(nSignal);
}

// Reads up to the line end; false when the input ended before any byte, or
// (*pfIdle then) when no line end came within lIdleSeconds (0: no limit).
bool ReadLine(int fd, cuCliSecret& out, int lIdleSeconds = 0, bool* pfIdle = nullptr)
{
    out.Wipe();
    bool fAny = false;
    // The limit covers the whole line, not each key; -1 never expires.
    const QDeadlineTimer deadline(lIdleSeconds > 0 ? qint64(lIdleSeconds) * 1000 : -1);
    for (;;) {
        if (lIdleSeconds > 0) {
            pollfd p{fd, POLLIN, 0};
            // Worked out anew each round: with a limit of 60 seconds, a signal after 20 leaves 40
            // to wait. The cap keeps the milliseconds within poll's int.
            const int lLeft = int(qMin<qint64>(deadline.remainingTime(), 1 << 30));
            const int nReady = lLeft > 0 ? ::poll(&p, 1, lLeft) : 0;
            if (nReady < 0 && errno == EINTR)
                continue;
            if (nReady == 0) {
                out.Wipe();
                if (pfIdle)
                    *pfIdle = true;
                return false;
            }
        }
        char c = 0;
        // One byte at a time, since anything read past the line feed would be lost to whoever
        // reads next.
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FwError(ErrPathFileAccess,
                          QStringLiteral("Die Eingabe kann nicht gelesen werden (%1).")
                              .arg(QString::fromLocal8Bit(strerror(errno))));
        // A last line without a line feed still counts: "abc" and then the end returns true, the
        // end at once returns false. A bare line feed returns true with an empty line.
        if (n == 0)
            break;
        fAny = true;
        if (c == '\n')
            break;
        out.Append(c);
        c = 0;
    }
    out.ChopCarriageReturn();
    out.DropByteOrderMark();
    return fAny;
}

} // namespace

void CliWriteAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype nLeft = bytes.size();
    while (nLeft > 0) {
        const ssize_t n = ::write(fd, p, size_t(nLeft));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        nLeft -= n;
    }
}

bool CliReadHiddenLine(const QString& sPrompt, cuCliSecret& out, int lIdleSeconds, bool* pfIdle)
{
    // The controlling terminal is opened by name, so the prompt works even when standard input is
    // redirected.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;

    termios saved{};
    const bool fIsTerminal = tcgetattr(fd, &saved) == 0;
    struct sigaction previous[std::size(CaughtSignals)];
    if (fIsTerminal) {
        // The settings are stored before the descriptor, and both before the handlers go in,
        // because the handler takes a descriptor of 0 or more as proof that the settings are
        // valid.
        g_savedTerminal = saved;
        g_fdTerminal = fd;
        struct sigaction act
        {
        };
        act.sa_handler = RestoreTerminalAndDie;
        sigemptyset(&act.sa_mask);
        for (size_t i = 0; i < std::size(CaughtSignals); ++i)
            sigaction(CaughtSignals[i], &act, &previous[i]);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL);
        // Echo goes off before the prompt appears, so nothing typed after the
        // prompt is ever shown; typed-ahead input is dropped on purpose.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    CliWriteAll(fd, sPrompt.toUtf8());

    bool fOk = false;
    try {
        fOk = ReadLine(fd, out, lIdleSeconds, pfIdle);
    } catch (...) {
        // Nothing may leave before the terminal is restored, so a read error ends as an empty
        // line.
        fOk = false;
    }

    if (fIsTerminal) {
        tcsetattr(fd, TCSANOW, &saved);
        // Cleared before the descriptor is closed, so the handler never uses a stale one.
        g_fdTerminal = -1;
        for (size_t i = 0; i < std::size(CaughtSignals); ++i)
            sigaction(CaughtSignals[i], &previous[i], nullptr);
    }
    // The Enter key was not echoed, so the cursor is still on the prompt's line.
    CliWriteAll(fd, QByteArrayLiteral("\n"));
    ::close(fd);
    if (!fOk)
        out.Wipe();
    // True means only that a terminal was there; after a timeout or a failed read, out is empty.
    return true;
}

bool CliReadStdinLine(cuCliSecret& out)
{
    return ReadLine(STDIN_FILENO, out);
}

QByteArray CliReadStdinAll()
{
    QByteArray all;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FwError(ErrPathFileAccess,
                          QStringLiteral("Die Standardeingabe kann nicht gelesen werden (%1).")
                              .arg(QString::fromLocal8Bit(strerror(errno))));
        if (n == 0)
            break;
        all.append(buf, n);
    }
    return all;
}
