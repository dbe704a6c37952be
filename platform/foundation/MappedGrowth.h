#pragma once

#include <cstddef>

// While one lives, the C heap gives each large block pages of its own, so that a buffer grown a
// step at a time (a document taking in a long paste) is remapped at each step instead of copied
// into fresh pages: copying tens of megabytes so blocks for tens of milliseconds. When the last
// one ends, blocks up to `largestBlock` bytes (at most 32 MiB) come from the heap again, as the
// heap itself has it once it has freed a block of that size, so that short-lived large buffers
// reuse memory already mapped.
class MappedGrowth {
public:
    explicit MappedGrowth(std::size_t largestBlock);
    ~MappedGrowth();
    MappedGrowth(const MappedGrowth &) = delete;
    MappedGrowth &operator=(const MappedGrowth &) = delete;

    // Blocks from this size on get pages of their own while one lives.
    static constexpr std::size_t MappedFrom = std::size_t(1) << 20;
};
