/*
 * Tests the object context together with a SQLite store: records are inserted, fetched, related,
 * saved, deleted, undone and rolled back. A typical test creates records through the fixture,
 * saves, calls open() and fetches again, so that later checks see what reached the store. After
 * open() the tests fetch new pointers instead of using the earlier ones. Some tests also write to
 * the store file through a second SQLite connection, to make a save fail or to add rows unknown to
 * the context. The last ones cover editors, a block handed over from another thread and a context
 * with no store.
 */
#include "tests/recordstore/StoreFixture.h"

#include "platform/foundation/Editor.h"
#include "platform/recordstore/UndoManager.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>

#include <sqlite3.h>

#include <thread>

namespace {

class ContextTest : public StoreFixture {};

TEST_F(ContextTest, InsertedRecordsAreFetchedBeforeAndAfterSaveAndReopen)
{
    note("one");
    // Nothing has been saved yet, so this result has to come from the pending inserts. The fetch
    // after "two" must join a stored record with a pending one.
    EXPECT_EQ(texts(fetch("Note")), QStringList{"one"});
    EXPECT_TRUE(m_context->hasChanges());
    ASSERT_TRUE(save());
    EXPECT_FALSE(m_context->hasChanges());
    note("two");
    EXPECT_EQ(texts(fetch("Note")), (QStringList{"one", "two"}));
    ASSERT_TRUE(save());

    open();
    EXPECT_EQ(texts(fetch("Note")), (QStringList{"one", "two"}));
}

TEST_F(ContextTest, ValuesKeepTheirTypesAcrossReopen)
{
    ManagedObject *n = note("typed");
    // The odd 123 milliseconds would be lost if the store kept whole seconds.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    n->setValue(when, "timeStamp");
    n->setValue(true, "favorite"); // a boolean number into an integer attribute
    // The length is given because the data starts with a zero byte, at which a C string would end.
    n->setValue(QByteArray("\x00\x01", 2), "image");
    n->setValue(QVariantMap{{"k", 1}}, "content");
    ASSERT_TRUE(save());
    open();
    ManagedObject *back = fetch("Note").value(0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->valueForKey("timeStamp").toDateTime(), when);
    EXPECT_EQ(back->valueForKey("favorite"), QVariant(qint64(1)));
    EXPECT_EQ(back->valueForKey("image").toByteArray(), QByteArray("\x00\x01", 2));
    EXPECT_EQ(back->valueForKey("content").toMap().value("k").toInt(), 1);
    // Attributes that were not set read as invalid variants, not as zero or empty values.
    EXPECT_FALSE(back->valueForKey("dueDate").isValid());
    EXPECT_FALSE(back->valueForKey("noteColorString").isValid());
}

TEST_F(ContextTest, EmptyStringStaysDistinctFromNone)
{
    ManagedObject *empty = note("");
    ManagedObject *none = m_context->insertNewObjectForEntityForName("Note");
    ASSERT_TRUE(save());
    open();
    const QList<ManagedObject *> all = fetch("Note");
    ASSERT_EQ(all.size(), 2);
    EXPECT_TRUE(all[0]->valueForKey("noteText").isValid());
    // QString tells null from empty, so a valid variant alone is not enough: the stored empty text
    // must come back as empty and not null.
    EXPECT_FALSE(all[0]->valueForKey("noteText").toString().isNull());
    EXPECT_FALSE(all[1]->valueForKey("noteText").isValid());
    Q_UNUSED(empty);
    Q_UNUSED(none);
}

TEST_F(ContextTest, ObjectURIEndsInTheKeyOnlyOnceSaved)
{
    ManagedObject *folder = m_context->insertNewObjectForEntityForName("Folder");
    // A temporary ID has no store key yet, so its URI lacks the /p part that carries one.
    const QString temporary = folder->objectID().URIRepresentation();
    EXPECT_FALSE(temporary.contains("/p"));
    EXPECT_TRUE(folder->objectID().isTemporaryID());
    ManagedObject *other = m_context->insertNewObjectForEntityForName("Folder");
    ASSERT_TRUE(save());

    // The URI is read again because saving gives the same object a permanent ID. For key 7 it ends
    // in /p7, and the captured digits must equal key().
    const QString uri = folder->objectID().URIRepresentation();
    const QRegularExpressionMatch m = QRegularExpression("/p(\\d+)$").match(uri);
    ASSERT_TRUE(m.hasMatch()) << uri.toStdString();
    EXPECT_EQ(m.captured(1).toLongLong(), folder->objectID().key());
    EXPECT_NE(uri, other->objectID().URIRepresentation());
    EXPECT_EQ(m_context->objectWithURI(uri), folder);

    open();
    ManagedObject *reopened = m_context->objectWithURI(uri);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->objectID().URIRepresentation(), uri);
}

TEST_F(ContextTest, KeysOfDeletedRecordsAreNotReused)
{
    ManagedObject *first = m_context->insertNewObjectForEntityForName("Folder");
    ASSERT_TRUE(save());
    const qint64 key = first->objectID().key();
    // Once the highest row is gone, plain SQLite row numbering could hand out its key again. The
    // next key must still be higher, or an old URI would lead to a different record.
    m_context->deleteObject(first);
    ASSERT_TRUE(save());
    ManagedObject *second = m_context->insertNewObjectForEntityForName("Folder");
    ASSERT_TRUE(save());
    EXPECT_GT(second->objectID().key(), key);
}

TEST_F(ContextTest, DeletingAFolderLeavesItsNotesWithoutFolder)
{
    ManagedObject *folder = m_context->insertNewObjectForEntityForName("Folder");
    // One note is stored with its folder and another is still pending, as the deletion must clear
    // the reference in both kinds.
    ManagedObject *saved = note("saved in folder");
    saved->setRelatedObject(folder, "folder");
    ASSERT_TRUE(save());
    ManagedObject *unsaved = note("unsaved in folder");
    unsaved->setRelatedObject(folder, "folder");
    note("elsewhere");
    EXPECT_EQ(folder->relatedObjects("notes").size(), 2);

    m_context->deleteObject(folder);
    // The deletion takes effect before a save: the folder is gone from fetches and the references
    // are cleared, while the notes stay.
    EXPECT_TRUE(fetch("Folder").isEmpty());
    EXPECT_EQ(saved->relatedObject("folder"), nullptr);
    EXPECT_EQ(unsaved->relatedObject("folder"), nullptr);
    EXPECT_EQ(fetch("Note").size(), 3);
    ASSERT_TRUE(save());

    open();
    // An invalid variant in the predicate matches records with no folder: the two notes that lost
    // theirs and the one that had none, 3 in all.
    EXPECT_EQ(fetch("Note", "folder = %@", {QVariant()}).size(), 3);
    EXPECT_TRUE(fetch("Folder").isEmpty());
}

TEST_F(ContextTest, SettingAFolderMovesTheNoteBetweenFolders)
{
    ManagedObject *a = m_context->insertNewObjectForEntityForName("Folder");
    ManagedObject *b = m_context->insertNewObjectForEntityForName("Folder");
    ManagedObject *n = note("moving");
    n->setRelatedObject(a, "folder");
    ASSERT_TRUE(save());
    // Setting the note's side also updates the folders' side: it leaves the list of a and enters
    // that of b without a save.
    n->setRelatedObject(b, "folder");
    EXPECT_TRUE(a->relatedObjects("notes").isEmpty());
    EXPECT_EQ(b->relatedObjects("notes"), QList<ManagedObject *>{n});
}

TEST_F(ContextTest, DeletingANoteLeavesItsFolder)
{
    ManagedObject *folder = m_context->insertNewObjectForEntityForName("Folder");
    ManagedObject *n = note("gone");
    n->setRelatedObject(folder, "folder");
    ASSERT_TRUE(save());
    m_context->deleteObject(n);
    EXPECT_TRUE(folder->relatedObjects("notes").isEmpty());
    EXPECT_TRUE(n->isDeleted());
    ASSERT_TRUE(save());
    open();
    EXPECT_TRUE(fetch("Note").isEmpty());
    EXPECT_EQ(fetch("Folder").size(), 1);
}

TEST_F(ContextTest, RollbackUndoesInsertsChangesAndDeletes)
{
    ManagedObject *kept = note("kept");
    ManagedObject *removed = note("removed");
    ASSERT_TRUE(save());
    // One change of each kind is left pending, so the rollback must restore a value, bring back a
    // record and drop an insert.
    kept->setValue("changed", "noteText");
    m_context->deleteObject(removed);
    note("inserted");
    // Created after the edit above, so it counts just the signal that the rollback itself sends.
    QSignalSpy changed(kept, &ManagedObject::valueChanged);

    m_context->rollback();
    EXPECT_FALSE(m_context->hasChanges());
    EXPECT_EQ(texts(fetch("Note")), (QStringList{"kept", "removed"}));
    EXPECT_EQ(kept->valueForKey("noteText").toString(), "kept");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "noteText");
    EXPECT_FALSE(m_context->undoManager()->canUndo());
}

// Runs SQL on the store file through a connection of its own.
void runSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    // A failure here returns from this helper alone; the calling test carries on.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char *message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << message;
    sqlite3_free(message);
    sqlite3_close(db);
}

TEST_F(ContextTest, FailedSaveWritesNothingAndKeepsChangesUnsaved)
{
    ManagedObject *n = note("first");
    ASSERT_TRUE(save());
    n->setValue("second", "noteText");
    note("inserted with the failing save");
    // The trigger makes SQLite itself refuse new text rows, and RAISE(ABORT) supplies the word
    // "refused" that the save has to pass on in its error.
    runSql(m_path, "CREATE TRIGGER refuse BEFORE INSERT ON Note_noteText "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    StoreError error;
    EXPECT_FALSE(m_context->save(&error));
    EXPECT_EQ(error.code, StoreError::Sqlite);
    EXPECT_TRUE(error.message.contains("refused")) << error.message.toStdString();
    // The changed note and the new one both stay pending after the failure, so the second save can
    // write them once the trigger is gone.
    EXPECT_TRUE(m_context->hasChanges());
    EXPECT_TRUE(n->objectID().key() > 0);
    EXPECT_EQ(m_context->insertedObjects().size(), 1);

    runSql(m_path, "DROP TRIGGER refuse;");
    ASSERT_TRUE(save());
    open();
    EXPECT_EQ(texts(fetch("Note")), (QStringList{"second", "inserted with the failing save"}));
}

// Reading one record must not pin the connection to the store as it was at that moment.
TEST_F(ContextTest, RecordsWrittenByAnotherConnectionAreSeenAfterReads)
{
    note("first");
    ASSERT_TRUE(save());
    open();
    ManagedObject *first = fetch("Note").value(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->valueForKey("noteText").toString(), "first");
    EXPECT_FALSE(first->valueForKey("favorite").isValid());
    // The text lives in a table apart from its row, and last_insert_rowid() links the two. It is
    // kept per connection, so both inserts must run on this one.
    runSql(m_path, "INSERT INTO Note (timeStamp) VALUES (1); "
                   "INSERT INTO Note_noteText (pk, value) VALUES (last_insert_rowid(), 'second');");
    EXPECT_EQ(texts(fetch("Note")), (QStringList{"first", "second"}));
}

TEST_F(ContextTest, UndoAndRedoRecordChanges)
{
    UndoManager *undo = m_context->undoManager();
    ManagedObject *n = note("draft");
    // Closes the undo step, so that the insert and the edit are undone one at a time. Without it
    // the first undo would take back both.
    undo->endGroup();
    n->setValue("edited", "noteText");
    undo->endGroup();

    undo->undo();
    EXPECT_EQ(n->valueForKey("noteText").toString(), "draft");
    undo->undo();
    EXPECT_TRUE(fetch("Note").isEmpty());
    EXPECT_FALSE(undo->canUndo());
    // Redo must bring the record back as the same object, since n is used again for the deletion
    // below.
    undo->redo();
    undo->redo();
    EXPECT_EQ(texts(fetch("Note")), QStringList{"edited"});

    m_context->deleteObject(n);
    undo->endGroup();
    undo->undo();
    EXPECT_EQ(texts(fetch("Note")), QStringList{"edited"});
}

TEST_F(ContextTest, UndoWorksAcrossSaves)
{
    UndoManager *undo = m_context->undoManager();
    ManagedObject *n = note("kept across saves");
    n->setValue(qint64(1), "favorite");
    // The insert and its values form one group. The deletion gets a group of its own, so a single
    // undo brings the note back with both values.
    undo->endGroup();
    ASSERT_TRUE(save());

    m_context->deleteObject(n);
    undo->endGroup();
    ASSERT_TRUE(save());
    EXPECT_TRUE(fetch("Note").isEmpty());

    undo->undo(); // the deletion was saved: the note comes back as a new record
    ASSERT_TRUE(save());
    open();
    const QList<ManagedObject *> back = fetch("Note");
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0]->valueForKey("noteText").toString(), "kept across saves");
    EXPECT_EQ(back[0]->valueForKey("favorite"), QVariant(qint64(1)));
}

TEST_F(ContextTest, UndoOfAFolderDeletionRefilesItsNotes)
{
    ManagedObject *folder = m_context->insertNewObjectForEntityForName("Folder");
    ManagedObject *n = note("filed");
    n->setRelatedObject(folder, "folder");
    ASSERT_TRUE(save());
    // Forgets the setup, leaving the folder deletion as the one thing to undo. No endGroup()
    // follows it, so undo() has to cope with a group that is still open.
    m_context->undoManager()->removeAllActions();
    m_context->deleteObject(folder);
    m_context->undoManager()->undo();
    EXPECT_EQ(n->relatedObject("folder"), folder);
    EXPECT_EQ(fetch("Folder").size(), 1);
    // The undone deletion had not been saved, so the context is back at its stored state with
    // nothing to write.
    EXPECT_FALSE(m_context->hasChanges());
}

TEST_F(ContextTest, ChangesDuringOneEventLoopTurnUndoTogether)
{
    ManagedObject *n = note("a");
    ASSERT_TRUE(save());
    m_context->undoManager()->removeAllActions();
    n->setValue("b", "noteText");
    n->setValue(qint64(1), "favorite");
    // endGroup() is not called here. Both edits were made without returning to the event loop, so
    // they share a group and one undo reverts them; favorite becomes unset again, not 0.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_context->undoManager()->canUndo(); }));
    QCoreApplication::processEvents();
    m_context->undoManager()->undo();
    EXPECT_EQ(n->valueForKey("noteText").toString(), "a");
    EXPECT_FALSE(n->valueForKey("favorite").isValid());
}

TEST_F(ContextTest, FetchedRecordsAreFaultsUntilRead)
{
    for (int i = 0; i < 3; ++i)
        note(QString("note %1").arg(i));
    ASSERT_TRUE(save());
    open();
    // Sorting by text must work without loading the records: they are still faults afterwards, and
    // reading one leaves its neighbours unloaded.
    const QList<ManagedObject *> all = fetch("Note", {}, {}, {{"noteText", true}});
    ASSERT_EQ(all.size(), 3);
    for (ManagedObject *n : all)
        EXPECT_TRUE(n->isFault());
    EXPECT_EQ(all[1]->valueForKey("noteText").toString(), "note 1");
    EXPECT_FALSE(all[1]->isFault());
    EXPECT_TRUE(all[0]->isFault());
    EXPECT_EQ(fetch("Note").value(1), all[1]) << "one object per record";
}

// A note's text is kept out of its row and read only when asked for; changing other values
// first must neither count the text as changed nor lose it.
TEST_F(ContextTest, ValuesReadLaterAreNotChangesAndSurviveRollbackAndSave)
{
    note("the text")->setValue(QStringLiteral("#feea3d"), "noteColorString");
    ASSERT_TRUE(save());
    open();
    ManagedObject *n = fetch("Note").value(0);
    ASSERT_TRUE(n);
    // The colour is changed while the text has yet to be read. The later read must neither
    // overwrite this pending value nor add the text to the changed ones.
    n->setValue(QStringLiteral("#ffffff"), "noteColorString");
    EXPECT_EQ(n->valueForKey("noteText").toString(), "the text");
    EXPECT_EQ(n->changedValues().keys(), QStringList{"noteColorString"});

    m_context->rollback();
    EXPECT_EQ(n->valueForKey("noteText").toString(), "the text");
    EXPECT_EQ(n->valueForKey("noteColorString").toString(), "#feea3d");

    // Saving a new colour must leave the stored text in place, although the text is not among the
    // changes.
    n->setValue(QStringLiteral("#dadada"), "noteColorString");
    ASSERT_TRUE(save());
    open();
    const QList<ManagedObject *> all = fetch("Note");
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0]->valueForKey("noteColorString").toString(), "#dadada");
    EXPECT_EQ(all[0]->valueForKey("noteText").toString(), "the text");
}

TEST_F(ContextTest, ValueChangedReportsEachChangedKey)
{
    ManagedObject *n = note("a");
    // Attached after the insert, so setting "a" is not counted. Of the four calls below two alter
    // something: repeating "b" and clearing the unset tags send no signal.
    QSignalSpy spy(n, &ManagedObject::valueChanged);
    n->setValue("b", "noteText");
    n->setValue("b", "noteText"); // no change
    n->setValue(QVariant(), "tags");
    n->setValue("#ffffff", "noteColorString");
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), "noteText");
    EXPECT_EQ(spy.at(1).at(0).toString(), "noteColorString");
}

TEST_F(ContextTest, UnknownKeysAndEntitiesFailVisibly)
{
    EXPECT_EQ(m_context->insertNewObjectForEntityForName("Nothing"), nullptr);
    ManagedObject *n = note("x");
    EXPECT_FALSE(n->valueForKey("missing").isValid());
    n->setValue("y", "missing");
    // Setting an unknown key leaves no trace: the changes still hold just the text given at
    // creation.
    EXPECT_EQ(n->changedValues().keys(), QStringList{"noteText"});

    FetchRequest request("Nothing");
    StoreError error;
    // A failed fetch returns no value, which differs from an empty list: a context without a store
    // returns a list of size 0.
    EXPECT_FALSE(m_context->executeFetchRequest(request, &error));
    EXPECT_EQ(error.code, StoreError::InvalidKey);
    FetchRequest sorted("Note");
    sorted.sortDescriptors = {{"missing", true}};
    EXPECT_FALSE(m_context->executeFetchRequest(sorted, &error));
}

// Gives a fixed answer and counts how often it was asked, so the test can tell a skipped editor
// from one that agreed.
class RecordingEditor : public Editor {
public:
    explicit RecordingEditor(bool accepts) : m_accepts(accepts) {}
    bool commitEditing() override
    {
        ++commits;
        return m_accepts;
    }
    void discardEditing() override {}
    int commits = 0;

private:
    bool m_accepts;
};

TEST_F(ContextTest, CommitEditingAsksEveryRegisteredEditor)
{
    RecordingEditor accepting(true);
    RecordingEditor refusing(false);
    EXPECT_TRUE(m_context->commitEditing());
    m_context->objectDidBeginEditing(&accepting);
    // Registering twice must not make the editor be asked twice, so one commit leaves the count at
    // 1.
    m_context->objectDidBeginEditing(&accepting);
    EXPECT_TRUE(m_context->commitEditing());
    EXPECT_EQ(accepting.commits, 1);
    m_context->objectDidBeginEditing(&refusing);
    EXPECT_FALSE(m_context->commitEditing());
    m_context->objectDidEndEditing(&refusing);
    EXPECT_TRUE(m_context->commitEditing());
    m_context->objectDidEndEditing(&accepting);
    EXPECT_TRUE(m_context->commitEditing());
    // The accepting editor is asked alone, then beside the refusing one, then alone again, which
    // makes 3. The final commit comes after it ended editing and adds nothing.
    EXPECT_EQ(accepting.commits, 3);
}

TEST_F(ContextTest, PerformBlockRunsLaterOnTheMainThread)
{
    // Written by the block and read by the checks, both on the main thread, so a plain bool is
    // enough. It must outlive the block, which captures it by reference.
    bool ran = false;
    std::thread worker([&] {
        m_context->performBlock([&] { ran = QThread::currentThread() == qApp->thread(); });
    });
    worker.join();
    // The worker has finished, but the main thread has not yet handled events, so the block cannot
    // have run. Waiting below gives it the chance.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return ran; }));
}

TEST_F(ContextTest, ContextWithoutStoreFindsNothingAndCannotSave)
{
    ManagedObjectContext context;
    auto model = m_coordinator->model();
    // This coordinator has the model but no store, so entities are known while there is nowhere to
    // read from or write to.
    context.setPersistentStoreCoordinator(std::make_shared<PersistentStoreCoordinator>(model));
    FetchRequest request("Note");
    EXPECT_EQ(context.executeFetchRequest(request)->size(), 0);
    // The fallback of -1 keeps a failed count apart from a real 0. Without a store the count is
    // still valid, and it includes pending inserts, as the 1 below shows.
    EXPECT_EQ(context.countForFetchRequest(request).value_or(-1), 0);
    context.insertNewObjectForEntityForName("Note");
    EXPECT_EQ(context.countForFetchRequest(request).value_or(-1), 1);
    StoreError error;
    EXPECT_FALSE(context.save(&error));
    EXPECT_EQ(error.code, StoreError::NoPersistentStore);
}

} // namespace
