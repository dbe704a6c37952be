#pragma once

#include "store/AttributedTextTransformer.h"

// A note text as what follows its first line (every later line), in attributed text without
// attributes; the whole text when there is nothing after a first line.
class DetailValueTransformer : public AttributedTextTransformer {
public:
    QVariant transformedValue(const QVariant &value) const override;
};
