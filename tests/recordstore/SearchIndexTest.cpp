#include "tests/recordstore/StoreFixture.h"

#include "platform/foundation/Log.h"
#include "platform/recordstore/ParallelReader.h"
#include "platform/recordstore/SearchIndex.h"
#include "platform/recordstore/SqliteStore.h"
#include "platform/recordstore/TextSearch.h"

#include <QDateTime>
#include <QFile>
#include <QSet>

#include <optional>

namespace {

QString chars(std::initializer_list<char32_t> codePoints)
{
    QString text;
    for (const char32_t c : codePoints)
        text += QString::fromUcs4(&c, 1);
    return text;
}

QString megabyteWith(const QString &inside)
{
    QString text;
    const QString line = QStringLiteral("Lorem ipsum dolor sit amet, Ünïcödé 😀 ");
    while (text.size() < 512 * 1024)
        text += line;
    return text + inside + text;
}

// Texts in every script the needles aim at; some are saved, some changed or added in memory.
const QStringList kSaved = {
    QStringLiteral("Straße nach Köln"),
    QStringLiteral("STRASSE IN CAPITALS"),
    chars({0x1E9E}) + QStringLiteral("ESTRASSE capital sharp s"),
    QStringLiteral("σοφία ΣΟΦΙΑ λόγος"),
    QStringLiteral("İstanbul and istanbul"),
    chars({0x212A}) + QStringLiteral("elvin sign"),
    QStringLiteral("caf") + chars({0xE9}) + QStringLiteral(" composed"),
    QStringLiteral("cafe") + chars({0x301}) + QStringLiteral(" decomposed"),
    QStringLiteral("Привет, МИР! Ёлка"),
    QStringLiteral("emoji 😀 and 👩‍👩‍👧 family"),
    QStringLiteral("100% sure, a_b and a*b"),
    QStringLiteral("\"quoted\" it's O'Brien"),
    QStringLiteral(""),
    megabyteWith(QStringLiteral("NEEDLE-IN-A-LARGE-NOTE")),
    // Enough notes with one word that its matches go to the query as a bitmap.
    QStringLiteral("Common word one"),
    QStringLiteral("common WORD two"),
    QStringLiteral("COMMON WORD THREE"),
    QStringLiteral("a common word four"),
    QStringLiteral("common words five"),
    QStringLiteral("Сommon word six, its C is Cyrillic"),
    QStringLiteral("common word seven"),
};
const QStringList kUnsaved = {
    QStringLiteral("unsaved Straße and ПРИВЕТ"),
    QStringLiteral("unsaved 50% \"quoted\""),
};

struct Needle {
    const char *name;
    QString text;
};

// Makes the store look its matches up in ranges of a few keys, each on a thread and a
// connection of its own, as it does for a large store.
void splitOverThreads(PersistentStoreCoordinator &coordinator)
{
    ParallelReader *reader = coordinator.sqliteStore()->parallelReader();
    ASSERT_TRUE(reader);
    reader->setSplit(3, 1);
}

class SearchIndexTest : public StoreFixture, public ::testing::WithParamInterface<Needle> {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        for (const QString &text : kSaved)
            note(text);
        m_context->insertNewObjectForEntityForName("Note"); // no text at all
        ASSERT_TRUE(save());
    }

    void changeInMemory()
    {
        for (const QString &text : kUnsaved)
            note(text);
        for (ManagedObject *n : fetch("Note")) {
            const QString text = n->valueForKey("noteText").toString();
            if (text.startsWith(QLatin1String("100%")))
                n->setValue(QStringLiteral("changed: 99% a_b"), "noteText");
            if (text.startsWith(QLatin1String("emoji")))
                n->setValue(QVariant(), "noteText");
        }
    }

    // What a plain scan of every note finds: the folded text contains the folded needle.
    QSet<ManagedObject *> scan(const QString &needle, bool negated)
    {
        const TextSearch::Needle prepared = TextSearch::prepare(needle);
        QSet<ManagedObject *> found;
        for (ManagedObject *n : fetch("Note")) {
            const QVariant text = n->valueForKey("noteText");
            if (!text.isValid())
                continue; // neither contains nor lacks the needle
            if (TextSearch::fold(text.toString()).contains(prepared.folded) != negated)
                found.insert(n);
        }
        return found;
    }

    QSet<ManagedObject *> search(const QString &format, const QString &needle)
    {
        const QList<ManagedObject *> result = fetch("Note", format, {needle});
        return QSet<ManagedObject *>(result.begin(), result.end());
    }

    void expectSameAsScan()
    {
        const QString needle = GetParam().text;
        EXPECT_EQ(search("noteText CONTAINS[c] %@", needle), scan(needle, false));
        EXPECT_EQ(search("NOT noteText CONTAINS[c] %@", needle), scan(needle, true));
        const auto count = m_context->countForFetchRequest([&] {
            FetchRequest request("Note");
            request.predicate = Predicate::withFormat("noteText CONTAINS[c] %@", {needle});
            return request;
        }());
        EXPECT_EQ(count.value_or(-1), scan(needle, false).size());
    }
};

TEST_P(SearchIndexTest, FindsWhatAFoldedScanFindsInSavedAndUnsavedNotes)
{
    expectSameAsScan();
    changeInMemory();
    expectSameAsScan();
    ASSERT_TRUE(save());
    open();
    expectSameAsScan();
}

// Three ranges: the large note in the second, most of the common words in the third.
TEST_P(SearchIndexTest, FindsTheSameSplitOverThreads)
{
    splitOverThreads(*m_coordinator);
    expectSameAsScan();
    changeInMemory();
    expectSameAsScan();
    ASSERT_TRUE(save());
    open();
    splitOverThreads(*m_coordinator);
    expectSameAsScan();
}

const Needle kNeedles[] = {
    {"sharp_s", QStringLiteral("ß")},
    {"capital_sharp_s", chars({0x1E9E})},
    {"double_s", QStringLiteral("ss")},
    {"strasse_folded", QStringLiteral("strasse")},
    {"strasse_with_sharp_s", QStringLiteral("STRAßE")},
    {"sigma", QStringLiteral("Σοφ")},
    {"final_sigma", QStringLiteral("ς")},
    {"dotted_capital_i", QStringLiteral("İstan")},
    {"plain_istan", QStringLiteral("istan")},
    {"kelvin_sign", chars({0x212A}) + QStringLiteral("elv")},
    {"kelvin_plain", QStringLiteral("KELV")},
    {"nfc_e_acute", QStringLiteral("caf") + chars({0xE9})},
    {"nfd_e_acute", QStringLiteral("cafe") + chars({0x301})},
    {"combining_mark_alone", chars({0x301})},
    {"cyrillic_lower", QStringLiteral("привет")},
    {"cyrillic_upper", QStringLiteral("МИР")},
    {"cyrillic_yo", QStringLiteral("ёлка")},
    {"emoji", QStringLiteral("😀")},
    {"zwj_family", QStringLiteral("👩‍👩‍👧")},
    {"percent", QStringLiteral("%")},
    {"percent_word", QStringLiteral("0% s")},
    {"underscore", QStringLiteral("a_b")},
    {"star", QStringLiteral("a*b")},
    {"double_quotes", QStringLiteral("\"quoted\"")},
    {"single_quote", QStringLiteral("o'b")},
    {"fts_syntax", QStringLiteral("sure OR NEAR(a b)")},
    {"two_letters", QStringLiteral("ST")},
    {"one_letter", QStringLiteral("q")},
    {"in_the_large_note", QStringLiteral("needle-in-a-large")},
    {"long_needle", megabyteWith(QStringLiteral("NEEDLE-IN-A-LARGE-NOTE")).mid(520000, 20000)},
    {"not_there", QStringLiteral("zephyrine")},
    {"common_word", QStringLiteral("COMMON WORD")},
    {"common_letter", QStringLiteral("o")},
};

std::string needleName(const ::testing::TestParamInfo<Needle> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Needles, SearchIndexTest, ::testing::ValuesIn(kNeedles), needleName);

class SearchIndexUpkeepTest : public StoreFixture {
protected:
    qsizetype found(const QString &needle)
    {
        return fetch("Note", "noteText CONTAINS[c] %@", {needle}).size();
    }

    // FTS5's own check: the index holds exactly the terms of the folded copy.
    void expectIndexMatchesCopy() const
    {
        sqlBehindTheContext("INSERT INTO Note_noteText_search (Note_noteText_search) "
                            "VALUES ('integrity-check')");
    }
};

// Edits, deletions and imports keep the index in step with the texts.
TEST_F(SearchIndexUpkeepTest, FollowsEverySaveAndImport)
{
    ManagedObject *n = note("Первая заметка");
    ASSERT_TRUE(save());
    EXPECT_EQ(found("ЗАМЕТ"), 1);
    n->setValue("Zweite Notiz", "noteText");
    ASSERT_TRUE(save());
    EXPECT_EQ(found("заметка"), 0);
    EXPECT_EQ(found("NOTIZ"), 1);
    n->setValue(QVariant(), "noteText");
    ASSERT_TRUE(save());
    EXPECT_EQ(found("notiz"), 0);

    ImportedChanges changes;
    changes.inserted.append({"Note", {{"noteText", "Импорт с другого компьютера"}}});
    ASSERT_TRUE(m_coordinator->importChanges(changes));
    EXPECT_EQ(found("ДРУГОГО"), 1);
    m_context->deleteObject(n);
    ASSERT_TRUE(save());
    open();
    EXPECT_EQ(found("ДРУГОГО"), 1);
    EXPECT_EQ(queryFile("SELECT count(*) FROM Note_noteText_folded"), "1");
    expectIndexMatchesCopy();
}

// A store whose index an older version kept in step through triggers gets it laid out anew,
// so that no text is indexed twice.
TEST_F(SearchIndexUpkeepTest, OlderLayoutIsMadeAgainAtOpen)
{
    ManagedObject *n = note("Первая заметка");
    ASSERT_TRUE(save());
    m_context.reset();
    m_coordinator.reset();
    sqlBehindTheContext(
        "CREATE TRIGGER Note_noteText_folded_inserted AFTER INSERT ON Note_noteText_folded "
        "WHEN NOT new.large BEGIN INSERT INTO Note_noteText_search (rowid, value) "
        "VALUES (new.pk, new.value); END; "
        "UPDATE jm_metadata SET value = '1/' || substr(value, 3) WHERE key = 'searchFolding'");
    open();
    EXPECT_EQ(queryFile("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                        "'Note_noteText_folded%'"),
              "0");
    n = note("Вторая заметка");
    ASSERT_TRUE(save());
    EXPECT_EQ(found("ЗАМЕТКА"), 2);
    m_context->deleteObject(n);
    ASSERT_TRUE(save());
    EXPECT_EQ(found("заметка"), 1);
    expectIndexMatchesCopy();
}

// Typing a word letter by letter while notes change between the keystrokes: each keystroke
// sees every save, unsaved edit and deletion made before it, looked up on one connection or
// split over threads.
class SearchKeystrokeTest : public SearchIndexUpkeepTest,
                            public ::testing::WithParamInterface<bool> {};

TEST_P(SearchKeystrokeTest, EachKeystrokeSeesChangesMadeSinceTheLast)
{
    if (GetParam())
        splitOverThreads(*m_coordinator);
    ManagedObject *first = note("Заметка о встрече");
    ManagedObject *second = note("Вторая ЗАМЕТКА");
    ASSERT_TRUE(save());
    EXPECT_EQ(found("зам"), 2);
    second->setValue("Вторая запись", "noteText");
    EXPECT_EQ(found("заме"), 1); // unsaved edit
    ASSERT_TRUE(save());
    EXPECT_EQ(found("замет"), 1);
    note("Третья заметка");
    EXPECT_EQ(found("заметк"), 2); // unsaved insert
    m_context->deleteObject(first);
    EXPECT_EQ(found("заметка"), 1); // unsaved deletion
    ASSERT_TRUE(save());
    EXPECT_EQ(found("заметка"), 1);
    second->setValue("Вторая заметка снова", "noteText");
    ASSERT_TRUE(save());
    EXPECT_EQ(found("заметка "), 1);
    EXPECT_EQ(found("заметка"), 2);
    EXPECT_EQ(found("за"), 2);
    expectIndexMatchesCopy();
}

INSTANTIATE_TEST_SUITE_P(Lookups, SearchKeystrokeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &param) {
                             return param.param ? "split_over_threads" : "one_connection";
                         });

// A lookup whose connections cannot be opened (here: the file was renamed under the open
// store) is made on the store's own connection instead.
TEST_F(SearchIndexUpkeepTest, LookupFallsBackToTheStoresConnection)
{
    for (int i = 0; i < 6; ++i)
        note(QStringLiteral("Заметка %1").arg(i));
    ASSERT_TRUE(save());
    const QString moved = m_path + QStringLiteral(".moved");
    ASSERT_TRUE(QFile::rename(m_path, moved));
    splitOverThreads(*m_coordinator);
    Log::Capture log;
    EXPECT_EQ(found("заметка"), 6);
    EXPECT_EQ(found("з"), 6);
    EXPECT_EQ(log.lines().filter(QStringLiteral("cannot open it for a parallel read")).size(), 1);
    m_context.reset();
    m_coordinator.reset();
    ASSERT_TRUE(QFile::rename(moved, m_path));
}

// A read on the parallel connections that fails: the read is made again on the store's
// connection, the failure is logged, and the notes found are the ones found without the fault,
// in the same order; never some of them, never none. A read that fails there too is reported.
struct ReaderFault {
    const char *name;
    QString needle;
    const char *sqlFragment; // of the statements that fail
    int firstFailure;        // the first of them to fail, counting from 0
    int failures;            // how many in a row fail (-1: every one)
    int code;
    bool reported; // the fetch fails with an error
};

void PrintTo(const ReaderFault &fault, std::ostream *out)
{
    *out << fault.name;
}

class ReaderFaultTest : public SearchIndexUpkeepTest,
                        public ::testing::WithParamInterface<ReaderFault> {
protected:
    std::optional<QList<ManagedObject *>> search(StoreError *error)
    {
        FetchRequest request("Note");
        request.predicate = Predicate::withFormat("noteText CONTAINS[c] %@", {GetParam().needle});
        request.sortDescriptors = {{"timeStamp", false}};
        return m_context->executeFetchRequest(request, error);
    }
};

TEST_P(ReaderFaultTest, FallsBackToTheStoresConnectionOrIsReported)
{
    const ReaderFault &fault = GetParam();
    for (int i = 0; i < 12; ++i) {
        ManagedObject *n = note(i % 4 == 3 ? QStringLiteral("Другой текст %1").arg(i)
                                           : QStringLiteral("Заметка номер %1").arg(i));
        n->setValue(QDateTime::fromSecsSinceEpoch(1700000000 + (i * 7) % 12), "timeStamp");
    }
    note(megabyteWith(QStringLiteral("и большая заметка"))); // too long for the index
    ASSERT_TRUE(save());
    splitOverThreads(*m_coordinator);
    StoreError error;
    const auto expected = search(&error); // also notes where to split the walk in time
    ASSERT_TRUE(expected) << error.description().toStdString();
    ASSERT_EQ(expected->size(), 10);
    ASSERT_EQ(*search(&error), *expected);

    int seen = 0;
    int failed = 0;
    m_coordinator->sqliteStore()->setFaultInjector([&](const QString &sql) {
        if (!sql.contains(QLatin1String(fault.sqlFragment)))
            return 0;
        const int call = seen++;
        if (call < fault.firstFailure ||
            (fault.failures >= 0 && call >= fault.firstFailure + fault.failures))
            return 0;
        ++failed;
        return fault.code;
    });
    Log::Capture log;
    const auto found = search(&error);
    m_coordinator->sqliteStore()->setFaultInjector({});
    ASSERT_GT(failed, 0) << "the fault was injected";
    EXPECT_TRUE(log.contains(QStringLiteral("a parallel read failed")));
    if (fault.reported) {
        EXPECT_FALSE(found);
        EXPECT_NE(error.code, StoreError::None);
    } else {
        ASSERT_TRUE(found) << error.description().toStdString();
        EXPECT_EQ(*found, *expected);
    }
    EXPECT_EQ(search(&error).value_or(QList<ManagedObject *>{}), *expected);
}

const ReaderFault kReaderFaults[] = {
    {"phrase_first_range", QStringLiteral("ЗАМЕТКА"), "MATCH ?3", 0, 1, SQLITE_IOERR_READ, false},
    {"phrase_last_range", QStringLiteral("заметка"), "MATCH ?3", 2, 1, SQLITE_BUSY, false},
    {"scan_middle_range", QStringLiteral("ЗА"), "jm_contains(\"value\", ?3", 1, 1, SQLITE_NOMEM,
     false},
    {"every_parallel_phrase", QStringLiteral("заметка"), "MATCH ?3", 0, 3, SQLITE_IOERR_READ,
     false},
    {"large_note", QStringLiteral("заметка"), "\"pk\" = ?1 AND jm_contains", 0, 1,
     SQLITE_IOERR_READ, false},
    {"phrase_on_every_connection", QStringLiteral("заметка"), "MATCH ?3", 0, -1, SQLITE_IOERR_READ,
     false},
    {"walk_in_time", QStringLiteral("заметка"), "\"timeStamp\" >= ?", 0, 1, SQLITE_IOERR_READ,
     false},
    {"search_everywhere", QStringLiteral("заметка"), "MATCH", 0, -1, SQLITE_IOERR_READ, true},
};

INSTANTIATE_TEST_SUITE_P(Faults, ReaderFaultTest, ::testing::ValuesIn(kReaderFaults),
                         [](const ::testing::TestParamInfo<ReaderFault> &param) {
                             return std::string(param.param.name);
                         });

// A lookup made while the store's connection holds uncommitted changes sees them: it is not
// split over connections that would not.
TEST_F(SearchIndexUpkeepTest, LookupInsideATransactionSeesItsChanges)
{
    for (int i = 0; i < 6; ++i)
        note(QStringLiteral("note %1").arg(i));
    ASSERT_TRUE(save());
    splitOverThreads(*m_coordinator);
    SqliteStore &store = *m_coordinator->sqliteStore();
    const EntityDescription &entity = *store.model().entity("Note");
    const AttributeDescription &text = *entity.attribute("noteText");
    const auto lookUp = [&](const QString &needle) {
        return SearchIndex::keysContaining(store, entity, text, TextSearch::prepare(needle))
            .value_or(std::vector<qint64>{qint64(-1)});
    };
    EXPECT_EQ(lookUp("NOTE 4"), std::vector<qint64>{5});
    StoreError error;
    Transaction transaction(store, &error);
    ASSERT_TRUE(transaction.isActive()) << error.description().toStdString();
    EXPECT_FALSE(store.parallelReader());
    ASSERT_TRUE(SearchIndex::write(store, entity, text, 2, QStringLiteral("Zebra crossing")));
    EXPECT_EQ(lookUp("zebra"), std::vector<qint64>{2});
    EXPECT_EQ(lookUp("z"), std::vector<qint64>{2});
}

// A store whose index is missing or out of step (an older version, or written by hand) gets
// it made again at open.
TEST_F(SearchIndexUpkeepTest, IsMadeAgainAtOpenWhenMissingOrOutOfStep)
{
    note("Ölpreis steigt");
    note("Второй текст");
    ASSERT_TRUE(save());
    m_context.reset();
    m_coordinator.reset();
    sqlBehindTheContext("DROP TABLE Note_noteText_search; DROP TABLE Note_noteText_folded; "
                        "DELETE FROM jm_metadata WHERE key = 'searchFolding'");
    open();
    EXPECT_EQ(found("ÖLPREIS"), 1);
    m_context.reset();
    m_coordinator.reset();
    sqlBehindTheContext("INSERT INTO Note DEFAULT VALUES; "
                        "INSERT INTO Note_noteText VALUES (last_insert_rowid(), 'Третий ТЕКСТ')");
    open();
    EXPECT_EQ(found("текст"), 2);
}

} // namespace
