// The program's free() overwrites every block before glibc takes it back, and
// its realloc() moves a block by copy and wipe instead of letting glibc free
// the old one unseen. Qt frees the buffers of a text box, of typed key events
// and of every grown string without wiping them; with these two functions in
// the program (glibc lets a program replace them) no note and no password
// stays behind in freed memory once its owner has let it go.
//
// The program has them from its start; quillbox-cli has them too, switched
// on only for a session (mWipingFree.h). Not the tests, and not the
// sanitizer build, whose allocator is its own. QBX_NO_WIPING_FREE=1 switches
// the wiping off, to measure what it does (scripts/scan-locked-memory.sh).
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

extern "C" {

void* __libc_malloc(size_t n) noexcept;
void __libc_free(void* p) noexcept;
void* __libc_realloc(void* p, size_t n) noexcept;

namespace {

// Read once before main(); getenv allocates nothing.
bool g_fWipe = false;
bool g_fWipeRefused = false;

__attribute__((constructor)) void ReadWipeSetting()
{
    const char* s = getenv("QBX_NO_WIPING_FREE");
    g_fWipeRefused = s && s[0] == '1';
#ifdef QBX_WIPING_FREE_OFF_AT_START
    g_fWipe = false;
#else
    g_fWipe = !g_fWipeRefused;
#endif
}

inline void Wipe(void* p)
{
    if (p && g_fWipe)
        explicit_bzero(p, malloc_usable_size(p));
}

} // namespace

void qbx_wipe_freed_memory(int fOn)
{
    g_fWipe = fOn != 0 && !g_fWipeRefused;
}

void free(void* p) noexcept
{
    Wipe(p);
    __libc_free(p);
}

void* realloc(void* p, size_t n) noexcept
{
    // Switched off, glibc's own (which may grow a block in place).
    if (!g_fWipe)
        return __libc_realloc(p, n);
    if (!p)
        return __libc_malloc(n);
    if (n == 0) {
        free(p);
        return nullptr;
    }
    const size_t lOld = malloc_usable_size(p);
    // A block that is big enough stays; its tail is wiped when it is freed.
    if (n <= lOld)
        return p;
    void* q = __libc_malloc(n);
    if (!q)
        return nullptr;
    memcpy(q, p, lOld);
    free(p);
    return q;
}

} // extern "C"
