/*
 * Builds, in one pass over each type's list, a table of runs that a binary search can then use to
 * skip elements ending too early. The runs point into the lists without owning them, so the lists
 * must outlive the index.
 */
#include "editor/ElementIndex.h"

#include <algorithm>

namespace {

constexpr std::size_t runLength = 32;

} // namespace

ElementIndex::ElementIndex(const pmh_ElementLists &lists) : m_built(true)
{
    for (int type = 0; type < pmh_NUM_LANG_TYPES; ++type) {
        std::size_t endReached = 0;
        std::size_t inRun = 0;
        for (const pmh_Element *e = lists.head(type); e; e = e->next) {
            // Elements 0, 32, 64 and so on open a run; the end stored here is replaced just below.
            if (inRun++ % runLength == 0)
                m_runs[type].push_back({e, endReached});
            endReached = std::max(endReached, e->end);
            m_runs[type].back().endReached = endReached;
        }
    }
}

const pmh_Element *ElementIndex::walkStart(const pmh_ElementLists &lists, int type,
                                           std::size_t from) const
{
    if (!m_built || type < 0 || type >= pmh_NUM_LANG_TYPES)
        return lists.head(type);
    // Every element of the runs before the first that reaches past `from` ends at or before it.
    const std::vector<Run> &runs = m_runs[type];
    // The ends never decrease from run to run, as the search requires. With ends 40, 90, 90, a
    // `from` of 40 gives the second run and 90 gives null.
    const auto run = std::upper_bound(runs.begin(), runs.end(), from,
                                      [](std::size_t f, const Run &r) { return f < r.endReached; });
    return run == runs.end() ? nullptr : run->first;
}
