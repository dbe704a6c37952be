#include "platform/text/AttributeTable.h"

#include <QColor>
#include <QCursor>
#include <QHash>
#include <QUrl>

namespace {

std::size_t hashValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return qHash(value.toString());
    case QMetaType::QColor:
        return qHash(value.value<QColor>().rgba64().toArgb32());
    case QMetaType::QFont:
        return qHash(value.value<QFont>());
    case QMetaType::QUrl:
        return qHash(value.toUrl());
    case QMetaType::QCursor:
        return qHash(int(value.value<QCursor>().shape()));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return qHash(value.toLongLong());
    default:
        return qHash(value.typeId());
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
