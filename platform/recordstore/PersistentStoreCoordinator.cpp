#include "platform/recordstore/PersistentStoreCoordinator.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/ManagedObjectID.h"
#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/RowStore.h"
#include "platform/recordstore/SqliteStore.h"
#include "platform/recordstore/StoreLock.h"

#include <QStringList>

namespace {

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
    const bool damaged =
        (m_store && m_store->isDamaged()) || (m_importStore && m_importStore->isDamaged());
    // The connections close before the lock that keeps other processes out is released.
    m_importStore.reset();
    m_store.reset();
    if (damaged && m_lock)
        m_lock->keepUncleanMark();
}

PersistentStore *PersistentStoreCoordinator::addPersistentStore(const QString &type,
                                                                const QString &configuration,
                                                                const QString &path,
                                                                const QVariantMap &options,
                                                                StoreError *error)
{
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
    m_lock = lock.value();
    m_persistentStore = std::make_unique<PersistentStore>();
    m_persistentStore->m_type = type;
    m_persistentStore->m_path = path;
    m_persistentStore->m_options = options;
    m_persistentStore->m_identifier = m_store->identifier();
    return m_persistentStore.get();
}

QList<PersistentStore *> PersistentStoreCoordinator::persistentStores() const
{
    return m_persistentStore ? QList<PersistentStore *>{m_persistentStore.get()}
                             : QList<PersistentStore *>{};
}

bool PersistentStoreCoordinator::importChanges(const ImportedChanges &changes, StoreError *error)
{
    QStringList inserted;
    QStringList updated;
    QStringList deleted;
    {
        std::lock_guard lock(m_importMutex);
        if (!m_persistentStore) {
            setError(error, {StoreError::NoPersistentStore,
                             QStringLiteral("the coordinator has no store to import into")});
            return false;
        }
        if (!m_importStore) {
            m_importStore = SqliteStore::open(m_persistentStore->path(), m_model,
                                              {/*migrate*/ false, /*create*/ false}, error);
            if (!m_importStore)
                return false;
        }
        SqliteStore &store = *m_importStore;
        RowStore rows(store);
        const QString identifier = store.identifier();
        const auto uri = [&](const QString &entity, qint64 key) {
            return ManagedObjectID(identifier, entity, key, 0).URIRepresentation();
        };
        const auto entityOf = [&](const QString &name) {
            const EntityDescription *entity = m_model->entity(name);
            if (!entity)
                setError(error,
                         {StoreError::InvalidKey, QStringLiteral("no entity \"%1\"").arg(name)});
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
                if (index < 0 || (r && r->toMany)) {
                    setError(error,
                             {StoreError::InvalidKey,
                              QStringLiteral("%1 has no key \"%2\"").arg(entity.name, it.key())});
                    return false;
                }
                (*row)[index] =
                    r ? (it.value().isValid() ? QVariant(it.value().toLongLong()) : QVariant())
                      : storedValue(it.value(), entity.attributes[index].type);
                indexes->append(index);
            }
            return true;
        };
        const auto fail = [&](const StoreError &failure) {
            setError(error, failure);
            return false;
        };

        Transaction transaction(store, error);
        if (!transaction.isActive())
            return false;
        for (const ImportedChanges::Insert &insert : changes.inserted) {
            const EntityDescription *entity = entityOf(insert.entityName);
            RowStore::Values values;
            QList<int> indexes;
            if (!entity || !valuesOf(*entity, insert.values, &values, &indexes))
                return false;
            const auto key = rows.insert(*entity, values);
            if (!key)
                return fail(key.error());
            inserted.append(uri(entity->name, key.value()));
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
            updated.append(uri(entity->name, update.key));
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
                updated.append(uri(other->name, key));
            if (found)
                deleted.append(uri(entity->name, remove.key));
        }
        if (!transaction.commit(error))
            return false;
    }
    updated.removeDuplicates();
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(
            RecordStore::PersistentStoreDidImportUbiquitousContentChangesNotification),
        QVariant::fromValue(static_cast<QObject *>(this)),
        {{QStringLiteral("inserted"), inserted},
         {QStringLiteral("updated"), updated},
         {QStringLiteral("deleted"), deleted}});
    return true;
}
