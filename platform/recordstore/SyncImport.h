#pragma once

#include "platform/recordstore/PersistentStoreCoordinator.h"
#include "platform/recordstore/SyncChangeLog.h"
#include "platform/recordstore/SyncLogWriter.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantHash>

#include <functional>
#include <memory>

class ManagedObjectModel;
class SyncLedger;

// How the synced store keeps a text that loses: when two devices changed one record's text
// attribute since they last agreed, the losing text becomes a new record of the same entity.
struct SyncConflictCopies {
    QString entity;
    QString attribute;
    // The attribute values of the new record, from the losing and the winning text.
    std::function<QVariantHash(const QString &losingText, const QString &winningText)> values;
};

// Applies other devices' logs to the store inside one import transaction. Each log is applied
// once, in the order given; for every property the later version wins, whichever order the
// logs come in; a deleted record stays deleted. When this device's own saved text loses to a
// text edited concurrently elsewhere, its text is kept as a new record, logged as this device's
// change. Used on the importing thread only.
class SyncImport : public ImportTransaction {
public:
    // Part of a log: a large log is applied in several imports; it counts as applied with
    // its last part.
    struct Part {
        const SyncChangeLog *log = nullptr;
        qsizetype first = 0; // its changes first..first+count-1
        qsizetype count = 0;
        bool isLast = true;
    };

    // `parts` point into logs that outlive the import.
    SyncImport(std::shared_ptr<const ManagedObjectModel> model, SyncLogWriter &writer,
               SyncConflictCopies copies, QList<Part> parts);

    Step nextChanges(SqliteStore &store, ImportedChanges *changes, StoreError *error) override;
    bool didWrite(SqliteStore &store, const QList<qint64> &insertedKeys,
                  StoreError *error) override;

    // After the commit: this device's logs made by the import, to write into the folder, and
    // the outbox entries it pruned.
    QList<SyncLogWriter::StagedLog> stagedLogs() const { return m_staged; }
    QList<qint64> prunedOutbox() const { return m_pruned; }
    // How many parts the import applied (those of logs applied before are left out).
    int appliedParts() const { return m_appliedParts; }
    // How far each device's logs are applied now.
    QHash<QString, qint64> applied() const { return m_applied; }
    // The texts the import wrote over stored ones, by record URI.
    QHash<QString, QString> importedTexts() const { return m_importedTexts; }

private:
    struct Link {
        QString identity;
        QString property;
        QString target; // null for none
    };
    struct Copy {
        QVariantHash values;
    };
    enum class Phase { Start, Values, Links, Done };

    bool prepareLog(SqliteStore &store, SyncLedger &ledger, const Part &part,
                    ImportedChanges *changes, StoreError *error);
    bool applyUpsert(SqliteStore &store, SyncLedger &ledger, const SyncChangeLog &log,
                     const SyncRecordChange &change, ImportedChanges *changes, StoreError *error);
    bool prepareLinks(SyncLedger &ledger, ImportedChanges *changes, StoreError *error);

    std::shared_ptr<const ManagedObjectModel> m_model;
    SyncLogWriter &m_writer;
    SyncConflictCopies m_copies;
    QList<Part> m_logs;
    int m_next = 0;
    Phase m_phase = Phase::Start;
    QString m_device;
    QString m_storeIdentifier;

    // Of the log being applied:
    QList<std::pair<QString, QString>> m_insertedIdentities; // identity and entity of each insert
    QList<Link> m_links;
    QList<Copy> m_copiesToInsert;
    QList<const EntityDescription *> m_copyEntities;

    QList<SyncLogWriter::StagedLog> m_staged;
    QList<qint64> m_pruned;
    int m_appliedParts = 0;
    QHash<QString, qint64> m_applied;
    QHash<QString, QString> m_importedTexts;
};
