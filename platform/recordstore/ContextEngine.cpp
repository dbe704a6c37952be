/*
 * Manages the records of one context between its store and the objects given to callers. Values
 * are read on first access through `load`, and the first change to a stored record copies its
 * values to `m_committed`, against which later comparisons decide what has changed. Inserts,
 * deletions and value changes register their opposite with the undo manager. A coordinator has to
 * be set before records are created or loaded, because `m_model` comes from it.
 */
#include "platform/recordstore/ContextEngine.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/SoftAssert.h"
#include "platform/recordstore/ContextValues.h"
#include "platform/recordstore/ManagedObject.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/PersistentStoreCoordinator.h"
#include "platform/recordstore/RowStore.h"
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
    m_orderedKeys = OrderedKeysCache(); // walks of another store
}

SqliteStore *ContextEngine::store() const
{
    return m_coordinator ? m_coordinator->sqliteStore() : nullptr;
}

QString ContextEngine::storeIdentifier() const
{
    return store() ? store()->identifier() : QString();
}

// Falls back to a plain `ManagedObject` when the model has no factory for the entity. The object
// keeps the address of `entity`, so the description has to outlive it. `m_model` must not be null
// here; `insert` checks that first.
ManagedObject *ContextEngine::create(const EntityDescription &entity)
{
    const ManagedObjectModel::RecordFactory factory = m_model->recordFactory(entity.name);
    ManagedObject *object = factory ? factory() : new ManagedObject;
    object->m_entity = &entity;
    object->m_context = q;
    m_owned.emplace_back(object);
    return object;
}

// Gives one object per entity and key, so two lookups of the same record share its values and
// changes. `fault` matters only when the object is made here; one already registered keeps its
// state.
ManagedObject *ContextEngine::registered(const EntityDescription &entity, qint64 key, bool fault)
{
    ManagedObject *&slot = m_registry.slot(&entity, key);
    if (!slot) {
        slot = create(entity);
        slot->m_key = key;
        slot->m_state = ManagedObject::State::Registered;
        slot->m_fault = fault;
    }
    return slot;
}

// A failed read is returned as an error, a missing row as an empty optional; a context without a
// store also counts as having no row. Values come attributes first, then relationships: with 3
// attributes, relationship 1 is at index 4.
Result<std::optional<QList<QVariant>>> ContextEngine::loadRow(const EntityDescription &entity,
                                                              qint64 key)
{
    SqliteStore *sqlite = store();
    if (!sqlite)
        return std::optional<QList<QVariant>>();
    auto row = RowStore(*sqlite).read(entity, key);
    if (!row || !row.value())
        return row;
    QList<QVariant> values = *row.value();
    for (int i = 0; i < entity.relationships.size(); ++i) {
        const RelationshipDescription &r = entity.relationships[i];
        const int index = int(entity.attributes.size()) + i;
        if (r.toMany || !values[index].isValid())
            continue;
        const EntityDescription *destination = m_model->entity(r.destinationEntity);
        if (!JM_SOFT_ASSERT(destination))
            return StoreError{StoreError::InvalidModel,
                              QStringLiteral("%1.%2 names no entity").arg(entity.name, r.name)};
        // The stored key becomes a registered object without its row being read here, so loading
        // one record does not load the records it points to.
        values[index] = QVariant::fromValue(registered(*destination, values[index].toLongLong()));
    }
    return std::optional<QList<QVariant>>(std::move(values));
}

void ContextEngine::reportFailure(const QString &what, const StoreError &error)
{
    Log::write(QStringLiteral("%1: %2").arg(what, error.description()));
    emit q->readFailed(error);
}

// A record whose row is missing becomes loaded with an invalid value for each property and nothing
// left to read separately, so later accesses do not go to the store again.
Status ContextEngine::fulfill(ManagedObject *object)
{
    if (!object->m_fault)
        return {};
    const auto row = loadRow(*object->m_entity, object->m_key);
    if (!row) {
        reportFailure(QStringLiteral("cannot load a %1 record").arg(object->entityName()),
                      row.error());
        return row.error(); // still a fault: the next access reads again
    }
    object->m_fault = false;
    object->m_values = row.value().value_or(QList<QVariant>(object->m_entity->propertyCount()));
    object->m_unloaded = row.value() ? separateBits(*object->m_entity) : 0;
    return {};
}

Status ContextEngine::loadSeparate(ManagedObject *object, int index)
{
    // Bit n of `m_unloaded` marks property n as not yet read: index 3 is the mask 8. An index of
    // 64 or more has no bit, and shifting by it would be undefined, so the range test comes first.
    if (index >= 64 || !(object->m_unloaded & (quint64(1) << index)))
        return {};
    const quint64 bit = quint64(1) << index;
    const EntityDescription &entity = *object->m_entity;
    if (!store())
        return StoreError{StoreError::NoPersistentStore,
                          QStringLiteral("the context has no store to read from")};
    const auto value = RowStore(*store()).readSeparate(entity, index, object->m_key);
    if (!value) {
        reportFailure(
            QStringLiteral("cannot load %1.%2").arg(entity.name, entity.attributes[index].name),
            value.error());
        return value.error(); // still unloaded: the next access reads again
    }
    object->m_unloaded &= ~bit;
    object->m_values[index] = value.value();
    if (!object->m_committed.isEmpty())
        object->m_committed[index] = value.value(); // as stored: not a change
    return {};
}

// The row comes first because `fulfill` fills `m_values` and sets the `m_unloaded` bits that
// `loadSeparate` tests.
Status ContextEngine::load(ManagedObject *object, int index)
{
    if (const Status status = fulfill(object); !status)
        return status;
    return loadSeparate(object, index);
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

// Serves a new insert, the undo of `detachInserted`, and the undo of a deletion already saved. The
// temporary key is new each time, and `m_committed` is cleared because an inserted record has no
// stored values to compare with.
void ContextEngine::attachInserted(ManagedObject *object)
{
    if (object->m_state == ManagedObject::State::Gone && object->m_key != 0) {
        // A record whose deletion was saved comes back as a new one.
        m_registry.remove(object->m_entity, object->m_key);
        object->m_key = 0;
    }
    object->m_state = ManagedObject::State::Inserted;
    object->m_deleted = false;
    object->m_committed.clear();
    object->m_temporaryKey = m_nextTemporaryKey++;
    m_inserted.append(object);
    q->undoManager()->registerUndo([this, object] { detachInserted(object); });
}

// The undo of an insert, also used by `remove` for an unsaved record. After a save in between, the
// record is a stored one and has to be marked for deletion instead; a record already gone is left
// alone.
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

// Only flags and lists the record; its state and values stay, which lets `unmarkDeleted` bring it
// back.
void ContextEngine::markDeleted(ManagedObject *object)
{
    object->m_deleted = true;
    m_deleted.append(object);
    q->undoManager()->registerUndo([this, object] { unmarkDeleted(object); });
    changed();
}

void ContextEngine::unmarkDeleted(ManagedObject *object)
{
    // The deletion was saved in the meantime, so clearing the flag is not enough: the record goes
    // back in as an insert, with the values it still holds in memory.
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

// Reads all values, clears the to-one links of other records that point here, then detaches or
// marks the record. The links are cleared through `setValue`, so each change has its own undo
// step. Null, an object of another context and one already deleted are ignored.
void ContextEngine::remove(ManagedObject *object)
{
    if (!object || object->m_context != q || object->m_deleted ||
        object->m_state == ManagedObject::State::Gone)
        return;
    // An undo after saving brings the record back with all its values: a record whose
    // values cannot be read is not deleted.
    const EntityDescription &entity = *object->m_entity;
    // Reading before anything is changed means a failure here leaves the record and the links to
    // it as they were.
    for (int i = 0; i < entity.propertyCount(); ++i) {
        if (!load(object, i))
            return;
    }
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
    if (!load(mutableObject, propertyIndex))
        return {}; // not read: reported, and read again on the next access
    return mutableObject->m_values.value(propertyIndex);
}

// Checks and converts the value first, then loads the old one, which both the comparison and the
// undo step need. A refused value is logged and changes nothing; an equal one returns without an
// undo step or a signal. Undo calls this method again with the old value, so it passes the same
// checks and registers its own opposite.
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
        // Refuses a value that is present but converts to nothing. An invalid or null value is let
        // through, and so is a null string for a String attribute.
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
        // Tells a deliberate clearing from a value that is not an object: the first stores an
        // invalid variant, the second is refused.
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
    if (!load(object, propertyIndex)) {
        Log::write(QStringLiteral("%1.%2 was not changed: its stored value could not be read")
                       .arg(entity.name, key));
        return;
    }
    const QVariant old = object->m_values.value(propertyIndex);
    if (sameValue(old, stored))
        return;
    // The snapshot is taken just before the first change, and an empty `m_committed` means there
    // is none yet. Testing for that keeps later changes from overwriting it or listing the object
    // in `m_touched` again.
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

// A to-many relationship is not read from the object's values but found by fetching the
// destination records whose inverse points here. With an inverse named "folder" the predicate is
// "folder = %@". A failed fetch is logged and gives an empty list.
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

// A snapshot alone does not make an update: a property changed from "a" to "b" and back to "a"
// leaves `m_committed` filled, yet compares equal.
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

// For an inserted record each valid value counts, defaults included; for others, each value that
// differs from the snapshot. A property that was cleared appears with an invalid variant.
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

// Inserts and deletions count as they stand, but `m_touched` can hold objects set back to their
// old values, so those are compared.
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
