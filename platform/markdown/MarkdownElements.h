#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Markdown element spans: the parser's element types, its result and the parse, sort and free
// operations. Plain C++; safe to use from any thread (parses share no state).

// Element types. The numbers are fixed and the names (pmh_element_type_name) are the rule names
// of style sheets.
enum pmh_element_type : std::int32_t {
    pmh_LINK = 0,             // a link with text and target: [text](url "title"), [text][ref]
    pmh_AUTO_LINK_URL = 1,    // <http://example.com>
    pmh_AUTO_LINK_EMAIL = 2,  // <me@example.com>
    pmh_IMAGE = 3,            // ![alt](src)
    pmh_CODE = 4,             // `code`
    pmh_HTML = 5,             // an inline HTML tag
    pmh_HTML_ENTITY = 6,      // &amp; &#123; &#x1F;
    pmh_EMPH = 7,             // *emphasis* _emphasis_
    pmh_STRONG = 8,           // **strong** __strong__
    pmh_LIST_BULLET = 9,      // the marker of a bulleted list item
    pmh_LIST_ENUMERATOR = 10, // the marker of a numbered list item
    pmh_COMMENT = 11,         // <!-- comment -->
    pmh_H1 = 12,
    pmh_H2 = 13,
    pmh_H3 = 14,
    pmh_H4 = 15,
    pmh_H5 = 16,
    pmh_H6 = 17,
    pmh_BLOCKQUOTE = 18,
    pmh_VERBATIM = 19, // indented or fenced code block
    pmh_HTMLBLOCK = 20,
    pmh_HRULE = 21,
    pmh_REFERENCE = 22, // [ref]: url "title"
    pmh_NOTE = 23,      // reserved; the parser selects no optional syntax that produces it
};

// Number of element types (0 to 23) that a result has a list for.
inline constexpr int pmh_NUM_LANG_TYPES = 24;

// Bits of the `extensions` argument. No optional syntax exists; every bit set is ignored.
inline constexpr int pmh_EXT_NONE = 0;

// "LINK" ... "NOTE" for 0 to 23, nullptr for any other number.
const char *pmh_element_type_name(int type);

// The element type spelt exactly `name` (upper case included), or -1.
int pmh_element_type_from_name(std::string_view name);

// One span of the parsed text. Positions count Unicode code points of the text given to the
// parser from 0 (a leading byte-order mark not counted); `end` is one past the last character and
// may lie up to two past the end of the text, because the text is parsed as if followed by two
// line ends. Callers may rewrite pos and end in place (e.g. into UTF-16 offsets).
struct pmh_Element {
    std::int32_t type = 0;         // a pmh_element_type
    std::size_t pos = 0;           // first character
    std::size_t end = 0;           // one past the last character
    pmh_Element *next = nullptr;   // next element of the same type, or nullptr
    const char *address = nullptr; // NUL-terminated UTF-8 link target for LINK, AUTO_LINK_URL
                                   // and AUTO_LINK_EMAIL; nullptr for every other type
};

// The result of one parse: a singly linked list per element type 0 to 23 (possibly empty). It
// owns every element and address; nothing of it outlives it. Not copyable: elements point into it.
class pmh_ElementLists {
public:
    pmh_ElementLists(const pmh_ElementLists &) = delete;
    pmh_ElementLists &operator=(const pmh_ElementLists &) = delete;
    ~pmh_ElementLists();

    // Head of the list of `type`, nullptr when the type has no elements or is not 0 to 23.
    pmh_Element *head(int type) const;

    // Number of elements of all types.
    std::size_t size() const { return m_size; }

private:
    friend class pmh_ElementListsBuilder;
    friend void pmh_sort_elements(pmh_ElementLists &lists);
    pmh_ElementLists() = default;

    // Elements and addresses live in fixed blocks that never move, so the lists can point into
    // them while they grow, and a large result is not copied as it grows.
    pmh_Element *m_heads[pmh_NUM_LANG_TYPES] = {};
    std::vector<std::unique_ptr<pmh_Element[]>> m_elementBlocks;
    std::vector<std::unique_ptr<char[]>> m_addressBlocks;
    std::size_t m_size = 0;
};

// Releases a result and everything in it; nullptr is allowed.
void pmh_free_elements(pmh_ElementLists *lists);

struct pmh_ElementListsDeleter {
    void operator()(pmh_ElementLists *lists) const { pmh_free_elements(lists); }
};
using pmh_ElementListsPtr = std::unique_ptr<pmh_ElementLists, pmh_ElementListsDeleter>;

// Parses NUL-terminated UTF-8 Markdown (nullptr reads as empty). Never fails and never returns
// null. In malformed UTF-8 every byte that is not a continuation byte counts as one character.
// Time and memory are linear in the length of the text. The lists come in the parser's own
// order; pmh_sort_elements orders them.
pmh_ElementListsPtr pmh_parse_markdown(const char *text, int extensions);

// Orders each of the lists 0 to 23 by start position, ascending; elements with equal starts keep
// their order.
void pmh_sort_elements(pmh_ElementLists &lists);
