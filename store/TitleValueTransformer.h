#pragma once

#include "store/AttributedTextTransformer.h"

// A note text as its first line, in attributed text without attributes.
class TitleValueTransformer : public AttributedTextTransformer {
public:
    QVariant transformedValue(const QVariant &value) const override;
};
