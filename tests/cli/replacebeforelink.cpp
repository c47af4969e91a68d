// Loaded into quillbox-cli by a test (LD_PRELOAD): the first time a
// temporary name of a ".bak" is linked, the file QBXTEST_REPLACE_TARGET is
// first replaced by QBXTEST_REPLACE_WITH (a rename), as another program
// would do at that moment. So the replacement lands exactly between the
// save's check of the data file and its backup, with no timing involved.
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <stdio.h>

extern "C" int linkat(int nOldDir, const char* szOld, int nNewDir, const char* szNew, int nFlags)
{
    using Fn = int (*)(int, const char*, int, const char*, int);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "linkat"));
    static bool fDone = false;
    const char* szTarget = std::getenv("QBXTEST_REPLACE_TARGET");
    const char* szWith = std::getenv("QBXTEST_REPLACE_WITH");
    if (!fDone && szTarget && szWith && std::strstr(szNew, ".bak.qbxtmp-")) {
        fDone = true;
        (void)::rename(szWith, szTarget);
    }
    return real(nOldDir, szOld, nNewDir, szNew, nFlags);
}
