/*
 * Replaces the global operator new and delete so that heap use can be read while the program runs.
 * Allocation stores the block's size in front of the pointer it hands out, and release steps back
 * to read it, so both must agree on the header. Two atomic counters hold the live bytes and their
 * highest value since the last reset.
 */
#include "HeapPeak.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

// Each block carries its size in front, aligned for any fundamental type.
constexpr std::size_t header = alignof(std::max_align_t);

void *allocate(std::size_t size)
{
    char *block = static_cast<char *>(std::malloc(size + header));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t *>(block) = size;
    const std::size_t now = live.fetch_add(size) + size;
    std::size_t seen = peak.load();
    // A failed exchange reloads seen, so the loop ends once this value is stored or another thread
    // has stored one at least as high.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return block + header;
}

void release(void *p) noexcept
{
    if (!p)
        return;
    char *block = static_cast<char *>(p) - header;
    live.fetch_sub(*reinterpret_cast<std::size_t *>(block));
    std::free(block);
}

} // namespace

namespace heap {

std::size_t liveBytes()
{
    return live.load();
}

void resetPeak()
{
    peak.store(live.load());
}

std::size_t peakBytes()
{
    return peak.load();
}

} // namespace heap

void *operator new(std::size_t size)
{
    return allocate(size);
}

void *operator new[](std::size_t size)
{
    return allocate(size);
}

void operator delete(void *p) noexcept
{
    release(p);
}

void operator delete[](void *p) noexcept
{
    release(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    release(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
    release(p);
}
