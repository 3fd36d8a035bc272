/*
 * Sets glibc's malloc limits for trimming, separate mapping and arena count, and trims on request;
 * elsewhere these functions do nothing.
 */
#include "allocator.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <malloc.h>
#endif

namespace OXTPlatform {

void tuneAllocator()
{
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
    constexpr int kKeptFreeBytes = 16 * 1024 * 1024;
    // Setting either threshold also stops glibc from adjusting them by itself.
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
    mallopt(M_MMAP_THRESHOLD, kMappedApartBytes);
#endif
}

void boundHeapCount(int heaps)
{
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
    mallopt(M_ARENA_MAX, heaps);
#else
    Q_UNUSED(heaps)
#endif
}

void releaseFreeMemory()
{
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace OXTPlatform
