/*
 * Checks that the record store keeps what it was given: saves outlive a killed process, an older
 * file is migrated or else refused untouched, and awkward text comes back unchanged. The crash and
 * migration tests first drop the fixture's context and coordinator, so that a child process or
 * plain SQLite can work on the file. Reading back goes through open(), which builds a new context
 * on the same path, so values come from the file and not from objects still in memory.
 */
#include "tests/recordstore/StoreFixture.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <sqlite3.h>

namespace {

// The one-line answer of a pragma, read through a connection of its own.
QString pragma(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return QStringLiteral("cannot open");
    sqlite3_stmt *statement = nullptr;
    QString result;
    // A failed prepare or a missing row leaves the result empty, which matches neither "ok" nor
    // "wal". The text is copied here because SQLite's pointer to it dies with the statement.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        result =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

QString integrityCheck(const QString &path)
{
    return pragma(path, "PRAGMA integrity_check");
}

class CrashTest : public StoreFixture {};

// A child saves notes one by one and is killed with SIGKILL at an arbitrary moment, three
// times over the same file: every note whose save returned true is there afterwards.
TEST_F(CrashTest, EverySaveThatReturnedTrueSurvivesSigkill)
{
    m_context.reset(); // the children own the file while they run
    m_coordinator.reset();
    const QString helper = QCoreApplication::applicationDirPath() + "/recordstore_save_loop";
    ASSERT_TRUE(QFile::exists(helper));
    QSet<qint64> confirmed;
    for (int round = 0; round < 3; ++round) {
        QProcess child;
        child.start(helper, {m_path, modelBundle()});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray output;
        // The count already confirmed is on both sides of the comparison below, so the rounds ask
        // for 40, 57 and 74 new lines. With 45 confirmed after round 0, round 1 waits for 45 + 40
        // + 17 = 102.
        const qsizetype wanted = confirmed.size() + 40 + 17 * round;
        const bool enough = TestSupport::waitUntil(
            [&] {
                output += child.readAllStandardOutput();
                return output.count('\n') + confirmed.size() >= wanted ||
                       child.state() == QProcess::NotRunning;
            },
            60000);
        child.kill(); // SIGKILL
        // The exit status is valid only once the process has ended, and the next child must not
        // start while this one still has the file.
        child.waitForFinished();
        ASSERT_TRUE(enough);
        // A child that stopped by itself also ends the wait above; its normal exit is caught here.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().data();
        // Numbers written before the kill but not yet read stand for finished saves too.
        output += child.readAllStandardOutput();
        for (const QByteArray &line : output.split('\n')) {
            if (!line.isEmpty())
                confirmed.insert(line.toLongLong());
        }
    }
    ASSERT_GE(confirmed.size(), 40);
    EXPECT_EQ(integrityCheck(m_path), "ok");
    EXPECT_EQ(pragma(m_path, "PRAGMA journal_mode"), "wal");

    open();
    QSet<qint64> found;
    // The number is what follows the first space of the first line: "note 57" gives 57.
    for (const QString &text : texts(fetch("Note")))
        found.insert(text.section('\n', 0, 0).section(' ', 1).toLongLong());
    // Checked in one direction only: a note may be committed although the child was killed before
    // it could print the number.
    for (const qint64 n : confirmed)
        EXPECT_TRUE(found.contains(n)) << "note " << n << " was saved but is gone";
}

class MigrationTest : public StoreFixture {
protected:
    // The fixture's file, as version 1 wrote it.
    void writeVersionOne()
    {
        // SetUp() has already made a store at this path, so it is closed and removed first. The
        // -wal and -shm files go with it, as SQLite could otherwise take a leftover log for the
        // new database's own.
        m_context.reset();
        m_coordinator.reset();
        QFile::remove(m_path);
        QFile::remove(m_path + "-wal");
        QFile::remove(m_path + "-shm");
        QFile dump(QStringLiteral(QT_TESTCASE_SOURCEDIR) + "/fixtures/pagelet-v1.sql");
        ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.toUtf8().constData(), &db), SQLITE_OK);
        char *message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, dump.readAll().constData(), nullptr, nullptr, &message),
                  SQLITE_OK)
            << message;
        sqlite3_free(message);
        sqlite3_close(db);
    }
};

TEST_F(MigrationTest, VersionOneStoreOpensUnderVersionTwoWithItsNotes)
{
    writeVersionOne();
    open();
    const QList<ManagedObject *> notes = fetch("Note", {}, {}, {{"timeStamp", true}});
    ASSERT_EQ(texts(notes), (QStringList{"Shopping\nmilk\neggs", "Soup\nleeks, potatoes",
                                         "Ideas ✨\r\nfirst\r\nsecond"}));
    EXPECT_EQ(notes[1]->relatedObject("folder")->valueForKey("folderName").toString(), "Recipes");
    EXPECT_EQ(notes[2]->valueForKey("noteColorString").toString(), "#FEF98D");
    EXPECT_EQ(fetch("Note", "favorite = %d", {1}).size(), 2);
    EXPECT_EQ(notes[0]->objectID().key(), 1);
    EXPECT_FALSE(notes[0]->valueForKey("tags").isValid());

    notes[0]->setValue("groceries", "tags");
    ASSERT_TRUE(save());
    // Reopening drops the context, so the new tag has to be found in the file.
    open();
    EXPECT_EQ(fetch("Note", "tags = 'groceries'").size(), 1);
    EXPECT_EQ(integrityCheck(m_path), "ok");
}

TEST_F(MigrationTest, WithoutMigrationOptionsTheOldFileIsRefusedAndKept)
{
    writeVersionOne();
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    PersistentStoreCoordinator coordinator(ManagedObjectModel::fromBundle(modelBundle(), nullptr));
    StoreError error;
    EXPECT_FALSE(
        coordinator.addPersistentStore(RecordStore::SQLiteStoreType, {}, m_path, {}, &error));
    EXPECT_EQ(error.code, StoreError::IncompatibleVersion);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

struct Text {
    const char *name;
    QString text;
};

class TextRoundTripTest : public StoreFixture, public ::testing::WithParamInterface<Text> {};

TEST_P(TextRoundTripTest, ReadsBackEqualAfterSaveAndReopen)
{
    note(GetParam().text);
    ASSERT_TRUE(save());
    open();
    const QList<ManagedObject *> notes = fetch("Note");
    ASSERT_EQ(notes.size(), 1);
    const QString back = notes[0]->valueForKey("noteText").toString();
    // The size shows a cut: the "nul" text has 13 units, but would have 6 if it ended at its first
    // zero character. Comparing inside EXPECT_TRUE below keeps a megabyte of text out of the
    // failure output.
    EXPECT_EQ(back.size(), GetParam().text.size());
    EXPECT_TRUE(back == GetParam().text);
}

QString megabyte()
{
    QString text;
    const QString line = QStringLiteral("Line with ünïcödé, 😀 and a tab\tend\r\n");
    while (text.size() < 1024 * 1024)
        text += line;
    return text;
}

// Zero characters are added as QChar, because a plain literal would end at the first one when
// converted.
const Text kTexts[] = {
    {"crlf", "first\r\nsecond\r\n"},
    {"lone_cr", "first\rsecond\r"},
    {"line_separator", QString("a") + QChar(0x2028) + "b" + QChar(0x2029) + "c"},
    {"nul", QString("before") + QChar(0) + "after" + QChar(0)},
    {"emoji", QString::fromUtf8("👩‍👩‍👧 🇫🇷 😀")},
    {"one_megabyte", megabyte()},
    {"all_together",
     QString("\r\n\r") + QChar(0x2028) + QChar(0) + QString::fromUtf8("😀") + megabyte()},
};

// GoogleTest makes this part of the test's name, so the names in the table must be unique and hold
// only letters, digits and underscores.
std::string textName(const ::testing::TestParamInfo<Text> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Texts, TextRoundTripTest, ::testing::ValuesIn(kTexts), textName);

} // namespace
