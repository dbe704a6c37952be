// Parses arbitrary bytes as Markdown and checks the result's invariants.
#include "platform/markdown/MarkdownElements.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), after skipping a leading byte
// order mark. The bytes 61 C3 A9 give 2, since A9 & C0 is 80. Counting ends at the first NUL,
// where the C string handed to the parser ends too.
std::size_t codePoints(const std::string &text)
{
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::size_t count = 0;
    for (std::size_t i = start; i < text.size() && text[i] != '\0'; ++i)
        count += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    pmh_ElementListsPtr lists = pmh_parse_markdown(text.c_str(), pmh_EXT_NONE);
    check(lists != nullptr);
    pmh_sort_elements(*lists);
    // Element positions are measured against code points, not bytes, with two to spare.
    const std::size_t limit = codePoints(text) + 2;
    std::size_t total = 0;
    for (int type = 0; type < pmh_NUM_LANG_TYPES; ++type) {
        // Starts again at 0 for each type: the order has to hold within a list, not across lists.
        std::size_t previous = 0;
        for (const pmh_Element *e = lists->head(type); e; e = e->next) {
            check(e->type == type);
            check(e->pos <= e->end && e->end <= limit);
            check(e->pos >= previous);
            previous = e->pos;
            const bool linkType =
                type == pmh_LINK || type == pmh_AUTO_LINK_URL || type == pmh_AUTO_LINK_EMAIL;
            check((e->address != nullptr) == linkType);
            if (e->address)
                check(std::char_traits<char>::length(e->address) <= size);
            ++total;
        }
    }
    // Fails if size() counts a node that no list head reaches, or the reverse.
    check(total == lists->size());
    return 0;
}
