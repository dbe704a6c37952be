/*
 * Turns other devices' change logs into store writes, as a state machine driven in turns:
 * nextChanges() fills a batch, the batch is written, and didWrite() gets the new row keys. Each
 * log part takes two writes. The first stores records with their attributes, after which
 * didWrite() ties the new keys to identities; the second sets links, which need those keys, and
 * inserts kept conflict texts. Versions, deletions and progress go to the ledger along the way, so
 * its rows and the records must commit or roll back together.
 */
#include "platform/recordstore/SyncImport.h"

#include "platform/recordstore/ManagedObjectID.h"
#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/SqliteStore.h"
#include "platform/recordstore/SyncLedger.h"
#include "platform/recordstore/SyncRecordRows.h"

SyncImport::SyncImport(std::shared_ptr<const ManagedObjectModel> model, SyncLogWriter &writer,
                       SyncConflictCopies copies, QList<Part> parts)
    : m_model(std::move(model)), m_writer(writer), m_copies(std::move(copies)),
      m_logs(std::move(parts))
{}

ImportTransaction::Step SyncImport::nextChanges(SqliteStore &store, ImportedChanges *changes,
                                                StoreError *error)
{
    SyncLedger ledger(store);
    if (m_phase == Phase::Start) {
        const std::optional<QString> device = ledger.deviceID(error);
        const std::optional<QHash<QString, qint64>> applied =
            device ? ledger.applied(error) : std::nullopt;
        if (!applied || !m_writer.pruneOutbox(store, &m_pruned, error))
            return Step::Failed;
        m_device = *device;
        m_applied = *applied;
        m_storeIdentifier = store.identifier();
        m_phase = Phase::Values;
    }
    if (m_phase == Phase::Links) {
        if (!prepareLinks(ledger, changes, error))
            return Step::Failed;
        m_phase = Phase::Values;
        ++m_next;
        return Step::Write;
    }
    // The next log not applied yet; one already applied (read twice, or applied by an
    // import that raced this one) changes nothing.
    for (; m_next < m_logs.size(); ++m_next) {
        // A change log must follow directly, while a snapshot may jump ahead: with 4 applied,
        // change log 5 fits, 6 is passed over, and snapshot 9 is taken. A passed log isn't looked
        // at again in this import, so the order of the parts matters. All parts of one log fit,
        // because the applied number moves only with the last.
        const SyncChangeLog &log = *m_logs[m_next].log;
        const qint64 applied = m_applied.value(log.device);
        const bool next = log.kind == SyncChangeLog::Kind::Snapshot ? log.sequence > applied
                                                                    : log.sequence == applied + 1;
        if (next && log.device != m_device)
            break;
    }
    if (m_next >= m_logs.size()) {
        m_phase = Phase::Done;
        return Step::Done;
    }
    if (!prepareLog(store, ledger, m_logs[m_next], changes, error))
        return Step::Failed;
    m_phase = Phase::Links;
    return Step::Write;
}

bool SyncImport::prepareLog(SqliteStore &store, SyncLedger &ledger, const Part &part,
                            ImportedChanges *changes, StoreError *error)
{
    const SyncChangeLog &log = *part.log;
    ++m_appliedParts;
    // didWrite() still reads these lists after both writes of a part, so they are cleared only
    // here, when the next part begins.
    m_insertedIdentities.clear();
    m_links.clear();
    m_copiesToInsert.clear();
    m_copyEntities.clear();

    // Collects the highest clock of the log and its applied changes for observeClock() below, so
    // that this device's next edit gets a higher one.
    qint64 latest = log.clock;
    for (qsizetype i = part.first; i < part.first + part.count; ++i) {
        const SyncRecordChange &change = log.changes[i];
        const std::optional<bool> deleted = ledger.isDeleted(change.identity, error);
        if (!deleted)
            return false;
        if (*deleted)
            continue; // a deleted record never comes back
        latest = std::max(latest, log.clockOf(change));
        if (change.kind == SyncRecordChange::Kind::Upsert) {
            for (const SyncPropertyValue &value : change.values)
                latest = std::max(latest, log.clockOf(value));
            if (!applyUpsert(store, ledger, log, change, changes, error))
                return false;
            continue;
        }
        // The key has to be read before markDeleted(), which removes the identity's row. Key 0
        // means that the record isn't stored here; the deletion is noted all the same, so a later
        // upsert of it is skipped.
        const std::optional<SyncLedger::Identity> record = ledger.recordOf(change.identity, error);
        if (!record || !ledger.markDeleted(change.identity, change.entity,
                                           {log.clockOf(change), log.device, log.sequence}, error))
            return false;
        if (record->key != 0)
            changes->deleted.append({record->entity, record->key});
    }
    if (!ledger.observeClock(latest, error))
        return false;
    if (!part.isLast)
        return true;
    if (!ledger.setApplied(log.device, log.sequence, error))
        return false;
    m_applied.insert(log.device, log.sequence);
    return true;
}

// Decides property by property, so one change may win on some values and lose on others. A record
// without a key has nothing to compare with, and all its values are taken.
bool SyncImport::applyUpsert(SqliteStore &store, SyncLedger &ledger, const SyncChangeLog &log,
                             const SyncRecordChange &change, ImportedChanges *changes,
                             StoreError *error)
{
    const EntityDescription *entity = m_model->entity(change.entity);
    const std::optional<SyncLedger::Identity> record = ledger.recordOf(change.identity, error);
    if (!entity || !record)
        return false;
    const bool isNew = record->key == 0;
    QVariantHash values;
    for (const SyncPropertyValue &value : change.values) {
        const SyncVersion incoming{log.clockOf(value), log.device, log.sequence};
        if (!isNew) {
            const std::optional<SyncVersion> local =
                ledger.version(change.identity, value.name, error);
            if (!local)
                return false;
            if (local->clock != 0 && !incoming.isLaterThan(*local))
                continue; // the stored value is the later edit
            // The other device had not seen our edit if its log lists a lower sequence for us than
            // the edit's own: with seen 3 and our edit from log 5 the two are concurrent, with
            // seen 5 theirs was made knowing ours. A device missing from seen counts as 0.
            const bool concurrentWithOurs = local->clock != 0 && local->device == m_device &&
                                            log.seen.value(m_device) < local->sequence;
            if (concurrentWithOurs && entity->name == m_copies.entity &&
                value.name == m_copies.attribute && m_copies.values) {
                // Both changed the text since they last agreed, and ours loses: keep it.
                QList<std::pair<int, QVariant>> stored;
                bool found = false;
                if (!SyncRecordRows::read(store, *entity, record->key, &stored, &found, error))
                    return false;
                const int textIndex = entity->attributeIndex(value.name);
                Copy copy;
                QString losing;
                // Indexes run through the attributes first, then the relationships: with 4
                // attributes, index 5 is relationships[1]. The copy takes over the stored
                // relationships, while its attributes come from the callback.
                for (const auto &[index, storedValue] : stored) {
                    if (index == textIndex)
                        losing = storedValue.toString();
                    else if (index >= entity->attributes.size())
                        copy.values.insert(
                            entity->relationships[index - int(entity->attributes.size())].name,
                            storedValue);
                }
                const QString winning = value.value.toString();
                if (found && losing != winning) {
                    const QVariantHash copyValues = m_copies.values(losing, winning);
                    for (auto it = copyValues.begin(); it != copyValues.end(); ++it)
                        copy.values.insert(it.key(), it.value());
                    m_copiesToInsert.append(std::move(copy));
                    m_copyEntities.append(entity);
                }
            }
        }
        if (!ledger.setVersion(change.identity, value.name, incoming, error))
            return false;
        if (entity->attribute(value.name)) {
            values.insert(value.name, value.value);
            if (!isNew && value.name == m_copies.attribute && entity->name == m_copies.entity)
                m_importedTexts.insert(
                    ManagedObjectID(m_storeIdentifier, entity->name, record->key, 0)
                        .URIRepresentation(),
                    value.value.toString());
        } else {
            // Links are left to prepareLinks(), as the target may be a record of this same part
            // that has no key yet. An invalid value becomes a null target, meaning no link.
            m_links.append({change.identity, value.name,
                            value.value.isValid() ? value.value.toString() : QString()});
        }
    }
    // Both lists grow together, because didWrite() matches the returned keys to identities by
    // position.
    if (isNew) {
        changes->inserted.append({entity->name, values});
        m_insertedIdentities.append({change.identity, entity->name});
    } else if (!values.isEmpty()) {
        changes->updated.append({entity->name, record->key, values});
    }
    return true;
}

// Resolves the part's links to row keys, now that didWrite() has stored the keys of its new
// records. Then it fills older links that were waiting for one of these records.
bool SyncImport::prepareLinks(SyncLedger &ledger, ImportedChanges *changes, StoreError *error)
{
    // Holds positions, not pointers, because appending to changes->updated may move its elements.
    // Several links of one record share one update.
    QHash<QString, int> updateOf; // owner identity -> its update in changes->updated
    const auto setLink = [&](const QString &owner, const QString &property,
                             const QVariant &key) -> bool {
        const std::optional<SyncLedger::Identity> record = ledger.recordOf(owner, error);
        if (!record)
            return false;
        if (record->key == 0)
            return true;
        auto it = updateOf.find(owner);
        if (it == updateOf.end()) {
            it = updateOf.insert(owner, int(changes->updated.size()));
            changes->updated.append({record->entity, record->key, {}});
        }
        changes->updated[*it].values.insert(property, key);
        return true;
    };
    for (const Link &link : std::as_const(m_links)) {
        QVariant key;
        if (!link.target.isNull()) {
            const std::optional<SyncLedger::Identity> target = ledger.recordOf(link.target, error);
            const std::optional<bool> deleted =
                target ? ledger.isDeleted(link.target, error) : std::nullopt;
            if (!deleted)
                return false;
            // A target with no key and no deletion may come in a later part or log: the link is
            // written as empty for now and the wait is recorded. A deleted target just leaves the
            // link empty.
            if (target->key != 0)
                key = target->key;
            else if (!*deleted &&
                     !ledger.setWaitingReference(link.identity, link.property, link.target, error))
                return false; // set once the destination arrives
        }
        // A settled link must drop an earlier wait, or the old target would overwrite the newer
        // value when it arrives.
        if ((key.isValid() || link.target.isNull()) &&
            !ledger.clearWaitingReference(link.identity, link.property, error))
            return false;
        if (!setLink(link.identity, link.property, key))
            return false;
    }
    for (const auto &[identity, entity] : std::as_const(m_insertedIdentities)) {
        const std::optional<QList<SyncLedger::WaitingReference>> waiting =
            ledger.referencesWaitingFor(identity, error);
        const std::optional<SyncLedger::Identity> record =
            waiting ? ledger.recordOf(identity, error) : std::nullopt;
        if (!record)
            return false;
        for (const SyncLedger::WaitingReference &reference : *waiting) {
            if (!ledger.clearWaitingReference(reference.identity, reference.property, error) ||
                !setLink(reference.identity, reference.property, record->key))
                return false;
        }
    }
    // Copies go into this second batch because the keys of the first are matched to
    // m_insertedIdentities, which has no entry for them.
    for (int i = 0; i < m_copiesToInsert.size(); ++i)
        changes->inserted.append({m_copyEntities[i]->name, m_copiesToInsert[i].values});
    return true;
}

// nextChanges() has already moved the phase on, so Links here means that the attribute batch was
// just written. Otherwise it was the link batch, whose only inserts are the copies.
bool SyncImport::didWrite(SqliteStore &store, const QList<qint64> &insertedKeys, StoreError *error)
{
    if (m_phase == Phase::Links) {
        // The records the log inserted have their keys now.
        SyncLedger ledger(store);
        for (int i = 0; i < insertedKeys.size(); ++i) {
            const auto &[identity, entity] = m_insertedIdentities[i];
            if (!ledger.setIdentity(identity, entity, insertedKeys[i], error))
                return false;
        }
        return true;
    }
    if (insertedKeys.isEmpty())
        return true;
    // The kept texts are this device's new records: they go into its own log.
    SavedChanges saved;
    for (int i = 0; i < insertedKeys.size(); ++i) {
        const EntityDescription *entity = m_copyEntities[i];
        SavedChanges::Record record{entity, insertedKeys[i], {}};
        const QVariantHash &values = m_copiesToInsert[i].values;
        for (auto it = values.begin(); it != values.end(); ++it) {
            const int index = entity->propertyIndex(it.key());
            if (index >= 0)
                record.values.append({index, it.value()});
        }
        saved.inserted.append(std::move(record));
    }
    // The outer optional is empty on failure, the inner one when there is no log to stage.
    const std::optional<std::optional<SyncLogWriter::StagedLog>> staged =
        m_writer.record(store, saved, error);
    if (!staged)
        return false;
    if (*staged)
        m_staged.append(**staged);
    return true;
}
