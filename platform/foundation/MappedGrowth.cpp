#include "platform/foundation/MappedGrowth.h"

#include <algorithm>
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

std::mutex scopesLock;
int liveScopes = 0;
std::size_t largestInScopes = 0;

// The bounds glibc keeps its own moving threshold within on 64-bit systems.
constexpr std::size_t SmallestThreshold = std::size_t(128) << 10;
constexpr std::size_t LargestThreshold = std::size_t(32) << 20;

void mapBlocksFrom(std::size_t threshold)
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, int(threshold));
    // Freed memory is kept up to twice the threshold, as the moving threshold keeps it.
    mallopt(M_TRIM_THRESHOLD, int(2 * threshold));
#else
    (void)threshold;
#endif
}

} // namespace

MappedGrowth::MappedGrowth(std::size_t largestBlock)
{
    const std::lock_guard guard(scopesLock);
    largestInScopes = std::max(largestInScopes, largestBlock);
    if (liveScopes++ == 0)
        mapBlocksFrom(MappedFrom);
}

MappedGrowth::~MappedGrowth()
{
    const std::lock_guard guard(scopesLock);
    if (--liveScopes > 0)
        return;
    mapBlocksFrom(std::clamp(largestInScopes, SmallestThreshold, LargestThreshold));
    largestInScopes = 0;
}
