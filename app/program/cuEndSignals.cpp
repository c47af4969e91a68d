#include "cuEndSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] written by the handler, [1] read on the user-interface thread.
int g_vFds[2] = {-1, -1};

extern "C" void OnEndSignal(int lSignal)
{
    const int lSavedErrno = errno;
    const char c = char(lSignal);
    // A full pipe drops the byte; one pending byte already ends the program.
    [[maybe_unused]] const ssize_t n = ::write(g_vFds[0], &c, 1);
    errno = lSavedErrno;
}

} // namespace

bool cuEndSignals::Install()
{
    if (g_vFds[0] >= 0)
        return false;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_vFds) != 0) {
        g_vFds[0] = g_vFds[1] = -1;
        return false;
    }
    ::fcntl(g_vFds[0], F_SETFL, ::fcntl(g_vFds[0], F_GETFL) | O_NONBLOCK);
    m_pNotifier = new QSocketNotifier(g_vFds[1], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &cuEndSignals::ReadSignal);

    struct sigaction action = {};
    action.sa_handler = &OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool fDone = true;
    for (const int lSignal : {SIGTERM, SIGHUP})
        fDone = ::sigaction(lSignal, &action, nullptr) == 0 && fDone;
    return fDone;
}

cuEndSignals::~cuEndSignals()
{
    // The default handling comes back before the socket pair goes, so a late
    // signal never writes to a closed descriptor.
    if (m_pNotifier) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        delete m_pNotifier;
        ::close(g_vFds[0]);
        ::close(g_vFds[1]);
        g_vFds[0] = g_vFds[1] = -1;
    }
}

void cuEndSignals::ReadSignal()
{
    char c = 0;
    if (::read(g_vFds[1], &c, 1) == 1)
        emit EndRequested(int(static_cast<unsigned char>(c)));
}
