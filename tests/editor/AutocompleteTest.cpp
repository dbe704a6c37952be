/*
 * Checks, mostly from tables, how the editor's markup, line-prefix, indentation and header
 * commands change a text and its selection. A row draws both in one string; load() parses it into
 * a real text view, the command runs, and state() draws the result for comparison with the row's
 * expected string. The parameterised tests finish with expectOneUndoStep(), which undoes the
 * command, so state() has to be compared before it. Because the drawing characters are taken out
 * on loading, a row cannot contain a literal bar or guillemet as text.
 */
#include "editor/Autocomplete.h"

#include "tests/editor/AutocompleteTestSupport.h"

#include <gtest/gtest.h>

namespace {

using AutocompleteTest::TextViewFixture;

// --- inline markup --------------------------------------------------------------------------

struct MarkupCase {
    // Becomes the test name through RowName, which turns "strong on a word" into strong_on_a_word.
    // Labels in one table must still differ after that, as GoogleTest wants unique names.
    const char *name;
    const char *prefix;
    const char *suffix;
    const char *before;
    const char *after;
    // The expected return value: true when the markers were put in, false when they were taken
    // out.
    bool added;

    friend void PrintTo(const MarkupCase &row, std::ostream *os) { *os << row.name; }
};

// GoogleTest builds a new fixture object for each row, so every row starts with its own view and
// no undo history from another row.
class ToggleMarkup : public TextViewFixture, public ::testing::TestWithParam<MarkupCase> {};

TEST_P(ToggleMarkup, AddsOrRemovesAndKeepsTheSelection)
{
    const MarkupCase &c = GetParam();
    load(c.before);
    EXPECT_EQ(Autocomplete::toggleForMarkupPrefix(view, c.prefix, c.suffix), c.added);
    EXPECT_EQ(state(), c.after);
    expectOneUndoStep();
}

// With a single asterisk as marker the neighbours are judged as a run. Two on each side mean
// strong, so emphasis is added and **w** becomes ***w***; three mean strong with emphasis, so one
// pair goes and **w** is left. Too little text on one side counts as no marker: in *w** only one
// character precedes the word, so the two-character prefix cannot match and a full pair is added.
INSTANTIATE_TEST_SUITE_P(
    Markup, ToggleMarkup,
    ::testing::Values(
        MarkupCase{"strong on a word", "**", "**", "a «word» b", "a **«word»** b", true},
        MarkupCase{"strong again restores", "**", "**", "a **«word»** b", "a «word» b", false},
        MarkupCase{"strong on a caret", "**", "**", "a |b", "a **|**b", true},
        MarkupCase{"strong on a caret between markers", "**", "**", "a **|**b", "a |b", false},
        MarkupCase{"emphasis inside strong adds", "*", "*", "**«w»**", "***«w»***", true},
        MarkupCase{"emphasis inside three asterisks removes", "*", "*", "***«w»***", "**«w»**",
                   false},
        MarkupCase{"emphasis removes single asterisks", "*", "*", "x *«w»* y", "x «w» y", false},
        MarkupCase{"emphasis on a caret between markers", "*", "*", "*|*", "|", false},
        MarkupCase{"prefix longer than the text before", "**", "**", "*«w»**", "***«w»****", true},
        MarkupCase{"suffix past the end", "**", "**", "**«w»*", "****«w»***", true},
        MarkupCase{"underline", "_", "_", "«a b»", "_«a b»_", true},
        MarkupCase{"highlight removed", "==", "==", "==«mark»==", "«mark»", false},
        MarkupCase{"comment", "<!--", "-->", "«note»", "<!--«note»-->", true},
        MarkupCase{"comment removed", "<!--", "-->", "<!--«note»-->", "«note»", false},
        MarkupCase{"link", "[", "]()", "see «site»", "see [«site»]()", true},
        MarkupCase{"image removed", "![", "]()", "![«pic»]()", "«pic»", false},
        MarkupCase{"inline code on non-ascii", "`", "`", "«caf\u00e9 \U0001F600»",
                   "`«caf\u00e9 \U0001F600»`", true},
        MarkupCase{"strikethrough in crlf text", "~~", "~~", "a\r\n«b»\r\nc", "a\r\n~~«b»~~\r\nc",
                   true},
        MarkupCase{"markers of another kind", "**", "**", "__«w»__", "__**«w»**__", true}),
    AutocompleteTest::RowName());

TEST(SurroundTest, EmphasisRuleOnlyForSingleAsterisks)
{
    TextViewFixture f;
    f.load("**«w»**");
    EXPECT_TRUE(Autocomplete::substringInRange(f.view, f.view.selectedRange(), "**", "**"));
    EXPECT_FALSE(Autocomplete::substringInRange(f.view, f.view.selectedRange(), "*", "*"));
    // A lone asterisk is refused inside a longer run only when prefix and suffix are both single
    // asterisks. With "**" as suffix the plain comparison of neighbours applies, and it matches.
    EXPECT_TRUE(Autocomplete::substringInRange(f.view, f.view.selectedRange(), "*", "**"));
    f.load("«w»");
    EXPECT_TRUE(Autocomplete::substringInRange(f.view, f.view.selectedRange(), "", ""));
}

// --- line prefixes --------------------------------------------------------------------------

const char *const kBullet = "^[\\*\\+-] \\S";
// As in the other two patterns, a non-space character must follow the marker and its space: "12.
// item" matches, "12. " alone does not.
const char *const kNumber = "^\\d+\\. \\S";
const char *const kQuote = "^> \\S";

struct BlockCase {
    const char *name;
    const char *pattern;
    // Also sets how much a removal takes off: the prefix's length, not that of the matched marker.
    // "12. item" matches the number pattern, but "1. " is three characters long, so " item" keeps
    // its space.
    const char *prefix;
    const char *before;
    const char *after;

    friend void PrintTo(const BlockCase &row, std::ostream *os) { *os << row.name; }
};

class ToggleBlock : public TextViewFixture, public ::testing::TestWithParam<BlockCase> {};

TEST_P(ToggleBlock, AddsOrRemovesTheLinePrefix)
{
    const BlockCase &c = GetParam();
    load(c.before);
    Autocomplete::toggleBlockWithPattern(view, c.pattern, c.prefix);
    EXPECT_EQ(state(), c.after);
    expectOneUndoStep();
}

// Prefixes are removed only when each touched line matches the pattern. One line that does not
// match makes the command add the prefix to all of them, so "* a" beside a plain "b" becomes "* *
// a" and "* b". A line counts as touched when the selection reaches into it; one that merely
// begins where the selection ends is left alone. The inserted prefix lands before the selection
// start, not inside it.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ToggleBlock,
    ::testing::Values(
        BlockCase{"two plain lines get bullets", kBullet, "* ", "«a\nb»", "* «a\n* b»"},
        BlockCase{"star and dash lines lose two characters", kBullet, "* ", "x\n«* a\n- b»\ny",
                  "x\n«a\nb»\ny"},
        BlockCase{"removal at the start of the text stays on its lines", kBullet, "* ",
                  "«* a\n- b»\nc", "«a\nb»\nc"},
        BlockCase{"bullet then plain line adds to both", kBullet, "* ", "«* a\nb»", "* «* a\n* b»"},
        BlockCase{"two-digit number loses three characters", kNumber, "1. ", "«12. item»",
                  "« item»"},
        BlockCase{"numbered lines", kNumber, "1. ", "«a\nb»", "1. «a\n1. b»"},
        BlockCase{"caret at a quoted second line", kQuote, "> ", "a\n|> b", "a\n|b"},
        BlockCase{"caret inside a quoted line", kQuote, "> ", "> ab|c", "ab|c"},
        BlockCase{"quote a caret line", kQuote, "> ", "x|y", "> x|y"},
        BlockCase{"empty last line gets the prefix", kBullet, "* ", "a\n|", "a\n* |"},
        BlockCase{"selection ending after a line break", kBullet, "* ", "«a\n»b", "* «a\n»b"},
        BlockCase{"empty middle line gets the prefix too", kBullet, "* ", "«a\n\nb»",
                  "* «a\n* \n* b»"},
        BlockCase{"crlf lines", kBullet, "* ", "«a\r\nb»", "* «a\r\n* b»"},
        BlockCase{"quote marker without text is no quote", kQuote, "> ", "«> \n> b»",
                  "> «> \n> > b»"}),
    AutocompleteTest::RowName());

// --- indentation ----------------------------------------------------------------------------

struct LinesCase {
    const char *name;
    // Equal before and after strings describe a command that must change nothing.
    const char *before;
    const char *after;

    friend void PrintTo(const LinesCase &row, std::ostream *os) { *os << row.name; }
};

class Indent : public TextViewFixture, public ::testing::TestWithParam<LinesCase> {};

TEST_P(Indent, PutsPaddingBeforeEachLine)
{
    load(GetParam().before);
    Autocomplete::indentSelectedLinesWithPadding(view, "    ");
    EXPECT_EQ(state(), GetParam().after);
    expectOneUndoStep();
}

// An empty line between others is indented, but an empty last line is not, whether or not the
// caret stands there: "a", break, caret stays as it is. Existing white space is kept and the four
// spaces go in front of it.
INSTANTIATE_TEST_SUITE_P(
    Lines, Indent,
    ::testing::Values(
        LinesCase{"caret in a line", "ab|c", "    ab|c"},
        LinesCase{"empty middle line is indented", "«a\n\nb»", "    «a\n    \n    b»"},
        LinesCase{"final line break gets no indent", "«a\nb\n»c", "    «a\n    b\n»c"},
        LinesCase{"caret on an empty middle line", "a\n|\nb", "a\n    |\nb"},
        LinesCase{"caret on an empty last line changes nothing", "a\n|", "a\n|"},
        LinesCase{"lines are not trimmed", "«  a\n\tb»", "    «  a\n    \tb»"},
        LinesCase{"crlf text", "«a\r\nb»", "    «a\r\n    b»"}),
    AutocompleteTest::RowName());

// expectOneUndoStep() also accepts a single step that changes no text, so the absence of any step
// is checked here directly.
TEST(IndentEmptyLine, LeavesNoUndoStep)
{
    TextViewFixture f;
    f.load("a\n|");
    Autocomplete::indentSelectedLinesWithPadding(f.view, "    ");
    EXPECT_FALSE(f.view.document()->isUndoAvailable());
}

class Unindent : public TextViewFixture, public ::testing::TestWithParam<LinesCase> {};

TEST_P(Unindent, TakesOffOneLevel)
{
    load(GetParam().before);
    Autocomplete::unindentSelectedLines(view);
    EXPECT_EQ(state(), GetParam().after);
    expectOneUndoStep();
}

// One level is up to four leading spaces, or fewer than four with the tab that follows them. Two
// spaces and a tab both go, while after four spaces the tab stays; five spaces leave one. Lines of
// white space alone are not touched, even inside a selection. A caret within the removed part
// moves to the start of the line, as in "  |  a" giving "|a".
INSTANTIATE_TEST_SUITE_P(
    Lines, Unindent,
    ::testing::Values(
        LinesCase{"four spaces", "    «a»", "«a»"}, LinesCase{"a tab", "\ta|", "a|"},
        LinesCase{"two spaces and a tab", "  \ta|", "a|"},
        LinesCase{"five spaces leave one", "     a|", " a|"},
        LinesCase{"four spaces and a tab leave the tab", "    \ta|", "\ta|"},
        LinesCase{"a line of four spaces stays", "    |", "    |"},
        LinesCase{"a line of only a tab stays", "\t|", "\t|"},
        LinesCase{"no indentation", "a|b", "a|b"},
        LinesCase{"caret inside the indentation", "  |  a", "|a"},
        LinesCase{"several lines", "  «a\n    b\nc»", "«a\nb\nc»"},
        LinesCase{"blank line in a selection stays", "«    a\n    \n    b»", "«a\n    \nb»"},
        LinesCase{"selection starting on a later line", "a\n    b«c\n  d»", "a\nb«c\nd»"},
        LinesCase{"crlf text", "«  a\r\n  b»", "«a\r\nb»"}),
    AutocompleteTest::RowName());

// --- headers --------------------------------------------------------------------------------

struct HeaderCase {
    const char *name;
    // The number of hashes wanted; 0 asks for plain text without a marker.
    unsigned level;
    const char *before;
    const char *after;

    friend void PrintTo(const HeaderCase &row, std::ostream *os) { *os << row.name; }
};

class Header : public TextViewFixture, public ::testing::TestWithParam<HeaderCase> {};

TEST_P(Header, SetsTheLevelOfEachLine)
{
    const HeaderCase &c = GetParam();
    load(c.before);
    Autocomplete::makeHeaderForSelectedLinesWithLevel(view, c.level);
    EXPECT_EQ(state(), c.after);
    expectOneUndoStep();
}

// Runs of hashes that end in a space are stripped before the new marker goes in, so "## ### a" at
// level 1 becomes "# a". "#tag" has no such space and is kept as text: level 2 gives "## #tag".
// Only one space belongs to a marker, so a second one stays. An empty last line gets the marker
// and an empty middle line does not, the reverse of indenting.
INSTANTIATE_TEST_SUITE_P(
    Levels, Header,
    ::testing::Values(
        HeaderCase{"level 1 on plain text", 1, "Title|", "# Title|"},
        HeaderCase{"level 6", 6, "|x", "###### |x"},
        HeaderCase{"level 2 replaces level 1", 2, "# a|", "## a|"},
        HeaderCase{"level 0 removes the marker", 0, "### a|", "a|"},
        HeaderCase{"level 1 removes both runs", 1, "## ### a|", "# a|"},
        HeaderCase{"whole one-line header to level 0", 0, "«# Title»", "«Title»"},
        HeaderCase{"caret inside the marker", 1, "##|# a", "|# a"},
        HeaderCase{"hash before a letter stays", 2, "#tag|", "## #tag|"},
        HeaderCase{"second space stays", 1, "##  a|", "#  a|"},
        HeaderCase{"caret on an empty middle line changes nothing", 1, "a\n|\nb", "a\n|\nb"},
        HeaderCase{"empty last line gets the marker", 1, "a\n|", "a\n# |"},
        HeaderCase{"blank line of a selection stays", 3, "«a\n\nb»", "### «a\n\n### b»"},
        HeaderCase{"white-space line of a selection stays", 3, "«a\n  \nb»", "### «a\n  \n### b»"},
        HeaderCase{"selection ending after a line break", 1, "«a\n»b", "# «a\n»b"},
        HeaderCase{"several levels to one", 2, "«# a\n### b»", "#«# a\n## b»"},
        HeaderCase{"crlf lines are judged whole", 1, "«a\r\nb\r\n»", "# «a\r\n# b\r\n»"}),
    AutocompleteTest::RowName());

} // namespace
