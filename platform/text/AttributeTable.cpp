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
        return qHash(int(value.value<QCursor>().shape()));
    default:
        return cheapAttributeHash(value);
    }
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
    intern({});
}

int AttributeTable::intern(const TextAttributes &attributes)
{
    auto it = m_ids.find(attributes);
    if (it != m_ids.end())
        return it->second;
    const int id = int(m_sets.size());
    m_sets.push_back(attributes);
    m_ids.emplace(attributes, id);
    return id;
}
