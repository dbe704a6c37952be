#include "tests/recordstore/StoreFixture.h"

#include "platform/recordstore/SqliteStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

constexpr int kPageSize = 4096;
constexpr int kFrameSize = 24 + kPageSize;

// A store of 30 notes saved one by one, copied (file and WAL) while it is open, so that the
// copy's WAL holds every save as frames of its own. The test damages the copy.
class DamageTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ASSERT_EQ(queryFile("PRAGMA page_size"), QString::number(kPageSize));
        m_coordinator->sqliteStore()->execute("PRAGMA wal_autocheckpoint = 0", nullptr);
        for (int i = 0; i < 30; ++i) {
            note(QStringLiteral("note %1\n").arg(i) + QString(300, 'x'));
            ASSERT_TRUE(save());
        }
        m_copy = m_copyDir.filePath("PageletCloud.sqlite");
        ASSERT_TRUE(QFile::copy(m_path, m_copy));
        ASSERT_TRUE(QFile::copy(m_path + "-wal", m_copy + "-wal"));
        ASSERT_GT(QFileInfo(m_copy + "-wal").size(), 30 * kFrameSize);
    }

    StoreError openCopy()
    {
        m_copyCoordinator = std::make_shared<PersistentStoreCoordinator>(
            ManagedObjectModel::fromBundle(modelBundle(), nullptr));
        StoreError error;
        m_copyCoordinator->addPersistentStore(RecordStore::SQLiteStoreType, {}, m_copy, migrating(),
                                              &error);
        return error;
    }

    QStringList copyFiles() const
    {
        return QDir(m_copyDir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir m_copyDir;
    QString m_copy;
    std::shared_ptr<PersistentStoreCoordinator> m_copyCoordinator;
};

struct Damage {
    const char *name;
    std::function<void(const QString &copy)> apply;
};

class DamagedFileTest : public DamageTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedFileTest, IsFoundKeptByteForByteAndNothingIsWritten)
{
    GetParam().apply(m_copy);
    const QByteArray file = readAll(m_copy);
    const QByteArray wal = readAll(m_copy + "-wal");
    const QStringList files = copyFiles();

    const StoreError error = openCopy();
    EXPECT_EQ(error.code, StoreError::Damaged) << error.description().toStdString();
    EXPECT_TRUE(error.message.contains("damaged")) << error.message.toStdString();
    m_copyCoordinator.reset();
    EXPECT_TRUE(readAll(m_copy) == file);
    EXPECT_TRUE(readAll(m_copy + "-wal") == wal);
    EXPECT_EQ(copyFiles(), files) << "no file was made or removed next to it";
}

const Damage kDamages[] = {
    {"file_cut_mid_page",
     [](const QString &copy) {
         ASSERT_TRUE(QFile::resize(copy, QFileInfo(copy).size() - kPageSize / 2));
     }},
    {"file_cut_by_a_page",
     [](const QString &copy) {
         // Fold the WAL in first, so that the file's header counts every page.
         sqlite3 *db = nullptr;
         ASSERT_EQ(sqlite3_open(copy.toUtf8().constData(), &db), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(db);
         ASSERT_TRUE(QFile::resize(copy, QFileInfo(copy).size() - kPageSize));
     }},
    {"torn_wal_frame_before_later_saves",
     [](const QString &copy) {
         QByteArray wal = readAll(copy + "-wal");
         wal[32 + 3 * kFrameSize + 24 + 100] = char(wal[32 + 3 * kFrameSize + 24 + 100] ^ 0x5a);
         writeAll(copy + "-wal", wal);
     }},
};

std::string damageName(const ::testing::TestParamInfo<Damage> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFileTest, ::testing::ValuesIn(kDamages), damageName);

// A WAL that ends in the middle of a frame is what a crash during a save leaves: that save
// never completed, and every save before it is there.
TEST_F(DamageTest, AWalEndingInAnUnfinishedFrameOpensWithEveryCompletedSave)
{
    const qint64 size = QFileInfo(m_copy + "-wal").size();
    ASSERT_TRUE(QFile::resize(m_copy + "-wal", size - kFrameSize / 2));
    const StoreError error = openCopy();
    ASSERT_FALSE(error.isError()) << error.description().toStdString();
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(m_copyCoordinator);
    const auto count = context.countForFetchRequest(FetchRequest("Note"));
    ASSERT_TRUE(count);
    EXPECT_GE(*count, 29);
}

// The first bytes of the root page of `name` (a table or an index) overwritten.
QByteArray damagePage(const QString &path, const char *name)
{
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?", -1, &statement,
                       nullptr);
    sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
    sqlite3_step(statement);
    const int rootPage = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    EXPECT_GT(rootPage, 1);
    QByteArray bytes = readAll(path);
    const qsizetype page = qsizetype(rootPage - 1) * kPageSize;
    for (qsizetype i = page; i < page + 64; ++i)
        bytes[i] = char(0xee);
    writeAll(path, bytes);
    return bytes;
}

// After an unclean end of the last run the whole file is checked before it is used.
TEST_F(DamageTest, ADamagedPageIsFoundAtOpenAfterACrash)
{
    const QByteArray bytes = damagePage(m_copy, "Note_timeStamp");
    writeAll(m_copy + ".lock", "open 1\n"); // the last holder died
    EXPECT_EQ(openCopy().code, StoreError::Damaged);
    m_copyCoordinator.reset();
    EXPECT_TRUE(readAll(m_copy) == bytes);
    EXPECT_EQ(readAll(m_copy + ".lock").left(4), "open") << "the next open checks again";
}

// Without a crash before, damage is found when first read; from then on nothing is written.
TEST_F(DamageTest, ADamagedPageFoundWhenReadStopsAllWrites)
{
    const QByteArray bytes = damagePage(m_copy, "Note_timeStamp");
    ASSERT_FALSE(openCopy().isError());
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(m_copyCoordinator);
    FetchRequest request("Note");
    request.sortDescriptors = {{"timeStamp", true}};
    StoreError error;
    EXPECT_FALSE(context.executeFetchRequest(request, &error));
    EXPECT_EQ(error.code, StoreError::Damaged) << error.description().toStdString();
    context.insertNewObjectForEntityForName("Note");
    EXPECT_FALSE(context.save(&error));
    EXPECT_EQ(error.code, StoreError::Damaged) << error.description().toStdString();
    m_copyCoordinator.reset();
    EXPECT_TRUE(readAll(m_copy) == bytes);
}

class OneWriterTest : public DamageTest {};

// A second process that opens the store while this one has it is refused and writes nothing.
TEST_F(OneWriterTest, ASecondProcessIsRefusedAndWritesNothing)
{
    const QByteArray file = readAll(m_path);
    const QByteArray wal = readAll(m_path + "-wal");
    QProcess child;
    child.start(QCoreApplication::applicationDirPath() + "/recordstore_save_loop",
                {m_path, modelBundle()});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 1);
    EXPECT_TRUE(child.readAllStandardOutput().isEmpty()) << "it saved nothing";
    EXPECT_TRUE(child.readAllStandardError().contains("in use by another"));
    EXPECT_TRUE(readAll(m_path) == file);
    EXPECT_TRUE(readAll(m_path + "-wal") == wal);
}

} // namespace
