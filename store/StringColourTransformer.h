#pragma once

#include "platform/foundation/ValueTransformer.h"

#include <QColor>

// A text of four numbers "red green blue alpha" (0 to 1, separated by white space) as a
// colour, and back as "%.3f %.3f %.3f %.3f". Components that cannot be read stay at their
// start values: 0 for red, green and blue, 1 for alpha.
class StringColourTransformer : public ValueTransformer {
public:
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant &value) const override;
    QVariant reverseTransformedValue(const QVariant &value) const override;

    static QString toString(const QColor &color);
    static QColor fromString(const QString &text);
};
