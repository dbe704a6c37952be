#include "tests/recordstore/StoreFixture.h"

#include "platform/recordstore/SqliteStore.h"

#include <QSignalSpy>

namespace {

// A failing read: while failing, each statement whose SQL holds `sqlFragment` fails with `code`.
struct ReadFault {
    const char *name;
    const char *sqlFragment;
    int code;
};

class ReadFaultTest : public StoreFixture, public ::testing::WithParamInterface<ReadFault> {
protected:
    void failReads()
    {
        m_coordinator->sqliteStore()->setFaultInjector([this](const QString &sql) {
            if (!m_failing || !sql.contains(QLatin1String(GetParam().sqlFragment)))
                return 0;
            ++m_failures;
            return GetParam().code;
        });
    }

    bool m_failing = true;
    int m_failures = 0;
};

TEST_P(ReadFaultTest, IsReportedNeverShownAsEmptyAndASaveKeepsTheRealText)
{
    note("Groceries\nmilk")->setValue(1, "favorite");
    ASSERT_TRUE(save());
    open();
    failReads();
    QSignalSpy failures(m_context.get(), &ManagedObjectContext::readFailed);
    ManagedObject *n = fetch("Note").value(0);
    ASSERT_TRUE(n);

    const QVariant first = n->valueForKey("noteText");
    ASSERT_EQ(m_failures, 1);
    EXPECT_FALSE(first.isValid()) << "a text that was not read reads as none, not as \"\"";
    ASSERT_EQ(failures.count(), 1);
    EXPECT_NE(failures.at(0).at(0).value<StoreError>().code, StoreError::None);
    n->setValue("typed over a text never read", "noteText");
    EXPECT_FALSE(m_context->hasChanges()) << "nothing is written over a value not read";

    m_failing = false;
    EXPECT_EQ(n->valueForKey("noteText").toString().toStdString(), "Groceries\nmilk")
        << "read again";
    n->setValue(0, "favorite");
    ASSERT_TRUE(save());
    open();
    EXPECT_EQ(texts(fetch("Note")).join('|').toStdString(), "Groceries\nmilk");
    EXPECT_EQ(fetch("Note", "favorite = 0").size(), 1);
}

const ReadFault kReadFaults[] = {
    {"text_io_error", "FROM \"Note_noteText\"", SQLITE_IOERR_READ},
    {"text_busy", "FROM \"Note_noteText\"", SQLITE_BUSY},
    {"row_io_error", "FROM \"Note\" WHERE pk = ?", SQLITE_IOERR_READ},
    {"row_out_of_memory", "FROM \"Note\" WHERE pk = ?", SQLITE_NOMEM},
};

std::string readFaultName(const ::testing::TestParamInfo<ReadFault> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Faults, ReadFaultTest, ::testing::ValuesIn(kReadFaults), readFaultName);

class WriteFaultTest : public StoreFixture {};

// A bind that fails (a text longer than the connection allows) fails the save: no NULL text
// is written in its place, and the note stays unsaved until it fits.
TEST_F(WriteFaultTest, AFailedBindFailsTheSaveAndWritesNothing)
{
    sqlite3 *db = m_coordinator->sqliteStore()->connection();
    const int limit = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000);
    note(QString(2000, 'x'));
    StoreError error;
    EXPECT_FALSE(m_context->save(&error));
    EXPECT_EQ(error.sqliteCode, SQLITE_TOOBIG) << error.description().toStdString();
    EXPECT_TRUE(m_context->hasChanges());
    EXPECT_EQ(queryFile("SELECT count(*) FROM Note"), "0");

    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, limit);
    ASSERT_TRUE(save());
    EXPECT_EQ(queryFile("SELECT length(value) FROM Note_noteText"), "2000");
}

// Another writer deleted the note while it was edited here: the save fails with a clear
// error and leaves no orphan text; the edit is not lost but saved as a new note next time.
TEST_F(WriteFaultTest, AnUpdateWhoseRowIsGoneFailsAndTheEditIsSavedAgain)
{
    ManagedObject *n = note("first");
    ASSERT_TRUE(save());
    const qint64 key = n->objectID().key();
    sqlBehindTheContext(QStringLiteral("DELETE FROM Note WHERE pk = %1; "
                                       "DELETE FROM Note_noteText WHERE pk = %1")
                            .arg(key));
    n->setValue("edited after it was deleted elsewhere", "noteText");

    StoreError error;
    EXPECT_FALSE(m_context->save(&error));
    EXPECT_EQ(error.code, StoreError::RecordGone) << error.description().toStdString();
    EXPECT_EQ(queryFile("SELECT count(*) FROM Note_noteText"), "0") << "no orphan text row";

    EXPECT_TRUE(n->isInserted());
    ASSERT_TRUE(save());
    EXPECT_NE(n->objectID().key(), key);
    open();
    EXPECT_EQ(texts(fetch("Note")), QStringList{"edited after it was deleted elsewhere"});
}

class FolderRuleTest : public StoreFixture {};

// A note filed by another writer after this context read the folder still ends in the Inbox:
// the notes are cleared by the same SQL transaction that deletes the folder.
TEST_F(FolderRuleTest, DeletingAFolderClearsEveryNoteOfItInTheStore)
{
    ManagedObject *folder = m_context->insertNewObjectForEntityForName("Folder");
    note("filed here")->setRelatedObject(folder, "folder");
    note("unfiled");
    ASSERT_TRUE(save());
    const qint64 folderKey = folder->objectID().key();
    m_context->deleteObject(folder);
    sqlBehindTheContext(
        QStringLiteral("INSERT INTO Note (folder) VALUES (%1); "
                       "INSERT INTO Note_noteText (pk, value) VALUES (last_insert_rowid(), 'x')")
            .arg(folderKey));

    ASSERT_TRUE(save());
    EXPECT_EQ(queryFile("SELECT count(*) FROM Note WHERE folder IS NOT NULL"), "0");
    EXPECT_EQ(queryFile("SELECT count(*) FROM Note"), "3");
}

// A file whose notes name a folder that is gone (deleted in SQL, or by an older version)
// opens with those notes in the Inbox.
TEST_F(FolderRuleTest, NotesOfAMissingFolderAreRepairedIntoTheInboxAtOpen)
{
    ManagedObject *folder = m_context->insertNewObjectForEntityForName("Folder");
    for (const char *text : {"a", "b", "c"})
        note(text)->setRelatedObject(folder, "folder");
    ASSERT_TRUE(save());
    const qint64 folderKey = folder->objectID().key();
    m_context.reset();
    m_coordinator.reset();
    sqlBehindTheContext(QStringLiteral("DELETE FROM Folder WHERE pk = %1").arg(folderKey));

    open();
    EXPECT_EQ(queryFile("SELECT count(*) FROM Note WHERE folder IS NULL"), "3");
    EXPECT_EQ(fetch("Note", "folder = nil").size(), 3);
    EXPECT_EQ(fetch("Folder").size(), 0);
}

} // namespace

namespace {

// The file may not grow past a page count (as on a full disk): the save fails for space with
// its changes pending; once there is room again, a retry saves everything pending.
TEST_F(WriteFaultTest, ASaveThatFailsForSpaceSavesEverythingOnceThereIsRoom)
{
    note("saved before the disk filled");
    ASSERT_TRUE(save());
    SqliteStore *sqlite = m_coordinator->sqliteStore();
    const int pages = queryFile("PRAGMA page_count").toInt();
    ASSERT_TRUE(
        sqlite->execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 8), nullptr));
    for (int i = 0; i < 100; ++i)
        note(QStringLiteral("pending %1\n").arg(i) + QString(2000, QChar(0x0436)));

    for (int attempt = 0; attempt < 2; ++attempt) {
        StoreError error;
        EXPECT_FALSE(m_context->save(&error));
        EXPECT_EQ(error.code, StoreError::DiskFull) << error.description().toStdString();
        EXPECT_EQ(m_context->insertedObjects().size(), 100);
    }
    EXPECT_EQ(queryFile("SELECT count(*) FROM Note"), "1");

    ASSERT_TRUE(sqlite->execute("PRAGMA max_page_count = 1000000", nullptr));
    ASSERT_TRUE(save());
    open();
    EXPECT_EQ(fetch("Note").size(), 101);
    EXPECT_EQ(fetch("Note", "noteText CONTAINS 'pending 99'").size(), 1);
    EXPECT_EQ(fetch("Note", "noteText CONTAINS[c] 'PENDING 99'").size(), 1); // the index too
}

} // namespace
