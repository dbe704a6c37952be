#include "store/TitleValueTransformer.h"

#include "platform/foundation/AttributedString.h"

QVariant TitleValueTransformer::transformedValue(const QVariant &value) const
{
    const std::optional<QString> text = stringValue(value);
    if (!text)
        return {};
    const qsizetype newline = indexOfFirstNewline(*text);
    return QVariant::fromValue(AttributedString(newline < 0 ? *text : text->left(newline)));
}
