#include "platform/recordstore/ContextEngine.h"

#include "platform/foundation/Log.h"
#include "platform/recordstore/ContextValues.h"
#include "platform/recordstore/ManagedObject.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/PersistentStoreCoordinator.h"
#include "platform/recordstore/SqliteStore.h"
#include "platform/recordstore/UndoManager.h"

#include <algorithm>

using namespace ContextValues;

ContextEngine::ContextEngine(ManagedObjectContext *context) : q(context)
{}

ContextEngine::~ContextEngine() = default;

void ContextEngine::setCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator)
{
    m_coordinator = std::move(coordinator);
    m_model = m_coordinator ? m_coordinator->model() : nullptr;
}

SqliteStore *ContextEngine::store() const
{
    return m_coordinator ? m_coordinator->sqliteStore() : nullptr;
}

QString ContextEngine::storeIdentifier() const
{
    return store() ? store()->identifier() : QString();
}

ManagedObject *ContextEngine::create(const EntityDescription &entity)
{
    const ManagedObjectModel::RecordFactory factory = m_model->recordFactory(entity.name);
    ManagedObject *object = factory ? factory() : new ManagedObject;
    object->m_entity = &entity;
    object->m_context = q;
    m_owned.emplace_back(object);
    return object;
}

ManagedObject *ContextEngine::registered(const EntityDescription &entity, qint64 key, bool fault)
{
    QHash<qint64, ManagedObject *> &objects = m_registry[&entity];
    ManagedObject *&slot = objects[key];
    if (!slot) {
        slot = create(entity);
        slot->m_key = key;
        slot->m_state = ManagedObject::State::Registered;
        slot->m_fault = fault;
    }
    return slot;
}

bool ContextEngine::loadRow(const EntityDescription &entity, qint64 key, QList<QVariant> *values,
                            bool *found)
{
    *found = false;
    values->fill(QVariant(), entity.propertyCount());
    SqliteStore *sqlite = store();
    if (!sqlite)
        return false;
    StoreError error;
    Statement select =
        sqlite->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE pk = ?")
                            .arg(SqliteStore::rowColumns(entity), SqliteStore::quoted(entity.name)),
                        &error);
    if (!select.isValid()) {
        Log::write(
            QStringLiteral("cannot load a %1 record: %2").arg(entity.name, error.description()));
        return false;
    }
    select.bindInteger(1, key);
    if (!select.step())
        return !select.hasError();
    *found = true;
    int column = 0;
    for (int i = 0; i < entity.attributes.size(); ++i) {
        if (!entity.attributes[i].storedSeparately)
            (*values)[i] = select.attribute(column++, entity.attributes[i].type);
    }
    for (int i = 0; i < entity.relationships.size(); ++i) {
        const RelationshipDescription &r = entity.relationships[i];
        if (r.toMany)
            continue;
        const int index = int(entity.attributes.size()) + i;
        if (!select.isNull(column)) {
            const qint64 destinationKey = select.integer(column);
            const EntityDescription *destination = m_model->entity(r.destinationEntity);
            (*values)[index] = QVariant::fromValue(registered(*destination, destinationKey));
        }
        ++column;
    }
    return true;
}

void ContextEngine::fulfill(ManagedObject *object)
{
    if (!object->m_fault)
        return;
    object->m_fault = false;
    bool found = false;
    QList<QVariant> values;
    loadRow(*object->m_entity, object->m_key, &values, &found);
    object->m_values = std::move(values);
    object->m_unloaded = found ? separateBits(*object->m_entity) : 0;
}

bool ContextEngine::readSeparate(const EntityDescription &entity, int attributeIndex, qint64 key,
                                 QVariant *value)
{
    *value = QVariant();
    SqliteStore *sqlite = store();
    if (!sqlite)
        return false;
    const AttributeDescription &attribute = entity.attributes[attributeIndex];
    StoreError error;
    Statement select = sqlite->prepare(QStringLiteral("SELECT \"value\" FROM %1 WHERE \"pk\" = ?")
                                           .arg(SqliteStore::separateTable(entity, attribute)),
                                       &error);
    if (!select.isValid()) {
        Log::write(QStringLiteral("cannot load %1.%2: %3")
                       .arg(entity.name, attribute.name, error.description()));
        return false;
    }
    select.bindInteger(1, key);
    if (select.step())
        *value = select.attribute(0, attribute.type);
    return !select.hasError();
}

bool ContextEngine::writeSeparate(const EntityDescription &entity, int attributeIndex, qint64 key,
                                  const QVariant &value, StoreError *error)
{
    const AttributeDescription &attribute = entity.attributes[attributeIndex];
    const QString table = SqliteStore::separateTable(entity, attribute);
    Statement statement =
        value.isValid()
            ? store()->prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (\"pk\", \"value\") "
                                              "VALUES (?, ?)")
                                   .arg(table),
                               error)
            : store()->prepare(QStringLiteral("DELETE FROM %1 WHERE \"pk\" = ?").arg(table), error);
    if (!statement.isValid())
        return false;
    statement.bindInteger(1, key);
    if (value.isValid())
        statement.bindVariant(2, sqlValue(value, attribute.type));
    statement.step();
    if (statement.hasError()) {
        setError(error, statement.error());
        return false;
    }
    return true;
}

void ContextEngine::loadSeparate(ManagedObject *object, int index)
{
    const quint64 bit = quint64(1) << index;
    if (index >= 64 || !(object->m_unloaded & bit))
        return;
    object->m_unloaded &= ~bit;
    QVariant value;
    readSeparate(*object->m_entity, index, object->m_key, &value);
    object->m_values[index] = value;
    if (!object->m_committed.isEmpty())
        object->m_committed[index] = value; // as stored: not a change
}

void ContextEngine::changed()
{
    emit q->objectsDidChange();
}

// --- inserting and deleting

ManagedObject *ContextEngine::insert(const QString &entityName)
{
    const EntityDescription *entity = m_model ? m_model->entity(entityName) : nullptr;
    if (!entity) {
        Log::write(QStringLiteral("no entity named \"%1\"").arg(entityName));
        return nullptr;
    }
    ManagedObject *object = create(*entity);
    object->m_values.resize(entity->propertyCount());
    for (int i = 0; i < entity->attributes.size(); ++i)
        object->m_values[i] =
            storedValue(entity->attributes[i].defaultValue, entity->attributes[i].type);
    attachInserted(object);
    changed();
    return object;
}

void ContextEngine::attachInserted(ManagedObject *object)
{
    if (object->m_state == ManagedObject::State::Gone && object->m_key != 0) {
        // A record whose deletion was saved comes back as a new one.
        m_registry[object->m_entity].remove(object->m_key);
        object->m_key = 0;
    }
    object->m_state = ManagedObject::State::Inserted;
    object->m_deleted = false;
    object->m_committed.clear();
    object->m_temporaryKey = m_nextTemporaryKey++;
    m_inserted.append(object);
    q->undoManager()->registerUndo([this, object] { detachInserted(object); });
}

void ContextEngine::detachInserted(ManagedObject *object)
{
    if (object->m_state == ManagedObject::State::Registered) {
        markDeleted(object); // saved since it was inserted
        return;
    }
    if (object->m_state != ManagedObject::State::Inserted)
        return;
    object->m_state = ManagedObject::State::Gone;
    m_inserted.removeOne(object);
    q->undoManager()->registerUndo([this, object] { attachInserted(object); });
    changed();
}

void ContextEngine::markDeleted(ManagedObject *object)
{
    object->m_deleted = true;
    m_deleted.append(object);
    q->undoManager()->registerUndo([this, object] { unmarkDeleted(object); });
    changed();
}

void ContextEngine::unmarkDeleted(ManagedObject *object)
{
    if (object->m_state == ManagedObject::State::Gone) {
        attachInserted(object);
        changed();
        return;
    }
    object->m_deleted = false;
    m_deleted.removeOne(object);
    q->undoManager()->registerUndo([this, object] { markDeleted(object); });
    changed();
}

void ContextEngine::remove(ManagedObject *object)
{
    if (!object || object->m_context != q || object->m_deleted ||
        object->m_state == ManagedObject::State::Gone)
        return;
    // An undo after saving brings the record back with all its values.
    fulfill(object);
    for (int i = 0; i < object->m_entity->attributes.size(); ++i)
        loadSeparate(object, i);
    const EntityDescription &entity = *object->m_entity;
    for (int i = 0; i < entity.relationships.size(); ++i) {
        const RelationshipDescription &r = entity.relationships[i];
        const EntityDescription *destination = m_model->entity(r.destinationEntity);
        const int inverseIndex = destination->propertyIndex(r.inverseName);
        if (destination->relationship(r.inverseName)->toMany)
            continue; // a to-many side follows its inverse by itself
        for (ManagedObject *related : relatedObjects(object, i)) {
            if (asObject(value(related, inverseIndex)) == object)
                setValue(related, inverseIndex, QVariant());
        }
    }
    if (object->m_state == ManagedObject::State::Inserted)
        detachInserted(object);
    else
        markDeleted(object);
}

// --- values

QVariant ContextEngine::value(const ManagedObject *object, int propertyIndex)
{
    auto *mutableObject = const_cast<ManagedObject *>(object);
    fulfill(mutableObject);
    loadSeparate(mutableObject, propertyIndex);
    return mutableObject->m_values.value(propertyIndex);
}

void ContextEngine::setValue(ManagedObject *object, int propertyIndex, const QVariant &value)
{
    const EntityDescription &entity = *object->m_entity;
    if (object->m_state == ManagedObject::State::Gone) {
        Log::write(
            QStringLiteral("a %1 record that is no longer stored cannot change").arg(entity.name));
        return;
    }
    QVariant stored;
    QString key;
    if (propertyIndex < entity.attributes.size()) {
        const AttributeDescription &attribute = entity.attributes[propertyIndex];
        key = attribute.name;
        stored = storedValue(value, attribute.type);
        if (value.isValid() && !value.isNull() && !stored.isValid() &&
            !(attribute.type == AttributeType::String && value.toString().isNull())) {
            Log::write(QStringLiteral("%1.%2 cannot hold a %3")
                           .arg(entity.name, key, QString::fromUtf8(value.typeName())));
            return;
        }
    } else {
        const RelationshipDescription &r =
            entity.relationships[propertyIndex - int(entity.attributes.size())];
        key = r.name;
        ManagedObject *related = asObject(value);
        const bool none = !value.isValid() || value.isNull();
        if ((!none && !related) || (related && (related->m_context != q ||
                                                related->entityName() != r.destinationEntity))) {
            Log::write(QStringLiteral("%1.%2 takes a %3 record of the same context")
                           .arg(entity.name, key, r.destinationEntity));
            return;
        }
        if (related)
            stored = QVariant::fromValue(related);
    }
    fulfill(object);
    loadSeparate(object, propertyIndex);
    const QVariant old = object->m_values.value(propertyIndex);
    if (sameValue(old, stored))
        return;
    if (object->m_state == ManagedObject::State::Registered && object->m_committed.isEmpty()) {
        object->m_committed = object->m_values;
        m_touched.append(object);
    }
    object->m_values[propertyIndex] = stored;
    q->undoManager()->registerUndo(
        [this, object, propertyIndex, old] { setValue(object, propertyIndex, old); });
    emit object->valueChanged(key);
    changed();
}

QList<ManagedObject *> ContextEngine::relatedObjects(const ManagedObject *object,
                                                     int relationshipIndex)
{
    const EntityDescription &entity = *object->m_entity;
    const RelationshipDescription &r = entity.relationships[relationshipIndex];
    if (!r.toMany) {
        ManagedObject *related =
            asObject(value(object, int(entity.attributes.size()) + relationshipIndex));
        return related ? QList<ManagedObject *>{related} : QList<ManagedObject *>{};
    }
    FetchRequest request(r.destinationEntity);
    request.predicate =
        Predicate::withFormat(QStringLiteral("%1 = %@").arg(r.inverseName),
                              {QVariant::fromValue(const_cast<ManagedObject *>(object))});
    StoreError error;
    const auto result = fetch(request, &error);
    if (!result)
        Log::write(
            QStringLiteral("cannot read %1.%2: %3").arg(entity.name, r.name, error.description()));
    return result.value_or(QList<ManagedObject *>{});
}

bool ContextEngine::isUpdated(const ManagedObject *object) const
{
    if (object->m_state != ManagedObject::State::Registered || object->m_deleted ||
        object->m_committed.isEmpty())
        return false;
    for (int i = 0; i < object->m_values.size(); ++i) {
        if (!sameValue(object->m_values[i], object->m_committed[i]))
            return true;
    }
    return false;
}

QVariantHash ContextEngine::changedValues(const ManagedObject *object) const
{
    QVariantHash result;
    const EntityDescription &entity = *object->m_entity;
    const bool inserted = object->m_state == ManagedObject::State::Inserted;
    if (!inserted && object->m_committed.isEmpty())
        return result;
    for (int i = 0; i < object->m_values.size(); ++i) {
        const QVariant &v = object->m_values[i];
        const bool differs = inserted ? v.isValid() : !sameValue(v, object->m_committed[i]);
        if (!differs)
            continue;
        const QString key = i < entity.attributes.size()
                                ? entity.attributes[i].name
                                : entity.relationships[i - int(entity.attributes.size())].name;
        result.insert(key, v);
    }
    return result;
}

bool ContextEngine::hasChanges() const
{
    if (!m_inserted.isEmpty() || !m_deleted.isEmpty())
        return true;
    return std::any_of(m_touched.begin(), m_touched.end(),
                       [this](const ManagedObject *o) { return isUpdated(o); });
}

QList<ManagedObject *> ContextEngine::inserted() const
{
    return m_inserted;
}

QList<ManagedObject *> ContextEngine::updated() const
{
    QList<ManagedObject *> result;
    for (ManagedObject *object : m_touched) {
        if (isUpdated(object))
            result.append(object);
    }
    return result;
}

QList<ManagedObject *> ContextEngine::deleted() const
{
    return m_deleted;
}
