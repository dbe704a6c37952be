#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace markdown {

// Turns byte offsets of UTF-8 text into code-point offsets. Every byte that does not continue a
// sequence (is not 10xxxxxx) counts as one character, so malformed text still maps monotonically.
// Keeps a count per 64-byte block, so a lookup reads at most 63 bytes.
class CodePointIndex {
public:
    explicit CodePointIndex(std::string_view text);

    // True when the text is ASCII and offsets need no change.
    bool isIdentity() const { return m_blockCounts.empty(); }

    std::size_t at(std::size_t byteOffset) const;

private:
    static constexpr unsigned blockShift = 6;

    std::string_view m_text;
    std::vector<std::size_t> m_blockCounts; // characters before each block
};

} // namespace markdown
