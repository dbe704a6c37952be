#pragma once

#include "platform/recordstore/SavedChanges.h"
#include "platform/recordstore/StoreError.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class ManagedObjectModel;
class SqliteStore;
class SyncLedger;
struct SyncChangeLog;

// Turns the changes this device saves into its change logs: inside the saving transaction it
// gives new records their identity, stamps every written property with a new version and
// keeps the encoded log in the store's outbox; once the transaction has committed the log is
// written into the device's folder. A log whose file could not be written stays in the outbox
// and is written again later, so no saved change is left out of the logs. Callable from any
// thread; each transaction's log is handed back to the caller to write after its commit.
class SyncLogWriter {
public:
    struct StagedLog {
        qint64 sequence = 0;
        QByteArray data;
    };

    // `deviceFolder` is this device's folder in the synced folder.
    SyncLogWriter(std::shared_ptr<const ManagedObjectModel> model, QString deviceFolder);

    QString deviceFolder() const { return m_deviceFolder; }

    // Inside a write transaction: the log of `changes`, kept in the outbox; nothing when the
    // changes hold nothing to log.
    std::optional<std::optional<StagedLog>> record(SqliteStore &store, const SavedChanges &changes,
                                                   StoreError *error);
    // The same for records that have no identity yet (the store's records before it was first
    // synced): at most `limit` of them in one log.
    std::optional<std::optional<StagedLog>> recordUnidentified(SqliteStore &store, int limit,
                                                               StoreError *error);

    // After the transaction committed: writes the logs into the folder. False when one could
    // not be written (it is logged and written again by writeOutbox).
    bool write(const QList<StagedLog> &logs);
    // Writes the logs of the outbox that have no file yet (after a crash or a failed write).
    bool writeOutbox(SqliteStore &store, StoreError *error);
    // Inside a write transaction: removes the outbox copies of logs already written, and
    // gives their sequences for forgetPruned once the transaction has committed.
    bool pruneOutbox(SqliteStore &store, QList<qint64> *pruned, StoreError *error);
    void forgetPruned(const QList<qint64> &pruned);

private:
    struct Builder;
    std::optional<std::optional<StagedLog>> finish(SyncLedger &ledger, Builder &builder,
                                                   StoreError *error);

    std::shared_ptr<const ManagedObjectModel> m_model;
    QString m_deviceFolder;
    std::mutex m_mutex;
    QSet<qint64> m_written; // written into the folder, still in the outbox
};
