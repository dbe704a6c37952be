#pragma once

#include "platform/recordstore/SavedChanges.h"
#include "platform/recordstore/StoreError.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantHash>
#include <QVariantMap>

#include <memory>
#include <mutex>

class ManagedObjectModel;
class SqliteStore;
class StoreLock;

namespace RecordStore {
// Store type and option keys of addPersistentStore.
inline constexpr char SQLiteStoreType[] = "SQLite";
inline constexpr char MigratePersistentStoresAutomaticallyOption[] =
    "NSMigratePersistentStoresAutomaticallyOption";
inline constexpr char InferMappingModelAutomaticallyOption[] =
    "NSInferMappingModelAutomaticallyOption";
inline constexpr char PersistentStoreUbiquitousContentNameKey[] =
    "NSPersistentStoreUbiquitousContentNameKey";
// Posted by a coordinator (the notification's object) after it imported changes into its
// store, from the importing thread. The user info holds "inserted", "updated" and "deleted",
// each a QStringList of object URIs.
inline constexpr char PersistentStoreDidImportUbiquitousContentChangesNotification[] =
    "NSPersistentStoreDidImportUbiquitousContentChangesNotification";
} // namespace RecordStore

// Changes that arrived from another computer, to be written into the store. Relationship
// values are the destination's key in this store (or an invalid QVariant for none).
struct ImportedChanges {
    struct Insert {
        QString entityName;
        QVariantHash values;
    };
    struct Update {
        QString entityName;
        qint64 key = 0;
        QVariantHash values;
    };
    struct Delete {
        QString entityName;
        qint64 key = 0;
    };
    QList<Insert> inserted;
    QList<Update> updated;
    QList<Delete> deleted;
};

// An import written in steps inside one transaction: each step may read the store before it
// hands over the changes to write, and learns the keys its inserts got.
class ImportTransaction {
public:
    enum class Step { Write, Done, Failed };
    virtual ~ImportTransaction() = default;
    // The next changes to write into `changes`; Failed (with the error) rolls the import back.
    virtual Step nextChanges(SqliteStore &store, ImportedChanges *changes, StoreError *error) = 0;
    // The keys the inserts of the changes just written got, in their order.
    virtual bool didWrite(SqliteStore &store, const QList<qint64> &insertedKeys,
                          StoreError *error) = 0;
    // After the commit, before the import is announced.
    virtual void didCommit() {}
};

// One opened store file with the options it was opened with.
class PersistentStore {
public:
    QString type() const { return m_type; }
    QString path() const { return m_path; }
    QVariantMap options() const { return m_options; }
    // The store's own identifier, part of every object URI.
    QString identifier() const { return m_identifier; }

private:
    friend class PersistentStoreCoordinator;
    QString m_type;
    QString m_path;
    QVariantMap m_options;
    QString m_identifier;
};

// Connects a model to its store file. A coordinator whose store could not be added still
// works: fetches find nothing and saves fail.
class PersistentStoreCoordinator : public QObject {
    Q_OBJECT
public:
    explicit PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model);
    ~PersistentStoreCoordinator() override;

    const ManagedObjectModel &managedObjectModel() const { return *m_model; }
    std::shared_ptr<const ManagedObjectModel> model() const { return m_model; }

    // Opens (or creates) the SQLite store at `path`. A file that is not a store of this model,
    // or of an older version when migration is not allowed by the options, or that is found
    // damaged, is left untouched and gives null with an error that names the cause. The store
    // is held by one process at a time: while another has it open, this fails with InUse and
    // writes nothing. Only one store per coordinator.
    PersistentStore *addPersistentStore(const QString &type, const QString &configuration,
                                        const QString &path, const QVariantMap &options,
                                        StoreError *error = nullptr);
    QList<PersistentStore *> persistentStores() const;

    // Writes `changes` into the store in one transaction, then posts
    // PersistentStoreDidImportUbiquitousContentChangesNotification from the calling thread.
    // Callable from any thread; false (and no notification) when nothing could be written.
    bool importChanges(const ImportedChanges &changes, StoreError *error = nullptr);
    // The same for an import written in steps: all its steps in one transaction, then one
    // notification with the changes of every step.
    bool importChanges(ImportTransaction &transaction, StoreError *error = nullptr);

    // Told of every save of a context on this coordinator (null for none). Not owned.
    void setSaveObserver(SaveObserver *observer) { m_saveObserver = observer; }
    SaveObserver *saveObserver() const { return m_saveObserver; }

    // The main thread's connection (for the context).
    SqliteStore *sqliteStore() const { return m_store.get(); }

private:
    struct ImportedURIs;
    bool writeImport(SqliteStore &store, const ImportedChanges &changes, ImportedURIs *uris,
                     QList<qint64> *insertedKeys, StoreError *error);

    std::shared_ptr<const ManagedObjectModel> m_model;
    SaveObserver *m_saveObserver = nullptr;
    std::unique_ptr<PersistentStore> m_persistentStore;
    std::shared_ptr<StoreLock> m_lock;
    std::unique_ptr<SqliteStore> m_store;
    std::mutex m_importMutex;
    std::unique_ptr<SqliteStore> m_importStore; // opened on the first import
};
