#include "editor/CodePointOffsets.h"

#include "platform/markdown/MarkdownElements.h"

#include <algorithm>

CodePointOffsets::CodePointOffsets(const QString &snapshot)
{
    const auto *units = snapshot.utf16();
    const std::size_t length = static_cast<std::size_t>(snapshot.size());
    if (length > 0 && units[0] == 0xFEFF)
        m_skipped = 1;
    for (std::size_t i = 0; i + 1 < length; ++i) {
        if ((units[i] & 0xFC00) == 0xD800 && (units[i + 1] & 0xFC00) == 0xDC00) {
            // The k-th pair starts at UTF-16 index i, which is code point i - k.
            m_pairs.push_back(i - m_pairs.size());
            ++i;
        }
    }
}

std::size_t CodePointOffsets::toUtf16(std::size_t position) const
{
    const std::size_t codePoint = position + m_skipped;
    // Every pair before the code point adds one unit; a binary search keeps texts full of
    // emoji from turning the conversion quadratic.
    const auto before = std::lower_bound(m_pairs.begin(), m_pairs.end(), codePoint);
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
