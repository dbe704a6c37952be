#pragma once

#include "platform/recordstore/FetchRequest.h"
#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/SavedChanges.h"
#include "platform/recordstore/StoreError.h"

#include <QHash>
#include <QList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class Editor;
class ManagedObject;
class ManagedObjectContext;
class PersistentStoreCoordinator;
class ResolvedPredicate;
class SqliteStore;
struct Notification;

// The working state of a context: the records it has registered (one object per stored
// record), the unsaved inserts, changes and deletes, and the fetch, save and merge logic.
class ContextEngine {
public:
    explicit ContextEngine(ManagedObjectContext *context);
    ~ContextEngine();

    void setCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    PersistentStoreCoordinator *coordinator() const { return m_coordinator.get(); }
    SqliteStore *store() const;
    QString storeIdentifier() const;

    ManagedObject *insert(const QString &entityName);
    void remove(ManagedObject *object);

    std::optional<QList<ManagedObject *>> fetch(const FetchRequest &request, StoreError *error);
    std::optional<qsizetype> count(const FetchRequest &request, StoreError *error);

    bool save(StoreError *error);
    void rollback();
    bool hasChanges() const;
    QList<ManagedObject *> inserted() const;
    QList<ManagedObject *> updated() const;
    QList<ManagedObject *> deleted() const;

    ManagedObject *objectWithURI(const QString &uri);
    void merge(const Notification &notification);

    // Record access (ManagedObject's accessors land here).
    QVariant value(const ManagedObject *object, int propertyIndex);
    void setValue(ManagedObject *object, int propertyIndex, const QVariant &value);
    QList<ManagedObject *> relatedObjects(const ManagedObject *object, int relationshipIndex);
    bool isUpdated(const ManagedObject *object) const;
    QVariantHash changedValues(const ManagedObject *object) const;

    QList<Editor *> editors;

private:
    struct Prepared;
    bool prepare(const FetchRequest &request, Prepared *prepared, StoreError *error);
    QList<ManagedObject *> memoryMatches(const Prepared &prepared);
    int entityRank(const EntityDescription *entity) const;
    SavedChanges savedChanges(const QHash<const ManagedObject *, qint64> &newKeys) const;
    void attachInserted(ManagedObject *object);
    void detachInserted(ManagedObject *object);
    void markDeleted(ManagedObject *object);
    void unmarkDeleted(ManagedObject *object);
    ManagedObject *create(const EntityDescription &entity);
    ManagedObject *registered(const EntityDescription &entity, qint64 key, bool fault = true);
    void fulfill(ManagedObject *object);
    // Loads the separately stored value at `index` when it is not loaded yet.
    void loadSeparate(ManagedObject *object, int index);
    bool readSeparate(const EntityDescription &entity, int attributeIndex, qint64 key,
                      QVariant *value);
    bool writeSeparate(const EntityDescription &entity, int attributeIndex, qint64 key,
                       const QVariant &value, StoreError *error);
    bool loadRow(const EntityDescription &entity, qint64 key, QList<QVariant> *values, bool *found);
    void changed();
    std::optional<std::vector<qint64>> storeKeys(const EntityDescription &entity,
                                                 const ResolvedPredicate *predicate,
                                                 const QList<SortDescriptor> &sort, bool countOnly,
                                                 qint64 *count, StoreError *error);
    int compareForSort(ManagedObject *a, ManagedObject *b, const EntityDescription &entity,
                       const QList<SortDescriptor> &sort);

    ManagedObjectContext *q;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    std::shared_ptr<const ManagedObjectModel> m_model;
    std::vector<std::unique_ptr<ManagedObject>> m_owned;
    QHash<const EntityDescription *, QHash<qint64, ManagedObject *>> m_registry;
    QList<ManagedObject *> m_inserted;
    QList<ManagedObject *> m_touched; // saved records with values changed in memory
    QList<ManagedObject *> m_deleted;
    qint64 m_nextTemporaryKey = 1;
};
