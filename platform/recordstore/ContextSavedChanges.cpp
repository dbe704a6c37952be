// The change set of a save, as the coordinator's save observer receives it.
#include "platform/recordstore/ContextEngine.h"

#include "platform/recordstore/ContextValues.h"
#include "platform/recordstore/ManagedObject.h"

using namespace ContextValues;

// Called between the writing of the rows and the commit, while the pending lists are still full
// and inserted records have their keys only in `newKeys`. Inserted records carry every stored
// property, updated ones just those that differ, and deleted ones only their key.
SavedChanges ContextEngine::savedChanges(const QHash<const ManagedObject *, qint64> &newKeys) const
{
    const auto keyOf = [&](const ManagedObject *object) -> qint64 {
        // Gives 0 for a record that has no key in either place, which valueAt() turns into none.
        return object->m_key != 0 ? object->m_key : newKeys.value(object);
    };
    const auto valueAt = [&](const ManagedObject *object, int index) -> QVariant {
        const EntityDescription &entity = *object->m_entity;
        if (index < entity.attributes.size())
            return object->m_values[index];
        const ManagedObject *related = asObject(object->m_values[index]);
        // The same rule as in writeChanges(), so the observer is told the reference that the row
        // holds.
        if (!related || related->m_deleted || related->m_state == ManagedObject::State::Gone)
            return {};
        const qint64 key = keyOf(related);
        return key != 0 ? QVariant(key) : QVariant();
    };
    // To-many relationships have no value in the row. With 3 attributes, index 4 is tested as
    // relationships[1].
    const auto isStored = [](const EntityDescription &entity, int index) {
        return index < entity.attributes.size() ||
               !entity.relationships[index - int(entity.attributes.size())].toMany;
    };

    SavedChanges changes;
    for (const ManagedObject *object : m_inserted) {
        SavedChanges::Record record{object->m_entity, keyOf(object), {}};
        for (int i = 0; i < object->m_values.size(); ++i) {
            if (isStored(*object->m_entity, i))
                record.values.append({i, valueAt(object, i)});
        }
        changes.inserted.append(std::move(record));
    }
    for (const ManagedObject *object : m_touched) {
        if (!isUpdated(object))
            continue;
        SavedChanges::Record record{object->m_entity, object->m_key, {}};
        for (int i = 0; i < object->m_values.size(); ++i) {
            if (isStored(*object->m_entity, i) &&
                !sameValue(object->m_values[i], object->m_committed[i]))
                record.values.append({i, valueAt(object, i)});
        }
        changes.updated.append(std::move(record));
    }
    for (const ManagedObject *object : m_deleted) {
        // Key 0 means the record never had a row, so there is no stored delete to report.
        if (object->m_key != 0)
            changes.deleted.append({object->m_entity, object->m_key, {}});
    }
    return changes;
}
