#pragma once

#include "platform/text/TextAttributes.h"

#include <unordered_map>
#include <vector>

// Each distinct attribute set once, under a small id, so that runs hold ints and equal sets
// compare by id. Id 0 is the empty set. Sets are never dropped: a text view meets few distinct
// ones (styles times link targets).
class AttributeTable {
public:
    AttributeTable();

    int intern(const TextAttributes &attributes);
    const TextAttributes &attributes(int id) const { return m_sets[std::size_t(id)]; }
    int size() const { return int(m_sets.size()); }

private:
    struct Hash {
        std::size_t operator()(const TextAttributes &attributes) const;
    };
    std::vector<TextAttributes> m_sets;
    std::unordered_map<TextAttributes, int, Hash> m_ids;
};
