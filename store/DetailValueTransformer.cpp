#include "store/DetailValueTransformer.h"

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/NewlineCharacters.h"

QVariant DetailValueTransformer::transformedValue(const QVariant &value) const
{
    const std::optional<QString> text = stringValue(value);
    if (!text)
        return {};
    const qsizetype newline = NewlineCharacters::indexOfFirst(*text);
    // A newline at the very start or at the very end leaves the whole text.
    const bool hasDetail = newline > 0 && text->size() > newline + 1;
    return QVariant::fromValue(AttributedString(hasDetail ? text->mid(newline + 1) : *text));
}
