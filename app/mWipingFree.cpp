// The program's free() overwrites every block before glibc takes it back, and
// its realloc() moves a block by copy and wipe instead of letting glibc free
// the old one unseen. Qt frees the buffers of a text box, of typed key events
// and of every grown string without wiping them; with these two functions in
// the program (glibc lets a program replace them) no note and no password
// stays behind in freed memory once its owner has let it go.
//
// Only the program has them, not the tests or quillbox-cli, and not the
// sanitizer build, whose allocator is its own. QBX_NO_WIPING_FREE=1 switches
// the wiping off, to measure what it does (scripts/scan-locked-memory.sh).
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

extern "C" {

void* __libc_malloc(size_t n) noexcept;
void __libc_free(void* p) noexcept;

namespace {

// Read once before main(); getenv allocates nothing.
bool g_fWipe = true;

__attribute__((constructor)) void ReadWipeSetting()
{
    const char* s = getenv("QBX_NO_WIPING_FREE");
    g_fWipe = !(s && s[0] == '1');
}

inline void Wipe(void* p)
{
    if (p && g_fWipe)
        explicit_bzero(p, malloc_usable_size(p));
}

} // namespace

void free(void* p) noexcept
{
    Wipe(p);
    __libc_free(p);
}

void* realloc(void* p, size_t n) noexcept
{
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
