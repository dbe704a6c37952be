/*
 * Maps byte offsets to code-point offsets with a table of running counts. The constructor fills
 * the table once, and a lookup adds the count before its block to a short count inside the block.
 * The text is viewed, not copied, so it must outlive the index.
 */
#include "platform/markdown/CodePointIndex.h"

#include <algorithm>

namespace markdown {

namespace {

bool isAscii(std::string_view text)
{
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::copy_n(text.data() + i, 8, reinterpret_cast<char *>(&word));
        high |= word;
    }
    for (; i < text.size(); ++i)
        high |= static_cast<unsigned char>(text[i]);
    // The top bit of a byte is set only outside ASCII; one test covers all bytes gathered above.
    return (high & 0x8080808080808080ull) == 0;
}

std::size_t countStarts(const char *p, std::size_t n)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
        count += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
    return count;
}

} // namespace

CodePointIndex::CodePointIndex(std::string_view text) : m_text(text)
{
    if (isAscii(text))
        return;
    const std::size_t blockSize = std::size_t(1) << blockShift;
    m_blockCounts.reserve(text.size() / blockSize + 1);
    std::size_t count = 0;
    for (std::size_t block = 0; block < text.size(); block += blockSize) {
        m_blockCounts.push_back(count);
        count += countStarts(text.data() + block, std::min(blockSize, text.size() - block));
    }
    // The extra last entry is the total, which at() reads for offsets past the end.
    m_blockCounts.push_back(count);
}

std::size_t CodePointIndex::at(std::size_t byteOffset) const
{
    if (isIdentity())
        return byteOffset;
    if (byteOffset >= m_text.size())
        return m_blockCounts.back() + (byteOffset - m_text.size());
    const std::size_t block = byteOffset >> blockShift;
    const std::size_t blockStart = block << blockShift;
    // With a two-byte character at offset 0 and ASCII after it, at(70) is 63 + 6 = 69.
    return m_blockCounts[block] + countStarts(m_text.data() + blockStart, byteOffset - blockStart);
}

} // namespace markdown
