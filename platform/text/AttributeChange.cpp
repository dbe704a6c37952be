/*
 * Applies one attribute change to a copy of a set, and gives equal changes one number under which
 * their results can be stored. The comparison and the hash below are what the cache's map uses to
 * recognise an equal change. They have to agree: values that compare equal must hash equal.
 */
#include "platform/text/AttributeChange.h"

#include "platform/text/AttributeValues.h"

namespace {

bool sameAttributes(const TextAttributes &a, const TextAttributes &b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    // Walking both in step counts on equal sets listing their keys in the same order.
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j) {
        if (i.key() != j.key() || !sameAttributeValue(i.value(), j.value()))
            return false;
    }
    return true;
}

} // namespace

TextAttributes AttributeChange::applied(const TextAttributes &from) const
{
    TextAttributes a = from;
    switch (kind) {
    case Kind::Add:
        a.insert(name, value);
        break;
    case Kind::AddAll:
        a.insert(attributes);
        break;
    case Kind::Remove:
        a.remove(name);
        break;
    case Kind::Set:
        a = attributes;
        break;
    case Kind::FontTraits: {
        const QVariant font = a.value(NSFontAttributeName);
        const QFont base = font.canConvert<QFont>() ? font.value<QFont>() : value.value<QFont>();
        a.insert(NSFontAttributeName, convertFontTraits(base, traits));
        break;
    }
    }
    return a;
}

bool operator==(const AttributeChange &a, const AttributeChange &b)
{
    // Fields the kind does not use are compared too, so they have to be left alike for two changes
    // to match.
    return a.kind == b.kind && a.traits == b.traits && a.name == b.name &&
           sameAttributeValue(a.value, b.value) && sameAttributes(a.attributes, b.attributes);
}

std::size_t AttributeChange::Hash::operator()(const AttributeChange &change) const
{
    std::size_t h = qHash(int(change.kind)) ^ (qHash(change.traits) << 1);
    h = h * 31 + qHash(change.name);
    h = h * 31 + cheapAttributeHash(change.value);
    for (auto it = change.attributes.cbegin(); it != change.attributes.cend(); ++it)
        h = h * 31 + (qHash(it.key()) ^ (cheapAttributeHash(it.value()) << 1));
    return h;
}

int AttributeChangeCache::changeId(AttributeChange &&change)
{
    // Numbers count up from 0, so a change's number is also its index in m_byId.
    const auto [it, added] = m_ids.try_emplace(std::move(change), int(m_byId.size()));
    if (added)
        m_byId.push_back(&it->first);
    return it->second;
}

// The three go together: m_byId points into m_ids, and m_results is keyed by numbers that will be
// given out again.
void AttributeChangeCache::clear()
{
    m_ids.clear();
    m_byId.clear();
    m_results.clear();
}
