#pragma once

#include "platform/recordstore/SavedChanges.h"
#include "platform/recordstore/SqliteStore.h"
#include "platform/recordstore/StoreError.h"
#include "platform/recordstore/SyncImport.h"
#include "platform/recordstore/SyncLogWriter.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

class ManagedObjectContext;
class PersistentStoreCoordinator;
class SyncFolderWatcher;
class SyncLogReader;
struct Notification;

// Keeps a coordinator's store in step with the user's other computers through a synced
// folder (the ubiquity container) that a sync engine carries between them. Every save of the
// store also writes a change log into <container>/JotmarkCloudData/<device>/; the other
// devices' logs are found when they arrive (and by a rescan on a timer), imported on a thread
// of its own and announced with the coordinator's import notification.
class SyncEngine : public QObject, public SaveObserver {
    Q_OBJECT
public:
    struct Options {
        SyncConflictCopies conflictCopies;
        bool watchFolder = true; // false: only scanNow and scanSoon look for logs
        int rescanIntervalMs = 5000;
        int logsPerImport = 500;     // logs read in one scan
        int changesPerImport = 5000; // record changes in one import (one announcement)
        int recordsPerLog = 2000;    // records of a first log of an existing store
        // This device's logs not held by a snapshot before it writes one; logs that a
        // snapshot holds and every other device has applied are removed.
        int logsBeforeSnapshot = 500;
        qint64 logBytesBeforeSnapshot = 32 << 20; // or when they hold this much
    };

    SyncEngine(std::shared_ptr<PersistentStoreCoordinator> coordinator, QString containerPath,
               Options options, QObject *parent = nullptr);
    ~SyncEngine() override;

    // Prepares the store's bookkeeping, logs the records that were never logged, writes the
    // logs a crash kept from the folder and starts watching. False (and nothing synced) when
    // the store cannot take part.
    bool start(StoreError *error = nullptr);

    QString deviceID() const { return m_device; }
    QString contentFolder() const { return m_contentFolder; }
    // Looks for new logs soon, as if the folder had changed.
    void scanSoon();
    // Looks for new logs and applies them now, on the calling thread (tests, benchmarks).
    void scanNow();

    // On the main thread, before an import notification is merged into `context`: an
    // imported text that loses to an unsaved edit in memory is kept as a new record.
    void keepTextsOverriddenInMemory(ManagedObjectContext &context,
                                     const Notification &notification);

    // SaveObserver
    bool storeWillCommit(SqliteStore &store, const SavedChanges &changes,
                         StoreError *error) override;
    void storeDidCommit() override;

private:
    void importPending();
    bool importLogs(const QList<SyncChangeLog> &logs);
    void logUnidentified();
    SqliteStore *workerStore();
    void publishApplied();
    void compact();

    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    QString m_contentFolder;
    Options m_options;
    QString m_device;
    std::unique_ptr<SyncLogWriter> m_writer;
    std::unique_ptr<SyncLogReader> m_reader;
    std::unique_ptr<SyncFolderWatcher> m_watcher;
    std::mutex m_importMutex; // one import or compaction at a time
    // The worker's own connection: the first logs of a store and snapshots.
    std::unique_ptr<SqliteStore> m_workerStore;
    bool m_unidentifiedLogged = false;
    QHash<QString, qint64> m_applied;
    bool m_published = false;                         // m_applied is in the folder
    std::optional<SyncLogWriter::StagedLog> m_staged; // of the save being committed

    std::mutex m_textsMutex;
    QHash<QString, QString> m_importedTexts; // by record URI, until merged
    // Imported texts that a save replaced before they were merged, by record URI.
    QHash<QString, QString> m_overwrittenTexts;
};
