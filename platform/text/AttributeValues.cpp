/*
 * Compares and hashes attribute values; a hash only narrows a search, and equality decides.
 */
#include "platform/text/AttributeValues.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QUrl>

bool sameAttributeValue(const QVariant &a, const QVariant &b)
{
    return a.metaType() == b.metaType() && a == b;
}

std::size_t cheapAttributeHash(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return qHash(value.toString());
    case QMetaType::QColor:
        // Colours hash at 8 bits a channel, so finer differences collide.
        return qHash(value.value<QColor>().rgba64().toArgb32());
    case QMetaType::QUrl:
        return qHash(value.toUrl());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        // True and the integer 1 hash alike; their types keep them unequal.
        return qHash(value.toLongLong());
    default:
        return qHash(value.typeId());
    }
}

std::size_t cheapFontHash(const QVariant &value)
{
    if (value.typeId() != QMetaType::QFont)
        return cheapAttributeHash(value);
    const QFont font = value.value<QFont>();
    // Qt reports -1 for whichever of point and pixel size is unset, so both are mixed in.
    return qHash(font.pointSizeF()) ^ (qHash(int(font.weight())) << 1) ^
           (qHash(int(font.style())) << 2) ^ (qHash(font.pixelSize()) << 3);
}
