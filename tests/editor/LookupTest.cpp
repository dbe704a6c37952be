/*
 * Checks the text searches behind the editor: line boundaries around a position, regular
 * expression matches, the title taken from Markdown headers, and file extensions. Tables drive the
 * lookups that have many edge cases, and single tests cover the pattern matches. Positions and
 * lengths count UTF-16 units throughout, and a failed search has its own value: -1, the text
 * length or nullopt, depending on the function.
 */
#include "editor/Lookup.h"

#include "tests/editor/AutocompleteTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// --- line lookups ---------------------------------------------------------------------------

struct LineCase {
    const char *name;
    QString text;
    quint64 position;
    // Signed because -1 stands for no newline before the position.
    qint64 before;
    // Index of the next newline, or the length of the text when none follows.
    quint64 after;
    // Equals the position itself when there is only white space between the line start and the
    // position.
    quint64 firstNonWhitespace;

    friend void PrintTo(const LineCase &row, std::ostream *os) { *os << row.name; }
};

class LineLookup : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineLookup, FindsLineBoundaries)
{
    const LineCase &c = GetParam();
    EXPECT_EQ(Lookup::locationOfFirstNewlineBefore(c.text, c.position), c.before);
    EXPECT_EQ(Lookup::locationOfFirstNewlineAfter(c.text, c.position), c.after);
    EXPECT_EQ(Lookup::locationOfFirstNonWhitespaceCharacterInLineBefore(c.text, c.position),
              c.firstNonWhitespace);
}

// Adding 1 to this wraps to 0, so the search for the next newline starts at the beginning of the
// text and finds index 2, while the search backwards treats the position as past the end.
constexpr quint64 kLargest = std::numeric_limits<quint64>::max();

// In "ab\ncd" the newline is at 2. From 4, the newline before is 2, none follows so "after" is the
// length 5, and the line's first character is at 3. A CRLF pair is one terminator: on its line
// feed, at 3, the position still belongs to the first line, so "before" is -1; on the return,
// "after" gives 2, the start of the pair. U+0085 does not end a line here, although
// IsNewlineCharacter accepts it.
INSTANTIATE_TEST_SUITE_P(
    Positions, LineLookup,
    ::testing::Values(
        // "after" looks at position + 1: on a terminator it already sees the next line.
        LineCase{"first line start", "ab\ncd", 0, -1, 2, 0},
        LineCase{"first line end", "ab\ncd", 2, -1, 5, 0},
        LineCase{"last line", "ab\ncd", 4, 2, 5, 3},
        LineCase{"past the end", "ab\ncd", 99, 2, 5, 3}, LineCase{"empty text", "", 0, -1, 0, 0},
        LineCase{"empty last line", "ab\n", 3, 2, 3, 3},
        LineCase{"largest position wraps to 0", "ab\ncd", kLargest, 2, 2, 3},
        LineCase{"indented line", "x\n  \tyz", 6, 1, 7, 5},
        LineCase{"only white space before", "x\n   y", 4, 1, 6, 4},
        LineCase{"no-break space is white space", QString("\u00A0\u00A0a"), 3, -1, 3, 2},
        LineCase{"crlf second line", "ab\r\ncd", 5, 3, 6, 4},
        LineCase{"crlf on the line feed", "ab\r\ncd", 3, -1, 6, 0},
        LineCase{"crlf on the return", "ab\r\ncd", 2, -1, 2, 0},
        LineCase{"lone cr", "ab\rcd", 4, 2, 5, 3},
        LineCase{"line separator", QString("ab\u2028cd"), 4, 2, 5, 3},
        LineCase{"paragraph separator", QString("ab\u2029cd"), 4, 2, 5, 3},
        LineCase{"next line is no break", QString("ab\u0085cd"), 4, -1, 5, 0}),
    AutocompleteTest::RowName());

// --- pattern matches ------------------------------------------------------------------------

TEST(MatchesForPattern, ReturnsEveryMatchWithItsGroups)
{
    const QString text = "a1 b22 c";
    // The second group is optional. A range is a start and a length, so the "b" of "b22" is {3,
    // 1}. The number of ranges is the whole match plus both groups, 3, even where a group took no
    // part; such a group is reported as not found and its captured text is null.
    const auto matches = Lookup::matchesForPattern(text, "([a-z])(\\d+)?");
    ASSERT_TRUE(matches.has_value());
    ASSERT_EQ(matches->size(), 3);
    EXPECT_EQ(matches->at(0).rangeAt(0), (PatternMatch::Range{0, 2}));
    EXPECT_EQ(matches->at(1).captured(text, 2), "22");
    EXPECT_EQ(matches->at(1).rangeAt(1), (PatternMatch::Range{3, 1}));
    EXPECT_EQ(matches->at(2).numberOfRanges(), 3);
    EXPECT_FALSE(matches->at(2).rangeAt(2).isFound()); // "c" has no digits
    EXPECT_TRUE(matches->at(2).captured(text, 2).isNull());
}

TEST(MatchesForPattern, CountsUtf16UnitsAndMatchesUnicodeClasses)
{
    // The emoji takes units 0 and 1 and the space takes 2, so the word starts at 3. Its accented
    // letters count as word characters.
    const QString text = QString::fromUtf8("\xF0\x9F\x98\x80 \xC3\xA9t\xC3\xA9"); // emoji, "été"
    const auto matches = Lookup::matchesForPattern(text, "\\w+");
    ASSERT_TRUE(matches.has_value());
    ASSERT_EQ(matches->size(), 1);
    EXPECT_EQ(matches->at(0).rangeAt(0), (PatternMatch::Range{3, 3}));
}

// Callers can tell the two outcomes apart: an empty list means a valid pattern that matched
// nothing, nullopt a pattern that could not be used.
TEST(MatchesForPattern, NoMatchIsAnEmptyListAndABadPatternIsNone)
{
    const auto none = Lookup::matchesForPattern("abc", "\\d");
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
    EXPECT_FALSE(Lookup::matchesForPattern("abc", "(unclosed").has_value());
}

TEST(MatchesForPattern, NoOptions)
{
    // "^" matches only at the start and "." stops at line breaks.
    const auto anchored = Lookup::matchesForPattern("x\nx", "^x");
    ASSERT_TRUE(anchored.has_value());
    EXPECT_EQ(anchored->size(), 1);
    const auto dot = Lookup::matchesForPattern("a\nb", "a.b");
    ASSERT_TRUE(dot.has_value());
    EXPECT_TRUE(dot->isEmpty());
}

TEST(MatchesForPattern, RunawayBacktrackingGivesUpInsteadOfHanging)
{
    // The forty letters can be divided between the nested repeats in 2^39 ways, and the final "!"
    // makes each of them fail. The engine has to stop at a limit, and that gives nullopt, the same
    // result as a bad pattern, not an empty list.
    const QString text = QString(40, u'a') + u'!';
    EXPECT_FALSE(Lookup::matchesForPattern(text, "(a+)+$").has_value());
}

// --- titles ---------------------------------------------------------------------------------

struct TitleCase {
    const char *name;
    QString text;
    // nullopt when no line counts as a header.
    std::optional<QString> title;

    friend void PrintTo(const TitleCase &row, std::ostream *os) { *os << row.name; }
};

class Title : public ::testing::TestWithParam<TitleCase> {};

TEST_P(Title, TakesTheMostImportantHeader)
{
    EXPECT_EQ(Lookup::titleString(GetParam().text), GetParam().title);
}

// The level decides before the place in the text: "# Main" wins although "## Intro" comes first. A
// header is one to six hashes followed by white space, so "#tag" and seven hashes are refused.
// That white space may run over line breaks, which is why a bare "#" takes the next line of text.
// Leading spaces are dropped, but trailing spaces and closing hashes stay in the title.
INSTANTIATE_TEST_SUITE_P(
    Headers, Title,
    ::testing::Values(
        TitleCase{"level one wins over an earlier level two", "## Intro\ntext\n# Main\n", "Main"},
        TitleCase{"level two without a level one", "text\n## Second\n### Third", "Second"},
        TitleCase{"closing marks stay", "# Title #", "Title #"},
        TitleCase{"trailing spaces stay", "#   Spaced  ", "Spaced  "},
        TitleCase{"hash before a word is no header", "#tag\nplain", std::nullopt},
        TitleCase{"seven hashes are no header", "####### deep", std::nullopt},
        TitleCase{"no header at all", "just text", std::nullopt},
        TitleCase{"empty text", "", std::nullopt},
        TitleCase{"bare marker takes the next line", "#\n\nNext line\n", "Next line"},
        TitleCase{"level six", "###### Six", "Six"},
        TitleCase{"crlf line end is not part", "# Title\r\nbody", "Title"},
        TitleCase{"non-ascii title", QString::fromUtf8("# Caf\xC3\xA9 \xE2\x98\x95"),
                  QString::fromUtf8("Caf\xC3\xA9 \xE2\x98\x95")}),
    AutocompleteTest::RowName());

// --- extensions -----------------------------------------------------------------------------

struct ExtensionCase {
    const char *name;
    QString path;
    // Given without its period; empty asks whether the path has no extension.
    QString extension;
    bool expected;

    friend void PrintTo(const ExtensionCase &row, std::ostream *os) { *os << row.name; }
};

class Extension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(Extension, ComparesExactly)
{
    EXPECT_EQ(Lookup::hasExtension(GetParam().path, GetParam().extension), GetParam().expected);
}

// Only the part after the last period of the last path component counts: "a.tar.gz" has the
// extension "gz", and the period in "/x.css/readme" belongs to a folder. A trailing slash is
// ignored, so a folder such as "Themes.style/" can match too. Letter case must agree.
INSTANTIATE_TEST_SUITE_P(
    Paths, Extension,
    ::testing::Values(ExtensionCase{"plain", "Basic.css", "css", true},
                      ExtensionCase{"capitals differ", "Basic.CSS", "css", false},
                      ExtensionCase{"no period matches empty", "README", "", true},
                      ExtensionCase{"with period does not match empty", "a.txt", "", false},
                      ExtensionCase{"last extension only", "a.tar.gz", "gz", true},
                      ExtensionCase{"folder period ignored", "/x.css/readme", "css", false},
                      ExtensionCase{"full path", "/home/u/Styles/Dark.css", "css", true},
                      ExtensionCase{"trailing slash", "/home/u/Themes.style/", "style", true}),
    AutocompleteTest::RowName());

} // namespace
