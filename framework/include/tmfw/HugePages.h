// Huge pages for the allocator. Opening a large data file fills tens of
// megabytes of fresh memory (the file's bytes, deciphered in place, then the
// entries), and on a virtual machine every fresh 4 KiB page costs about
// 12 µs to fault in. glibc's tunable glibc.malloc.hugetlb=1 lets the
// allocator ask for transparent huge pages (madvise) for its heap and its
// large buffers, 2 MiB per fault; the kernel's default ("madvise") gives
// them only to who asks.
//
// glibc reads its tunables once, before main, from the environment: the
// program sets the tunable itself by running itself again with it, as the
// very first step of main, before any thread, file or secret exists. The
// process keeps its id, arguments, open files and the rest of its
// environment. Starting again costs about as much as loading the program
// once (20 to 50 ms of processor time), which pays off only for large
// files: it happens only when an argument names a regular file of at least
// MinFileBytes. A user's own GLIBC_TUNABLES with that tunable, or
// QBX_HUGEPAGES=0, leaves everything as it is (QBX_HUGEPAGES=1 asks for huge
// pages whatever the files); a failed exec does too.
//
// Header-only: the framework library exports no functions of this kind.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace tmfw {

// Below this, a file's pages cost less than starting again.
constexpr long long HugePagesMinFileBytes = 4LL << 20;

inline bool NamesLargeFile(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (argv[i] && argv[i][0] != '-' && ::stat(argv[i], &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size >= HugePagesMinFileBytes)
            return true;
    }
    return false;
}

inline void UseHugePages(int argc, char** argv)
{
    const char* szOwn = std::getenv("QBX_HUGEPAGES");
    if (szOwn && std::strcmp(szOwn, "0") == 0)
        return;
    if (!(szOwn && std::strcmp(szOwn, "1") == 0) && !NamesLargeFile(argc, argv))
        return;
    const char* szTunables = std::getenv("GLIBC_TUNABLES");
    if (szTunables && std::strstr(szTunables, "glibc.malloc.hugetlb="))
        return;
    std::string sTunables = "glibc.malloc.hugetlb=1";
    if (szTunables && *szTunables)
        sTunables = std::string(szTunables) + ":" + sTunables;
    if (::setenv("GLIBC_TUNABLES", sTunables.c_str(), 1) != 0)
        return;
    ::execv("/proc/self/exe", argv);
    // Not run again (no /proc, no permission): on without, and without the
    // changed environment for what this process starts.
    if (szTunables)
        ::setenv("GLIBC_TUNABLES", szTunables, 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
}

} // namespace tmfw
