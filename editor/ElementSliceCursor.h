#pragma once

#include "platform/markdown/MarkdownElements.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Walks sorted element lists through a text in consecutive slices, so that styling the whole
// text a slice at a time visits each element once per slice it reaches into, without walking
// the lists from their heads again for every slice.
class ElementSliceCursor {
public:
    // One cursor per entry of `types` (a type may come more than once); the lists must
    // outlive the cursor.
    ElementSliceCursor(const pmh_ElementLists &lists, const std::vector<std::int32_t> &types);

    // The elements of entry `index` that reach into [from, to), in list order. Each call for an
    // entry continues where the one before ended: `from` is the `to` of the call before (0 for
    // the first).
    const std::vector<const pmh_Element *> &elements(std::size_t index, std::size_t from,
                                                     std::size_t to);

private:
    struct Entry {
        const pmh_Element *next = nullptr;        // the first element not yet reached
        std::vector<const pmh_Element *> carried; // reached, and reaching past the last slice
        std::vector<const pmh_Element *> inSlice;
    };
    std::vector<Entry> m_entries;
};
