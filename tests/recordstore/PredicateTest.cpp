/*
 * Checks that fetches select and order notes alike whether the records are saved, exist only in
 * memory, or are saved with newer values in memory. The filter tests load a fixed table of sample
 * notes in one of those stages, run a predicate and compare the texts found, and the count, with
 * the expected ones. The sort tests mix saved and unsaved notes and look at the order, also after
 * a save and reopen. The last tests hand in predicates that cannot be used and expect both the
 * fetch and the count to fail.
 */
#include "tests/recordstore/StoreFixture.h"

#include <QDateTime>

namespace {

// The list for the "more" filter. Of the sample colours, "#FEF98D" and "#123456" are not in it, so
// only those two notes pass NOT IN; banana, which has no colour, does not.
const QStringList kSidebarColours = {"#ffffff", "#feea3d", "#8af0fc", "#7df283",
                                     "#f5b1b1", "#9bb5fc", "#dadada"};

struct Sample {
    const char *text;
    const char *folder; // "A", "B" or none
    // An invalid QVariant means no value, which is not the same as 0: NOT (favorite = 1) matches
    // the note with 0 but not those with none.
    QVariant favorite;
    QVariant colour;
};

const Sample kSamples[] = {
    {"apple", "A", qint64(1), "#feea3d"},        {"Äpfel pie", nullptr, qint64(0), "#FEF98D"},
    {"banana", nullptr, QVariant(), QVariant()}, {"cherry", "B", qint64(1), "#ffffff"},
    {"KELVIN", nullptr, QVariant(), "#123456"},
};

// How the sample notes reach the context before the fetch.
enum class Stage { Saved, Unsaved, ChangedInMemory };

struct FilterCase {
    const char *name;
    const char *format;
    // Arguments; "@A"/"@B" stand for the folders, an invalid QVariant for none.
    QVariantList arguments;
    // Texts of the matching notes in any order, since both sides are sorted before they are
    // compared.
    QStringList expected;
};

class FilterTest : public StoreFixture,
                   public ::testing::WithParamInterface<std::tuple<FilterCase, Stage>> {
protected:
    // Fetches anew on each call instead of keeping pointers, so it also works after fill() has
    // reopened the store. Gives nullptr if no folder has the name.
    ManagedObject *folderNamed(const QString &name)
    {
        for (ManagedObject *f : fetch("Folder")) {
            if (f->valueForKey("folderName").toString() == name)
                return f;
        }
        return nullptr;
    }

    void fill(Stage stage)
    {
        for (const char *name : {"A", "B"}) {
            ManagedObject *f = m_context->insertNewObjectForEntityForName("Folder");
            f->setValue(QString(name), "folderName");
        }
        // The folders are saved in all three stages; only the state of the notes differs.
        ASSERT_TRUE(save());
        QList<ManagedObject *> notes;
        for (size_t i = 0; i < std::size(kSamples); ++i) {
            ManagedObject *n = m_context->insertNewObjectForEntityForName("Note");
            notes.append(n);
            // Each decoy would match filters its final values do not, such as favorite = 1 for
            // banana, so a fetch that trusts the saved row over the change in memory gives wrong
            // records.
            if (stage == Stage::ChangedInMemory) {
                // Saved values that match other rows, replaced in memory below.
                n->setValue(QStringLiteral("decoy apple banana"), "noteText");
                n->setRelatedObject(folderNamed("B"), "folder");
                n->setValue(qint64(1), "favorite");
                n->setValue(QStringLiteral("#ffffff"), "noteColorString");
            }
        }
        if (stage == Stage::ChangedInMemory) {
            ASSERT_TRUE(save());
        }
        // Notes were appended in the order of kSamples, so the same index pairs a note with its
        // sample.
        for (int i = 0; i < notes.size(); ++i) {
            const Sample &s = kSamples[i];
            notes[i]->setValue(QString::fromUtf8(s.text), "noteText");
            // The nullptr matters for changed notes: it takes them out of folder B, where the
            // decoy put them.
            notes[i]->setRelatedObject(s.folder ? folderNamed(s.folder) : nullptr, "folder");
            notes[i]->setValue(s.favorite, "favorite");
            notes[i]->setValue(s.colour, "noteColorString");
        }
        if (stage == Stage::Saved) {
            ASSERT_TRUE(save());
            open();
        }
    }
};

TEST_P(FilterTest, MatchesTheSameRecordsSavedOrNot)
{
    const auto &[c, stage] = GetParam();
    fill(stage);
    QVariantList arguments;
    for (const QVariant &a : c.arguments) {
        // "@A" becomes the folder named A, looked up only after fill(). An invalid value or a list
        // of several strings converts to an empty string here and so is passed on unchanged.
        if (a.toString().startsWith('@')) {
            arguments.append(QVariant::fromValue(folderNamed(a.toString().mid(1))));
        } else {
            arguments.append(a);
        }
    }
    QStringList found = texts(fetch("Note", QString::fromUtf8(c.format), arguments));
    QStringList expected = c.expected;
    found.sort();
    expected.sort();
    EXPECT_EQ(found, expected);

    FetchRequest request("Note");
    request.predicate = Predicate::withFormat(QString::fromUtf8(c.format), arguments);
    // A count that fails becomes -1, which no list size equals, so it cannot pass for an expected
    // count of 0.
    EXPECT_EQ(m_context->countForFetchRequest(request).value_or(-1), expected.size());
}

// Having no value counts differently by operator: folder != A matches notes without a folder,
// while NOT around a comparison or an IN leaves out notes without the value. Case folding goes
// beyond ASCII, so "ÄPFEL" finds "Äpfel pie", but accents stay distinct: "a" is not found in
// "Äpfel pie".
const FilterCase kFilters[] = {
    {"inbox",
     "folder = %@ or folder = %@",
     {QVariant(), QVariant()},
     {"Äpfel pie", "banana", "KELVIN"}},
    {"favorites", "favorite = %d", {1}, {"apple", "cherry"}},
    {"folder", "folder = %@", {"@A"}, {"apple"}},
    {"not_in_folder", "folder != %@", {"@A"}, {"Äpfel pie", "banana", "cherry", "KELVIN"}},
    {"colour", "noteColorString = %@", {"#feea3d"}, {"apple"}},
    {"colour_compares_case", "noteColorString = %@", {"#fef98d"}, {}},
    {"no_colour", "noteColorString = %@", {QVariant()}, {"banana"}},
    {"more", " NOT noteColorString IN %@ ", {kSidebarColours}, {"Äpfel pie", "KELVIN"}},
    {"empty_list", "noteColorString IN %@", {QStringList()}, {}},
    {"not_of_none_stays_unmatched", "NOT (favorite = 1)", {}, {"Äpfel pie"}},
    {"and", "favorite = 1 AND noteColorString = '#ffffff'", {}, {"cherry"}},
    {"search_lower", "(noteText CONTAINS[c] %@)", {"äpfel"}, {"Äpfel pie"}},
    {"search_upper_non_ascii", "(noteText CONTAINS[c] %@)", {"ÄPFEL"}, {"Äpfel pie"}},
    {"search_kelvin_sign_folds_to_k",
     "noteText CONTAINS[c] %@",
     {QString(QChar(0x212A))},
     {"KELVIN"}},
    {"search_case_sensitive", "noteText CONTAINS %@", {"apple"}, {"apple"}},
    {"search_negated", "NOT (noteText CONTAINS[c] %@)", {"a"}, {"Äpfel pie", "cherry", "KELVIN"}},
    {"text_equal", "noteText = %@", {"banana"}, {"banana"}},
    {"search_empty_text", "noteText CONTAINS[c] %@", {""}, {}},
    {"search_text_is_only_data", "noteText CONTAINS[c] %@", {"') OR 1=1; DROP TABLE Note; --"}, {}},
};

std::string filterName(const ::testing::TestParamInfo<std::tuple<FilterCase, Stage>> &param)
{
    // Indexed by the value of Stage, so the names must keep the order of the enumerators.
    static const char *const kStageNames[] = {"saved", "unsaved", "changed_in_memory"};
    return std::string(std::get<0>(param.param).name) + "_" +
           kStageNames[int(std::get<1>(param.param))];
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterTest,
                         ::testing::Combine(::testing::ValuesIn(kFilters),
                                            ::testing::Values(Stage::Saved, Stage::Unsaved,
                                                              Stage::ChangedInMemory)),
                         filterName);

class SortTest : public StoreFixture, public ::testing::WithParamInterface<bool> {};

// Half the notes saved, half not: the order is the same as if all were saved.
TEST_P(SortTest, UnsavedRecordsTakeTheirPlaceInTheStoreOrder)
{
    const bool reopen = GetParam();
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    const struct {
        const char *text;
        int minutes;
    } rows[] = {{"b", 3}, {"d", 1}, {"a", 2}, {"c", 2}, {"e", 5}, {"f", 2}};
    int i = 0;
    for (const auto &row : rows) {
        ManagedObject *n = note(row.text);
        n->setValue(base.addSecs(60 * row.minutes), "timeStamp");
        // Saves b, d and a; c, e and f stay in memory. The tie at two minutes thus spans both
        // sides: a is saved, c and f are not.
        if (++i == 3) {
            ASSERT_TRUE(save());
        }
    }
    if (reopen) {
        ASSERT_TRUE(save());
        open();
    }
    // Equal time stamps keep the store's order (a, c, f) in the direction of the sort.
    EXPECT_EQ(texts(fetch("Note", {}, {}, {{"timeStamp", false}})),
              (QStringList{"e", "b", "f", "c", "a", "d"}));
    EXPECT_EQ(texts(fetch("Note", {}, {}, {{"timeStamp", true}})),
              (QStringList{"d", "a", "c", "f", "b", "e"}));
    // The texts are all different, so no tie decides this order, and the filter drops e before
    // sorting.
    EXPECT_EQ(texts(fetch("Note", "noteText != 'e'", {}, {{"noteText", false}})),
              (QStringList{"f", "d", "c", "b", "a"}));
}

std::string sortName(const ::testing::TestParamInfo<bool> &param)
{
    return param.param ? "all_saved" : "half_saved";
}

INSTANTIATE_TEST_SUITE_P(Sorting, SortTest, ::testing::Bool(), sortName);

TEST_F(StoreFixture, TextSortsByCodePointWithNoneFirst)
{
    // The last two tell code points from UTF-16 units: U+FFFD is below the emoji's code point, but
    // the emoji's first surrogate, 0xD83D, is below 0xFFFD.
    const QStringList ordered = {"Z", "a", "é", QString(QChar(0xFFFD)), "😀"};
    note("😀");
    note(QString(QChar(0xFFFD)));
    ASSERT_TRUE(save());
    note("é");
    note("a");
    note("Z");
    // A note with no text at all, the sixth record, which must come before "Z".
    m_context->insertNewObjectForEntityForName("Note");
    const QList<ManagedObject *> sorted = fetch("Note", {}, {}, {{"noteText", true}});
    ASSERT_EQ(sorted.size(), 6);
    EXPECT_FALSE(sorted[0]->valueForKey("noteText").isValid());
    EXPECT_EQ(texts(sorted.mid(1)), ordered);
    ASSERT_TRUE(save());
    open();
    EXPECT_EQ(texts(fetch("Note", {}, {}, {{"noteText", true}}).mid(1)), ordered);
}

// A note without text compares as none: neither containing a word nor, under NOT, lacking it.
TEST_F(StoreFixture, NoteWithoutTextIsNeitherMatchedNorMatchedByTheNegation)
{
    m_context->insertNewObjectForEntityForName("Note");
    note("x");
    // The first pass sees the notes unsaved, the second after a save and reopen.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(texts(fetch("Note", "noteText CONTAINS 'x'")), QStringList{"x"});
        EXPECT_EQ(texts(fetch("Note", "NOT (noteText CONTAINS 'y')")), QStringList{"x"});
        // Negating twice does not turn a missing text into a match or a mismatch, so still only
        // "x" is found.
        EXPECT_EQ(texts(fetch("Note", "NOT NOT (noteText CONTAINS 'x')")), QStringList{"x"});
        EXPECT_EQ(fetch("Note", "noteText = nil").size(), 1);
        EXPECT_EQ(fetch("Note", "noteText != nil").size(), 1);
        ASSERT_TRUE(save());
        open();
    }
}

struct BadPredicate {
    const char *name;
    const char *format;
    QVariantList arguments;
};

class BadPredicateTest : public StoreFixture, public ::testing::WithParamInterface<BadPredicate> {};

TEST_P(BadPredicateTest, FailsTheFetchWithAnError)
{
    FetchRequest request("Note");
    // Building the predicate reports nothing here; the error is expected from the fetch that uses
    // it.
    request.predicate =
        Predicate::withFormat(QString::fromUtf8(GetParam().format), GetParam().arguments);
    note("a");
    StoreError error;
    EXPECT_FALSE(m_context->executeFetchRequest(request, &error));
    EXPECT_EQ(error.code, StoreError::InvalidPredicate) << error.description().toStdString();
    // No value means failure; a count of 0 would be a value and fail this check.
    EXPECT_FALSE(m_context->countForFetchRequest(request));
}

// Some formats cannot be parsed, some have too few or too many arguments, and some do not fit the
// attribute: values are not converted, so the string "1" is refused for favorite and the number 1
// for noteText.
const BadPredicate kBadPredicates[] = {
    {"unknown_option", "noteText CONTAINS[cd] %@", {"x"}},
    {"missing_value", "folder = ", {}},
    {"value_first", "%@ = folder", {QVariant()}},
    {"missing_argument", "noteText = %@", {}},
    {"extra_argument", "noteText = %@", {"a", "b"}},
    {"unclosed", "(favorite = 1", {}},
    {"unknown_operator", "noteText LIKE 'x'", {}},
    {"unknown_key", "title = 'x'", {}},
    {"to_many_key", "notes = %@", {QVariant()}},
    {"string_for_number", "favorite = %@", {"1"}},
    {"number_for_string", "noteText = %@", {1}},
    {"in_without_list", "noteColorString IN %@", {"#ffffff"}},
};

std::string badName(const ::testing::TestParamInfo<BadPredicate> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Errors, BadPredicateTest, ::testing::ValuesIn(kBadPredicates), badName);

} // namespace
