/*
 * Turns property names into indexes and passes reads and writes on to the context's engine, where
 * values are loaded and changes tracked. Attributes come first in the index and relationships
 * after them. An unknown name ends in a log line and an empty result or no change. Value access
 * tests m_entity and then uses m_context, so both have to be set together.
 */
#include "platform/recordstore/ManagedObject.h"

#include "platform/foundation/Log.h"
#include "platform/recordstore/ContextEngine.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/ManagedObjectModel.h"

ManagedObject::ManagedObject() = default;

ManagedObject::~ManagedObject() = default;

QString ManagedObject::entityName() const
{
    return m_entity ? m_entity->name : QString();
}

ManagedObjectID ManagedObject::objectID() const
{
    if (!m_context)
        return {};
    // Until the first save m_key is 0 and only the temporary key tells the record from other
    // unsaved ones.
    return ManagedObjectID(m_context->m_engine->storeIdentifier(), m_entity->name, m_key,
                           m_temporaryKey);
}

QVariant ManagedObject::valueForKey(const QString &key) const
{
    const int index = m_entity ? m_entity->propertyIndex(key) : -1;
    if (index < 0) {
        Log::write(QStringLiteral("%1 has no key \"%2\"").arg(entityName(), key));
        return {};
    }
    if (index < m_entity->attributes.size())
        return m_context->m_engine->value(this, index);
    // With 4 attributes, property index 5 is relationship 1.
    const int relationship = index - int(m_entity->attributes.size());
    if (m_entity->relationships[relationship].toMany)
        return QVariant::fromValue(relatedObjects(key));
    // An empty to-one relationship gives a valid QVariant that holds a null pointer, so callers
    // have to test the pointer and not isValid().
    return QVariant::fromValue(relatedObject(key));
}

void ManagedObject::setValue(const QVariant &value, const QString &key)
{
    const int index = m_entity ? m_entity->propertyIndex(key) : -1;
    if (index < 0) {
        Log::write(QStringLiteral("%1 has no key \"%2\"").arg(entityName(), key));
        return;
    }
    // The first test also keeps the subtraction from going below zero for an attribute.
    if (index >= m_entity->attributes.size() &&
        m_entity->relationships[index - int(m_entity->attributes.size())].toMany) {
        Log::write(
            QStringLiteral("%1.%2 follows its inverse and cannot be set").arg(entityName(), key));
        return;
    }
    m_context->m_engine->setValue(this, index, value);
}

ManagedObject *ManagedObject::relatedObject(const QString &key) const
{
    const int index = m_entity ? m_entity->relationshipIndex(key) : -1;
    if (index < 0 || m_entity->relationships[index].toMany) {
        Log::write(QStringLiteral("%1 has no to-one relationship \"%2\"").arg(entityName(), key));
        return nullptr;
    }
    // The engine's value() takes a property index, so the attribute count is added back.
    const QVariant value =
        m_context->m_engine->value(this, int(m_entity->attributes.size()) + index);
    return value.isValid() ? qobject_cast<ManagedObject *>(qvariant_cast<QObject *>(value))
                           : nullptr;
}

void ManagedObject::setRelatedObject(ManagedObject *object, const QString &key)
{
    // Null is passed as an invalid QVariant, the form that clears a property.
    setValue(object ? QVariant::fromValue(object) : QVariant(), key);
}

QList<ManagedObject *> ManagedObject::relatedObjects(const QString &key) const
{
    const int index = m_entity ? m_entity->relationshipIndex(key) : -1;
    if (index < 0) {
        Log::write(QStringLiteral("%1 has no relationship \"%2\"").arg(entityName(), key));
        return {};
    }
    // Unlike value(), this engine call takes the index among the relationships, without the
    // attribute count.
    return m_context->m_engine->relatedObjects(this, index);
}

bool ManagedObject::isUpdated() const
{
    return m_context && m_context->m_engine->isUpdated(this);
}

QVariantHash ManagedObject::changedValues() const
{
    return m_context ? m_context->m_engine->changedValues(this) : QVariantHash();
}
