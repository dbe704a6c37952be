#include "platform/markdown/ElementListsBuilder.h"
#include "platform/markdown/MarkdownElements.h"

#include <algorithm>
#include <array>

namespace {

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

void pmh_sort_elements(pmh_ElementLists &lists)
{
    std::vector<pmh_Element *> chain;
    for (int type = 0; type < pmh_NUM_LANG_TYPES; ++type) {
        chain.clear();
        bool sorted = true;
        for (pmh_Element *e = lists.head(type); e; e = e->next) {
            if (!chain.empty() && chain.back()->pos > e->pos)
                sorted = false;
            chain.push_back(e);
        }
        if (sorted)
            continue;
        std::stable_sort(
            chain.begin(), chain.end(),
            [](const pmh_Element *a, const pmh_Element *b) { return a->pos < b->pos; });
        for (std::size_t i = 0; i + 1 < chain.size(); ++i)
            chain[i]->next = chain[i + 1];
        chain.back()->next = nullptr;
        lists.m_heads[type] = chain.front();
    }
}

pmh_ElementListsBuilder::pmh_ElementListsBuilder() : m_lists(new pmh_ElementLists)
{}

void pmh_ElementListsBuilder::add(int type, std::size_t pos, std::size_t end)
{
    pmh_Element e;
    e.type = type;
    e.pos = pos;
    e.end = end;
    m_lists->m_elements.push_back(e);
    m_addressOffsets.push_back(noAddress);
}

void pmh_ElementListsBuilder::add(int type, std::size_t pos, std::size_t end,
                                  std::string_view address)
{
    add(type, pos, end);
    std::vector<char> &addresses = m_lists->m_addresses;
    m_addressOffsets.back() = addresses.size();
    addresses.insert(addresses.end(), address.begin(), address.end());
    addresses.push_back('\0');
}

pmh_ElementListsPtr pmh_ElementListsBuilder::finish()
{
    pmh_ElementLists &lists = *m_lists;
    pmh_Element *tails[pmh_NUM_LANG_TYPES] = {};
    for (std::size_t i = 0; i < lists.m_elements.size(); ++i) {
        pmh_Element &e = lists.m_elements[i];
        if (m_addressOffsets[i] != noAddress)
            e.address = lists.m_addresses.data() + m_addressOffsets[i];
        if (tails[e.type])
            tails[e.type]->next = &e;
        else
            lists.m_heads[e.type] = &e;
        tails[e.type] = &e;
    }
    m_addressOffsets.clear();
    pmh_ElementListsPtr result = std::move(m_lists);
    m_lists.reset(new pmh_ElementLists);
    return result;
}
