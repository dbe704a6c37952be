/*
 * Opens one store file for a model and keeps it locked against other processes, then writes
 * imported changes into it over a second connection. The first connection is the main thread's;
 * the import connection is opened on the first import and kept, with a mutex letting one import at
 * a time use it. An import runs as a loop of steps inside one transaction, and the URIs of what
 * each step changed are gathered on the way. They are posted as a single notification after the
 * commit, so a failed import announces nothing. Adding the store has to succeed before an import
 * can.
 */
#include "platform/recordstore/PersistentStoreCoordinator.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/ManagedObjectID.h"
#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/RowStore.h"
#include "platform/recordstore/SqliteStore.h"
#include "platform/recordstore/StoreLock.h"

#include <QSet>
#include <QStringList>

namespace {

// Does nothing when the caller passed no place for the error, so the code below can report
// failures without testing the pointer.
void setError(StoreError *error, StoreError value)
{
    if (error)
        *error = std::move(value);
}

} // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator(
    std::shared_ptr<const ManagedObjectModel> model)
    : m_model(std::move(model))
{}

PersistentStoreCoordinator::~PersistentStoreCoordinator()
{
    // Asked before the connections are reset, since the answer comes from the store objects
    // themselves. Damage seen by either connection counts.
    const bool damaged =
        (m_store && m_store->isDamaged()) || (m_importStore && m_importStore->isDamaged());
    // The connections close before the lock that keeps other processes out is released.
    m_importStore.reset();
    m_store.reset();
    // The lock is still held here: m_lock is a member, so it outlives this body. The mark makes
    // the next addPersistentStore() on this file see an unclean end and ask for an integrity
    // check.
    if (damaged && m_lock)
        m_lock->keepUncleanMark();
}

PersistentStore *PersistentStoreCoordinator::addPersistentStore(const QString &type,
                                                                const QString &configuration,
                                                                const QString &path,
                                                                const QVariantMap &options,
                                                                StoreError *error)
{
    // Named configurations are refused along with other store types; the whole model goes into the
    // one store.
    if (type != QLatin1String(RecordStore::SQLiteStoreType) || !configuration.isEmpty()) {
        setError(error, {StoreError::CannotOpen,
                         QStringLiteral("unsupported store type \"%1\"").arg(type)});
        return nullptr;
    }
    if (m_store) {
        setError(error, {StoreError::CannotOpen, QStringLiteral("the coordinator has a store")});
        return nullptr;
    }
    SqliteStore::OpenOptions open;
    // Inferred mapping is the only kind there is: both options must allow it.
    open.migrate =
        options.value(RecordStore::MigratePersistentStoresAutomaticallyOption).toBool() &&
        options.value(RecordStore::InferMappingModelAutomaticallyOption).toBool();
    // Taken before the file is opened, because opening may create or migrate it, and no other
    // process may have it open meanwhile. The lock is held by this local until the open has
    // succeeded, so each early return below lets go of it.
    auto lock = StoreLock::acquire(path);
    if (!lock) {
        setError(error, lock.error());
        return nullptr;
    }
    open.checkIntegrity = lock.value()->previousHolderEndedUncleanly();
    StoreError failure;
    m_store = SqliteStore::open(path, m_model, open, &failure);
    if (!m_store) {
        // Still to be checked at the next open; a lock file made for nothing is removed.
        if (open.checkIntegrity)
            lock.value()->keepUncleanMark();
        else
            lock.value()->removeFileOnRelease();
        setError(error, failure);
        return nullptr;
    }
    // The lock and the description are kept once the open has succeeded. After a failure m_store
    // is null again and no lock is held, so the caller may try once more, for example with other
    // options.
    m_lock = lock.value();
    m_persistentStore = std::make_unique<PersistentStore>();
    m_persistentStore->m_type = type;
    m_persistentStore->m_path = path;
    m_persistentStore->m_options = options;
    m_persistentStore->m_identifier = m_store->identifier();
    return m_persistentStore.get();
}

// Holds one store or none. The pointer stays owned by the coordinator and is valid as long as it
// is.
QList<PersistentStore *> PersistentStoreCoordinator::persistentStores() const
{
    return m_persistentStore ? QList<PersistentStore *>{m_persistentStore.get()}
                             : QList<PersistentStore *>{};
}

// What the steps of one import changed so far, as URIs for the notification. It belongs to a
// single call of importChanges() and is dropped if the import fails.
struct PersistentStoreCoordinator::ImportedURIs {
    QStringList inserted;
    QStringList updated;
    QStringList deleted;
};

namespace {

// The steps of an import of changes known in advance: one write.
class OneStepImport : public ImportTransaction {
public:
    explicit OneStepImport(const ImportedChanges &changes) : m_changes(changes) {}
    Step nextChanges(SqliteStore &, ImportedChanges *changes, StoreError *) override
    {
        // The loop in importChanges() asks again after each write, so the first call hands over
        // the changes and the second ends the import.
        if (m_written)
            return Step::Done;
        m_written = true;
        *changes = m_changes;
        return Step::Write;
    }
    bool didWrite(SqliteStore &, const QList<qint64> &, StoreError *) override { return true; }

private:
    // A reference, not a copy: the caller's changes must outlive this object, which they do as it
    // lives inside one call of importChanges().
    const ImportedChanges &m_changes;
    bool m_written = false;
};

} // namespace

bool PersistentStoreCoordinator::importChanges(const ImportedChanges &changes, StoreError *error)
{
    OneStepImport steps(changes);
    return importChanges(steps, error);
}

bool PersistentStoreCoordinator::importChanges(ImportTransaction &steps, StoreError *error)
{
    ImportedURIs uris;
    {
        // Covers opening the import connection and the whole transaction. The block ends before
        // didCommit() and the notification, so an observer that starts another import on this
        // thread does not lock the mutex twice.
        std::lock_guard lock(m_importMutex);
        if (!m_persistentStore) {
            setError(error, {StoreError::NoPersistentStore,
                             QStringLiteral("the coordinator has no store to import into")});
            return false;
        }
        if (!m_importStore) {
            // Neither migrates nor creates: addPersistentStore() has already done what was needed,
            // and a file that has vanished since must not be replaced by an empty one.
            m_importStore = SqliteStore::open(m_persistentStore->path(), m_model,
                                              {/*migrate*/ false, /*create*/ false}, error);
            if (!m_importStore)
                return false;
        }
        SqliteStore &store = *m_importStore;
        // Declared after the mutex lock, so it ends before the mutex is released. Each return
        // below that comes before commit() gives up all steps written so far, not just the failing
        // one.
        Transaction transaction(store, error);
        if (!transaction.isActive())
            return false;
        // A step may read what earlier steps wrote, since they share this connection. didWrite()
        // runs before the next nextChanges(), which is how a later step can use the key of a
        // record inserted earlier as a relationship value.
        for (;;) {
            ImportedChanges changes;
            const ImportTransaction::Step step = steps.nextChanges(store, &changes, error);
            if (step == ImportTransaction::Step::Failed)
                return false;
            if (step == ImportTransaction::Step::Done)
                break;
            QList<qint64> insertedKeys;
            if (!writeImport(store, changes, &uris, &insertedKeys, error) ||
                !steps.didWrite(store, insertedKeys, error))
                return false;
        }
        if (!transaction.commit(error))
            return false;
    }
    steps.didCommit();
    // A record inserted in one step and completed in a later one is only inserted.
    const QSet<QString> inserted(uris.inserted.begin(), uris.inserted.end());
    uris.updated.removeIf([&](const QString &uri) { return inserted.contains(uri); });
    // One record can be reported several times, by updates in different steps or because several
    // deletes cleared references it held.
    uris.updated.removeDuplicates();
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(
            RecordStore::PersistentStoreDidImportUbiquitousContentChangesNotification),
        QVariant::fromValue(static_cast<QObject *>(this)),
        {{QStringLiteral("inserted"), uris.inserted},
         {QStringLiteral("updated"), uris.updated},
         {QStringLiteral("deleted"), uris.deleted}});
    return true;
}

// Writes one step's changes: inserts, then updates, then deletes. It returns false with the error
// set at the first failure and undoes nothing itself; the caller's transaction does that.
bool PersistentStoreCoordinator::writeImport(SqliteStore &store, const ImportedChanges &changes,
                                             ImportedURIs *uris, QList<qint64> *insertedKeys,
                                             StoreError *error)
{
    RowStore rows(store);
    const QString identifier = store.identifier();
    const auto uri = [&](const QString &entity, qint64 key) {
        return ManagedObjectID(identifier, entity, key, 0).URIRepresentation();
    };
    const auto entityOf = [&](const QString &name) {
        const EntityDescription *entity = m_model->entity(name);
        if (!entity)
            setError(error, {StoreError::InvalidKey, QStringLiteral("no entity \"%1\"").arg(name)});
        return entity;
    };
    // `values` by property index, and the indexes given; unknown keys and to-many
    // relationships fail the import.
    const auto valuesOf = [&](const EntityDescription &entity, const QVariantHash &values,
                              RowStore::Values *row, QList<int> *indexes) {
        *row = RowStore::Values(entity.propertyCount());
        for (auto it = values.begin(); it != values.end(); ++it) {
            const int index = entity.propertyIndex(it.key());
            const RelationshipDescription *r = entity.relationship(it.key());
            // An index below zero means the entity has no such property. A to-many relationship
            // has no single key that could be stored in the row.
            if (index < 0 || (r && r->toMany)) {
                setError(error,
                         {StoreError::InvalidKey,
                          QStringLiteral("%1 has no key \"%2\"").arg(entity.name, it.key())});
                return false;
            }
            (*row)[index] =
                r ? (it.value().isValid() ? QVariant(it.value().toLongLong()) : QVariant())
                  : storedValue(it.value(), entity.attributes[index].type);
            // Lets an update tell a property given as null from one not given at all: both look
            // alike in the row, but only the first has its index here.
            indexes->append(index);
        }
        return true;
    };
    const auto fail = [&](const StoreError &failure) {
        setError(error, failure);
        return false;
    };

    for (const ImportedChanges::Insert &insert : changes.inserted) {
        const EntityDescription *entity = entityOf(insert.entityName);
        RowStore::Values values;
        QList<int> indexes;
        if (!entity || !valuesOf(*entity, insert.values, &values, &indexes))
            return false;
        const auto key = rows.insert(*entity, values);
        if (!key)
            return fail(key.error());
        // Appended in the order of `changes.inserted`, which didWrite() relies on to match keys to
        // its records.
        insertedKeys->append(key.value());
        uris->inserted.append(uri(entity->name, key.value()));
    }
    for (const ImportedChanges::Update &update : changes.updated) {
        const EntityDescription *entity = entityOf(update.entityName);
        RowStore::Values values;
        QList<int> indexes;
        if (!entity || !valuesOf(*entity, update.values, &values, &indexes))
            return false;
        // An update of a record this store does not have (deleted here) changes nothing.
        const Status status = rows.update(*entity, update.key, indexes, values);
        if (!status && status.error().code == StoreError::RecordGone)
            continue;
        if (!status)
            return fail(status.error());
        uris->updated.append(uri(entity->name, update.key));
    }
    for (const ImportedChanges::Delete &remove : changes.deleted) {
        const EntityDescription *entity = entityOf(remove.entityName);
        if (!entity)
            return false;
        // What pointed at the record is reported as updated.
        QList<RowStore::Reference> cleared;
        bool found = false;
        if (const Status status = rows.remove(*entity, remove.key, &cleared, &found); !status)
            return fail(status.error());
        for (const auto &[other, key] : std::as_const(cleared))
            uris->updated.append(uri(other->name, key));
        // Deleting a record that is not there is no error, but it is not announced either.
        if (found)
            uris->deleted.append(uri(entity->name, remove.key));
    }
    return true;
}
