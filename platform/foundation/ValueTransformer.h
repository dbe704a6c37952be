#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>

// Turns a stored value into what a control shows, and optionally back. An invalid (or null)
// QVariant stands for none in both directions.
class ValueTransformer {
public:
    virtual ~ValueTransformer() = default;

    // The type of what `transformedValue` yields; an invalid QMetaType when it is not fixed.
    virtual QMetaType transformedValueClass() const { return {}; }
    virtual bool allowsReverseTransformation() const { return false; }

    virtual QVariant transformedValue(const QVariant &value) const = 0;
    // Only meaningful when `allowsReverseTransformation`; the base gives none.
    virtual QVariant reverseTransformedValue(const QVariant &value) const;

    // True for an invalid QVariant and for one that holds a null pointer.
    static bool isNone(const QVariant &value) { return !value.isValid() || value.isNull(); }
};

// The value transformers known by name (their class name), looked up by bindings declared in
// interface files. Main thread only.
namespace ValueTransformerRegistry {

// Registers `transformer` under `name`, replacing one registered before; a null transformer
// removes the name.
void setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, const QString &name);
// The transformer registered under `name`, or null.
std::shared_ptr<const ValueTransformer> valueTransformerForName(const QString &name);

} // namespace ValueTransformerRegistry
