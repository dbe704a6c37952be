#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/StoreError.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class ManagedObjectContext;
class ManagedObjectModel;
class SyncEngine;

// The application's record store: one main-thread context over the model "Pagelet" and the
// store file $XDG_DATA_HOME/jotmark-notes/PageletCloud.sqlite, opened with sync options when a
// sync folder is configured (the defaults key "syncFolderPath" naming an existing folder).
// Imports into the store are merged on the main thread and announced as "kiCloudDataChanged".
class PersistentStack : public QObject {
    Q_OBJECT
public:
    // The one stack of the run, created and set up on the first call. Main thread only.
    static PersistentStack *sharedInstance();
    // Destroys the shared stack so the next sharedInstance() builds a new one (tests).
    static void resetSharedInstance();

    // Sets up a stack (initPersistentStack). `dataDirectory` overrides the folder of the store
    // file (tests); empty means $XDG_DATA_HOME/jotmark-notes.
    explicit PersistentStack(const QString &dataDirectory = {}, QObject *parent = nullptr);
    ~PersistentStack() override;

    ManagedObjectContext *managedObjectContext() const { return m_context; }
    void setManagedObjectContext(ManagedObjectContext *context);

    // A new model read from modelURL (null when it cannot be read).
    std::shared_ptr<ManagedObjectModel> managedObjectModel() const;
    QUrl modelURL() const;
    // The store file; cloudStoreURL creates its folder when missing.
    QUrl cloudStoreURL() const;
    QUrl localStoreURL() const;
    QVariantMap cloudOptions() const;
    QVariantMap localOptions() const;
    bool isiCloudAvailable() const;
    // The configured sync folder (the ubiquity container), or a null string.
    QString ubiquityContainerPath() const;

    // What keeps the store in step through the sync folder; null without one.
    SyncEngine *syncEngine() const { return m_sync.get(); }

    // The import handler: logs, then merges on the main thread and posts "kiCloudDataChanged".
    void persistentStoreDidImportUbiquitousContentChanges(const Notification &notification);

    // Why the store file could not be opened (no error when it was): the cause in plain
    // words, for the user to be told.
    StoreError storeError() const { return m_storeError; }

private:
    void setupManagedObjectContext();
    void startSync(const std::shared_ptr<class PersistentStoreCoordinator> &coordinator);

    QString m_dataDirectory;
    ManagedObjectContext *m_context = nullptr; // owned (QObject child)
    ObserverToken m_importObserver = 0;
    StoreError m_storeError;
    std::unique_ptr<SyncEngine> m_sync;
};
