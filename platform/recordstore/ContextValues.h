#pragma once

#include "platform/foundation/SoftAssert.h"
#include "platform/recordstore/ManagedObject.h"
#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/StoreError.h"

#include <QVariant>

// Small helpers shared by the parts of ContextEngine.
namespace ContextValues {

// Equal values of the same type; none equals only none.
inline bool sameValue(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.metaType() == b.metaType() && a == b;
}

// The record a to-one value holds, or null.
inline ManagedObject *asObject(const QVariant &value)
{
    if (!value.isValid() || !value.metaType().flags().testFlag(QMetaType::PointerToQObject))
        return nullptr;
    return qobject_cast<ManagedObject *>(qvariant_cast<QObject *>(value));
}

inline void setError(StoreError *error, StoreError value)
{
    if (error)
        *error = std::move(value);
}

// One bit per attribute stored separately.
inline quint64 separateBits(const EntityDescription &entity)
{
    quint64 bits = 0;
    for (int i = 0; i < entity.attributes.size(); ++i) {
        if (entity.attributes[i].storedSeparately && JM_SOFT_ASSERT(i < 64))
            bits |= quint64(1) << i;
    }
    return bits;
}

} // namespace ContextValues
