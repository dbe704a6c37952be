/*
 * Tests syncing between several stores in one process, each held by a SyncPeer and joined only by
 * a container folder on disk. A save writes a change log into the saving device's own folder, and
 * another peer sees it only when the test calls sync(), so the order of save() and sync() calls
 * decides which edits count as concurrent. The tests then compare the peers' records, their import
 * counts and the files left in the container. Settings on a peer are changed between close() and
 * open(), because they are read when syncing starts.
 */
#include "tests/recordstore/SyncPeer.h"

#include "platform/foundation/Log.h"
#include "platform/recordstore/SyncChangeLog.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Two computers, A and B, with stores of their own and one shared container.
class SyncEngineTest : public ::testing::Test {
protected:
    SyncEngineTest() : a(m_a.path(), m_container.path()), b(m_b.path(), m_container.path()) {}

    // The logs of a device's folder, by sequence.
    static QStringList logsIn(const QString &folder)
    {
        // Names only, without the folder. Sorting by name is what lets the tests take logs[1] as
        // the second save's log.
        return QDir(folder).entryList({"*.jmlog"}, QDir::Files, QDir::Name);
    }

    // The folders are declared before the peers on purpose. Members are built in this order and
    // destroyed in reverse, so the folders exist when the peers open their stores and are removed
    // only after the peers have closed.
    QTemporaryDir m_container;
    QTemporaryDir m_a;
    QTemporaryDir m_b;
    SyncPeer a;
    SyncPeer b;
};

TEST_F(SyncEngineTest, InsertsEditsAndDeletesReachTheOtherComputerOnceEach)
{
    ManagedObject *note = a.note("Groceries\nmilk");
    note->setValue(1, "favorite");
    ASSERT_TRUE(a.save());
    b.sync();
    EXPECT_EQ(b.texts(), QStringList{"Groceries\nmilk"});
    EXPECT_EQ(b.imports, 1);
    ManagedObject *there = b.noteWithText("Groceries\nmilk");
    ASSERT_TRUE(there);
    EXPECT_EQ(there->valueForKey("favorite"), QVariant(qint64(1)));

    note->setValue("Groceries\nmilk, eggs", "noteText");
    ASSERT_TRUE(a.save());
    b.sync();
    EXPECT_EQ(b.texts(), QStringList{"Groceries\nmilk, eggs"});
    // The object fetched before this edit is read again: the import must refresh the one B's
    // context already holds, since views keep such pointers.
    EXPECT_EQ(there->valueForKey("noteText").toString(), "Groceries\nmilk, eggs");
    EXPECT_EQ(b.imports, 2);

    a.context().deleteObject(note);
    ASSERT_TRUE(a.save());
    b.sync();
    EXPECT_TRUE(b.texts().isEmpty());
    EXPECT_EQ(b.imports, 3);

    b.sync();
    EXPECT_EQ(b.imports, 3) << "nothing new, no announcement";
    // B's own saves are not imported back into A or B.
    a.sync();
    // A has scanned its own three logs and whatever B wrote, and none of it may count as a change
    // from elsewhere.
    EXPECT_EQ(a.imports, 0);
}

TEST_F(SyncEngineTest, FolderMovesAndFolderDeletionsTravel)
{
    ManagedObject *work = a.folder("Work");
    ManagedObject *home = a.folder("Home");
    ManagedObject *note = a.note("Plan");
    note->setRelatedObject(work, "folder");
    ASSERT_TRUE(a.save());
    b.sync();
    ManagedObject *there = b.noteWithText("Plan");
    ASSERT_TRUE(there && there->relatedObject("folder"));
    EXPECT_EQ(there->relatedObject("folder")->valueForKey("folderName").toString(), "Work");

    note->setRelatedObject(home, "folder");
    ASSERT_TRUE(a.save());
    b.sync();
    ASSERT_TRUE(there->relatedObject("folder"));
    EXPECT_EQ(there->relatedObject("folder")->valueForKey("folderName").toString(), "Home");

    // Deleting the folder must not take the note with it: on B the note stays and its relationship
    // becomes null.
    a.context().deleteObject(home);
    ASSERT_TRUE(a.save());
    b.sync();
    // The fetch would still return "Home" if only the relationship had travelled, so the count
    // checks that the folder itself is gone.
    ASSERT_EQ(b.fetch("Folder").size(), 1);
    EXPECT_EQ(b.fetch("Folder")[0]->valueForKey("folderName").toString(), "Work");
    ASSERT_TRUE(b.noteWithText("Plan"));
    EXPECT_EQ(b.noteWithText("Plan")->relatedObject("folder"), nullptr) << "in the Inbox";
}

TEST_F(SyncEngineTest, ConcurrentEditsOfDifferentNotesAndAttributesMerge)
{
    ManagedObject *first = a.note("First");
    ManagedObject *second = a.note("Second");
    ASSERT_TRUE(a.save());
    b.sync();
    ManagedObject *firstThere = b.noteWithText("First");
    ManagedObject *secondThere = b.noteWithText("Second");
    ASSERT_TRUE(firstThere && secondThere);

    // Both save before either hears of the other.
    first->setValue("First, edited on A", "noteText");
    second->setValue("#fef98d", "noteColorString");
    ASSERT_TRUE(a.save());
    firstThere->setValue(1, "favorite");
    secondThere->setValue("Second, edited on B", "noteText");
    ASSERT_TRUE(b.save());
    // One scan each is enough, because both logs were already in the container when the saves
    // returned. Each note was changed on both sides, but in different attributes, so both values
    // must survive.
    a.sync();
    b.sync();

    for (SyncPeer *peer : {&a, &b}) {
        EXPECT_EQ(peer->texts(), (QStringList{"First, edited on A", "Second, edited on B"}));
        ManagedObject *f = peer->noteWithText("First, edited on A");
        ManagedObject *s = peer->noteWithText("Second, edited on B");
        ASSERT_TRUE(f && s);
        EXPECT_EQ(f->valueForKey("favorite"), QVariant(qint64(1)));
        EXPECT_EQ(s->valueForKey("noteColorString").toString(), "#fef98d");
    }
}

TEST_F(SyncEngineTest, ConcurrentEditsOfOneTextKeepBothTextsOnEveryComputer)
{
    ManagedObject *note = a.note("Trip\nday one");
    ASSERT_TRUE(a.save());
    b.sync();
    ManagedObject *there = b.noteWithText("Trip\nday one");
    ASSERT_TRUE(there);

    note->setValue("Trip\nday one: Lisbon", "noteText");
    ASSERT_TRUE(a.save());
    there->setValue("Trip (B)\nday one: Porto", "noteText");
    ASSERT_TRUE(b.save());
    // If A's text loses, A makes its copy in this first scan and B's scan picks it up. If B's
    // loses, the copy appears only in B's scan, so A has to scan a second time.
    a.sync();
    b.sync();
    a.sync(); // the kept copy, made by the computer whose text lost
    b.sync();

    EXPECT_EQ(a.texts(), b.texts());
    const QStringList texts = a.texts();
    // Exactly two: a third text would mean that both computers had made a copy, or that one copy
    // had been made twice.
    ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
    // One text wins on both; the other is kept as a copy that names the note.
    const bool aWon = texts.contains("Trip\nday one: Lisbon");
    // The test does not fix which side wins, only that both computers agree, so the expected texts
    // are worked out from the result.
    const QString winner = aWon ? "Trip\nday one: Lisbon" : "Trip (B)\nday one: Porto";
    const QString loser = aWon ? "Trip (B)\nday one: Porto" : "Trip\nday one: Lisbon";
    EXPECT_TRUE(texts.contains(winner));
    // The title comes from the winner's first line and the body is the whole losing text. If A
    // won, the copy reads: Conflicting copy of "Trip", then Trip (B), then day one: Porto.
    EXPECT_TRUE(texts.contains(
        QString("Conflicting copy of \"%1\"\n%2").arg(winner.section('\n', 0, 0), loser)))
        << texts.join(" | ").toStdString();
}

TEST_F(SyncEngineTest, EditsMadeOneAfterTheOtherMakeNoCopy)
{
    ManagedObject *note = a.note("Draft");
    ASSERT_TRUE(a.save());
    b.sync();
    ManagedObject *there = b.noteWithText("Draft");
    ASSERT_TRUE(there);
    // B has already applied A's text when it writes this one, and A applies B's before its next
    // edit. Each edit therefore follows the one it replaces, and nothing is lost that would need a
    // copy.
    there->setValue("Draft, B's turn", "noteText");
    ASSERT_TRUE(b.save());
    a.sync();
    EXPECT_EQ(note->valueForKey("noteText").toString(), "Draft, B's turn");
    note->setValue("Draft, A's turn", "noteText");
    ASSERT_TRUE(a.save());
    b.sync();
    a.sync();
    EXPECT_EQ(a.texts(), QStringList{"Draft, A's turn"});
    EXPECT_EQ(b.texts(), QStringList{"Draft, A's turn"});
}

TEST_F(SyncEngineTest, LogsArrivingOutOfOrderOrTwiceAreAppliedOnceInOrder)
{
    ManagedObject *note = a.note("v1");
    ASSERT_TRUE(a.save());
    note->setValue("v2", "noteText");
    ASSERT_TRUE(a.save());
    a.note("other");
    ASSERT_TRUE(a.save());
    const QStringList logs = logsIn(a.deviceFolder());
    // One log for each save: logs[0] holds v1, logs[1] the change to v2 and logs[2] the note
    // "other".
    ASSERT_EQ(logs.size(), 3);

    // The second log has not arrived yet: the third waits for it.
    const QString second = QDir(a.deviceFolder()).filePath(logs[1]);
    // Outside the container, so no peer can find the log there under any name.
    const QString away = m_b.filePath("away");
    ASSERT_TRUE(QFile::rename(second, away));
    b.sync();
    // "other" is missing although its log is present. Applying the third log now would break the
    // order of A's changes.
    EXPECT_EQ(b.texts(), QStringList{"v1"});
    ASSERT_TRUE(QFile::rename(away, second));
    b.sync();
    EXPECT_EQ(b.texts(), (QStringList{"other", "v2"}));
    // The count belongs to the SyncPeer and not to its context, so it lives through close() and
    // open() and can be compared after the restart.
    const int imports = b.imports;

    // The same logs again, after a restart too: nothing changes, nothing is announced.
    b.sync();
    b.close();
    b.open();
    b.sync();
    EXPECT_EQ(b.texts(), (QStringList{"other", "v2"}));
    EXPECT_EQ(b.imports, imports);
}

// One way of spoiling a log. The name ends up in the test's name, so it may hold only letters,
// digits and underscores.
struct DamagedLog {
    const char *name;
    // Takes the bytes of the whole log and returns what is written in its place.
    std::function<QByteArray(const QByteArray &)> damage;
};

class SyncDamagedLogTest : public SyncEngineTest,
                           public ::testing::WithParamInterface<DamagedLog> {};

TEST_P(SyncDamagedLogTest, IsSkippedAndReportedUntilWholeWithoutStoppingOthers)
{
    QTemporaryDir cData;
    SyncPeer c(cData.path(), m_container.path());
    a.note("from A");
    ASSERT_TRUE(a.save());
    // This log stays intact. It must still wait, since the damaged one comes before it in A's
    // sequence.
    a.note("from A, later");
    ASSERT_TRUE(a.save());
    c.note("from C");
    ASSERT_TRUE(c.save());

    const QString first = QDir(a.deviceFolder()).filePath(logsIn(a.deviceFolder())[0]);
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // The file is closed when the lambda returns, so the data is on disk before the next scan. A
    // failed ASSERT in here leaves only the lambda, not the test.
    const auto rewrite = [&](const QByteArray &data) {
        QFile out(first);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(data);
    };
    rewrite(GetParam().damage(whole));

    Log::Capture log;
    b.sync();
    EXPECT_EQ(b.texts(), QStringList{"from C"}) << "A's logs wait; C's do not";
    EXPECT_TRUE(log.contains("skipping the change log " + first))
        << log.lines().join('\n').toStdString();
    // Forgets the first report, so that the next check sees only what the second scan logs.
    log.clear();
    b.sync();
    EXPECT_FALSE(log.contains("skipping the change log")) << "reported once";

    // B must have kept trying the skipped log: once its bytes are back, both of A's notes arrive
    // without a restart.
    rewrite(whole);
    b.sync();
    EXPECT_EQ(b.texts(), (QStringList{"from A", "from A, later", "from C"}));
}

INSTANTIATE_TEST_SUITE_P(
    Logs, SyncDamagedLogTest,
    ::testing::Values(
        DamagedLog{"CutShort", [](const QByteArray &d) { return d.left(d.size() / 2); }},
        DamagedLog{"Empty", [](const QByteArray &) { return QByteArray(); }},
        DamagedLog{"FlippedByte",
                   [](const QByteArray &d) {
                       QByteArray copy = d;
                       // Changes one bit near the end and leaves the length alone, so a check of
                       // the size would not notice it.
                       copy[copy.size() - 3] = char(copy[copy.size() - 3] ^ 0x20);
                       return copy;
                   }},
        DamagedLog{"NotALog", [](const QByteArray &) { return QByteArray("hello\n"); }}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(SyncEngineTest, AStoreSyncedForTheFirstTimeSendsItsNotesAndNewDevicesCatchUpOnce)
{
    QTemporaryDir dData;
    SyncPeer d(dData.path(), m_container.path());
    // The constructor always opens with syncing on, so the peer is closed and opened again without
    // it to fill a store that no engine is watching.
    d.close();
    d.open(/*withSync*/ false);
    ManagedObject *folder = d.folder("Old folder");
    for (int i = 0; i < 5; ++i)
        d.note(QString("old note %1").arg(i))->setRelatedObject(folder, "folder");
    ASSERT_TRUE(d.save());
    d.close();
    d.recordsPerLog = 2; // several first logs
    d.open();
    d.sync();
    // One folder and five notes make six records, and at two to a log that is at least three logs.
    EXPECT_GE(logsIn(d.deviceFolder()).size(), 3);

    b.close();
    b.changesPerImport = 4; // several imports
    b.open();
    b.sync();
    // Six records at up to four changes an import need at least two imports, for example four and
    // then two.
    EXPECT_GE(b.imports, 2);
    const QStringList expected{"old note 0", "old note 1", "old note 2", "old note 3",
                               "old note 4"};
    EXPECT_EQ(b.texts(), expected);
    for (int i = 0; i < 5; ++i) {
        ManagedObject *n = b.noteWithText(QString("old note %1").arg(i));
        ASSERT_TRUE(n && n->relatedObject("folder"));
        EXPECT_EQ(n->relatedObject("folder")->valueForKey("folderName").toString(), "Old folder");
    }

    // Restarting either side sends and applies nothing twice.
    d.close();
    d.open();
    b.close();
    b.open();
    b.sync();
    d.sync();
    EXPECT_EQ(b.texts(), expected);
    EXPECT_EQ(d.texts(), expected);
    EXPECT_EQ(b.fetch("Folder").size(), 1);

    // A third computer joins late.
    a.sync();
    // A has been open since the test began but has not scanned until now, so it gets everything in
    // one go.
    EXPECT_EQ(a.texts(), expected);
}

TEST_F(SyncEngineTest, ManyLogsBecomeASnapshotThatNewDevicesCatchUpFrom)
{
    a.close();
    a.logsBeforeSnapshot = 3;
    a.open();
    ManagedObject *folder = a.folder("Box");
    ASSERT_TRUE(a.save());
    ManagedObject *doomed = a.note("doomed");
    ASSERT_TRUE(a.save());
    b.sync(); // B has applied A's first two logs
    for (int i = 0; i < 3; ++i) {
        a.note(QString("note %1").arg(i))->setRelatedObject(folder, "folder");
        ASSERT_TRUE(a.save());
    }
    a.context().deleteObject(doomed);
    ASSERT_TRUE(a.save());
    const QStringList expected{"note 0", "note 1", "note 2"};

    // A snapshot holds all six logs; only those B has applied go.
    a.sync();
    const QDir own(a.deviceFolder());
    // Six saves came before the scan: the folder, "doomed", three notes and the deletion. The
    // snapshot's file name carries the sequence of the last log it covers, 6.
    EXPECT_EQ(own.entryList({"*.jmsnap"}, QDir::Files),
              QStringList{SyncLogFormat::fileName(SyncChangeLog::Kind::Snapshot, 6)});
    // B had applied two of the six logs, so four stay for it.
    EXPECT_EQ(logsIn(a.deviceFolder()).size(), 4);
    b.sync();
    EXPECT_EQ(b.texts(), expected);
    // A learns how far B has come only by scanning again, and then removes the remaining four.
    a.sync();
    EXPECT_TRUE(logsIn(a.deviceFolder()).isEmpty());

    // A new computer reads the snapshot, then the logs after it.
    a.note("after the snapshot");
    ASSERT_TRUE(a.save());
    QTemporaryDir cData;
    SyncPeer c(cData.path(), m_container.path());
    c.sync();
    EXPECT_EQ(c.texts(), (QStringList{"after the snapshot", "note 0", "note 1", "note 2"}));
    ASSERT_EQ(c.fetch("Folder").size(), 1);
    for (const QString &text : expected) {
        ASSERT_TRUE(c.noteWithText(text));
        // Comparing pointers works because a context has one object for each record, so this shows
        // that every note leads to the same single folder.
        EXPECT_EQ(c.noteWithText(text)->relatedObject("folder"), c.fetch("Folder")[0]);
    }
    // An edit of a record known only from the snapshot reaches everyone.
    c.noteWithText("note 1")->setValue("note 1, edited on C", "noteText");
    ASSERT_TRUE(c.save());
    a.sync();
    b.sync();
    EXPECT_TRUE(a.noteWithText("note 1, edited on C"));
    EXPECT_TRUE(b.noteWithText("note 1, edited on C"));
    // Still four notes: the edit changed the existing record and made neither a second one nor a
    // conflicting copy.
    EXPECT_EQ(a.texts().size(), 4);
}

TEST_F(SyncEngineTest, ALogWhoseFileWasLostIsWrittenAgainFromTheStore)
{
    a.note("kept");
    ASSERT_TRUE(a.save());
    ASSERT_EQ(logsIn(a.deviceFolder()).size(), 1);
    // As if the computer stopped between the save and the file.
    ASSERT_TRUE(QFile::remove(QDir(a.deviceFolder()).filePath(logsIn(a.deviceFolder())[0])));
    a.close();
    a.open();
    // Written again at the start, before any scan.
    EXPECT_EQ(logsIn(a.deviceFolder()).size(), 1);
    b.sync();
    EXPECT_EQ(b.texts(), QStringList{"kept"});
}

TEST_F(SyncEngineTest, EachDeviceWritesOnlyItsOwnFolder)
{
    a.note("a");
    ASSERT_TRUE(a.save());
    b.sync();
    b.note("b");
    ASSERT_TRUE(b.save());
    a.sync();
    StoreError error;
    auto model = ManagedObjectModel::fromBundle(
        ResourceBundle::main().pathForResource("Pagelet", "momd", "model"), &error);
    ASSERT_TRUE(model);
    const QDir content(a.engine().contentFolder());
    const QStringList devices = content.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(devices.size(), 2);
    for (const QString &device : devices) {
        for (const QString &name : logsIn(content.filePath(device))) {
            QFile file(content.filePath(device + "/" + name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const auto log = SyncLogFormat::decode(file.readAll(), *model, nullptr);
            ASSERT_TRUE(log);
            // The device written inside each log must match the folder it lies in.
            EXPECT_EQ(log->device, device);
        }
    }
}

} // namespace
