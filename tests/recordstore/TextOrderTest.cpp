// Fetches sorted by a long text: the order index gives exactly the order of the whole texts
// (code points, none first, equal texts by key), whatever the texts share, hold or lack.
#include "StoreFixture.h"

#include "platform/recordstore/SqliteStore.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The order the fetch must give, worked out from the texts alone: UTF-8 bytes compare in
// code-point order; none first; equal texts in the order they were made (their keys),
// everything reversed when descending.
QStringList expectedOrder(const std::vector<std::optional<QString>> &texts, bool ascending)
{
    std::vector<int> order(texts.size());
    for (int i = 0; i < int(order.size()); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (!texts[a] || !texts[b])
            return !texts[a] && texts[b];
        return texts[a]->toUtf8() < texts[b]->toUtf8();
    });
    if (!ascending)
        std::reverse(order.begin(), order.end());
    QStringList result;
    for (const int i : order)
        result.append(texts[i] ? *texts[i] : QStringLiteral("(none)"));
    return result;
}

QStringList shown(const QList<ManagedObject *> &notes)
{
    QStringList result;
    for (ManagedObject *note : notes) {
        const QVariant text = note->valueForKey("noteText");
        result.append(text.isValid() ? text.toString() : QStringLiteral("(none)"));
    }
    return result;
}

QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct OrderCase {
    const char *name;
    std::vector<std::optional<QString>> texts; // in the order the notes are made
};

const QString longA = repeated("a", 64);
const QString accents = repeated(QStringLiteral("é"), 64);
const QString emojiAt64 = repeated("a", 63) + QStringLiteral("😀");

const OrderCase orderCases[] = {
    {"equal_leading_64_code_points",
     {longA + "b", longA + "a", longA, longA + "a", repeated("a", 63) + "b", longA + "ab",
      repeated("a", 70), longA + "\n" + "second line", longA}},
    {"non_ascii_and_beyond_the_basic_plane",
     {QStringLiteral("é"), "e", QStringLiteral("😀"), QString(QChar(0xFFFD)), "Z",
      QStringLiteral("Ölpreis"), QStringLiteral("Апельсин"), QStringLiteral("апельсин"),
      QStringLiteral("日本"), "a"}},
    {"equal_prefixes_of_multibyte_code_points",
     {accents + "x", accents + "a", accents, accents + QStringLiteral("😀"), accents + "a",
      repeated(QStringLiteral("é"), 63) + "z"}},
    {"a_surrogate_pair_at_the_cut",
     {emojiAt64 + "b", emojiAt64 + "a", emojiAt64, emojiAt64 + QString(QChar(0xFFFD)),
      repeated("a", 63) + QString(QChar(0xFFFD)) + "a"}},
    {"empty_texts_and_none",
     {"", "a", std::nullopt, "", QStringLiteral(" "), std::nullopt, "", "b"}},
    {"the_same_text_many_times", {"same", "other", "same", "same", "other", "same"}},
    {"nul_characters",
     {QString::fromUtf8("abc\0x", 5), QString::fromUtf8("abc\0a", 5), "abc", "abcd",
      QString::fromUtf8("abc\0", 4), longA + QString::fromUtf8("\0b", 2),
      longA + QString::fromUtf8("\0a", 2)}},
};

void PrintTo(const OrderCase &orderCase, std::ostream *os)
{
    *os << orderCase.name;
}

std::string orderCaseName(const ::testing::TestParamInfo<OrderCase> &info)
{
    return info.param.name;
}

class TextOrderTest : public StoreFixture, public ::testing::WithParamInterface<OrderCase> {
protected:
    QList<ManagedObject *> makeNotes(const std::vector<std::optional<QString>> &texts)
    {
        QList<ManagedObject *> made;
        for (const auto &text : texts)
            made.append(text ? note(*text) : m_context->insertNewObjectForEntityForName("Note"));
        return made;
    }

    QStringList sorted(bool ascending)
    {
        return shown(fetch("Note", {}, {}, {{"noteText", ascending}}));
    }
};

} // namespace

TEST_P(TextOrderTest, SavedNotesComeInTheOrderOfTheirWholeTexts)
{
    makeNotes(GetParam().texts);
    ASSERT_TRUE(save());
    open(); // every record read from the store again
    for (const bool ascending : {true, false})
        EXPECT_EQ(sorted(ascending), expectedOrder(GetParam().texts, ascending))
            << (ascending ? "ascending" : "descending");
}

// Unsaved inserts and changes go where their texts belong among the saved ones.
TEST_P(TextOrderTest, UnsavedChangesTakeTheirPlaceInTheSameOrder)
{
    std::vector<std::optional<QString>> texts = GetParam().texts;
    const std::size_t saved = texts.size() / 2;
    const QList<ManagedObject *> first =
        makeNotes({texts.begin(), texts.begin() + qsizetype(saved)});
    ASSERT_TRUE(save());
    makeNotes({texts.begin() + qsizetype(saved), texts.end()});
    // The first saved note takes the last one's text, unsaved; a saved one is deleted.
    first.first()->setValue(texts.back() ? QVariant(*texts.back()) : QVariant(), "noteText");
    texts.front() = texts.back();
    m_context->deleteObject(first.last());
    texts.erase(texts.begin() + qsizetype(saved) - 1);
    for (const bool ascending : {true, false})
        EXPECT_EQ(sorted(ascending), expectedOrder(texts, ascending))
            << (ascending ? "ascending" : "descending");
}

INSTANTIATE_TEST_SUITE_P(Texts, TextOrderTest, ::testing::ValuesIn(orderCases), orderCaseName);

// Only the texts of records whose leading code points are equal are read.
TEST_F(StoreFixture, ASortedFetchReadsOnlyTheTiedTexts)
{
    for (int i = 0; i < 40; ++i)
        note(QStringLiteral("Note %1\nwith some text").arg(i));
    const QString shared = repeated("x", 80);
    note(shared + "2");
    note(shared + "1");
    note(shared + "3");
    ASSERT_TRUE(save());
    open();
    int textReads = 0;
    m_coordinator->sqliteStore()->setFaultInjector([&](const QString &sql) {
        if (sql.startsWith("SELECT \"value\" FROM \"Note_noteText\""))
            ++textReads;
        return 0;
    });
    const QList<ManagedObject *> sortedNotes = fetch("Note", {}, {}, {{"noteText", true}});
    ASSERT_EQ(sortedNotes.size(), 43);
    EXPECT_EQ(textReads, 3);
    EXPECT_TRUE(std::all_of(sortedNotes.begin(), sortedNotes.end(),
                            [](ManagedObject *n) { return n->isFault(); }));
    EXPECT_EQ(shown(sortedNotes.mid(40)), (QStringList{shared + "1", shared + "2", shared + "3"}));
}

// Ties of order columns (equal columns of texts that may differ beyond them) are followed
// through every write, in whichever order the tied texts come. A sorted fetch reads only the
// keys from the index, and the columns of the tied records only when there are some.
struct TieCase {
    const char *name;
    QStringList texts; // saved one by one, in this order
    int ties;          // the columns that must be compared whole afterwards
};

void PrintTo(const TieCase &tieCase, std::ostream *os)
{
    *os << tieCase.name;
}

const TieCase tieCases[] = {
    {"longer_texts_alike", {longA + "b", longA + "a"}, 1},
    {"a_text_ending_at_its_column_then_a_longer_one", {longA, longA + "x"}, 1},
    {"a_longer_text_then_one_ending_at_its_column", {longA + "x", longA}, 1},
    {"a_short_text_then_one_going_on_after_a_nul", {"abc", QString::fromUtf8("abc\0x", 5)}, 1},
    {"a_text_going_on_after_a_nul_then_a_short_one", {QString::fromUtf8("abc\0x", 5), "abc"}, 1},
    {"the_same_long_text_twice", {longA + "x", longA + "x"}, 1},
    {"the_same_short_text_twice", {"same", "same", "", ""}, 0},
    {"long_texts_that_differ_early", {longA + "x", repeated("b", 70)}, 0},
};

std::string tieCaseName(const ::testing::TestParamInfo<TieCase> &info)
{
    return info.param.name;
}

class TextOrderTieTest : public StoreFixture, public ::testing::WithParamInterface<TieCase> {
protected:
    QString ties() const { return queryFile("SELECT count(*) FROM \"Note_noteText:ties\""); }
};

TEST_P(TextOrderTieTest, TiesAreFoundWhateverTheOrderOfTheWrites)
{
    std::vector<std::optional<QString>> texts;
    for (const QString &text : GetParam().texts) {
        note(text);
        ASSERT_TRUE(save());
        texts.emplace_back(text);
    }
    EXPECT_EQ(ties(), QString::number(GetParam().ties));
    open();
    bool columnsWalked = false;
    bool tiedColumnsRead = false;
    m_coordinator->sqliteStore()->setFaultInjector([&](const QString &sql) {
        columnsWalked = columnsWalked || sql.startsWith("SELECT pk, \"noteText:order\"");
        tiedColumnsRead =
            tiedColumnsRead || sql.startsWith("SELECT \"pk\", \"noteText:order\" FROM");
        return 0;
    });
    for (const bool ascending : {true, false})
        EXPECT_EQ(shown(fetch("Note", {}, {}, {{"noteText", ascending}})),
                  expectedOrder(texts, ascending));
    EXPECT_FALSE(columnsWalked);
    EXPECT_EQ(tiedColumnsRead, GetParam().ties > 0);
}

// Tied records lie among others in the walk, and a filter leaves some of them out: each run
// of them is put in order by the whole texts, in both directions.
TEST_F(StoreFixture, TiedRunsAmongOtherRecordsOfAFilteredListAreInOrder)
{
    ManagedObject *folder = m_context->insertNewObjectForEntityForName("Folder");
    const QString longB = repeated("b", 64);
    const std::vector<std::pair<QString, bool>> made = {
        {longA + "c", true},  {"m", true},         {longA + "a", true},
        {longA + "b", false}, {longB + "z", true}, {longB + "y", true},
        {longB, true},        {"a", true},         {longB + "x", false}};
    std::vector<std::optional<QString>> filed;
    for (const auto &[text, inFolder] : made) {
        ManagedObject *n = note(text);
        if (inFolder) {
            n->setValue(QVariant::fromValue(folder), "folder");
            filed.emplace_back(text);
        }
    }
    ASSERT_TRUE(save());
    open();
    folder = fetch("Folder").value(0);
    for (const bool ascending : {true, false})
        EXPECT_EQ(shown(fetch("Note", "folder = %@", {QVariant::fromValue(folder)},
                              {{"noteText", ascending}})),
                  expectedOrder(filed, ascending));
}

INSTANTIATE_TEST_SUITE_P(Writes, TextOrderTieTest, ::testing::ValuesIn(tieCases), tieCaseName);

// A tie ends when a tied text changes or its record is deleted, and begins again with a new
// text alike.
TEST_F(StoreFixture, TiesEndAndBeginWithTheTexts)
{
    const auto ties = [&] { return queryFile("SELECT count(*) FROM \"Note_noteText:ties\""); };
    const auto sorted = [&] { return shown(fetch("Note", {}, {}, {{"noteText", true}})); };
    ManagedObject *first = note(longA + "b");
    ManagedObject *second = note(longA + "a");
    note("short");
    ASSERT_TRUE(save());
    EXPECT_EQ(ties(), "1");
    second->setValue("z", "noteText");
    ASSERT_TRUE(save());
    EXPECT_EQ(ties(), "0");
    EXPECT_EQ(sorted(), (QStringList{longA + "b", "short", "z"}));
    note(longA + "a");
    ASSERT_TRUE(save());
    EXPECT_EQ(ties(), "1");
    open();
    EXPECT_EQ(sorted(), (QStringList{longA + "a", longA + "b", "short", "z"}));
    first = fetch("Note", "noteText = %@", {longA + "b"}).value(0);
    ASSERT_TRUE(first);
    m_context->deleteObject(first);
    ASSERT_TRUE(save());
    EXPECT_EQ(ties(), "0");
    EXPECT_EQ(sorted(), (QStringList{longA + "a", "short", "z"}));
}

// A store written before the order index existed gets it when it is opened.
TEST_F(StoreFixture, AnOlderStoreGetsTheTextOrderAtOpen)
{
    const std::vector<std::optional<QString>> texts = {"b", longA + "z", "a", longA + "y", ""};
    for (const auto &text : texts)
        note(*text);
    ASSERT_TRUE(save());
    m_context.reset();
    m_coordinator.reset();
    // Without the column; with a trigger of the layout that followed the texts by triggers.
    sqlBehindTheContext("DROP INDEX \"Note_noteText_order\"; "
                        "DROP INDEX \"Note_folder_noteText_order\"; "
                        "ALTER TABLE Note DROP COLUMN \"noteText:order\"; "
                        "DELETE FROM jm_metadata WHERE key = 'textOrder'; "
                        "CREATE TRIGGER \"Note_noteText_order_updated\" AFTER UPDATE ON "
                        "Note_noteText BEGIN SELECT 1; END");
    open();
    EXPECT_EQ(queryFile("SELECT count(*) FROM Note WHERE \"noteText:order\" IS NOT NULL"), "5");
    EXPECT_EQ(queryFile("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "0");
    EXPECT_EQ(queryFile("SELECT count(*) FROM \"Note_noteText:ties\""), "1");
    EXPECT_EQ(shown(fetch("Note", {}, {}, {{"noteText", true}})), expectedOrder(texts, true));
}

// Every write of a text keeps its row's order column in step: inserts, changes, clearing.
TEST_F(StoreFixture, TheOrderColumnFollowsEverySavedText)
{
    ManagedObject *changed = note("m");
    ManagedObject *cleared = note("n");
    note(longA + "tail");
    ASSERT_TRUE(save());
    changed->setValue("z", "noteText");
    cleared->setValue(QVariant(), "noteText");
    note("a");
    ASSERT_TRUE(save());
    EXPECT_EQ(queryFile("SELECT group_concat(coalesce(\"noteText:order\", '(none)'), ',') FROM "
                        "(SELECT \"noteText:order\" FROM Note ORDER BY pk)"),
              QStringLiteral("z,(none),%1,a").arg(longA));
    open();
    EXPECT_EQ(shown(fetch("Note", {}, {}, {{"noteText", true}})),
              (QStringList{"(none)", "a", longA + "tail", "z"}));
}

// Two sort keys, the text first: records with equal leading code points still go by their
// whole texts first and the second key only between equal texts.
TEST_F(StoreFixture, ASecondSortKeyOrdersOnlyEqualTexts)
{
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    const auto dated = [&](const QString &text, int days) {
        note(text)->setValue(start.addDays(days), "timeStamp");
    };
    dated(longA + "b", 1);
    dated(longA + "a", 2);
    dated(longA + "a", 0);
    dated("c", 5);
    ASSERT_TRUE(save());
    open();
    const QList<ManagedObject *> result =
        fetch("Note", {}, {}, {{"noteText", true}, {"timeStamp", false}});
    ASSERT_EQ(result.size(), 4);
    EXPECT_EQ(shown(result), (QStringList{longA + "a", longA + "a", longA + "b", "c"}));
    EXPECT_EQ(result[0]->valueForKey("timeStamp").toDateTime(), start.addDays(2));
}

// Records whose keys are far apart (rows written with keys of their own) are each found once.
TEST_F(StoreFixture, RecordsWithFarApartKeysAreRegisteredOnce)
{
    note("first");
    ASSERT_TRUE(save());
    m_context.reset();
    m_coordinator.reset();
    sqlBehindTheContext("INSERT INTO Note (pk) VALUES (5000000000); "
                        "INSERT INTO Note_noteText VALUES (5000000000, 'far'); "
                        "INSERT INTO Note (pk) VALUES (9000); "
                        "INSERT INTO Note_noteText VALUES (9000, 'middle')");
    open();
    const QList<ManagedObject *> first = fetch("Note");
    EXPECT_EQ(shown(first), (QStringList{"first", "middle", "far"}));
    for (int i = 0; i < 5000; ++i)
        note(QStringLiteral("more"));
    ASSERT_TRUE(save());
    const QList<ManagedObject *> again = fetch("Note", "noteText != 'more'");
    EXPECT_EQ(again, first);
    for (ManagedObject *n : first)
        EXPECT_EQ(m_context->objectWithURI(n->objectID().URIRepresentation()), n);
}

// A list narrowed by a filter and sorted by the text (read through the filter's own order
// index) is in the same order as the whole list.
TEST_F(StoreFixture, AFilteredListSortedByTextKeepsTheOrder)
{
    ManagedObject *folder = m_context->insertNewObjectForEntityForName("Folder");
    const QStringList inFolder = {longA + "b", "c", longA + "a", "", longA + "a"};
    for (const QString &text : inFolder)
        note(text)->setRelatedObject(folder, "folder");
    note(longA + "0");
    note("a");
    ASSERT_TRUE(save());
    open();
    folder = fetch("Folder").value(0);
    for (const bool ascending : {true, false}) {
        std::vector<std::optional<QString>> expected(inFolder.begin(), inFolder.end());
        EXPECT_EQ(shown(fetch("Note", "folder = %@", {QVariant::fromValue(folder)},
                              {{"noteText", ascending}})),
                  expectedOrder(expected, ascending));
        EXPECT_EQ(shown(fetch("Note", "folder = nil", {}, {{"noteText", ascending}})),
                  expectedOrder({longA + "0", "a"}, ascending));
    }
}
