#include "platform/recordstore/ContextEngine.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/ManagedObject.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/PersistentStoreCoordinator.h"
#include "platform/recordstore/ResolvedPredicate.h"
#include "platform/recordstore/SqliteStore.h"
#include "platform/recordstore/UndoManager.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace {

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.metaType() == b.metaType() && a == b;
}

ManagedObject *asObject(const QVariant &value)
{
    if (!value.isValid() || !value.metaType().flags().testFlag(QMetaType::PointerToQObject))
        return nullptr;
    return qobject_cast<ManagedObject *>(qvariant_cast<QObject *>(value));
}

void setError(StoreError *error, StoreError value)
{
    if (error)
        *error = std::move(value);
}

quint64 separateBits(const EntityDescription &entity)
{
    quint64 bits = 0;
    for (int i = 0; i < entity.attributes.size(); ++i) {
        if (entity.attributes[i].storedSeparately)
            bits |= quint64(1) << i;
    }
    return bits;
}

} // namespace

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

// --- fetching

std::optional<std::vector<qint64>> ContextEngine::storeKeys(const EntityDescription &entity,
                                                            const ResolvedPredicate *predicate,
                                                            const QList<SortDescriptor> &sort,
                                                            bool countOnly, qint64 *count,
                                                            StoreError *error)
{
    std::vector<qint64> keys;
    *count = 0;
    SqliteStore *sqlite = store();
    if (!sqlite)
        return keys; // no store: nothing saved to find
    QVariantList bindings;
    QString sql =
        countOnly ? QStringLiteral("SELECT count(*) FROM %1") : QStringLiteral("SELECT pk FROM %1");
    sql = sql.arg(SqliteStore::quoted(entity.name));
    if (predicate)
        sql += QStringLiteral(" WHERE ") + predicate->sql(&bindings);
    if (!countOnly) {
        QStringList order;
        for (const SortDescriptor &descriptor : sort)
            order.append(SqliteStore::valueExpression(entity, *entity.attribute(descriptor.key)) +
                         (descriptor.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
        order.append(sort.isEmpty() || sort.last().ascending ? QStringLiteral("pk ASC")
                                                             : QStringLiteral("pk DESC"));
        sql += QStringLiteral(" ORDER BY ") + order.join(", ");
    }
    Statement select = sqlite->prepare(sql, error);
    if (!select.isValid())
        return std::nullopt;
    for (int i = 0; i < bindings.size(); ++i)
        select.bindVariant(i + 1, bindings[i]);
    while (select.step()) {
        if (countOnly)
            *count = select.integer(0);
        else
            keys.push_back(select.integer(0));
    }
    if (select.hasError()) {
        setError(error, select.error());
        return std::nullopt;
    }
    return keys;
}

int ContextEngine::compareForSort(ManagedObject *a, ManagedObject *b,
                                  const EntityDescription &entity,
                                  const QList<SortDescriptor> &sort)
{
    for (const SortDescriptor &descriptor : sort) {
        const int index = entity.attributeIndex(descriptor.key);
        const int c =
            compareStoredValues(value(a, index), value(b, index), entity.attributes[index].type);
        if (c != 0)
            return descriptor.ascending ? c : -c;
    }
    // Equal records keep the store's order: by key, unsaved records after saved ones in the
    // order of insertion (the keys they will get), taken in the direction of the last sort
    // key, so that an index on that key delivers the order without sorting.
    const auto rank = [](const ManagedObject *o) {
        return o->m_key != 0 ? o->m_key
                             : std::numeric_limits<qint64>::max() / 2 + o->m_temporaryKey;
    };
    const qint64 x = rank(a);
    const qint64 y = rank(b);
    const int c = x == y ? 0 : (x < y ? -1 : 1);
    return sort.isEmpty() || sort.last().ascending ? c : -c;
}

struct ContextEngine::Prepared {
    const EntityDescription *entity = nullptr;
    std::unique_ptr<ResolvedPredicate> predicate;
    QSet<qint64> excluded;             // saved records whose memory values decide
    QList<ManagedObject *> candidates; // records tested in memory
};

bool ContextEngine::prepare(const FetchRequest &request, Prepared *prepared, StoreError *error)
{
    prepared->entity = m_model ? m_model->entity(request.entityName) : nullptr;
    if (!prepared->entity) {
        setError(error, {StoreError::InvalidKey,
                         QStringLiteral("no entity named \"%1\"").arg(request.entityName)});
        return false;
    }
    const EntityDescription &entity = *prepared->entity;
    if (request.predicate) {
        if (!request.predicate->isValid()) {
            setError(error,
                     {StoreError::InvalidPredicate,
                      QStringLiteral("\"%1\": %2")
                          .arg(request.predicate->format(), request.predicate->errorString())});
            return false;
        }
        prepared->predicate = ResolvedPredicate::resolve(*request.predicate->root(), entity, error);
        if (!prepared->predicate)
            return false;
    }
    for (const SortDescriptor &descriptor : request.sortDescriptors) {
        const AttributeDescription *attribute = entity.attribute(descriptor.key);
        if (!attribute || attribute->type == AttributeType::Transformable) {
            setError(error,
                     {StoreError::InvalidKey,
                      QStringLiteral("cannot sort %1 by \"%2\"").arg(entity.name, descriptor.key)});
            return false;
        }
    }
    for (ManagedObject *object : m_touched) {
        if (object->m_entity == &entity) {
            prepared->excluded.insert(object->m_key);
            if (!object->m_deleted)
                prepared->candidates.append(object);
        }
    }
    for (ManagedObject *object : m_deleted) {
        if (object->m_entity == &entity)
            prepared->excluded.insert(object->m_key);
    }
    for (ManagedObject *object : m_inserted) {
        if (object->m_entity == &entity)
            prepared->candidates.append(object);
    }
    return true;
}

QList<ManagedObject *> ContextEngine::memoryMatches(const Prepared &prepared)
{
    QList<ManagedObject *> matches;
    for (ManagedObject *object : prepared.candidates) {
        if (object->m_deleted)
            continue;
        if (!prepared.predicate ||
            prepared.predicate->matches([this, object](int index) { return value(object, index); }))
            matches.append(object);
    }
    return matches;
}

std::optional<QList<ManagedObject *>> ContextEngine::fetch(const FetchRequest &request,
                                                           StoreError *error)
{
    Prepared prepared;
    if (!prepare(request, &prepared, error))
        return std::nullopt;
    const EntityDescription &entity = *prepared.entity;
    qint64 unused = 0;
    const auto keys =
        storeKeys(entity, prepared.predicate.get(), request.sortDescriptors, false, &unused, error);
    if (!keys)
        return std::nullopt;
    QList<ManagedObject *> result;
    result.reserve(qsizetype(keys->size()));
    QHash<qint64, ManagedObject *> &registry = m_registry[&entity];
    if (registry.capacity() < qsizetype(keys->size())) {
        registry.reserve(qsizetype(keys->size()));
        m_owned.reserve(m_owned.size() + keys->size());
    }
    for (const qint64 key : *keys) {
        if (prepared.excluded.isEmpty() || !prepared.excluded.contains(key))
            result.append(registered(entity, key));
    }
    QList<ManagedObject *> matches = memoryMatches(prepared);
    if (matches.isEmpty())
        return result;

    const auto compare = [&](ManagedObject *a, ManagedObject *b) {
        return compareForSort(a, b, entity, request.sortDescriptors);
    };
    std::stable_sort(matches.begin(), matches.end(),
                     [&](ManagedObject *a, ManagedObject *b) { return compare(a, b) < 0; });
    // Each unsaved match goes where the store's order puts it; finding the place loads the
    // sort keys of only the records the binary search looks at.
    QList<ManagedObject *> merged;
    merged.reserve(result.size() + matches.size());
    qsizetype from = 0;
    for (ManagedObject *match : matches) {
        qsizetype low = from;
        qsizetype high = result.size();
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if (compare(result[middle], match) <= 0)
                low = middle + 1;
            else
                high = middle;
        }
        merged.append(result.mid(from, low - from));
        merged.append(match);
        from = low;
    }
    merged.append(result.mid(from));
    return merged;
}

std::optional<qsizetype> ContextEngine::count(const FetchRequest &request, StoreError *error)
{
    Prepared prepared;
    if (!prepare(request, &prepared, error))
        return std::nullopt;
    qint64 total = 0;
    if (prepared.excluded.isEmpty() && prepared.candidates.isEmpty()) {
        if (!storeKeys(*prepared.entity, prepared.predicate.get(), {}, true, &total, error))
            return std::nullopt;
        return qsizetype(total);
    }
    const auto keys =
        storeKeys(*prepared.entity, prepared.predicate.get(), {}, false, &total, error);
    if (!keys)
        return std::nullopt;
    qsizetype result = 0;
    for (const qint64 key : *keys) {
        if (!prepared.excluded.contains(key))
            ++result;
    }
    return result + memoryMatches(prepared).size();
}

ManagedObject *ContextEngine::objectWithURI(const QString &uri)
{
    ManagedObjectID::Parts parts;
    if (!ManagedObjectID::parseURI(uri, &parts) || parts.storeIdentifier != storeIdentifier())
        return nullptr;
    const EntityDescription *entity = m_model->entity(parts.entityName);
    if (!entity)
        return nullptr;
    if (ManagedObject *known = m_registry.value(entity).value(parts.key))
        return known->m_state == ManagedObject::State::Gone ? nullptr : known;
    QList<QVariant> values;
    bool found = false;
    loadRow(*entity, parts.key, &values, &found);
    if (!found)
        return nullptr;
    ManagedObject *object = registered(*entity, parts.key, false);
    object->m_values = std::move(values);
    object->m_unloaded = separateBits(*entity);
    return object;
}

// --- saving

int ContextEngine::entityRank(const EntityDescription *entity) const
{
    // Destinations of to-one relationships first, so most keys are known when a row is
    // written; a cycle is resolved with an update after the inserts.
    int rank = 0;
    for (const RelationshipDescription &r : entity->relationships) {
        if (!r.toMany && r.destinationEntity != entity->name)
            rank = 1;
    }
    return rank;
}

bool ContextEngine::save(StoreError *error)
{
    if (!hasChanges()) {
        for (ManagedObject *object : std::as_const(m_touched))
            object->m_committed.clear();
        m_touched.clear();
        return true;
    }
    SqliteStore *sqlite = store();
    if (!sqlite) {
        setError(error, {StoreError::NoPersistentStore,
                         QStringLiteral("the context has no store to save to")});
        return false;
    }
    Transaction transaction(*sqlite, error);
    if (!transaction.isActive())
        return false;

    QList<ManagedObject *> inserts = m_inserted;
    std::stable_sort(inserts.begin(), inserts.end(), [this](ManagedObject *a, ManagedObject *b) {
        return entityRank(a->m_entity) < entityRank(b->m_entity);
    });
    QHash<const ManagedObject *, qint64> newKeys;
    struct Fixup {
        ManagedObject *object;
        int propertyIndex;
    };
    QList<Fixup> fixups;
    const auto keyOf = [&](const QVariant &v, bool *pending) -> QVariant {
        *pending = false;
        const ManagedObject *related = asObject(v);
        if (!related || related->m_deleted || related->m_state == ManagedObject::State::Gone)
            return {};
        if (related->m_key != 0)
            return QVariant(related->m_key);
        if (newKeys.contains(related))
            return QVariant(newKeys.value(related));
        *pending = true;
        return {};
    };
    const auto fail = [&](const Statement &statement) {
        setError(error, statement.error());
        return false;
    };

    for (ManagedObject *object : std::as_const(inserts)) {
        const EntityDescription &entity = *object->m_entity;
        QStringList marks;
        for (const AttributeDescription &a : entity.attributes) {
            if (!a.storedSeparately)
                marks.append(QStringLiteral("?"));
        }
        for (const RelationshipDescription &r : entity.relationships) {
            if (!r.toMany)
                marks.append(QStringLiteral("?"));
        }
        Statement insert =
            sqlite->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(SqliteStore::quoted(entity.name),
                                     SqliteStore::rowColumns(entity), marks.join(", ")),
                            error);
        if (!insert.isValid())
            return false;
        int parameter = 1;
        for (int i = 0; i < entity.attributes.size(); ++i) {
            if (!entity.attributes[i].storedSeparately)
                insert.bindVariant(parameter++,
                                   sqlValue(object->m_values[i], entity.attributes[i].type));
        }
        for (int i = 0; i < entity.relationships.size(); ++i) {
            if (entity.relationships[i].toMany)
                continue;
            const int index = int(entity.attributes.size()) + i;
            bool pending = false;
            insert.bindVariant(parameter++, keyOf(object->m_values[index], &pending));
            if (pending)
                fixups.append({object, index});
        }
        insert.step();
        if (insert.hasError())
            return fail(insert);
        const qint64 key = sqlite->lastInsertKey();
        newKeys.insert(object, key);
        for (int i = 0; i < entity.attributes.size(); ++i) {
            if (entity.attributes[i].storedSeparately && object->m_values[i].isValid() &&
                !writeSeparate(entity, i, key, object->m_values[i], error))
                return false;
        }
    }

    const auto update = [&](ManagedObject *object, qint64 key, QList<int> indexes) {
        const EntityDescription &entity = *object->m_entity;
        for (qsizetype i = indexes.size() - 1; i >= 0; --i) {
            const int index = indexes[i];
            if (index >= entity.attributes.size() || !entity.attributes[index].storedSeparately)
                continue;
            if (!writeSeparate(entity, index, key, object->m_values[index], error))
                return false;
            indexes.removeAt(i);
        }
        if (indexes.isEmpty())
            return true;
        QStringList assignments;
        for (const int index : indexes) {
            const QString name =
                index < entity.attributes.size()
                    ? entity.attributes[index].name
                    : entity.relationships[index - int(entity.attributes.size())].name;
            assignments.append(SqliteStore::quoted(name) + QStringLiteral(" = ?"));
        }
        Statement statement =
            sqlite->prepare(QStringLiteral("UPDATE %1 SET %2 WHERE pk = ?")
                                .arg(SqliteStore::quoted(entity.name), assignments.join(", ")),
                            error);
        if (!statement.isValid())
            return false;
        int parameter = 1;
        for (const int index : indexes) {
            bool pending = false;
            if (index < entity.attributes.size())
                statement.bindVariant(
                    parameter++, sqlValue(object->m_values[index], entity.attributes[index].type));
            else
                statement.bindVariant(parameter++, keyOf(object->m_values[index], &pending));
        }
        statement.bindInteger(parameter, key);
        statement.step();
        return statement.hasError() ? fail(statement) : true;
    };

    for (const Fixup &fixup : std::as_const(fixups)) {
        if (!update(fixup.object, newKeys.value(fixup.object), {fixup.propertyIndex}))
            return false;
    }
    // Only the values changed in memory are written, so values an import changed meanwhile
    // survive unless this context changed them too (in-memory values win property by property).
    for (ManagedObject *object : std::as_const(m_touched)) {
        if (!isUpdated(object))
            continue;
        QList<int> indexes;
        for (int i = 0; i < object->m_values.size(); ++i) {
            if (!sameValue(object->m_values[i], object->m_committed[i]))
                indexes.append(i);
        }
        if (!update(object, object->m_key, indexes))
            return false;
    }
    for (ManagedObject *object : std::as_const(m_deleted)) {
        Statement remove = sqlite->prepare(QStringLiteral("DELETE FROM %1 WHERE pk = ?")
                                               .arg(SqliteStore::quoted(object->m_entity->name)),
                                           error);
        if (!remove.isValid())
            return false;
        remove.bindInteger(1, object->m_key);
        remove.step();
        if (remove.hasError())
            return fail(remove);
        const EntityDescription &entity = *object->m_entity;
        for (int i = 0; i < entity.attributes.size(); ++i) {
            if (entity.attributes[i].storedSeparately &&
                !writeSeparate(entity, i, object->m_key, QVariant(), error))
                return false;
        }
    }
    if (!transaction.commit(error))
        return false;

    for (ManagedObject *object : std::as_const(m_inserted)) {
        object->m_key = newKeys.value(object);
        object->m_state = ManagedObject::State::Registered;
        m_registry[object->m_entity].insert(object->m_key, object);
    }
    for (ManagedObject *object : std::as_const(m_touched))
        object->m_committed.clear();
    for (ManagedObject *object : std::as_const(m_deleted)) {
        object->m_state = ManagedObject::State::Gone;
        m_registry[object->m_entity].remove(object->m_key);
    }
    m_inserted.clear();
    m_touched.clear();
    m_deleted.clear();
    return true;
}

void ContextEngine::rollback()
{
    UndoManager *undo = q->undoManager();
    undo->disableUndoRegistration();
    for (ManagedObject *object : std::as_const(m_inserted))
        object->m_state = ManagedObject::State::Gone;
    for (ManagedObject *object : std::as_const(m_deleted))
        object->m_deleted = false;
    const QList<ManagedObject *> touched = m_touched;
    m_inserted.clear();
    m_touched.clear();
    m_deleted.clear();
    for (ManagedObject *object : touched) {
        const EntityDescription &entity = *object->m_entity;
        const QList<QVariant> current = object->m_values;
        object->m_values = object->m_committed;
        object->m_committed.clear();
        for (int i = 0; i < current.size(); ++i) {
            if (sameValue(current[i], object->m_values[i]))
                continue;
            emit object->valueChanged(
                i < entity.attributes.size()
                    ? entity.attributes[i].name
                    : entity.relationships[i - int(entity.attributes.size())].name);
        }
    }
    undo->enableUndoRegistration();
    undo->removeAllActions();
    changed();
}

// --- merging imports

void ContextEngine::merge(const Notification &notification)
{
    UndoManager *undo = q->undoManager();
    undo->disableUndoRegistration();
    const auto forEachURI = [&](const char *listName, const auto &action) {
        for (const QString &uri : notification.userInfo.value(listName).toStringList()) {
            ManagedObjectID::Parts parts;
            if (!ManagedObjectID::parseURI(uri, &parts) || !m_model)
                continue;
            const EntityDescription *entity = m_model->entity(parts.entityName);
            if (ManagedObject *object =
                    entity ? m_registry.value(entity).value(parts.key) : nullptr)
                action(object);
        }
    };
    QSet<ManagedObject *> gone;
    const auto forget = [&](ManagedObject *object) {
        gone.insert(object);
        m_touched.removeOne(object);
        m_deleted.removeOne(object);
        m_registry[object->m_entity].remove(object->m_key);
        object->m_state = ManagedObject::State::Gone;
        object->m_deleted = true;
        object->m_committed.clear();
    };
    forEachURI("updated", [&](ManagedObject *object) {
        if (object->m_fault || object->m_state != ManagedObject::State::Registered)
            return; // a fault reads the new values when first used
        const EntityDescription &entity = *object->m_entity;
        QList<QVariant> stored;
        bool found = false;
        if (!loadRow(entity, object->m_key, &stored, &found))
            return;
        if (!found) {
            forget(object);
            return;
        }
        const bool changedHere = !object->m_committed.isEmpty();
        for (int i = 0; i < stored.size(); ++i) {
            if (i < 64 && (object->m_unloaded & (quint64(1) << i)))
                continue; // not loaded: it will read the imported value when first used
            if (i < entity.attributes.size() && entity.attributes[i].storedSeparately)
                readSeparate(entity, i, object->m_key, &stored[i]);
            if (changedHere && !sameValue(object->m_values[i], object->m_committed[i])) {
                object->m_committed[i] = stored[i]; // the value in memory wins
                continue;
            }
            if (changedHere)
                object->m_committed[i] = stored[i];
            if (sameValue(object->m_values[i], stored[i]))
                continue;
            object->m_values[i] = stored[i];
            emit object->valueChanged(
                i < entity.attributes.size()
                    ? entity.attributes[i].name
                    : entity.relationships[i - int(entity.attributes.size())].name);
        }
    });
    forEachURI("deleted", forget);
    if (!gone.isEmpty()) {
        // Loaded records that point at a deleted one forget it (the store nullified them).
        for (const std::unique_ptr<ManagedObject> &other : m_owned) {
            if (other->m_fault)
                continue;
            const EntityDescription &entity = *other->m_entity;
            for (int r = 0; r < entity.relationships.size(); ++r) {
                const int i = int(entity.attributes.size()) + r;
                if (entity.relationships[r].toMany || !gone.contains(asObject(other->m_values[i])))
                    continue;
                other->m_values[i] = QVariant();
                if (!other->m_committed.isEmpty())
                    other->m_committed[i] = QVariant();
                emit other->valueChanged(entity.relationships[r].name);
            }
        }
    }
    undo->enableUndoRegistration();
    changed();
}
