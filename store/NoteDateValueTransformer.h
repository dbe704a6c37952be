#pragma once

#include "store/AttributedTextTransformer.h"

// A date (none meaning now) as a short date and short time in the user's locale, in
// attributed text without attributes; its reverse gives the plain text, not a date.
class NoteDateValueTransformer : public AttributedTextTransformer {
public:
    QMetaType transformedValueClass() const override { return {}; }
    QVariant transformedValue(const QVariant &value) const override;
};
