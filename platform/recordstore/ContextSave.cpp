// Saving every unsaved insert, change and delete in one transaction, and rolling them back.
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
    SaveObserver *observer = m_coordinator->saveObserver();
    if (observer && !observer->storeWillCommit(*sqlite, savedChanges(newKeys), error))
        return false;
    if (!transaction.commit(error))
        return false;
    if (observer)
        observer->storeDidCommit();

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
