#pragma once

#include "platform/text/TextAttributes.h"

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

// Each distinct attribute set once, under a small id, so that runs hold ints and equal sets
// compare by id. Id 0 is the empty set. Sets are never dropped.
//
// A text meets few distinct looks (styles) but one set per link target, often tens of
// thousands. A set with a link is therefore kept as its look, the set without the link, plus
// the link value: the links of a look share one map, and a linked set costs little more than
// its value.
class AttributeTable {
public:
    AttributeTable();

    int intern(const TextAttributes &attributes);
    // The set of `id`, made from its look and link for a linked set.
    TextAttributes attributes(int id) const;
    int size() const { return int(m_entries.size()); }

    bool hasLink(int id) const { return m_entries[std::size_t(id)].link.isValid(); }
    // The id of the set without its link; `id` itself for a set without one.
    int look(int id) const { return m_entries[std::size_t(id)].look; }

private:
    struct Entry {
        int look;      // the id of the set without the link
        QVariant link; // invalid for a set without a link
    };
    struct Hash {
        std::size_t operator()(const TextAttributes &attributes) const;
    };

    int internLook(const TextAttributes &attributes);
    int internLinked(int look, const QVariant &link);
    void growIndex();

    // A slot of the index of linked sets, with the set's hash: growing the index and probing
    // it read no set.
    struct Slot {
        std::int32_t id = -1; // -1: free
        std::uint32_t hash = 0;
    };

    // Deques, which never move what they hold: growing by one set never copies them all.
    std::deque<Entry> m_entries;
    std::deque<TextAttributes> m_looks; // by id; empty for linked sets
    std::unordered_map<TextAttributes, int, Hash> m_lookIds;
    // Open addressing over the linked sets, by look and link.
    std::vector<Slot> m_linkedIndex;
    std::size_t m_linkedCount = 0;
};
