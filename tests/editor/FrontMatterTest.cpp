/*
 * Covers two steps: finding a YAML block at the very start of a text, and turning YAML into Qt
 * values. The first group checks the document found and the length of the block, which callers use
 * to cut it off from the body. The second group calls the YAML reader directly, to settle how
 * scalars, several documents, errors and aliases come out.
 */
#include "editor/FrontMatter.h"
#include "editor/Lookup.h"

#include "tests/editor/AutocompleteTestSupport.h"

#include <gtest/gtest.h>

#include <QVariantMap>

namespace {

const QVariantMap kTitleA{{"title", "A"}};

struct FrontMatterCase {
    const char *name;
    QString text;
    // nullopt when the text has no usable front matter; the length is then 0.
    std::optional<QVariant> document;
    quint64 length;

    friend void PrintTo(const FrontMatterCase &row, std::ostream *os) { *os << row.name; }
};

class FrontMatter : public ::testing::TestWithParam<FrontMatterCase> {};

TEST_P(FrontMatter, ReadsTheFirstDocumentAndItsLength)
{
    const FrontMatterCase &c = GetParam();
    // A value that no row expects. Rows without front matter want 0, so they show that the
    // function writes the length even when it finds nothing.
    quint64 length = 12345;
    EXPECT_EQ(Lookup::frontMatter(c.text, &length), c.document);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(Lookup::frontMatter(c.text), c.document); // the length is optional
}

// The length runs to the end of the closing delimiter, without the line break after it: "---\n" is
// 4, "title: A\n" is 9 and "---" is 3, so 16. It counts UTF-16 units: the emoji is 2 and the
// accented letter 1, giving 4 + 11 + 3 = 18 in the last row. The first closing delimiter ends the
// block, and the opening one must be the first line, ended by a plain line feed. Delimiters around
// invalid or blank YAML count as no front matter.
INSTANTIATE_TEST_SUITE_P(
    Texts, FrontMatter,
    ::testing::Values(
        FrontMatterCase{"closed by hyphens", "---\ntitle: A\n---\nBody", kTitleA, 16},
        FrontMatterCase{"closed by periods", "---\ntitle: A\n...\nBody", kTitleA, 16},
        FrontMatterCase{"four closing hyphens end after three", "---\ntitle: A\n----\nBody",
                        kTitleA, 16},
        FrontMatterCase{"nothing after the delimiter", "---\ntitle: A\n---", kTitleA, 16},
        FrontMatterCase{"shortest block wins", "---\ntitle: A\n---\nx: 1\n---\n", kTitleA, 16},
        FrontMatterCase{"starts with a blank line", "\n---\ntitle: A\n---\n", std::nullopt, 0},
        FrontMatterCase{"starts with four hyphens", "----\ntitle: A\n---\n", std::nullopt, 0},
        FrontMatterCase{"crlf after the opening", "---\r\ntitle: A\r\n---\r\n", std::nullopt, 0},
        FrontMatterCase{"nothing between the delimiters", "---\n---\nBody", std::nullopt, 0},
        FrontMatterCase{"empty block", "---\n\n---\nBody", std::nullopt, 0},
        FrontMatterCase{"never closed", "---\ntitle: A\nBody", std::nullopt, 0},
        FrontMatterCase{"invalid yaml", "---\ntitle: [open\n---\n", std::nullopt, 0},
        FrontMatterCase{"no front matter", "Body", std::nullopt, 0},
        FrontMatterCase{"plain scalar document", "---\njust words\n---\n", QString("just words"),
                        18},
        FrontMatterCase{"non-ascii counted in utf-16 units",
                        QString::fromUtf8("---\nt: \xF0\x9F\x93\x9D caf\xC3\xA9\n---\n"),
                        QVariantMap{{"t", QString::fromUtf8("\xF0\x9F\x93\x9D caf\xC3\xA9")}}, 18}),
    AutocompleteTest::RowName());

TEST(FrontMatter, TextAfterTheLengthIsTheBody)
{
    // The block closes after three of the four hyphens, at 16, so the fourth one stays as the
    // first character of the body.
    const QString text = "---\ntitle: A\n----\nBody";
    quint64 length = 0;
    ASSERT_TRUE(Lookup::frontMatter(text, &length).has_value());
    EXPECT_EQ(text.mid(qsizetype(length)), "-\nBody");
}

// Scalars keep their written text and are not typed: "~" does not become null, "no" does not
// become false, and an !!int tag leaves "7" a string. A key without a value gives the empty
// string. Lists and maps still become nested containers.
TEST(YamlReader, ReadsEveryScalarAsAString)
{
    const QVariantList documents = YamlReader::documents("count: 12\n"
                                                         "on: true\n"
                                                         "nothing: ~\n"
                                                         "blank:\n"
                                                         "typed: !!int 7\n"
                                                         "tags: [1, 2.5, no]\n"
                                                         "nested:\n"
                                                         "  key: value\n");
    ASSERT_EQ(documents.size(), 1);
    const QVariantMap expected{
        {"count", "12"},
        {"on", "true"},
        {"nothing", "~"},
        {"blank", ""},
        {"typed", "7"},
        {"tags", QVariantList{"1", "2.5", "no"}},
        {"nested", QVariantMap{{"key", "value"}}},
    };
    EXPECT_EQ(documents.first(), QVariant(expected));
    // Checks the stored type as well, so that a number which merely compares equal to the text
    // would not pass.
    EXPECT_EQ(documents.first().toMap().value("count").typeId(), QMetaType::QString);
}

// An error ends the reading but keeps the documents completed before it: the unclosed bracket
// loses the second document and not the first. Empty input has no documents at all.
TEST(YamlReader, ReturnsDocumentsInOrderUpToAnError)
{
    EXPECT_EQ(YamlReader::documents("a: 1\n---\nb: 2\n"),
              (QVariantList{QVariantMap{{"a", "1"}}, QVariantMap{{"b", "2"}}}));
    EXPECT_EQ(YamlReader::documents("a: 1\n---\nb: [\n"), (QVariantList{QVariantMap{{"a", "1"}}}));
    EXPECT_TRUE(YamlReader::documents("").isEmpty());
}

// An alias is replaced by a full copy of the anchored value, so users of the result never meet a
// reference.
TEST(YamlReader, ExpandsAliases)
{
    EXPECT_EQ(YamlReader::documents("base: &b {k: v}\ncopy: *b\n"),
              (QVariantList{QVariantMap{{"base", QVariantMap{{"k", "v"}}},
                                        {"copy", QVariantMap{{"k", "v"}}}}}));
}

// A list that contains itself would expand without end. In the second text each level repeats the
// one before it ten times: a0 holds 10 strings, a1 stands for 100, and a8 for 10^9, from a text of
// nine lines. Both must give no documents instead of using up memory.
TEST(YamlReader, RefusesSelfReferenceAndAliasBlowUp)
{
    EXPECT_TRUE(YamlReader::documents("&a [*a]\n").isEmpty());

    QString laughs = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < 9; ++i) {
        const QString previous = "*a" + QString::number(i - 1);
        laughs +=
            QString("a%1: &a%1 [%2, %2, %2, %2, %2, %2, %2, %2, %2, %2]\n").arg(i).arg(previous);
    }
    EXPECT_TRUE(YamlReader::documents(laughs).isEmpty());
}

} // namespace
