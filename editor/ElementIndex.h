#pragma once

#include "platform/markdown/MarkdownElements.h"

#include <cstddef>
#include <vector>

// Where a walk along a sorted element list can start to meet every element that ends after a
// given position, so that restyling a range deep in a large text does not walk each list from
// its head (hundreds of thousands of elements at 10 MB). Each list is cut into runs of a few
// dozen elements, each run knowing the last end reached by it or any run before it. Built once
// the positions are final (on the worker thread, after their conversion to UTF-16 offsets).
class ElementIndex {
public:
    ElementIndex() = default;
    explicit ElementIndex(const pmh_ElementLists &lists);

    // The first element of `type`'s list of `lists` (the lists it was built from) that a walk
    // must start at to meet every element ending after `from`; null when none does. An empty
    // index gives the head of the list.
    const pmh_Element *walkStart(const pmh_ElementLists &lists, int type, std::size_t from) const;

private:
    struct Run {
        const pmh_Element *first;
        std::size_t endReached; // the largest end of this run's elements and every earlier one
    };
    std::vector<Run> m_runs[pmh_NUM_LANG_TYPES];
    bool m_built = false;
};
