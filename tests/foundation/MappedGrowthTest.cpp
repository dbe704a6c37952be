#include "platform/foundation/MappedGrowth.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;

#ifdef __GLIBC__
// Blocks with pages of their own now.
std::size_t mappedBlocks()
{
    return mallinfo2().hblks;
}

// A block the compiler cannot leave out.
void *touched(void *block)
{
    static_cast<volatile char *>(block)[0] = 1;
    return block;
}
#endif

class MappedGrowthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "only glibc's own heap is tuned";
#endif
    }
};

#ifdef __GLIBC__
// Whether a new block of `bytes` gets pages of its own.
bool isMapped(std::size_t bytes)
{
    const std::size_t before = mappedBlocks();
    void *block = touched(std::malloc(bytes));
    const bool mapped = mappedBlocks() > before;
    std::free(block);
    return mapped;
}
#endif

// The heap serves a block from memory it has freed before it asks the system for more, and
// the threshold is asked only then: each block that should be mapped is larger than any that
// went back to the heap before it.
TEST_F(MappedGrowthTest, LargeBlocksAreMappedOnlyWhileOneLives)
{
#ifdef __GLIBC__
    {
        const MappedGrowth growth(16 * MiB);
        EXPECT_TRUE(isMapped(2 * MappedGrowth::MappedFrom));
        // Grown, it stays mapped: remapped, not copied into the heap.
        const std::size_t before = mappedBlocks();
        void *block = touched(std::malloc(2 * MiB));
        block = touched(std::realloc(block, 8 * MiB));
        EXPECT_EQ(mappedBlocks(), before + 1);
        std::free(block);
    }
    // Up to the size told, blocks come from the heap again; larger ones are still mapped.
    EXPECT_FALSE(isMapped(3 * MiB));
    EXPECT_TRUE(isMapped(20 * MiB));

    // The last scope to end gives blocks back to the heap, up to the largest size told by any.
    auto outer = std::make_unique<MappedGrowth>(4 * MiB);
    {
        const MappedGrowth inner(8 * MiB);
    }
    EXPECT_TRUE(isMapped(5 * MiB));
    outer.reset();
    EXPECT_FALSE(isMapped(6 * MiB));

    // The heap keeps no more than its own largest threshold.
    {
        const MappedGrowth growth(1024 * MiB);
    }
    EXPECT_FALSE(isMapped(30 * MiB));
    EXPECT_TRUE(isMapped(40 * MiB));
#endif
}

} // namespace
