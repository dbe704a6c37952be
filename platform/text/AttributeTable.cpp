/*
 * Stores each attribute set once and trades it for an id, from which attributes() rebuilds the
 * set. A set without a link is looked up whole in m_lookIds. One with a link is split: the rest
 * gets its own id first, and that id with the link value is the key in an open-addressed index.
 * Both kinds take ids from m_entries, so m_looks must grow in step with it.
 */
#include "platform/text/AttributeTable.h"

#include "platform/text/AttributeValues.h"

#include <QColor>
#include <QCursor>
#include <QHash>

namespace {

std::size_t hashValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QFont:
        return qHash(value.value<QFont>());
    case QMetaType::QCursor:
        // Cursors hash by shape alone, so two bitmap cursors collide and equality separates them.
        return qHash(int(value.value<QCursor>().shape()));
    default:
        return cheapAttributeHash(value);
    }
}

std::uint32_t linkedHash(int look, const QVariant &link)
{
    const std::size_t h = qHash(look) * 31 + cheapAttributeHash(link);
    return std::uint32_t(h ^ (h >> 32));
}

} // namespace

std::size_t AttributeTable::Hash::operator()(const TextAttributes &attributes) const
{
    std::size_t h = qHash(attributes.size());
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        h = h * 31 + (qHash(it.key()) ^ (hashValue(it.value()) << 1));
    return h;
}

AttributeTable::AttributeTable()
{
    // The table is still empty, so this set gets id 0.
    intern({});
}

int AttributeTable::intern(const TextAttributes &attributes)
{
    const auto link = attributes.constFind(NSLinkAttributeName);
    if (link == attributes.cend())
        return internLook(attributes);
    TextAttributes look = attributes;
    look.remove(NSLinkAttributeName);
    return internLinked(internLook(look), *link);
}

TextAttributes AttributeTable::attributes(int id) const
{
    const Entry &entry = m_entries[std::size_t(id)];
    TextAttributes set = m_looks[std::size_t(entry.look)];
    if (entry.link.isValid())
        set.insert(NSLinkAttributeName, entry.link);
    return set;
}

int AttributeTable::internLook(const TextAttributes &attributes)
{
    const auto it = m_lookIds.find(attributes);
    if (it != m_lookIds.end())
        return it->second;
    const int id = size();
    // An unlinked set is its own look, so look(id) needs no special case.
    m_entries.push_back({id, QVariant()});
    m_looks.push_back(attributes);
    m_lookIds.emplace(attributes, id);
    return id;
}

int AttributeTable::internLinked(int look, const QVariant &link)
{
    // Growing before the probe gives an empty index its first 64 slots and keeps a free slot to
    // end the loop below. With 64 slots, 48 sets fit: at the next call 49 * 4 = 196 exceeds 192.
    if ((m_linkedCount + 1) * 4 > m_linkedIndex.size() * 3)
        growIndex();
    const std::uint32_t hash = linkedHash(look, link);
    const std::size_t mask = m_linkedIndex.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot &slot = m_linkedIndex[i];
        if (slot.id < 0) {
            // The id is size() before the push, so the slot must be filled first.
            slot = {size(), hash};
            m_entries.push_back({look, link});
            m_looks.emplace_back();
            ++m_linkedCount;
            return slot.id;
        }
        if (slot.hash != hash)
            continue;
        const Entry &entry = m_entries[std::size_t(slot.id)];
        if (entry.look == look && sameAttributeValue(entry.link, link))
            return slot.id;
    }
}

// Doubles the index (a power of two, at most three quarters full) and places every linked set
// again.
void AttributeTable::growIndex()
{
    std::vector<Slot> index(std::max<std::size_t>(64, m_linkedIndex.size() * 2));
    const std::size_t mask = index.size() - 1;
    for (const Slot &slot : m_linkedIndex) {
        if (slot.id < 0)
            continue;
        std::size_t i = slot.hash & mask;
        // The sets are distinct already, so a free slot is all that is sought.
        while (index[i].id >= 0)
            i = (i + 1) & mask;
        index[i] = slot;
    }
    m_linkedIndex = std::move(index);
}
