#pragma once

#include "platform/recordstore/FetchRequest.h"
#include "platform/recordstore/StoreError.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Editor;
class ManagedObject;
class PersistentStoreCoordinator;
class UndoManager;
struct Notification;

// How a save resolves values changed both in memory and in the store (by an import).
enum class MergePolicy {
    // Property by property, the values held in memory win; untouched ones keep the store's.
    MergeByPropertyObjectTrump,
};

// The record context of the main thread: inserts, deletes, fetches and saves records of one
// coordinator's store, tracks unsaved changes (visible to its own fetches at once), and offers
// rollback, undo and the merge of imported changes. Use it on the main thread only, except
// performBlock, which any thread may call.
class ManagedObjectContext : public QObject {
    Q_OBJECT
public:
    explicit ManagedObjectContext(QObject *parent = nullptr);
    ~ManagedObjectContext() override;

    void setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    PersistentStoreCoordinator *persistentStoreCoordinator() const;

    void setMergePolicy(MergePolicy policy) { m_mergePolicy = policy; }
    MergePolicy mergePolicy() const { return m_mergePolicy; }

    // A new empty record of the entity (null, with a log line, for an unknown entity).
    ManagedObject *insertNewObjectForEntityForName(const QString &entityName);
    // The record leaves fetches at once; relationships to it are nullified.
    void deleteObject(ManagedObject *object);

    // The matching records in sort order, unsaved changes included; nothing on failure.
    std::optional<QList<ManagedObject *>> executeFetchRequest(const FetchRequest &request,
                                                              StoreError *error = nullptr);
    std::optional<qsizetype> countForFetchRequest(const FetchRequest &request,
                                                  StoreError *error = nullptr);

    // Editors with pending edits register while they edit; commitEditing asks each to hand
    // its edit in and is false when one refuses.
    void objectDidBeginEditing(Editor *editor);
    void objectDidEndEditing(Editor *editor);
    bool commitEditing();

    // Writes every unsaved insert, change and delete in one transaction. On failure nothing
    // is written and the changes stay unsaved.
    bool save(StoreError *error = nullptr);
    // Undoes every unsaved insert, delete and change, and clears the undo manager.
    void rollback();
    bool hasChanges() const;

    QList<ManagedObject *> insertedObjects() const;
    QList<ManagedObject *> updatedObjects() const;
    QList<ManagedObject *> deletedObjects() const;

    // The record with this permanent URI, loaded lazily; null when the store has none.
    ManagedObject *objectWithURI(const QString &uri);

    // Shows the changes of an import notification (its user info, as the coordinator posts
    // it): imported inserts become fetchable, updated records reload the values they have not
    // changed in memory, deleted records leave the context.
    void mergeChangesFromContextDidSaveNotification(const Notification &notification);

    // Runs `block` later on the context's (main) thread; callable from any thread.
    void performBlock(std::function<void()> block);

    UndoManager *undoManager() const { return m_undoManager; }

signals:
    // Records were inserted, deleted or changed (by a setter, undo, rollback or merge).
    void objectsDidChange();
    // A stored value could not be read. The value stays unread (it reads as none, and a
    // change to it is refused) until a later access reads it.
    void readFailed(const StoreError &error);

private:
    friend class ManagedObject;
    friend class ContextEngine;

    std::unique_ptr<class ContextEngine> m_engine;
    UndoManager *m_undoManager = nullptr;
    MergePolicy m_mergePolicy = MergePolicy::MergeByPropertyObjectTrump;
};
