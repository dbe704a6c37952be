#pragma once

#include "platform/markdown/MarkdownElements.h"

#include <cstddef>
#include <string_view>
#include <vector>

// Collects the elements of one parse and hands them over as linked lists.
class pmh_ElementListsBuilder {
public:
    pmh_ElementListsBuilder();

    void add(int type, std::size_t pos, std::size_t end);
    void add(int type, std::size_t pos, std::size_t end, std::string_view address);

    // Calls f on every element added so far, e.g. to translate its positions.
    template <typename F> void mapPositions(F f)
    {
        for (pmh_Element &e : m_lists->m_elements)
            f(e);
    }

    // Links every type's elements in the order they were added. The builder is empty afterwards.
    pmh_ElementListsPtr finish();

private:
    static constexpr std::size_t noAddress = static_cast<std::size_t>(-1);

    pmh_ElementListsPtr m_lists;
    std::vector<std::size_t> m_addressOffsets; // per element, into m_lists->m_addresses
};
