/*
 * Scans the UTF-8 text once for characters beyond U+FFFF, then shifts parser positions by the
 * number of them that come before. The recorded indices are in ascending order, which the binary
 * search needs. convert overwrites its input, so a second run on the same lists would shift them
 * again.
 */
#include "editor/CodePointOffsets.h"

#include "platform/markdown/MarkdownElements.h"

#include <algorithm>

CodePointOffsets::CodePointOffsets(const QByteArray &utf8)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(utf8.constData());
    const std::size_t length = static_cast<std::size_t>(utf8.size());
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        m_skipped = 1;
    std::size_t codePoint = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char byte = bytes[i];
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte
        if (byte >= 0xF0)
            m_pairs.push_back(codePoint);
        ++codePoint;
    }
}

std::size_t CodePointOffsets::toUtf16(std::size_t position) const
{
    const std::size_t codePoint = position + m_skipped;
    // Every pair before the code point adds one unit; a binary search keeps texts full of
    // emoji from turning the conversion quadratic.
    const auto before = std::lower_bound(m_pairs.begin(), m_pairs.end(), codePoint);
    // For "a", an emoji and "b", m_pairs is {1}: position 2 has one pair before it and becomes 3,
    // while position 1 stays 1.
    return codePoint + static_cast<std::size_t>(before - m_pairs.begin());
}

void CodePointOffsets::convert(pmh_ElementLists &lists) const
{
    if (isIdentity())
        return;
    for (int type = 0; type < pmh_NUM_LANG_TYPES; ++type) {
        for (pmh_Element *element = lists.head(type); element; element = element->next) {
            element->pos = toUtf16(element->pos);
            element->end = toUtf16(element->end);
        }
    }
}
