/*
 * Opens stacks on store files on disk and checks which options the store gets with and without a
 * usable sync folder, then how imported changes reach a live context. The import tests hand
 * changes to a coordinator, run the main event loop until the fixture's observer has recorded a
 * kiCloudDataChanged announcement, and only then look at the records. Looking sooner would miss
 * the merge, which is queued for the main thread. The shared stack and the defaults are
 * process-wide, so the first fixture clears both after each test.
 */
#include "store/PersistentStack.h"

#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/PersistentStoreCoordinator.h"
#include "store/Folder.h"
#include "store/Note.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Spelled out here instead of being asked of the stack, so that a change of the stack's own path
// makes the tests fail.
QString defaultStorePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           "/jotmark-notes/PageletCloud.sqlite";
}

// Gives null both without a coordinator and without an open store, so callers assert on the result
// before they use it.
PersistentStore *storeOf(const PersistentStack &stack)
{
    PersistentStoreCoordinator *coordinator =
        stack.managedObjectContext()->persistentStoreCoordinator();
    return coordinator && !coordinator->persistentStores().isEmpty()
               ? coordinator->persistentStores().first()
               : nullptr;
}

class PersistentStackTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Without this, sharedInstance() in the next test would return the stack built here, with
        // the options chosen for this test's defaults.
        PersistentStack::resetSharedInstance();
        Defaults::standard().removeObjectForKey("syncFolderPath");
    }
};

TEST_F(PersistentStackTest, OpensTheStoreInTheDataFolderWithLocalOptions)
{
    // Removes the whole data folder first, so the file found below must have been created by this
    // stack and not by an earlier run.
    QDir(QFileInfo(defaultStorePath()).absolutePath()).removeRecursively();
    Log::Capture log;
    PersistentStack *stack = PersistentStack::sharedInstance();
    EXPECT_EQ(PersistentStack::sharedInstance(), stack);
    EXPECT_EQ(stack->managedObjectContext(),
              PersistentStack::sharedInstance()->managedObjectContext());

    EXPECT_TRUE(QFileInfo::exists(defaultStorePath()));
    EXPECT_EQ(stack->cloudStoreURL().toLocalFile(), defaultStorePath());
    EXPECT_TRUE(log.lines().contains(QUrl::fromLocalFile(defaultStorePath()).toString()));
    EXPECT_FALSE(stack->isiCloudAvailable());
    PersistentStore *store = storeOf(*stack);
    ASSERT_TRUE(store);
    // Comparing with localOptions() alone would still pass if those options held the cloud key,
    // hence the separate check for its absence.
    EXPECT_EQ(store->options(), stack->localOptions());
    EXPECT_FALSE(store->options().contains(RecordStore::PersistentStoreUbiquitousContentNameKey));
    EXPECT_EQ(stack->managedObjectContext()->mergePolicy(),
              MergePolicy::MergeByPropertyObjectTrump);
}

TEST_F(PersistentStackTest, ASyncFolderOpensTheSameFileWithCloudOptions)
{
    QTemporaryDir container;
    // Set before the first sharedInstance() call, because the store is opened with the options
    // that fit the defaults at that moment.
    Defaults::standard().setString(container.path(), "syncFolderPath");
    PersistentStack *stack = PersistentStack::sharedInstance();
    EXPECT_TRUE(stack->isiCloudAvailable());
    PersistentStore *store = storeOf(*stack);
    ASSERT_TRUE(store);
    // The path is the one used without a sync folder, so turning sync on or off keeps the same
    // notes.
    EXPECT_EQ(store->path(), defaultStorePath());
    EXPECT_EQ(store->options().value(RecordStore::PersistentStoreUbiquitousContentNameKey),
              QVariant("JotmarkCloudData"));
    EXPECT_TRUE(
        store->options().value(RecordStore::MigratePersistentStoresAutomaticallyOption).toBool());
}

TEST_F(PersistentStackTest, AMissingSyncFolderMeansLocalOptions)
{
    // The default is set but names no existing folder: availability depends on the folder being
    // there, not on the key having a value.
    Defaults::standard().setString("/nonexistent/sync/folder", "syncFolderPath");
    PersistentStack stack;
    EXPECT_FALSE(stack.isiCloudAvailable());
    ASSERT_TRUE(storeOf(stack));
    EXPECT_EQ(storeOf(stack)->options(), stack.localOptions());
}

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_stack = std::make_unique<PersistentStack>(m_dir.path());
        // The observer is not tied to m_stack. AnotherCoordinatorsImportIsNotHandled relies on it
        // also hearing what a second stack announces.
        m_token = NotificationCenter::defaultCenter().addObserver(
            "kiCloudDataChanged", nullptr, nullptr, [this](const Notification &n) {
                Arrival arrival;
                arrival.onMainThread =
                    QThread::currentThread() == QCoreApplication::instance()->thread();
                arrival.hasObject = n.object.isValid();
                // Fetched inside the handler, to record what a listener can see at the very moment
                // of the announcement.
                const auto notes = context()->executeFetchRequest(FetchRequest("Note"));
                // A failed fetch is recorded as -1, to keep it apart from a fetch that found no
                // notes.
                arrival.notesSeen = notes ? notes->size() : -1;
                m_arrivals.append(arrival);
            });
    }
    // The handler captures the fixture, so it has to be removed before the fixture is destroyed.
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(m_token); }

    ManagedObjectContext *context() const { return m_stack->managedObjectContext(); }
    PersistentStoreCoordinator *coordinator() const
    {
        return context()->persistentStoreCoordinator();
    }

    // Imports from a thread of its own, as the sync engine does.
    void importFromWorker(const ImportedChanges &changes)
    {
        bool ok = false;
        std::thread worker([&] { ok = coordinator()->importChanges(changes); });
        // The join orders the worker's write to ok before the read below, so a plain bool is
        // enough.
        worker.join();
        ASSERT_TRUE(ok);
    }

    // The two flags start as the opposite of what the tests expect, so a field the handler failed
    // to fill shows up as a failure.
    struct Arrival {
        bool onMainThread = false;
        bool hasObject = true;
        qsizetype notesSeen = 0;
    };

    // Declared before m_stack and therefore destroyed after it: the folder is deleted only once
    // the stack that uses it is gone.
    QTemporaryDir m_dir;
    std::unique_ptr<PersistentStack> m_stack;
    ObserverToken m_token = 0;
    QList<Arrival> m_arrivals;
};

TEST_F(ImportTest, EachImportIsMergedThenAnnouncedOnceOnTheMainThread)
{
    Log::Capture log;
    ImportedChanges changes;
    changes.inserted.append({"Note", {{"noteText", "from the other computer"}}});
    importFromWorker(changes);
    // The join in importFromWorker() blocks the main thread without running its event loop, so the
    // queued merge cannot have run yet.
    EXPECT_TRUE(m_arrivals.isEmpty()) << "the merge waits for the main queue";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !m_arrivals.isEmpty(); }));
    // Runs what is still queued, so that a surplus announcement would be counted before the size
    // is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(m_arrivals.size(), 1);
    EXPECT_TRUE(m_arrivals[0].onMainThread);
    EXPECT_FALSE(m_arrivals[0].hasObject);
    EXPECT_EQ(m_arrivals[0].notesSeen, 1);
    EXPECT_TRUE(log.lines().contains(
        "-[PersistentStack persistentStoreDidImportUbiquitousContentChanges:]"));
    EXPECT_TRUE(log.contains("inserted = (jotmark-record://"));

    ImportedChanges second;
    second.inserted.append({"Note", {{"noteText", "another"}}});
    // The insertion carries no record key, so importing it twice adds two notes. No events run
    // between the two imports, which shows that announcements waiting together are not folded into
    // one: 1 + 2 = 3.
    importFromWorker(second);
    importFromWorker(second);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_arrivals.size() == 3; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(m_arrivals.size(), 3) << "one announcement per import";
    for (const Arrival &arrival : m_arrivals) {
        EXPECT_TRUE(arrival.onMainThread);
        EXPECT_FALSE(arrival.hasObject);
    }
    // Three notes are the one from the first import and two from the repeated one. The middle
    // arrival's count is not checked, since both later imports were already finished when it was
    // recorded.
    EXPECT_EQ(m_arrivals[2].notesSeen, 3);
}

TEST_F(ImportTest, AnotherCoordinatorsImportIsNotHandled)
{
    QTemporaryDir otherDir;
    PersistentStack other(otherDir.path());
    ImportedChanges changes;
    changes.inserted.append({"Note", {{"noteText", "elsewhere"}}});
    ASSERT_TRUE(other.managedObjectContext()->persistentStoreCoordinator()->importChanges(changes));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_arrivals.size() == 1; }));
    QCoreApplication::processEvents();
    // The single arrival is the other stack's own. A second one would mean that the fixture's
    // stack had reacted to a foreign coordinator.
    EXPECT_EQ(m_arrivals.size(), 1) << "only the other stack announces its import";
    // The handler fetches from the fixture's context, whose store was not touched by the import
    // into the other folder.
    EXPECT_EQ(m_arrivals[0].notesSeen, 0);
}

TEST_F(ImportTest, ValuesChangedInMemoryWinOverImportedOnes)
{
    Note *note = qobject_cast<Note *>(context()->insertNewObjectForEntityForName("Note"));
    note->setNoteText("original");
    // The note must be in the store before an import can update it by key. The edit that follows
    // then leaves noteText as the only unsaved value.
    ASSERT_TRUE(context()->save());
    note->setNoteText("edited here");

    ImportedChanges changes;
    // One value clashes and one does not: noteText was edited here and keeps "edited here", while
    // favorite was untouched and takes the imported 1.
    changes.updated.append(
        {"Note", note->objectID().key(), {{"noteText", "edited there"}, {"favorite", 1}}});
    importFromWorker(changes);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !m_arrivals.isEmpty(); }));
    EXPECT_EQ(note->noteText(), "edited here");
    EXPECT_TRUE(note->isFavorite());
    ASSERT_TRUE(context()->save());

    // A second stack on the same folder reads what was saved, not the objects held by the first
    // context. It shows that saving the text did not put the old favorite value back.
    PersistentStack reopened(m_dir.path());
    const auto notes = reopened.managedObjectContext()->executeFetchRequest(FetchRequest("Note"));
    ASSERT_TRUE(notes && notes->size() == 1);
    auto *stored = qobject_cast<Note *>(notes->first());
    EXPECT_EQ(stored->noteText(), "edited here");
    EXPECT_TRUE(stored->isFavorite());
}

TEST_F(ImportTest, ImportedChangesAndDeletionsReachLoadedRecords)
{
    Folder *folder = qobject_cast<Folder *>(context()->insertNewObjectForEntityForName("Folder"));
    Note *note = qobject_cast<Note *>(context()->insertNewObjectForEntityForName("Note"));
    note->setNoteText("shown in the editor");
    note->setFolder(folder);
    ASSERT_TRUE(context()->save());
    QStringList changedKeys;
    // Connected after the save, so the recorded keys come from the import and not from setting up
    // the records.
    QObject::connect(note, &ManagedObject::valueChanged,
                     [&](const QString &key) { changedKeys.append(key); });

    ImportedChanges changes;
    changes.updated.append({"Note", note->objectID().key(), {{"noteText", "changed there"}}});
    // The note's update says nothing about its folder. The link becomes null because the folder it
    // pointed to is deleted.
    changes.deleted.append({"Folder", folder->objectID().key()});
    importFromWorker(changes);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !m_arrivals.isEmpty(); }));
    EXPECT_EQ(note->noteText(), "changed there");
    EXPECT_EQ(note->folder(), nullptr);
    EXPECT_TRUE(changedKeys.contains("noteText"));
    EXPECT_TRUE(changedKeys.contains("folder"));
    EXPECT_TRUE(context()->executeFetchRequest(FetchRequest("Folder"))->isEmpty());
    // Merged values must not count as unsaved edits, or they would win over later imports and be
    // written out again.
    EXPECT_FALSE(context()->hasChanges());
}

} // namespace
