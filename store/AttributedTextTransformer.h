#pragma once

#include "platform/foundation/ValueTransformer.h"

#include <QStringView>

// The common part of the transformers that turn a value into attributed text: their reverse
// gives the plain text of an attributed text, and none for none or anything else.
class AttributedTextTransformer : public ValueTransformer {
public:
    QMetaType transformedValueClass() const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override;

    // The position of the first line feed, vertical tab, form feed, carriage return, U+0085,
    // U+2028 or U+2029 in `text`, or -1.
    static qsizetype indexOfFirstNewline(QStringView text);
    // The string `value` holds, or nothing when it holds no string.
    static std::optional<QString> stringValue(const QVariant &value);
};
