#pragma once

#include "platform/recordstore/ContextFetchCache.h"
#include "platform/recordstore/FetchRequest.h"
#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/RecordRegistry.h"
#include "platform/recordstore/SavedChanges.h"
#include "platform/recordstore/StoreError.h"
#include "platform/recordstore/StoreResult.h"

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
class RowStore;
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
    // Loads a fault's row, and the separately stored value at `index` when it is not loaded
    // yet. A read that fails leaves the value unloaded (a later access tries again) and
    // reports the error; nothing is ever shown or written in place of a value not read.
    Status load(ManagedObject *object, int index);
    Status fulfill(ManagedObject *object);
    Status loadSeparate(ManagedObject *object, int index);
    // A record's row with its references as registered records; no value when it is gone.
    Result<std::optional<QList<QVariant>>> loadRow(const EntityDescription &entity, qint64 key);
    void reportFailure(const QString &what, const StoreError &error);
    // A record whose row was deleted behind the context's back is saved again as a new one.
    void reinsertGone(ManagedObject *object);
    Status writeChanges(RowStore rows, QHash<const ManagedObject *, qint64> *newKeys,
                        ManagedObject **gone);
    void changed();
    // The saved records' keys in sort order (or their count), from the walk of every record
    // kept in that order when the store has not changed since, else walked.
    std::optional<std::vector<qint64>> storeKeys(const EntityDescription &entity,
                                                 const ResolvedPredicate *predicate,
                                                 const QList<SortDescriptor> &sort, bool countOnly,
                                                 qint64 *count, StoreError *error);
    std::optional<std::vector<qint64>> walkKeys(const EntityDescription &entity,
                                                const ResolvedPredicate *predicate,
                                                const QList<SortDescriptor> &sort, bool countOnly,
                                                qint64 *count, StoreError *error);
    // Puts the runs of `keys` (walked in the order of the first sort key's order column)
    // whose records share a column of the table of ties in order by their whole values.
    Status orderTiedRuns(const EntityDescription &entity, const QList<SortDescriptor> &sort,
                         std::vector<qint64> *keys);
    // Puts the stored records from `from` to `to` of `keys`, whose first sort keys' order
    // columns are equal, in order by their whole stored values.
    Status orderTies(const EntityDescription &entity, const QList<SortDescriptor> &sort,
                     std::vector<qint64> *keys, std::size_t from, std::size_t to);
    int compareForSort(ManagedObject *a, ManagedObject *b, const EntityDescription &entity,
                       const QList<SortDescriptor> &sort);

    ManagedObjectContext *q;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    std::shared_ptr<const ManagedObjectModel> m_model;
    std::vector<std::unique_ptr<ManagedObject>> m_owned;
    RecordRegistry m_registry;
    OrderedKeysCache m_orderedKeys;
    QList<ManagedObject *> m_inserted;
    QList<ManagedObject *> m_touched; // saved records with values changed in memory
    QList<ManagedObject *> m_deleted;
    qint64 m_nextTemporaryKey = 1;
    bool m_checkpointBeforeSave = false; // the last save failed for space
};
