/*
 * Holds the type checks and the way back to plain text that the attributed-text transformers
 * share.
 */
#include "store/AttributedTextTransformer.h"

#include "platform/foundation/AttributedString.h"

QMetaType AttributedTextTransformer::transformedValueClass() const
{
    return QMetaType::fromType<AttributedString>();
}

QVariant AttributedTextTransformer::reverseTransformedValue(const QVariant &value) const
{
    if (isNone(value) || value.metaType() != QMetaType::fromType<AttributedString>())
        return {};
    return value.value<AttributedString>().string();
}

std::optional<QString> AttributedTextTransformer::stringValue(const QVariant &value)
{
    // The exact type is compared because toString() would also convert numbers and dates to text.
    if (isNone(value) || value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value.toString();
}
