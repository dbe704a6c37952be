/*
 * Keeps, for each entry, a place in its sorted list and the elements that reach past the last
 * slice. A slice first takes up those carried elements, then walks the list on to the slice's end.
 */
#include "editor/ElementSliceCursor.h"

ElementSliceCursor::ElementSliceCursor(const pmh_ElementLists &lists,
                                       const std::vector<std::int32_t> &types)
{
    m_entries.reserve(types.size());
    for (const std::int32_t type : types) {
        Entry entry;
        entry.next = lists.head(type);
        m_entries.push_back(std::move(entry));
    }
}

const std::vector<const pmh_Element *> &
ElementSliceCursor::elements(std::size_t index, std::size_t from, std::size_t to)
{
    Entry &entry = m_entries[index];
    entry.inSlice.clear();
    std::vector<const pmh_Element *> carried;
    // With slices of 20, an element at [10, 50) is reached in the first, carried into the second
    // and third, and dropped there as 50 is not past 60.
    for (const pmh_Element *e : entry.carried) {
        if (e->end <= from)
            continue;
        entry.inSlice.push_back(e);
        if (e->end > to)
            carried.push_back(e);
    }
    // The list is sorted by start: every element from `next` on starts at or after the
    // elements already reached.
    for (; entry.next && entry.next->pos < to; entry.next = entry.next->next) {
        const pmh_Element *e = entry.next;
        if (e->end <= from || e->end <= e->pos)
            continue;
        entry.inSlice.push_back(e);
        if (e->end > to)
            carried.push_back(e);
    }
    entry.carried = std::move(carried);
    // The entry's own buffer, overwritten by the next call for the same index.
    return entry.inSlice;
}
