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

qsizetype AttributedTextTransformer::indexOfFirstNewline(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (text[i].unicode()) {
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            return i;
        default:
            break;
        }
    }
    return -1;
}

std::optional<QString> AttributedTextTransformer::stringValue(const QVariant &value)
{
    if (isNone(value) || value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value.toString();
}
