#pragma once

#include "platform/foundation/ValueTransformer.h"


// The common part of the transformers that turn a value into attributed text: their reverse
// gives the plain text of an attributed text, and none for none or anything else.
class AttributedTextTransformer : public ValueTransformer {
public:
    QMetaType transformedValueClass() const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override;

    // The string `value` holds, or nothing when it holds no string.
    static std::optional<QString> stringValue(const QVariant &value);
};
