/*
 * Builds and orders the result of a parse, and maps element types to their names. The builder
 * appends each element to the list of its type and copies link addresses into blocks that the
 * result owns. finish passes that result on, and sorting relinks the lists without moving an
 * element.
 */
#include "platform/markdown/ElementListsBuilder.h"
#include "platform/markdown/MarkdownElements.h"

#include <algorithm>
#include <array>

namespace {

// The index is the type number, so the order must match pmh_element_type. A type without an entry
// would leave a null pointer, which the name lookup below compares as a string.
constexpr std::array<const char *, pmh_NUM_LANG_TYPES> typeNames = {
    "LINK",
    "AUTO_LINK_URL",
    "AUTO_LINK_EMAIL",
    "IMAGE",
    "CODE",
    "HTML",
    "HTML_ENTITY",
    "EMPH",
    "STRONG",
    "LIST_BULLET",
    "LIST_ENUMERATOR",
    "COMMENT",
    "H1",
    "H2",
    "H3",
    "H4",
    "H5",
    "H6",
    "BLOCKQUOTE",
    "VERBATIM",
    "HTMLBLOCK",
    "HRULE",
    "REFERENCE",
    "NOTE",
};

} // namespace

const char *pmh_element_type_name(int type)
{
    if (type < 0 || type >= pmh_NUM_LANG_TYPES)
        return nullptr;
    return typeNames[static_cast<std::size_t>(type)];
}

int pmh_element_type_from_name(std::string_view name)
{
    for (std::size_t i = 0; i < typeNames.size(); ++i) {
        if (name == typeNames[i])
            return static_cast<int>(i);
    }
    return -1;
}

pmh_ElementLists::~pmh_ElementLists() = default;

pmh_Element *pmh_ElementLists::head(int type) const
{
    if (type < 0 || type >= pmh_NUM_LANG_TYPES)
        return nullptr;
    return m_heads[type];
}

void pmh_free_elements(pmh_ElementLists *lists)
{
    delete lists;
}

// Relinks only lists that are out of order. Starts 9, 5, 2 are simply reversed; 5, 5, 2 is not
// strictly descending and goes through the stable sort, which keeps the two fives in order.
void pmh_sort_elements(pmh_ElementLists &lists)
{
    std::vector<pmh_Element *> chain;
    for (int type = 0; type < pmh_NUM_LANG_TYPES; ++type) {
        bool ascending = true;
        bool descending = true; // strictly, so reversing keeps equal starts in order
        for (const pmh_Element *e = lists.head(type); e && e->next && (ascending || descending);
             e = e->next) {
            ascending = ascending && e->pos <= e->next->pos;
            descending = descending && e->pos > e->next->pos;
        }
        // Empty and single-element lists also leave here, so chain is not empty below.
        if (ascending)
            continue;
        chain.clear();
        for (pmh_Element *e = lists.head(type); e; e = e->next)
            chain.push_back(e);
        if (descending)
            std::reverse(chain.begin(), chain.end());
        else
            std::stable_sort(
                chain.begin(), chain.end(),
                [](const pmh_Element *a, const pmh_Element *b) { return a->pos < b->pos; });
        for (std::size_t i = 0; i + 1 < chain.size(); ++i)
            chain[i]->next = chain[i + 1];
        // The new last element may still point at one that now precedes it, which would make the
        // list a cycle.
        chain.back()->next = nullptr;
        lists.m_heads[type] = chain.front();
    }
}

pmh_ElementListsBuilder::pmh_ElementListsBuilder() : m_lists(new pmh_ElementLists)
{}

// Appends to the list of `type`, which indexes the arrays unchecked and must be 0 to 23.
pmh_Element &pmh_ElementListsBuilder::newElement(int type, std::size_t pos, std::size_t end)
{
    pmh_ElementLists &lists = *m_lists;
    // A multiple of the block size means that no block exists yet or the last is full: element
    // 1024 opens the second block at slot 0. mapPositions relies on the same layout.
    if (lists.m_size % elementBlockSize == 0)
        lists.m_elementBlocks.emplace_back(new pmh_Element[elementBlockSize]);
    pmh_Element &e = lists.m_elementBlocks.back()[lists.m_size % elementBlockSize];
    ++lists.m_size;
    e.type = type;
    e.pos = pos;
    e.end = end;
    if (m_tails[type])
        m_tails[type]->next = &e;
    else
        lists.m_heads[type] = &e;
    m_tails[type] = &e;
    return e;
}

const char *pmh_ElementListsBuilder::storeAddress(std::string_view address)
{
    const std::size_t needed = address.size() + 1;
    if (needed > m_addressRoom) {
        // An address longer than a standard block gets a block of exactly its size. Room left in
        // the previous block is given up.
        const std::size_t size = std::max(needed, addressBlockSize);
        m_lists->m_addressBlocks.emplace_back(new char[size]);
        m_addressFree = m_lists->m_addressBlocks.back().get();
        m_addressRoom = size;
    }
    char *stored = m_addressFree;
    std::copy(address.begin(), address.end(), stored);
    stored[address.size()] = '\0';
    m_addressFree += needed;
    m_addressRoom -= needed;
    return stored;
}

void pmh_ElementListsBuilder::add(int type, std::size_t pos, std::size_t end)
{
    newElement(type, pos, end);
}

void pmh_ElementListsBuilder::add(int type, std::size_t pos, std::size_t end,
                                  std::string_view address)
{
    newElement(type, pos, end).address = storeAddress(address);
}

pmh_ElementListsPtr pmh_ElementListsBuilder::finish()
{
    pmh_ElementListsPtr result = std::move(m_lists);
    // The tails and the free address room point into the result just handed over, so they are
    // cleared. Zero room makes the next address open a block in the new lists.
    m_lists.reset(new pmh_ElementLists);
    std::fill(std::begin(m_tails), std::end(m_tails), nullptr);
    m_addressFree = nullptr;
    m_addressRoom = 0;
    return result;
}
