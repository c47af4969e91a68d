// Huge pages for the allocator while a large file is read or written.
// Opening a large data file fills tens of megabytes of fresh memory (the
// file's bytes, deciphered in place, then the entries), and on a virtual
// machine every fresh 4 KiB page costs about 12 µs to fault in; a 2 MiB
// page costs one fault. The kernel's default ("madvise") gives huge pages
// only to memory that asks for them, and glibc's allocator asks only when
// its tunable glibc.malloc.hugetlb=1 was set before the program started.
//
// The running program asks instead, in two ways. HugePageHeap, for the span
// of an open, grows the allocator's heap at once by about four times the
// file's size and marks that part for huge pages (madvise); glibc serves
// every block that fits from the top of its heap, so the file's bytes and
// every entry land in the marked part. At the end of the span the
// allocator's settings go back to glibc's defaults: what is free at the top
// of the heap goes back at the next free there, what is in use keeps its
// huge pages. Outside such a span a large buffer (the body of a save) gets a
// mapping of its own, which glibc gives back whole when it is freed;
// AdviseHugePages marks it before it is filled. An import takes no span: the
// heap would keep the freed buffers of the text it reads, and the peak of
// memory would grow by the text's size. Pages never touched cost nothing.
//
// Only for files of at least HugePagesMinFileBytes, only with glibc, never
// in a sanitizer build (its allocator is its own), not when the kernel's
// setting is "never", and not nested. QBX_HUGEPAGES=0 in the environment
// leaves the allocator alone; QBX_HUGEPAGES=1 asks for files of any size.
//
// Header-only: the framework library exports no functions of this kind.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TMFW_HUGEPAGES_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                      \
    __has_feature(memory_sanitizer)
#define TMFW_HUGEPAGES_OFF 1
#endif
#endif

namespace tmfw {

// Below this, a file's pages cost too little to be worth it.
constexpr long long HugePagesMinFileBytes = 4LL << 20;

namespace detail {
constexpr uintptr_t HugePageBytes = uintptr_t(2) << 20;

// madvise of the whole huge pages inside [p, p + n).
inline void MarkHugePages(const void* p, size_t n)
{
#if defined(__GLIBC__)
    const uintptr_t lFrom = (uintptr_t(p) + HugePageBytes - 1) & ~(HugePageBytes - 1);
    const uintptr_t lTo = (uintptr_t(p) + n) & ~(HugePageBytes - 1);
    if (lTo > lFrom)
        ::madvise(reinterpret_cast<void*>(lFrom), lTo - lFrom, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

inline bool KernelGivesHugePages()
{
    static const bool f = [] {
        std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
        std::string s;
        std::getline(in, s);
        return in && s.find("[never]") == std::string::npos;
    }();
    return f;
}
} // namespace detail

// Whether huge pages are asked for, for a file or buffer of n bytes.
inline bool HugePagesWanted(long long n)
{
#if defined(__GLIBC__) && !defined(TMFW_HUGEPAGES_OFF)
    const char* szOwn = std::getenv("QBX_HUGEPAGES");
    if (szOwn && std::strcmp(szOwn, "0") == 0)
        return false;
    const bool fAlways = szOwn && std::strcmp(szOwn, "1") == 0;
    if (n <= 0 || (!fAlways && n < HugePagesMinFileBytes))
        return false;
    return detail::KernelGivesHugePages();
#else
    (void)n;
    return false;
#endif
}

// Marks the whole 2 MiB pages inside a large buffer of one's own for huge
// pages; called before the buffer is filled.
inline void AdviseHugePages(void* p, size_t n)
{
    if (p && HugePagesWanted((long long)n))
        detail::MarkHugePages(p, n);
}

class HugePageHeap
{
public:
    explicit HugePageHeap(long long nFileBytes) { m_fActive = Begin(nFileBytes); }
    ~HugePageHeap()
    {
        if (m_fActive)
            End();
    }
    HugePageHeap(const HugePageHeap&) = delete;
    HugePageHeap& operator=(const HugePageHeap&) = delete;

    // Whether this span grew the heap (false when it was not worth it, not
    // possible, switched off or nested).
    bool Active() const { return m_fActive; }

private:
    static constexpr size_t Huge = detail::HugePageBytes;
    static constexpr size_t MaxGrowth = size_t(512) << 20;
    static constexpr int GlibcDefault = 128 * 1024; // trim threshold and top pad

    static int& Depth()
    {
        static int n = 0;
        return n;
    }

    static bool Begin(long long nFileBytes)
    {
#if defined(__GLIBC__) && !defined(TMFW_HUGEPAGES_OFF)
        if (!HugePagesWanted(nFileBytes) || Depth() > 0)
            return false;
        const size_t nGrowth = std::min(
            MaxGrowth, (size_t(nFileBytes) * 4 + Huge - 1) / Huge * Huge);
        // A heap that may not grow that far is left as it is: glibc would go
        // on in mappings of its own.
        struct rlimit lim
        {
        };
        if (::getrlimit(RLIMIT_DATA, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY &&
            lim.rlim_cur / 4 < nGrowth)
            return false;

        ++Depth();
        // Freed blocks must not give the grown part back before it is used.
        mallopt(M_TRIM_THRESHOLD, int(nGrowth * 2 + Huge));
        mallopt(M_TOP_PAD, int(nGrowth));
        // Blocks from the top until the heap grows; it then grows by the pad.
        char* const pBefore = static_cast<char*>(::sbrk(0));
        void* vProbes[64];
        int n = 0;
        while (n < 64) {
            vProbes[n] = std::malloc(64 * 1024);
            if (!vProbes[n])
                break;
            ++n;
            if (static_cast<char*>(::sbrk(0)) != pBefore)
                break;
        }
        char* const pAfter = static_cast<char*>(::sbrk(0));
        if (pBefore != reinterpret_cast<char*>(-1) && pAfter > pBefore)
            detail::MarkHugePages(pBefore, size_t(pAfter - pBefore));
        for (int i = 0; i < n; ++i)
            std::free(vProbes[i]);
        return true;
#else
        (void)nFileBytes;
        return false;
#endif
    }

    static void End()
    {
#if defined(__GLIBC__) && !defined(TMFW_HUGEPAGES_OFF)
        mallopt(M_TOP_PAD, GlibcDefault);
        mallopt(M_TRIM_THRESHOLD, GlibcDefault);
        --Depth();
#endif
    }

    bool m_fActive = false;
};

} // namespace tmfw
