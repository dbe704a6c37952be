/*
 * Checks that a stack leaves a file it cannot open untouched, and that it can be destroyed while
 * import notifications are still being posted. The first test runs once for each file writer in a
 * table and compares the file's bytes before and after a stack has lived on it. The second keeps a
 * posting thread running across the stack's destruction, with atomics shared between that thread
 * and the main one.
 */
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/PersistentStoreCoordinator.h"
#include "store/Note.h"
#include "store/PersistentStack.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace {

// An unreadable file gives an empty array, just as an empty file does. The test asserts that the
// first reading is not empty, since two failed readings would compare equal.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeSqlite(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the stack opens the file, so SQLite has finished with it and the bytes read as
    // the reference are final.
    sqlite3_close(db);
}

struct Unopenable {
    const char *name;
    std::function<void(const QString &path)> write;
};

class UnopenableStoreTest : public ::testing::TestWithParam<Unopenable> {};

TEST_P(UnopenableStoreTest, IsLoggedAndLeftByteForByte)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("PageletCloud.sqlite");
    GetParam().write(path);
    const QByteArray before = readAll(path);
    ASSERT_FALSE(before.isEmpty());

    Log::Capture log;
    {
        // The inner scope destroys the stack before the file is compared, so anything written on
        // closing would be noticed too.
        PersistentStack stack(dir.path());
        ManagedObjectContext *context = stack.managedObjectContext();
        EXPECT_TRUE(log.contains("error: ")) << log.lines().join("\n").toStdString();
        // Without a usable store a fetch still succeeds and gives an empty list, so the result can
        // be dereferenced.
        EXPECT_EQ(context->executeFetchRequest(FetchRequest("Note"))->size(), 0);
        // Gives the context something to save, so that save() has to report the failure.
        context->insertNewObjectForEntityForName("Note");
        EXPECT_FALSE(context->save());
    }
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"PageletCloud.sqlite"})
        << "no journal or WAL file was made next to it";
}

const Unopenable kUnopenable[] = {
    {"garbage_bytes",
     [](const QString &path) {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         // The content does not start with the SQLite header, so it is no database at all, unlike
         // the three files below.
         file.write(QByteArray(10000, '\x5a') + "not a database");
     }},
    {"database_of_another_program",
     [](const QString &path) {
         // A valid database, but without the jm_metadata table that the next two files have.
         writeSqlite(path,
                     "CREATE TABLE recipes (name TEXT); INSERT INTO recipes VALUES ('soup');");
     }},
    {"store_of_another_model",
     [](const QString &path) {
         writeSqlite(path, "CREATE TABLE jm_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                           "INSERT INTO jm_metadata VALUES ('modelName', 'Ledger'),"
                           "('modelVersion', '1'), ('storeIdentifier', 'X');");
     }},
    {"store_of_a_newer_model_version",
     [](const QString &path) {
         // Differs from the file above in two values: the model is 'Pagelet' at version 99 in
         // place of 'Ledger' at version 1.
         writeSqlite(path, "CREATE TABLE jm_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                           "INSERT INTO jm_metadata VALUES ('modelName', 'Pagelet'),"
                           "('modelVersion', '99'), ('storeIdentifier', 'X');");
     }},
};

// Google Test accepts only letters, digits and underscores here and needs the names to be unique.
std::string unopenableName(const ::testing::TestParamInfo<Unopenable> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Files, UnopenableStoreTest, ::testing::ValuesIn(kUnopenable),
                         unopenableName);

// Import notifications keep arriving from another thread while the main thread destroys the
// stack (with its context): no handler runs against what is gone, and no merge queued for the
// old stack runs after it (ASan reports any use after free).
TEST(ImportTeardownTest, ImportsRacingTheStacksDestructionTouchNothingThatIsGone)
{
    QTemporaryDir dir;
    const QString importName = QString::fromLatin1(
        RecordStore::PersistentStoreDidImportUbiquitousContentChangesNotification);
    std::atomic<int> announced{0};
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        "kiCloudDataChanged", nullptr, nullptr, [&](const Notification &) { ++announced; });
    // The outcome depends on timing, so the race is run ten times, each with a new stack on the
    // same folder.
    for (int round = 0; round < 10; ++round) {
        auto stack = std::make_unique<PersistentStack>(dir.path());
        // The importer goes on posting this pointer after the stack is gone, so it may be passed
        // along but not dereferenced in this loop.
        QObject *coordinator = stack->managedObjectContext()->persistentStoreCoordinator();
        std::atomic<bool> stop{false};
        std::atomic<int> posted{0};
        std::thread importer([&] {
            while (!stop) {
                NotificationCenter::defaultCenter().post(
                    importName, QVariant::fromValue(coordinator), {{"inserted", QStringList()}});
                ++posted;
            }
        });
        const int before = announced;
        // Waits until this stack has announced something and the importer is well under way, so
        // the destruction really falls among the posts.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return announced > before && posted > 50; }));
        stack.reset(); // while the importer posts
        // With 73 posts counted here, the wait lasts until the 124th, which proves that posting
        // went on after the destruction.
        const int afterTeardown = posted;
        ASSERT_TRUE(TestSupport::waitUntil([&] { return posted > afterTeardown + 50; }));
        stop = true;
        // The thread uses stop and posted by reference, so it must end before this round's locals
        // do.
        importer.join();
        // Read after the join, when no new post can come. A higher count after the events have run
        // could only stem from work queued earlier.
        const int settled = announced;
        QCoreApplication::processEvents();
        EXPECT_EQ(announced, settled) << "a merge queued for a destroyed stack ran";
    }
    NotificationCenter::defaultCenter().removeObserver(token);
}

} // namespace
