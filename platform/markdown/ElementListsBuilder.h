#pragma once

#include "platform/markdown/MarkdownElements.h"

#include <cstddef>
#include <string_view>

// Collects the elements of one parse into linked lists, in the order they are added.
class pmh_ElementListsBuilder {
public:
    pmh_ElementListsBuilder();

    void add(int type, std::size_t pos, std::size_t end);
    void add(int type, std::size_t pos, std::size_t end, std::string_view address);

    // Calls f on every element added so far, e.g. to translate its positions.
    template <typename F> void mapPositions(F f)
    {
        for (std::size_t i = 0; i < m_lists->m_size; ++i)
            f(m_lists->m_elementBlocks[i / elementBlockSize][i % elementBlockSize]);
    }

    // Hands the lists over; the builder starts again empty.
    pmh_ElementListsPtr finish();

private:
    static constexpr std::size_t elementBlockSize = 1024;
    static constexpr std::size_t addressBlockSize = 16384;

    pmh_Element &newElement(int type, std::size_t pos, std::size_t end);
    const char *storeAddress(std::string_view address);

    pmh_ElementListsPtr m_lists;
    pmh_Element *m_tails[pmh_NUM_LANG_TYPES] = {};
    char *m_addressFree = nullptr; // free room in the last address block
    std::size_t m_addressRoom = 0;
};
