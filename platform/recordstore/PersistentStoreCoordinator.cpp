#include "platform/recordstore/PersistentStoreCoordinator.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/ManagedObjectID.h"
#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/SqliteStore.h"

#include <QSet>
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

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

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
    m_store = SqliteStore::open(path, m_model, open, error);
    if (!m_store)
        return nullptr;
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
        if (m_written)
            return Step::Done;
        m_written = true;
        *changes = m_changes;
        return Step::Write;
    }
    bool didWrite(SqliteStore &, const QList<qint64> &, StoreError *) override { return true; }

private:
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
        Transaction transaction(store, error);
        if (!transaction.isActive())
            return false;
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

bool PersistentStoreCoordinator::writeImport(SqliteStore &store, const ImportedChanges &changes,
                                             ImportedURIs *uris, QList<qint64> *insertedKeys,
                                             StoreError *error)
{
    const QString identifier = store.identifier();
    const auto uri = [&](const QString &entity, qint64 key) {
        return ManagedObjectID(identifier, entity, key, 0).URIRepresentation();
    };
    // Binds `values` by key; unknown keys and to-many relationships fail the import.
    // Values stored separately go to `separate`, by attribute.
    const auto columnsOf = [&](const EntityDescription &entity, const QVariantHash &values,
                               QStringList *names, QVariantList *bound,
                               QList<std::pair<const AttributeDescription *, QVariant>> *separate) {
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (const AttributeDescription *a = entity.attribute(it.key())) {
                const QVariant value = sqlValue(storedValue(it.value(), a->type), a->type);
                if (a->storedSeparately) {
                    separate->append({a, value});
                    continue;
                }
                names->append(SqliteStore::quoted(a->name));
                bound->append(value);
            } else if (const RelationshipDescription *r = entity.relationship(it.key());
                       r && !r->toMany) {
                names->append(SqliteStore::quoted(r->name));
                bound->append(it.value().isValid() ? QVariant(it.value().toLongLong())
                                                   : QVariant());
            } else {
                setError(error,
                         {StoreError::InvalidKey,
                          QStringLiteral("%1 has no key \"%2\"").arg(entity.name, it.key())});
                return false;
            }
        }
        return true;
    };
    const auto run = [&](const QString &sql, const QVariantList &bound) {
        Statement statement = store.prepare(sql, error);
        if (!statement.isValid())
            return false;
        for (int i = 0; i < bound.size(); ++i)
            statement.bindVariant(i + 1, bound[i]);
        statement.step();
        if (statement.hasError()) {
            setError(error, statement.error());
            return false;
        }
        return true;
    };
    const auto entityOf = [&](const QString &name) {
        const EntityDescription *entity = m_model->entity(name);
        if (!entity)
            setError(error, {StoreError::InvalidKey, QStringLiteral("no entity \"%1\"").arg(name)});
        return entity;
    };

    const auto writeSeparate =
        [&](const EntityDescription &entity, qint64 key,
            const QList<std::pair<const AttributeDescription *, QVariant>> &separate) {
            for (const auto &[attribute, value] : separate) {
                const QString table = SqliteStore::separateTable(entity, *attribute);
                const bool ok =
                    value.isValid()
                        ? run(QStringLiteral("INSERT OR REPLACE INTO %1 (\"pk\", \"value\") "
                                             "VALUES (?, ?)")
                                  .arg(table),
                              {QVariant(key), value})
                        : run(QStringLiteral("DELETE FROM %1 WHERE \"pk\" = ?").arg(table),
                              {QVariant(key)});
                if (!ok)
                    return false;
            }
            return true;
        };

    for (const ImportedChanges::Insert &insert : changes.inserted) {
        const EntityDescription *entity = entityOf(insert.entityName);
        QStringList names;
        QVariantList bound;
        QList<std::pair<const AttributeDescription *, QVariant>> separate;
        if (!entity || !columnsOf(*entity, insert.values, &names, &bound, &separate))
            return false;
        const QString sql =
            names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES")
                                  .arg(SqliteStore::quoted(entity->name))
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(SqliteStore::quoted(entity->name), names.join(", "),
                                       QStringList(names.size(), QStringLiteral("?")).join(", "));
        if (!run(sql, bound))
            return false;
        const qint64 key = store.lastInsertKey();
        insertedKeys->append(key);
        if (!writeSeparate(*entity, key, separate))
            return false;
        uris->inserted.append(uri(entity->name, key));
    }
    for (const ImportedChanges::Update &update : changes.updated) {
        const EntityDescription *entity = entityOf(update.entityName);
        QStringList names;
        QVariantList bound;
        QList<std::pair<const AttributeDescription *, QVariant>> separate;
        if (!entity || !columnsOf(*entity, update.values, &names, &bound, &separate))
            return false;
        // An update of a record this store does not have changes nothing.
        bound.append(QVariant(update.key));
        if (!run(QStringLiteral("UPDATE %1 SET %2 WHERE pk = ?")
                     .arg(SqliteStore::quoted(entity->name),
                          names.isEmpty()
                              ? QStringLiteral("pk = pk")
                              : names.join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ?")),
                 bound))
            return false;
        if (store.changes() == 0)
            continue;
        if (!writeSeparate(*entity, update.key, separate))
            return false;
        uris->updated.append(uri(entity->name, update.key));
    }
    for (const ImportedChanges::Delete &remove : changes.deleted) {
        const EntityDescription *entity = entityOf(remove.entityName);
        if (!entity)
            return false;
        // Nullify what points at the record, and report those records as updated.
        for (const EntityDescription &other : m_model->entities()) {
            for (const RelationshipDescription &r : other.relationships) {
                if (r.toMany || r.destinationEntity != entity->name)
                    continue;
                Statement select = store.prepare(
                    QStringLiteral("SELECT pk FROM %1 WHERE %2 = ?")
                        .arg(SqliteStore::quoted(other.name), SqliteStore::quoted(r.name)),
                    error);
                if (!select.isValid())
                    return false;
                select.bindInteger(1, remove.key);
                while (select.step())
                    uris->updated.append(uri(other.name, select.integer(0)));
                if (!run(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 = ?")
                             .arg(SqliteStore::quoted(other.name), SqliteStore::quoted(r.name)),
                         {QVariant(remove.key)}))
                    return false;
            }
        }
        if (!run(QStringLiteral("DELETE FROM %1 WHERE pk = ?")
                     .arg(SqliteStore::quoted(entity->name)),
                 {QVariant(remove.key)}))
            return false;
        if (store.changes() == 0)
            continue;
        uris->deleted.append(uri(entity->name, remove.key));
        for (const AttributeDescription &a : entity->attributes) {
            if (a.storedSeparately && !writeSeparate(*entity, remove.key, {{&a, QVariant()}}))
                return false;
        }
    }
    return true;
}
