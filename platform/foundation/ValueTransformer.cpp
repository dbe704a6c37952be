/*
 * Keeps a process-wide table of shared transformers by name, and gives the base class a reverse
 * conversion that yields an invalid QVariant.
 */
#include "platform/foundation/ValueTransformer.h"

#include <QHash>

QVariant ValueTransformer::reverseTransformedValue(const QVariant &) const
{
    return {};
}

namespace ValueTransformerRegistry {

namespace {

QHash<QString, std::shared_ptr<const ValueTransformer>> &transformers()
{
    // Built on first use, so static initialisers elsewhere can register without depending on
    // initialisation order.
    static QHash<QString, std::shared_ptr<const ValueTransformer>> registry;
    return registry;
}

} // namespace

void setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, const QString &name)
{
    if (transformer)
        transformers().insert(name, std::move(transformer));
    else
        transformers().remove(name);
}

std::shared_ptr<const ValueTransformer> valueTransformerForName(const QString &name)
{
    return transformers().value(name);
}

} // namespace ValueTransformerRegistry
