/*
 * Passes nearly every call straight to the ContextEngine it owns, so the records and their unsaved
 * state live there, not here. The parts handled here are the editor list, which is kept in the
 * engine, and performBlock, which goes through the Qt event queue of the context's thread.
 */
#include "platform/recordstore/ManagedObjectContext.h"

#include "platform/foundation/Editor.h"
#include "platform/recordstore/ContextEngine.h"
#include "platform/recordstore/ManagedObject.h"
#include "platform/recordstore/PersistentStoreCoordinator.h"
#include "platform/recordstore/UndoManager.h"

// Members are initialised in declaration order, engine first, so the undo manager and merge policy
// are not yet set while the engine's constructor runs; it must not read them through `this`.
ManagedObjectContext::ManagedObjectContext(QObject *parent)
    : QObject(parent), m_engine(std::make_unique<ContextEngine>(this)),
      m_undoManager(new UndoManager(this))
{}

// The engine owns the records; they go before the coordinator they were read from.
ManagedObjectContext::~ManagedObjectContext() = default;

void ManagedObjectContext::setPersistentStoreCoordinator(
    std::shared_ptr<PersistentStoreCoordinator> coordinator)
{
    m_engine->setCoordinator(std::move(coordinator));
}

PersistentStoreCoordinator *ManagedObjectContext::persistentStoreCoordinator() const
{
    return m_engine->coordinator();
}

ManagedObject *ManagedObjectContext::insertNewObjectForEntityForName(const QString &entityName)
{
    return m_engine->insert(entityName);
}

void ManagedObjectContext::deleteObject(ManagedObject *object)
{
    m_engine->remove(object);
}

std::optional<QList<ManagedObject *>>
ManagedObjectContext::executeFetchRequest(const FetchRequest &request, StoreError *error)
{
    return m_engine->fetch(request, error);
}

std::optional<qsizetype> ManagedObjectContext::countForFetchRequest(const FetchRequest &request,
                                                                    StoreError *error)
{
    return m_engine->count(request, error);
}

void ManagedObjectContext::objectDidBeginEditing(Editor *editor)
{
    // Registering twice keeps one entry, so commitEditing asks an editor once.
    if (editor && !m_engine->editors.contains(editor))
        m_engine->editors.append(editor);
}

void ManagedObjectContext::objectDidEndEditing(Editor *editor)
{
    m_engine->editors.removeAll(editor);
}

bool ManagedObjectContext::commitEditing()
{
    // An editor may end editing (and unregister) while it commits.
    const QList<Editor *> editors = m_engine->editors;
    // The loop walks a copy because commits may change the live list. The lookup there comes
    // before the call: if A's commit unregisters B, B is skipped and its pointer never followed.
    // The first refusal stops the loop, and editors already committed stay committed.
    for (Editor *editor : editors) {
        if (m_engine->editors.contains(editor) && !editor->commitEditing())
            return false;
    }
    return true;
}

bool ManagedObjectContext::save(StoreError *error)
{
    return m_engine->save(error);
}

void ManagedObjectContext::rollback()
{
    m_engine->rollback();
}

bool ManagedObjectContext::hasChanges() const
{
    return m_engine->hasChanges();
}

QList<ManagedObject *> ManagedObjectContext::insertedObjects() const
{
    return m_engine->inserted();
}

QList<ManagedObject *> ManagedObjectContext::updatedObjects() const
{
    return m_engine->updated();
}

QList<ManagedObject *> ManagedObjectContext::deletedObjects() const
{
    return m_engine->deleted();
}

ManagedObject *ManagedObjectContext::objectWithURI(const QString &uri)
{
    return m_engine->objectWithURI(uri);
}

void ManagedObjectContext::mergeChangesFromContextDidSaveNotification(
    const Notification &notification)
{
    m_engine->merge(notification);
}

void ManagedObjectContext::performBlock(std::function<void()> block)
{
    // Queued even when called on the context's own thread, so the block never runs before this
    // returns. It needs a running event loop there, and is dropped if the context is destroyed
    // first.
    QMetaObject::invokeMethod(this, std::move(block), Qt::QueuedConnection);
}
