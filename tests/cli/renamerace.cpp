// Preloaded into quillbox-cli by a test: the first exchange of names of a
// save is preceded by another program's rename of its own version (the file
// QBX_RACE_SOURCE names) over the target, as a sync tool does it, exactly
// between the save's last look at the data file and its exchange.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool g_fDone = false;

bool CopyFile(const char* szFrom, const std::string& sTo)
{
    const int in = ::open(szFrom, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(sTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool fOk = out >= 0;
    char buf[65536];
    for (ssize_t n = 0; fOk && (n = ::read(in, buf, sizeof buf)) > 0;)
        fOk = ::write(out, buf, size_t(n)) == n;
    ::close(in);
    if (out >= 0 && ::close(out) != 0)
        fOk = false;
    return fOk;
}

} // namespace

extern "C" int renameat2(int nOldDir, const char* szOld, int nNewDir, const char* szNew,
                         unsigned int nFlags)
{
    const char* szSource = std::getenv("QBX_RACE_SOURCE");
    if ((nFlags & RENAME_EXCHANGE) != 0 && szSource && !g_fDone && szNew[0] == '/') {
        g_fDone = true;
        const std::string sIncoming = std::string(szNew) + ".sync-incoming";
        if (CopyFile(szSource, sIncoming))
            (void)::rename(sIncoming.c_str(), szNew);
    }
    return int(::syscall(SYS_renameat2, nOldDir, szOld, nNewDir, szNew, nFlags));
}
