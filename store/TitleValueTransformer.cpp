/*
 * Cuts a note text at its first newline character.
 */
#include "store/TitleValueTransformer.h"

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/NewlineCharacters.h"

QVariant TitleValueTransformer::transformedValue(const QVariant &value) const
{
    const std::optional<QString> text = stringValue(value);
    if (!text)
        return {};
    const qsizetype newline = NewlineCharacters::indexOfFirst(*text);
    // "ab\ncd" gives "ab"; a text without a newline is kept whole.
    return QVariant::fromValue(AttributedString(newline < 0 ? *text : text->left(newline)));
}
