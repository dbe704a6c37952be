/*
 * Turns saved changes into this device's next change log and carries it from the store to a file.
 * record and recordUnidentified collect the changes in a Builder, and finish stamps them, encodes
 * the log and puts it into the outbox, all within the caller's transaction. After the commit,
 * write creates the file and notes its sequence in m_written; writeOutbox retries logs without
 * that note. pruneOutbox before a commit and forgetPruned after it drop what is done. m_written is
 * guarded by m_mutex and lives only in memory, so after a restart the logs left in the outbox are
 * written again.
 */
#include "platform/recordstore/SyncLogWriter.h"

#include "platform/foundation/Log.h"
#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/SqliteStore.h"
#include "platform/recordstore/SyncChangeLog.h"
#include "platform/recordstore/SyncLedger.h"
#include "platform/recordstore/SyncRecordRows.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

// The log being built in one transaction. Records are named by identity; a record's values
// are stamped once the log's clock is known.
struct SyncLogWriter::Builder {
    SyncLedger &ledger;
    const ManagedObjectModel &model;
    SyncChangeLog log;
    QHash<QString, int> indexOfIdentity; // position of a record's change in log.changes

    // Gives one change per identity, created on first request. The reference points into
    // log.changes and may be invalid once another record is added, so ask again instead of holding
    // on to it.
    SyncRecordChange &changeFor(const QString &entity, const QString &identity)
    {
        const auto it = indexOfIdentity.constFind(identity);
        if (it != indexOfIdentity.constEnd())
            return log.changes[*it];
        indexOfIdentity.insert(identity, int(log.changes.size()));
        log.changes.append({SyncRecordChange::Kind::Upsert, entity, identity, {}, 0});
        return log.changes.last();
    }
};

namespace {

QString newIdentity()
{
    // A random identifier lets each device name its records without asking the others.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Puts `value` for `name` into `change`, replacing an earlier value of the same property.
void putValue(SyncRecordChange &change, const QString &name, const QVariant &value)
{
    for (SyncPropertyValue &existing : change.values) {
        if (existing.name == name) {
            existing.value = value;
            return;
        }
    }
    change.values.append({name, value, 0});
}

} // namespace

SyncLogWriter::SyncLogWriter(std::shared_ptr<const ManagedObjectModel> model, QString deviceFolder)
    : m_model(std::move(model)), m_deviceFolder(std::move(deviceFolder))
{}

namespace {

// The identity of a stored record; a record without one gets one, and all its values go into
// the log so that other devices learn of it.
std::optional<QString> ensureIdentity(SqliteStore &store, SyncLedger &ledger,
                                      const ManagedObjectModel &model, const QString &entityName,
                                      qint64 key,
                                      QHash<QString, QList<std::pair<int, QVariant>>> *unlogged,
                                      StoreError *error)
{
    const std::optional<QString> known = ledger.identityOf(entityName, key, error);
    // An empty optional is an error, while a null string means that the record has no identity
    // yet.
    if (!known)
        return std::nullopt;
    if (!known->isNull())
        return *known;
    const EntityDescription *entity = model.entity(entityName);
    QList<std::pair<int, QVariant>> values;
    bool found = false;
    if (!entity || !SyncRecordRows::read(store, *entity, key, &values, &found, error))
        return std::nullopt;
    const QString identity = newIdentity();
    // The identity is stored before the record's own references are followed. Two records that
    // point at each other therefore get one identity each, and the chain ends.
    if (!ledger.setIdentity(identity, entityName, key, error))
        return std::nullopt;
    if (found)
        unlogged->insert(identity, values);
    return identity;
}

} // namespace

// The outer optional is empty on an error, the inner one when there is nothing to log. An error
// can leave identities already stored in the ledger, so the caller has to roll the transaction
// back.
std::optional<std::optional<SyncLogWriter::StagedLog>>
SyncLogWriter::record(SqliteStore &store, const SavedChanges &changes, StoreError *error)
{
    SyncLedger ledger(store);
    Builder builder{ledger, *m_model, {}, {}};
    // Records that got an identity here, with all their values, and their entity.
    QHash<QString, QList<std::pair<int, QVariant>>> unlogged;
    // The pointers are borrowed from the model and from `changes`, and are used only during this
    // call.
    QHash<QString, const EntityDescription *> entityOf;

    const auto identityFor = [&](const EntityDescription &entity,
                                 qint64 key) -> std::optional<QString> {
        std::optional<QString> identity =
            ensureIdentity(store, ledger, *m_model, entity.name, key, &unlogged, error);
        if (identity)
            entityOf.insert(*identity, &entity);
        return identity;
    };
    // Values with relationships turned into identities. A record new to the others needs
    // no value it does not have.
    const auto addValues = [&](const EntityDescription &entity, const QString &identity,
                               const QList<std::pair<int, QVariant>> &values, bool isNew) {
        SyncRecordChange &change = builder.changeFor(entity.name, identity);
        for (const auto &[index, value] : values) {
            // An update keeps its empty values, because an emptied property has to be emptied on
            // the other devices too.
            if (isNew && !value.isValid())
                continue;
            // Attributes come first in the numbering: with 5 attributes, index 6 is
            // relationships[1].
            if (index < entity.attributes.size()) {
                putValue(change, entity.attributes[index].name, value);
                continue;
            }
            const RelationshipDescription &r =
                entity.relationships[index - int(entity.attributes.size())];
            QVariant target;
            if (value.isValid()) {
                const EntityDescription *destination = m_model->entity(r.destinationEntity);
                // A destination that was never synced gets its identity here, and its values wait
                // in `unlogged` for the loop further down.
                const std::optional<QString> id =
                    destination ? identityFor(*destination, value.toLongLong()) : std::nullopt;
                if (!id)
                    return false;
                target = *id;
            }
            // `change` may have moved when the destination was added to the log.
            putValue(builder.changeFor(entity.name, identity), r.name, target);
        }
        return true;
    };

    // All inserted records get their identity before any values are added. A new record that
    // refers to another one of the same save then finds that identity, instead of taking the other
    // for an old record that was never synced.
    for (const SavedChanges::Record &record : changes.inserted) {
        // A new record: its identity is new, and all its values are in the save.
        const QString identity = newIdentity();
        if (!ledger.setIdentity(identity, record.entity->name, record.key, error))
            return std::nullopt;
        entityOf.insert(identity, record.entity);
        builder.changeFor(record.entity->name, identity);
    }
    for (const SavedChanges::Record &record : changes.inserted) {
        const std::optional<QString> identity =
            ledger.identityOf(record.entity->name, record.key, error);
        if (!identity || !addValues(*record.entity, *identity, record.values, true))
            return std::nullopt;
    }
    for (const SavedChanges::Record &record : changes.updated) {
        // For a record that was never synced this also queues all its stored values, since the
        // changed ones alone would not describe it to other devices.
        const std::optional<QString> identity = identityFor(*record.entity, record.key);
        if (!identity || !addValues(*record.entity, *identity, record.values, false))
            return std::nullopt;
    }
    // Records that first got an identity here carry all their values; adding them may give
    // their destinations an identity in turn.
    while (!unlogged.isEmpty()) {
        const QString identity = unlogged.begin().key();
        // Taken out before its values are added, because addValues may insert further records into
        // the hash. The loop ends because a record has an identity from its first visit on and is
        // not queued again.
        const QList<std::pair<int, QVariant>> values = unlogged.take(identity);
        if (!addValues(*entityOf.value(identity), identity, values, true))
            return std::nullopt;
    }
    for (const SavedChanges::Record &record : changes.deleted) {
        const std::optional<QString> identity =
            ledger.identityOf(record.entity->name, record.key, error);
        if (!identity)
            return std::nullopt;
        if (identity->isNull())
            continue; // never synced: nobody else knows it
        SyncRecordChange &change = builder.changeFor(record.entity->name, *identity);
        // Deletions come last, so a record both changed and deleted in one save ends as a single
        // deletion without values.
        change.kind = SyncRecordChange::Kind::Delete;
        change.values.clear();
    }
    return finish(ledger, builder, error);
}

std::optional<std::optional<SyncLogWriter::StagedLog>>
SyncLogWriter::recordUnidentified(SqliteStore &store, int limit, StoreError *error)
{
    SavedChanges changes;
    SyncLedger ledger(store);
    for (const EntityDescription &entity : m_model->entities()) {
        // The limit is shared between the entities: with a limit of 100 and 70 keys from the
        // first, the second is asked for 30. Records that these refer to may join the log on top
        // of that.
        const std::optional<QList<qint64>> keys =
            ledger.keysWithoutIdentity(entity.name, limit - int(changes.updated.size()), error);
        if (!keys)
            return std::nullopt;
        // Updates without values: the records get their identity and all their values.
        for (const qint64 key : *keys)
            changes.updated.append({&entity, key, {}});
    }
    return record(store, changes, error);
}

std::optional<std::optional<SyncLogWriter::StagedLog>>
SyncLogWriter::finish(SyncLedger &ledger, Builder &builder, StoreError *error)
{
    // Checked before a clock or sequence is taken. Readers wait at a gap in the sequences, so a
    // number must not be used up without a log.
    if (builder.log.changes.isEmpty())
        return std::optional<StagedLog>();
    const std::optional<QString> device = ledger.deviceID(error);
    // Each step runs only if the one before it worked, so the single check of `seen` covers them
    // all and the first error is kept.
    const std::optional<qint64> clock = device ? ledger.nextClock(error) : std::nullopt;
    const std::optional<qint64> sequence = clock ? ledger.nextSequence(error) : std::nullopt;
    const std::optional<QHash<QString, qint64>> seen =
        sequence ? ledger.applied(error) : std::nullopt;
    if (!seen)
        return std::nullopt;
    SyncChangeLog &log = builder.log;
    log.device = *device;
    log.clock = *clock;
    log.sequence = *sequence;
    log.seen = *seen;
    const SyncVersion version{*clock, *device, *sequence};
    for (const SyncRecordChange &change : std::as_const(log.changes)) {
        if (change.kind == SyncRecordChange::Kind::Delete) {
            if (!ledger.markDeleted(change.identity, change.entity, version, error))
                return std::nullopt;
            continue;
        }
        const EntityDescription *entity = m_model->entity(change.entity);
        for (const SyncPropertyValue &value : change.values) {
            // Only the properties in the log get the new version; the others keep theirs, so edits
            // of different properties of one record can be merged.
            if (!ledger.setVersion(change.identity, value.name, version, error))
                return std::nullopt;
            // A reference written here replaces one still waiting for its destination, which must
            // not be set over it when that destination arrives.
            if (entity->relationship(value.name) &&
                !ledger.clearWaitingReference(change.identity, value.name, error))
                return std::nullopt;
        }
    }
    StagedLog staged{*sequence, SyncLogFormat::encode(log, *m_model)};
    // Stored in the same transaction as the records, so a log exists exactly when its changes were
    // committed.
    if (!ledger.addToOutbox(staged.sequence, staged.data, error))
        return std::nullopt;
    return std::optional<StagedLog>(std::move(staged));
}

bool SyncLogWriter::write(const QList<StagedLog> &logs)
{
    if (logs.isEmpty())
        return true;
    if (!QDir().mkpath(m_deviceFolder)) {
        Log::write(QStringLiteral("sync: cannot create the folder %1").arg(m_deviceFolder));
        return false;
    }
    bool ok = true;
    for (const StagedLog &log : logs) {
        const QString path =
            QDir(m_deviceFolder)
                .filePath(SyncLogFormat::fileName(SyncChangeLog::Kind::Changes, log.sequence));
        QString problem;
        if (!SyncLogFormat::writeAtomically(path, log.data, &problem)) {
            Log::write(QStringLiteral("sync: the change log stays in the store: %1").arg(problem));
            ok = false;
            // Later logs are still written after a failure. Other devices stop at the missing
            // sequence and go on once writeOutbox has filled the gap.
            continue;
        }
        std::lock_guard lock(m_mutex);
        m_written.insert(log.sequence);
    }
    return ok;
}

bool SyncLogWriter::writeOutbox(SqliteStore &store, StoreError *error)
{
    SyncLedger ledger(store);
    const std::optional<QList<std::pair<qint64, QByteArray>>> outbox = ledger.outbox(error);
    if (!outbox)
        return false;
    QList<StagedLog> unwritten;
    {
        // Held only while choosing the logs: write locks the same mutex, which is not recursive,
        // so calling it from inside this block would deadlock.
        std::lock_guard lock(m_mutex);
        for (const auto &[sequence, data] : *outbox) {
            if (!m_written.contains(sequence))
                unwritten.append({sequence, data});
        }
    }
    return write(unwritten);
}

bool SyncLogWriter::pruneOutbox(SqliteStore &store, QList<qint64> *pruned, StoreError *error)
{
    {
        // The sequences stay in m_written for now. If the transaction is rolled back, the outbox
        // still holds these logs and they still count as written.
        std::lock_guard lock(m_mutex);
        *pruned = m_written.values();
    }
    return SyncLedger(store).removeFromOutbox(*pruned, error);
}

// Call only after the commit: forgotten earlier, logs still in the outbox would be written again.
// Only the given sequences go, as write may have added others in the meantime.
void SyncLogWriter::forgetPruned(const QList<qint64> &pruned)
{
    std::lock_guard lock(m_mutex);
    for (const qint64 sequence : pruned)
        m_written.remove(sequence);
}
