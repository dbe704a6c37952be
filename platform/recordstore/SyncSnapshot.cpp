/*
 * Builds a snapshot log of the values and deletions this device wrote last, and converts the
 * record of applied logs to and from JSON. build takes the ledger's version rows as its guide,
 * reads the current values from the store and replaces destination keys with identities.
 * encodeApplied and appliedOf work on bytes alone and have to agree on the "applied" object.
 */
#include "platform/recordstore/SyncSnapshot.h"

#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/SqliteStore.h"
#include "platform/recordstore/SyncLedger.h"
#include "platform/recordstore/SyncRecordRows.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace SyncSnapshot {

std::optional<SyncChangeLog> build(SqliteStore &store, const ManagedObjectModel &model,
                                   StoreError *error)
{
    SyncLedger ledger(store);
    const std::optional<QString> device = ledger.deviceID(error);
    const std::optional<qint64> sequence = device ? ledger.lastSequence(error) : std::nullopt;
    const std::optional<QHash<QString, qint64>> seen =
        sequence ? ledger.applied(error) : std::nullopt;
    const std::optional<QList<SyncLedger::VersionRow>> versions =
        seen ? ledger.versionsBy(*device, error) : std::nullopt;
    const std::optional<QList<SyncLedger::DeletedRow>> deletions =
        versions ? ledger.deletionsBy(*device, error) : std::nullopt;
    // Each query above runs only if the one before it succeeded, so this check covers all five.
    if (!deletions)
        return std::nullopt;

    SyncChangeLog snapshot;
    snapshot.kind = SyncChangeLog::Kind::Snapshot;
    snapshot.device = *device;
    // The snapshot takes the sequence of the last log, not a new one: after snapshot 8 a reader
    // goes on with log 9.
    snapshot.sequence = *sequence;
    snapshot.seen = *seen;
    // Rows come ordered by record: one read of each record's values.
    QString current;
    QList<std::pair<int, QVariant>> values;
    const EntityDescription *entity = nullptr;
    for (const SyncLedger::VersionRow &row : *versions) {
        snapshot.clock = std::max(snapshot.clock, row.clock);
        // Relies on the rows of a record being adjacent; otherwise it would be read again and get
        // a second change.
        if (row.identity != current) {
            current = row.identity;
            entity = model.entity(row.entity);
            bool found = false;
            if (entity && !SyncRecordRows::read(store, *entity, row.key, &values, &found, error))
                return std::nullopt;
            if (!entity || !found) {
                // `current` stays set, so the record's remaining rows skip the read and are
                // dropped by the index check below.
                entity = nullptr;
                continue;
            }
            snapshot.changes.append(
                {SyncRecordChange::Kind::Upsert, row.entity, row.identity, {}, 0});
        }
        const int index = entity ? entity->propertyIndex(row.property) : -1;
        if (index < 0)
            continue;
        QVariant value;
        for (const auto &[i, v] : values) {
            if (i == index)
                value = v;
        }
        if (index >= entity->attributes.size() && value.isValid()) {
            const RelationshipDescription &r =
                entity->relationships[index - int(entity->attributes.size())];
            const std::optional<QString> target =
                ledger.identityOf(r.destinationEntity, value.toLongLong(), error);
            if (!target)
                return std::nullopt;
            // A destination without an identity cannot be named to other devices, so the reference
            // is given as empty.
            value = target->isNull() ? QVariant() : QVariant(*target);
        }
        // Each value keeps the clock of its own edit. With the snapshot's clock, the highest of
        // all, an old value could win over a newer edit made elsewhere.
        snapshot.changes.last().values.append({row.property, value, row.clock});
    }
    for (const SyncLedger::DeletedRow &row : *deletions) {
        snapshot.clock = std::max(snapshot.clock, row.clock);
        snapshot.changes.append(
            {SyncRecordChange::Kind::Delete, row.entity, row.identity, {}, row.clock});
    }
    // Without rows the clock would stay 0, which in the ledger means no version.
    snapshot.clock = std::max<qint64>(snapshot.clock, 1);
    return snapshot;
}

QByteArray encodeApplied(const QString &device, const QHash<QString, qint64> &applied)
{
    QJsonObject logs;
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53.
    for (auto it = applied.begin(); it != applied.end(); ++it)
        logs.insert(it.key(), double(it.value()));
    return QJsonDocument(QJsonObject{{"device", device}, {"applied", logs}}).toJson();
}

std::optional<qint64> appliedOf(const QByteArray &data, const QString &of)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // A device that is not listed gives 0, as if none of its logs were applied, while unreadable
    // data gives no value at all.
    return qint64(document.object().value("applied").toObject().value(of).toDouble());
}

} // namespace SyncSnapshot
