#pragma once

#include "platform/recordstore/StoreError.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class SqliteStore;

// Where one property's stored value came from: the logical clock of its edit, the device that
// made it and that device's log which carried it. Of two versions the one with the later clock
// wins, and at equal clocks the greater device identifier, so every computer picks the same.
struct SyncVersion {
    qint64 clock = 0;
    QString device;
    qint64 sequence = 0;

    bool isLaterThan(const SyncVersion &other) const
    {
        return clock != other.clock ? clock > other.clock : device > other.device;
    }
};

// The synced store's bookkeeping, in tables of the store file beside the records, so that it
// changes in the same transactions as they do: this device's identity and clocks, each
// record's identity on every computer, each property's version, deleted records, how far the
// other devices' logs are applied, and the logs not yet written to the synced folder.
class SyncLedger {
public:
    explicit SyncLedger(SqliteStore &store) : m_store(store) {}

    // Creates the tables when missing and this device's identity on first use.
    bool prepare(StoreError *error);

    std::optional<QString> deviceID(StoreError *error);
    // The clock of a new edit: later than every clock written or seen so far.
    std::optional<qint64> nextClock(StoreError *error);
    // Takes note of a clock seen in another device's log.
    bool observeClock(qint64 clock, StoreError *error);
    // The sequence of this device's next log.
    std::optional<qint64> nextSequence(StoreError *error);
    std::optional<qint64> lastSequence(StoreError *error);

    struct Identity {
        QString entity;
        qint64 key = 0;
    };
    // The identity of a record, or a null string when it has none yet.
    std::optional<QString> identityOf(const QString &entity, qint64 key, StoreError *error);
    // The record of an identity, or a key of 0 when this store does not hold it.
    std::optional<Identity> recordOf(const QString &identity, StoreError *error);
    bool setIdentity(const QString &identity, const QString &entity, qint64 key, StoreError *error);
    // Forgets a deleted record: its identity, versions and waiting references, and keeps it
    // as deleted so that later changes of it are ignored.
    bool markDeleted(const QString &identity, const QString &entity, const SyncVersion &version,
                     StoreError *error);
    std::optional<bool> isDeleted(const QString &identity, StoreError *error);
    // The keys of at most `limit` of an entity's records that have no identity yet.
    std::optional<QList<qint64>> keysWithoutIdentity(const QString &entity, int limit,
                                                     StoreError *error);

    // A property's version (a clock of 0 when it has none).
    std::optional<SyncVersion> version(const QString &identity, const QString &property,
                                       StoreError *error);
    bool setVersion(const QString &identity, const QString &property, const SyncVersion &version,
                    StoreError *error);

    // A to-one relationship whose destination has not arrived yet.
    bool setWaitingReference(const QString &identity, const QString &property,
                             const QString &target, StoreError *error);
    bool clearWaitingReference(const QString &identity, const QString &property, StoreError *error);
    struct WaitingReference {
        QString identity;
        QString property;
    };
    std::optional<QList<WaitingReference>> referencesWaitingFor(const QString &target,
                                                                StoreError *error);

    // For each other device, the last of its logs applied here.
    std::optional<QHash<QString, qint64>> applied(StoreError *error);
    bool setApplied(const QString &device, qint64 sequence, StoreError *error);

    // Logs of this device kept until they are written into the synced folder.
    bool addToOutbox(qint64 sequence, const QByteArray &data, StoreError *error);
    bool removeFromOutbox(const QList<qint64> &sequences, StoreError *error);
    std::optional<QList<std::pair<qint64, QByteArray>>> outbox(StoreError *error);

    struct VersionRow {
        QString identity;
        QString entity;
        qint64 key = 0;
        QString property;
        qint64 clock = 0;
    };
    // Every property whose value this device wrote last, by record (for a snapshot).
    std::optional<QList<VersionRow>> versionsBy(const QString &device, StoreError *error);
    struct DeletedRow {
        QString identity;
        QString entity;
        qint64 clock = 0;
    };
    std::optional<QList<DeletedRow>> deletionsBy(const QString &device, StoreError *error);

private:
    std::optional<qint64> integerState(const char *key, StoreError *error);
    bool setIntegerState(const char *key, qint64 value, StoreError *error);

    SqliteStore &m_store;
};
