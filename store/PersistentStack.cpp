/*
 * Opens the SQLite store of notes and folders, gives the program a context to work in and, when a
 * sync folder is set, keeps the store in step with it. Setup builds the model, the coordinator and
 * the import observer, then adds the store and starts the engine; a failure on the way is logged
 * and ends it there. Imports are reported on the importing thread, passed to the main thread,
 * merged into the context and then announced.
 */
#include "store/PersistentStack.h"

#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/ManagedObjectModel.h"
#include "platform/recordstore/PersistentStoreCoordinator.h"
#include "platform/recordstore/SyncEngine.h"
#include "store/Folder.h"
#include "store/Note.h"
#include "store/NoteText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Created by the first sharedInstance() call; pointers got from it are dead after
// resetSharedInstance().
PersistentStack *s_shared = nullptr;

const QString kStoreFileName = QStringLiteral("PageletCloud.sqlite");
const QString kContentName = QStringLiteral("JotmarkCloudData");
// The defaults key of the sync folder's path; sync is off unless it names an existing directory.
const QString kSyncFolderKey = QStringLiteral("syncFolderPath");

// A readable form of a notification's user info for the log: {key = value; ...}, lists in
// parentheses.
QString describe(const QVariant &value)
{
    // Maps and lists are described recursively: a map with key a and the list 1, 2 gives "{a = (1,
    // 2);}".
    if (value.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        QStringList entries;
        for (auto it = map.begin(); it != map.end(); ++it)
            entries.append(QStringLiteral("%1 = %2;").arg(it.key(), describe(it.value())));
        return QStringLiteral("{") + entries.join(' ') + QStringLiteral("}");
    }
    // Strings are kept out of this branch so that they are logged as text.
    if (value.canConvert<QVariantList>() && value.metaType().id() != QMetaType::QString) {
        QStringList items;
        for (const QVariant &item : value.toList())
            items.append(describe(item));
        return QStringLiteral("(") + items.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    return value.toString();
}

} // namespace

PersistentStack *PersistentStack::sharedInstance()
{
    if (!s_shared)
        s_shared = new PersistentStack;
    return s_shared;
}

void PersistentStack::resetSharedInstance()
{
    delete s_shared;
    s_shared = nullptr;
}

PersistentStack::PersistentStack(const QString &dataDirectory, QObject *parent)
    : QObject(parent), m_dataDirectory(dataDirectory)
{
    setupManagedObjectContext();
}

PersistentStack::~PersistentStack()
{
    // Waits for an import handler running on another thread: none runs against a stack that
    // is being destroyed.
    NotificationCenter::defaultCenter().removeObserver(m_importObserver);
}

void PersistentStack::setManagedObjectContext(ManagedObjectContext *context)
{
    // Without this check, setting the current context again would delete the very object being
    // kept.
    if (context == m_context)
        return;
    // The stack takes ownership of the new context and deletes the old one, so pointers to the old
    // context must not be used afterwards.
    if (context)
        context->setParent(this);
    delete m_context;
    m_context = context;
}

void PersistentStack::setupManagedObjectContext()
{
    m_context = new ManagedObjectContext(this);
    m_context->setMergePolicy(MergePolicy::MergeByPropertyObjectTrump);
    const std::shared_ptr<ManagedObjectModel> model = managedObjectModel();
    if (!model)
        return; // logged by managedObjectModel(); the context has no coordinator
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    m_context->setPersistentStoreCoordinator(coordinator);
    Log::write(cloudStoreURL().toString());
    // Registered before the store is added and sync starts, so that no import from either is
    // missed. Passing the coordinator limits it to this stack's own store.
    m_importObserver = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(
            RecordStore::PersistentStoreDidImportUbiquitousContentChangesNotification),
        coordinator.get(), this, [this](const Notification &notification) {
            persistentStoreDidImportUbiquitousContentChanges(notification);
        });
    // Both sets of options open the same file, so turning sync on or off keeps the notes.
    const QVariantMap options = isiCloudAvailable() ? cloudOptions() : localOptions();
    // On failure the context keeps its coordinator but this store is not added; the reason stays
    // in m_storeError and sync is not started.
    if (!coordinator->addPersistentStore(RecordStore::SQLiteStoreType, QString(),
                                         cloudStoreURL().toLocalFile(), options, &m_storeError)) {
        Log::write(QStringLiteral("error: %1").arg(m_storeError.description()));
        return;
    }
    // Only cloudOptions() sets this key, so its presence means the sync folder was there.
    if (options.contains(RecordStore::PersistentStoreUbiquitousContentNameKey))
        startSync(coordinator);
}

void PersistentStack::startSync(const std::shared_ptr<PersistentStoreCoordinator> &coordinator)
{
    SyncEngine::Options options;
    // A note text that loses to one edited on another computer since they last agreed is
    // kept as a new note in the same folder.
    options.conflictCopies = {
        QStringLiteral("Note"), QStringLiteral("noteText"),
        [](const QString &losingText, const QString &winningText) {
            // For a winning text titled Plan the copy begins with the line Conflicting copy of
            // “Plan”, followed by the whole losing text. Both values go into one arg() call
            // because chained calls would also replace a "%2" that occurs in the title.
            return QVariantHash{
                {QStringLiteral("noteText"),
                 QStringLiteral("Conflicting copy of \u201c%1\u201d\n%2")
                     .arg(NoteText::title(winningText), losingText)},
                {QStringLiteral("timeStamp"), QDateTime::currentDateTimeUtc()},
            };
        }};
    // Set before it starts: its imports reach the handler, which reads it, from its thread.
    m_sync = std::make_unique<SyncEngine>(coordinator, ubiquityContainerPath(), options);
    StoreError error;
    // A failed start is not fatal: the store stays open locally, and the empty m_sync tells the
    // import handler to skip the engine.
    if (!m_sync->start(&error)) {
        Log::write(QStringLiteral("sync: cannot sync the store: %1").arg(error.description()));
        m_sync.reset();
    }
}

std::shared_ptr<ManagedObjectModel> PersistentStack::managedObjectModel() const
{
    StoreError error;
    auto model = ManagedObjectModel::fromBundle(modelURL().toLocalFile(), &error);
    if (!model) {
        Log::write(QStringLiteral("error: %1").arg(error.description()));
        return nullptr;
    }
    // Records have to be created as these classes, since Folder::notes() and Note::folder() find
    // them with qobject_cast.
    model->setRecordFactory(QStringLiteral("Note"), [] { return new Note; });
    model->setRecordFactory(QStringLiteral("Folder"), [] { return new Folder; });
    return model;
}

QUrl PersistentStack::modelURL() const
{
    return ResourceBundle::main().urlForResource(QStringLiteral("Pagelet"), QStringLiteral("momd"),
                                                 QStringLiteral("model"));
}

QUrl PersistentStack::cloudStoreURL() const
{
    const QUrl url = localStoreURL();
    // SQLite creates a missing database file but not its directories, so the path is made before
    // the store is opened.
    QDir().mkpath(QFileInfo(url.toLocalFile()).absolutePath());
    return url;
}

QUrl PersistentStack::localStoreURL() const
{
    // A directory given to the constructor is used as it is, with no subfolder added.
    const QString directory =
        m_dataDirectory.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/jotmark-notes")
            : m_dataDirectory;
    return QUrl::fromLocalFile(QDir(directory).filePath(kStoreFileName));
}

QVariantMap PersistentStack::cloudOptions() const
{
    // Starts from the local options, so a synced store is migrated in the same way as a local one.
    QVariantMap options = localOptions();
    options.insert(RecordStore::PersistentStoreUbiquitousContentNameKey, kContentName);
    return options;
}

QVariantMap PersistentStack::localOptions() const
{
    return {{RecordStore::MigratePersistentStoresAutomaticallyOption, true},
            {RecordStore::InferMappingModelAutomaticallyOption, true}};
}

QString PersistentStack::ubiquityContainerPath() const
{
    return Defaults::standard().stringForKey(kSyncFolderKey);
}

bool PersistentStack::isiCloudAvailable() const
{
    const QString path = ubiquityContainerPath();
    // Checked on disk at the time of the call; a folder that appears later does not start sync in
    // a stack already set up.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

void PersistentStack::persistentStoreDidImportUbiquitousContentChanges(
    const Notification &notification)
{
    // Runs on the importing thread: only log and hand the merge to the main thread. The
    // context is read there, not here (the main thread may replace it meanwhile); a merge
    // still queued when the stack is destroyed is dropped with it.
    Log::write(
        QStringLiteral("-[PersistentStack persistentStoreDidImportUbiquitousContentChanges:]"));
    Log::write(describe(notification.userInfo));
    // The notification is captured by copy, because the queued call runs after this handler has
    // returned.
    QMetaObject::invokeMethod(
        this,
        [this, notification] {
            // setManagedObjectContext() may have left the stack without a context by now.
            if (!m_context)
                return;
            // Has to come before the merge, while the context still holds the texts from before
            // the import.
            if (m_sync)
                m_sync->keepTextsOverriddenInMemory(*m_context, notification);
            m_context->mergeChangesFromContextDidSaveNotification(notification);
            // Posted after the merge, so observers that read the context find the imported values.
            NotificationCenter::defaultCenter().post(QStringLiteral("kiCloudDataChanged"));
        },
        Qt::QueuedConnection);
}
