// Saving every unsaved insert, change and delete in one transaction, and rolling them back.
#include "platform/recordstore/ContextEngine.h"

#include "platform/foundation/Log.h"
#include "platform/recordstore/ContextValues.h"
#include "platform/recordstore/ManagedObject.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/PersistentStoreCoordinator.h"
#include "platform/recordstore/RowStore.h"
#include "platform/recordstore/SqliteStore.h"
#include "platform/recordstore/UndoManager.h"

#include <algorithm>

using namespace ContextValues;

// Gives 1 to an entity with a to-one relationship to another entity and 0 to the rest; a reference
// to its own entity does not count, as no order of entities could help there. There are just two
// ranks: if A points to B and B to C, both A and B get 1, and their records may still need the
// later update.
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

// Writes everything in one transaction and changes the records only after the commit, so a failed
// save leaves the pending lists as they were. The exception is a record whose row turned out to be
// missing: it becomes an insert for the next save, while this one still fails. Having nothing to
// save counts as success.
bool ContextEngine::save(StoreError *error)
{
    if (!hasChanges()) {
        // Records can be listed as touched although no value differs any more; their baselines are
        // dropped here just as after a real save.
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
    // Set when a save filled the disk and the checkpoint after it failed too. The retry comes
    // before the transaction, since SQLite refuses a checkpoint on a connection that is inside a
    // write transaction. If it fails again, the flag stays and the save is tried anyway.
    if (m_checkpointBeforeSave && sqlite->checkpoint())
        m_checkpointBeforeSave = false;
    // New keys wait here until the commit: a key put into m_key earlier would make the record look
    // saved after a failure.
    QHash<const ManagedObject *, qint64> newKeys;
    ManagedObject *gone = nullptr;
    SaveObserver *observer = m_coordinator->saveObserver();
    Status status;
    {
        // The block ends before the failure branch, so the transaction is over by the time
        // checkpoint() is called there.
        Transaction transaction(*sqlite, error);
        if (!transaction.isActive())
            return false;
        status = writeChanges(RowStore(*sqlite), &newKeys, &gone);
        StoreError observerError;
        // Asked after the rows are written but before the commit, so a refusal by the observer
        // fails the whole save.
        if (status && observer &&
            !observer->storeWillCommit(*sqlite, savedChanges(newKeys), &observerError))
            status = observerError;
        StoreError commitError;
        if (status && !transaction.commit(&commitError))
            status = commitError;
    }
    if (!status) {
        setError(error, status.error());
        if (status.error().code == StoreError::DiskFull) {
            // The WAL keeps what the failed transaction wrote until a checkpoint empties it:
            // without one, freed space would hold only part of what is pending.
            m_checkpointBeforeSave = !sqlite->checkpoint();
        }
        if (gone)
            reinsertGone(gone);
        return false;
    }
    // Comes before the loops below, so during this call inserted records still have key 0 and the
    // pending lists are still filled.
    if (observer)
        observer->storeDidCommit();

    for (ManagedObject *object : std::as_const(m_inserted)) {
        object->m_key = newKeys.value(object);
        object->m_state = ManagedObject::State::Registered;
        // From here on merge() can find the record by its store key.
        m_registry.slot(object->m_entity, object->m_key) = object;
    }
    for (ManagedObject *object : std::as_const(m_touched))
        object->m_committed.clear();
    for (ManagedObject *object : std::as_const(m_deleted)) {
        object->m_state = ManagedObject::State::Gone;
        m_registry.remove(object->m_entity, object->m_key);
    }
    m_inserted.clear();
    m_touched.clear();
    m_deleted.clear();
    return true;
}

// Runs inserts, then postponed references, updates and deletes, so that updates can already refer
// to the new rows by key. It stops at the first failure and leaves undoing the earlier writes to
// the caller's transaction.
Status ContextEngine::writeChanges(RowStore rows, QHash<const ManagedObject *, qint64> *newKeys,
                                   ManagedObject **gone)
{
    QList<ManagedObject *> inserts = m_inserted;
    std::stable_sort(inserts.begin(), inserts.end(), [this](ManagedObject *a, ManagedObject *b) {
        return entityRank(a->m_entity) < entityRank(b->m_entity);
    });
    struct Fixup {
        ManagedObject *object;
        int propertyIndex;
    };
    QList<Fixup> fixups;
    // Gives none for an empty reference or a deleted target, and the key for a record saved before
    // or inserted earlier in this save. A new record whose row is still to come also gives none,
    // but sets `pending`.
    const auto keyOf = [&](const QVariant &v, bool *pending) -> QVariant {
        *pending = false;
        const ManagedObject *related = asObject(v);
        if (!related || related->m_deleted || related->m_state == ManagedObject::State::Gone)
            return {};
        if (related->m_key != 0)
            return QVariant(related->m_key);
        if (newKeys->contains(related))
            return QVariant(newKeys->value(related));
        *pending = true;
        return {};
    };
    // The values as rows hold them: references as keys (a pending one is written later).
    const auto rowValues = [&](ManagedObject *object, QList<Fixup> *pendingFixups) {
        const EntityDescription &entity = *object->m_entity;
        // A copy, because the record itself must go on holding pointers while the row gets keys.
        RowStore::Values values = object->m_values;
        for (int i = 0; i < entity.relationships.size(); ++i) {
            const int index = int(entity.attributes.size()) + i;
            bool pending = false;
            values[index] = keyOf(object->m_values[index], &pending);
            if (pending && pendingFixups)
                pendingFixups->append({object, index});
        }
        return values;
    };

    for (ManagedObject *object : std::as_const(inserts)) {
        const auto key = rows.insert(*object->m_entity, rowValues(object, &fixups));
        if (!key)
            return key.error();
        newKeys->insert(object, key.value());
    }
    // If new records A and B point at each other, A is written first without its reference and
    // noted here. B gets key 12, say, and finds A's key in newKeys; this loop then writes 12 into
    // A's row. No list is passed on now, as the inserts all have their keys.
    for (const Fixup &fixup : std::as_const(fixups)) {
        if (const Status status =
                rows.update(*fixup.object->m_entity, newKeys->value(fixup.object),
                            {fixup.propertyIndex}, rowValues(fixup.object, nullptr));
            !status)
            return status;
    }
    // Only the values changed in memory are written, so values an import changed meanwhile
    // survive unless this context changed them too (in-memory values win property by property).
    for (ManagedObject *object : std::as_const(m_touched)) {
        if (!isUpdated(object))
            continue;
        QList<int> indexes;
        for (int i = 0; i < object->m_values.size(); ++i) {
            // With values ["a", 2] over committed ["a", 1], only index 1 is written.
            if (!sameValue(object->m_values[i], object->m_committed[i]))
                indexes.append(i);
        }
        const Status status =
            rows.update(*object->m_entity, object->m_key, indexes, rowValues(object, nullptr));
        if (!status) {
            // Only reported here: reinsertGone() takes the record out of m_touched, which this
            // loop is still walking.
            if (status.error().code == StoreError::RecordGone)
                *gone = object;
            return status;
        }
    }
    for (ManagedObject *object : std::as_const(m_deleted)) {
        bool found = false;
        if (const Status status = rows.remove(*object->m_entity, object->m_key, nullptr, &found);
            !status)
            return status;
        // The row being absent is the result the delete wanted, so it is logged and the save goes
        // on.
        if (!found)
            Log::write(QStringLiteral("the %1 record %2 was deleted already")
                           .arg(object->entityName())
                           .arg(object->m_key));
    }
    return {};
}

void ContextEngine::reinsertGone(ManagedObject *object)
{
    // Its row was deleted by someone else: the changes made here are not lost, the record is
    // saved again as a new one by the next save, with every value it has loaded.
    Log::write(QStringLiteral("the %1 record %2 was deleted outside this program; it is kept "
                              "with its unsaved changes and saved again as a new record")
                   .arg(object->entityName())
                   .arg(object->m_key));
    // Otherwise the next save would try to update the missing row again and fail the same way.
    m_touched.removeOne(object);
    // Has to come before m_key is reset, since the registry entry is looked up by that key.
    m_registry.remove(object->m_entity, object->m_key);
    // No row is left to load the remaining values from, so they must no longer count as waiting to
    // be read.
    object->m_unloaded = 0;
    object->m_key = 0;
    object->m_state = ManagedObject::State::Inserted;
    object->m_committed.clear();
    object->m_temporaryKey = m_nextTemporaryKey++;
    m_inserted.append(object);
    changed();
}

// Restores the records from memory alone, without reading the store: each touched record goes back
// to its committed values.
void ContextEngine::rollback()
{
    UndoManager *undo = q->undoManager();
    undo->disableUndoRegistration();
    // Records that still refer to one of these will save the reference as none, because
    // writeChanges() treats Gone targets that way.
    for (ManagedObject *object : std::as_const(m_inserted))
        object->m_state = ManagedObject::State::Gone;
    // Until a save commits, a delete is only this flag and a place in m_deleted, so clearing both
    // brings the record back.
    for (ManagedObject *object : std::as_const(m_deleted))
        object->m_deleted = false;
    // Copied so that the lists can be emptied before the first signal; slots then meet a context
    // without the old pending changes.
    const QList<ManagedObject *> touched = m_touched;
    m_inserted.clear();
    m_touched.clear();
    m_deleted.clear();
    for (ManagedObject *object : touched) {
        const EntityDescription &entity = *object->m_entity;
        const QList<QVariant> current = object->m_values;
        // All values go back before the first signal, so a slot that reads another property of
        // this record gets the restored one.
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
    // The recorded actions belong to changes that have just been taken back.
    undo->removeAllActions();
    changed();
}
