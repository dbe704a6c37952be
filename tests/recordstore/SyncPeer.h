/*
 * Plays one computer inside a test process: it opens a store, puts a context on it and runs a sync
 * engine against a container folder shared with other peers. Imports arrive as notifications from
 * the coordinator, are queued on the context and are merged when events are processed, which
 * sync() does after each scan. close() followed by open() stands for a restart, since the store
 * file stays where it is.
 */
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/recordstore/FetchRequest.h"
#include "platform/recordstore/ManagedObject.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/PersistentStoreCoordinator.h"
#include "platform/recordstore/SyncEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// One computer in a sync test: a store file of its own, its context and its sync engine on a
// shared container. Imports are merged into the context on the main thread, as the
// application's stack does. Logs are looked for only when the test asks (sync()).
class SyncPeer {
public:
    SyncPeer(const QString &dataFolder, const QString &container) : m_container(container)
    {
        m_path = QDir(dataFolder).filePath("PageletCloud.sqlite");
        open();
    }
    ~SyncPeer() { close(); }

    static SyncConflictCopies noteCopies()
    {
        // Gives the values of the new record that keeps a losing text. Both texts go into a single
        // arg() call, so a "%1" or "%2" typed in a note is not taken for a placeholder.
        return {"Note", "noteText", [](const QString &losing, const QString &winning) {
                    return QVariantHash{
                        {"noteText", QString("Conflicting copy of \"%1\"\n%2")
                                         .arg(winning.section('\n', 0, 0), losing)}};
                }};
    }

    // Opens the store and starts syncing (again, after close()).
    void open(bool withSync = true)
    {
        StoreError error;
        auto model = ManagedObjectModel::fromBundle(
            ResourceBundle::main().pathForResource("Pagelet", "momd", "model"), &error);
        ASSERT_TRUE(model) << error.description().toStdString();
        m_coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        ASSERT_TRUE(
            m_coordinator->addPersistentStore(RecordStore::SQLiteStoreType, {}, m_path, {}, &error))
            << error.description().toStdString();
        m_context = std::make_unique<ManagedObjectContext>();
        m_context->setPersistentStoreCoordinator(m_coordinator);
        // Registered before the engine starts, so imports made during the start are seen too. All
        // peers share the default centre, and naming this coordinator keeps the others' imports
        // out of the count.
        m_token = NotificationCenter::defaultCenter().addObserver(
            RecordStore::PersistentStoreDidImportUbiquitousContentChangesNotification,
            m_coordinator.get(), nullptr, [this](const Notification &notification) {
                // Plain pointers, taken now and used when the block runs. They stay valid because
                // close() runs the queued blocks before it destroys the engine and the context.
                ManagedObjectContext *context = m_context.get();
                SyncEngine *engine = m_engine.get();
                context->performBlock([this, context, engine, notification] {
                    // The engine goes first, while the context still holds its own unsaved texts;
                    // after the merge there would be nothing left to compare. There is no engine
                    // when the store was opened without syncing.
                    if (engine)
                        engine->keepTextsOverriddenInMemory(*context, notification);
                    context->mergeChangesFromContextDidSaveNotification(notification);
                    ++imports;
                });
            });
        if (withSync)
            startSync();
    }

    void startSync()
    {
        SyncEngine::Options options;
        options.conflictCopies = noteCopies();
        options.watchFolder = false;
        // The limits are read here only, so a test that changes one of them must close and open
        // the peer again.
        options.recordsPerLog = recordsPerLog;
        options.logsBeforeSnapshot = logsBeforeSnapshot;
        options.changesPerImport = changesPerImport;
        m_engine = std::make_unique<SyncEngine>(m_coordinator, m_container, options);
        StoreError error;
        ASSERT_TRUE(m_engine->start(&error)) << error.description().toStdString();
    }

    // The order matters: no new notifications, then the merges already queued, then the engine,
    // and the context and coordinator last.
    void close()
    {
        NotificationCenter::defaultCenter().removeObserver(m_token);
        QCoreApplication::processEvents(); // merges still queued
        m_engine.reset();
        m_context.reset();
        m_coordinator.reset();
    }

    ManagedObjectContext &context() { return *m_context; }
    SyncEngine &engine() { return *m_engine; }
    // Needs a running engine, as do engine() and sync(); after open(false) there is none.
    QString deviceFolder() const
    {
        return QDir(m_engine->contentFolder()).filePath(m_engine->deviceID());
    }

    ManagedObject *note(const QString &text)
    {
        ManagedObject *n = m_context->insertNewObjectForEntityForName("Note");
        n->setValue(text, "noteText");
        return n;
    }
    ManagedObject *folder(const QString &name)
    {
        ManagedObject *f = m_context->insertNewObjectForEntityForName("Folder");
        f->setValue(name, "folderName");
        return f;
    }

    // Records the failure with the store's own message and also returns it, so that a test can
    // stop with ASSERT_TRUE.
    bool save()
    {
        StoreError error;
        const bool ok = m_context->save(&error);
        EXPECT_TRUE(ok) << error.description().toStdString();
        return ok;
    }

    // Applies the logs that are in the container now, and merges them.
    void sync()
    {
        m_engine->scanNow();
        // The scan only queues the merges. Without this the context would still show the state
        // before the import.
        QCoreApplication::processEvents();
    }

    QList<ManagedObject *> fetch(const QString &entity)
    {
        const auto result = m_context->executeFetchRequest(FetchRequest(entity));
        EXPECT_TRUE(result);
        // A failed fetch is recorded as a test failure and then treated as an empty list, so
        // callers can loop over it.
        return result.value_or(QList<ManagedObject *>{});
    }
    ManagedObject *noteWithText(const QString &text)
    {
        // Gives the first match in fetch order, or null when no note has exactly this text.
        for (ManagedObject *n : fetch("Note")) {
            if (n->valueForKey("noteText").toString() == text)
                return n;
        }
        return nullptr;
    }
    // The notes' texts, sorted.
    QStringList texts()
    {
        QStringList result;
        for (ManagedObject *n : fetch("Note"))
            result.append(n->valueForKey("noteText").toString());
        // Plain QString order, independent of the locale, and expected lists must be written in
        // it: "other" comes before "v2".
        std::sort(result.begin(), result.end());
        return result;
    }

    // Counts merges that have finished, not files read, and is never set back.
    int imports = 0;
    // High enough that a test with a handful of records gets one log for each save, no snapshot
    // and undivided imports unless it lowers them.
    int recordsPerLog = 2000;
    int logsBeforeSnapshot = 500;
    int changesPerImport = 5000;

private:
    QString m_container;
    QString m_path;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    std::unique_ptr<ManagedObjectContext> m_context;
    std::unique_ptr<SyncEngine> m_engine;
    ObserverToken m_token = 0;
};
