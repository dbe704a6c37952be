// Merging imported changes into the records of the context.
#include "platform/recordstore/ContextEngine.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/ContextValues.h"
#include "platform/recordstore/ManagedObject.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/RowStore.h"
#include "platform/recordstore/SqliteStore.h"
#include "platform/recordstore/UndoManager.h"

#include <QSet>

using namespace ContextValues;

// Works in passes over the records registered here: updated ones are reread and merged property by
// property, deleted ones are marked gone, and then loaded records that point at a gone one lose
// that reference. Undo registration stays off until the last pass is done.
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
            // The notification can name records this context has not registered; with nothing in
            // memory to correct, they are skipped.
            if (ManagedObject *object = entity ? m_registry.find(entity, parts.key) : nullptr)
                action(object);
        }
    };
    QSet<ManagedObject *> gone;
    const auto forget = [&](ManagedObject *object) {
        gone.insert(object);
        // Left in either list, the record would make the next save update or delete a row that no
        // longer exists.
        m_touched.removeOne(object);
        m_deleted.removeOne(object);
        m_registry.remove(object->m_entity, object->m_key);
        object->m_state = ManagedObject::State::Gone;
        object->m_deleted = true;
        object->m_committed.clear();
    };
    forEachURI("updated", [&](ManagedObject *object) {
        if (object->m_fault || object->m_state != ManagedObject::State::Registered)
            return; // a fault reads the new values when first used
        const EntityDescription &entity = *object->m_entity;
        const auto row = loadRow(entity, object->m_key);
        if (!row) {
            // Read when next used instead: a fault holds no value that could be stale.
            reportFailure(QStringLiteral("cannot merge into a %1 record").arg(entity.name),
                          row.error());
            // Unsaved changes exist only in memory, so a record that has some keeps its values and
            // does not become a fault.
            if (object->m_committed.isEmpty())
                object->m_fault = true;
            return;
        }
        // The read worked but found no row: the record was listed as updated and is treated as
        // deleted.
        if (!row.value()) {
            forget(object);
            return;
        }
        QList<QVariant> stored = *row.value();
        const bool changedHere = !object->m_committed.isEmpty();
        for (int i = 0; i < stored.size(); ++i) {
            // Only indexes 0 to 63 have a bit. Beyond that the bit is 0, so the test below fails,
            // and a shift by 64 or more, which is undefined, is avoided.
            const quint64 bit = i < 64 ? quint64(1) << i : 0;
            if (object->m_unloaded & bit)
                continue; // not loaded: it will read the imported value when first used
            if (i < entity.attributes.size() && entity.attributes[i].storedSeparately) {
                const auto value = RowStore(*store()).readSeparate(entity, i, object->m_key);
                if (!value) {
                    reportFailure(QStringLiteral("cannot merge %1.%2")
                                      .arg(entity.name, entity.attributes[i].name),
                                  value.error());
                    // Marking the value as not loaded gives up the one in memory, so this is done
                    // only when that one is no unsaved change.
                    if (!changedHere || sameValue(object->m_values[i], object->m_committed[i]))
                        object->m_unloaded |= bit; // read again when next used
                    continue;
                }
                stored[i] = value.value();
            }
            // With "A" committed, "B" in memory and "C" imported, committed becomes "C" and "B"
            // stays, so the next save still writes "B". Had the import brought "B" too, both would
            // be equal and nothing would be left to write.
            if (changedHere && !sameValue(object->m_values[i], object->m_committed[i])) {
                object->m_committed[i] = stored[i]; // the value in memory wins
                continue;
            }
            // The baseline has to move with the value, or the imported value would look like an
            // unsaved change and be written back by the next save.
            if (changedHere)
                object->m_committed[i] = stored[i];
            if (sameValue(object->m_values[i], stored[i]))
                continue;
            object->m_values[i] = stored[i];
            // Relationships follow the attributes in the index: with 5 attributes, index 6 is
            // relationships[1].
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
                // An empty reference gives a null pointer here, which is never in the set, so it
                // is skipped like a reference to a living record.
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
