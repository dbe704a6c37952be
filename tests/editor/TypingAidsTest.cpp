/*
 * Runs the typing aids of Autocomplete against a TextView and compares the text, caret and
 * selection they leave behind. A test loads a marked string, calls an aid directly, without
 * sending a key event, and compares state() with another marked string. In those strings | is the
 * caret and « » enclose the selection. Most suites are tables of named rows over a shared fixture.
 * What a row needs of the view, such as composing text or quote substitution, has to be set before
 * the aid is called.
 */
#include "editor/Autocomplete.h"
#include "editor/DataMap.h"

#include "tests/editor/AutocompleteTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QSignalSpy>

namespace {

using AutocompleteTest::TextViewFixture;

// An input method starts composing in the view.
void startComposing(TextView &view)
{
    // Preedit text without a commit string: the letters are shown as marked text but are not yet
    // part of the document, so the rows that compose do not list them in their expected text.
    QInputMethodEvent event(QStringLiteral("ni"), {});
    QCoreApplication::sendEvent(&view, &event);
    ASSERT_TRUE(view.hasMarkedText());
}

// --- typed characters -----------------------------------------------------------------------

enum Mode { Plain = 0, Strikethrough = 1, Composing = 2, CurlyQuotes = 4 };

// One typed string and its outcome. Where handled is false, after equals before: the aid declines
// and leaves the view untouched, and the typed character is not inserted by the call either.
struct TypedCase {
    const char *name;
    const char *before;
    const char *typed;
    // Bits of Mode, or Plain for none of them. The values are powers of two so that each can be
    // tested with & on its own.
    int mode;
    const char *after;
    bool handled;

    // GoogleTest finds this overload through the argument's type and prints the row's name in its
    // messages instead of the raw bytes of the struct.
    friend void PrintTo(const TypedCase &row, std::ostream *os) { *os << row.name; }
};

// TextViewFixture brings the view and its helpers but is no GoogleTest class itself; TestWithParam
// supplies that half. This is why other tests here can create the fixture as a local variable.
class TypedCharacter : public TextViewFixture, public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedCharacter, CompletesStepsOverOrWraps)
{
    const TypedCase &c = GetParam();
    load(c.before);
    // Set for each row, on or off, so the outcome does not hang on the view's default.
    view.setAutomaticQuoteSubstitutionEnabled(c.mode & CurlyQuotes);
    // Composition starts after load(), so that it begins at the caret the row has placed.
    if (c.mode & Composing)
        startComposing(view);
    EXPECT_EQ(Autocomplete::completeMatchingCharactersForTextInRange(
                  view, view.selectedRange(), QString::fromUtf8(c.typed), c.mode & Strikethrough),
              c.handled);
    EXPECT_EQ(state(), c.after);
    // Runs for declined rows as well, so the check has to hold when the aid has changed nothing.
    expectOneUndoStep();
}

// An opening character gets its partner before white space, punctuation or the end, but not before
// a letter: "(" in "|a" is declined. A straight quote also looks backwards, so after the "a" of
// "a| " it is declined where "(" is completed. With curly quotes on, a typed quote becomes a
// single opening quote without a partner. While composing, "(" is left alone but the corner
// bracket is still paired. Over a selection the pair goes around it and the same text stays
// selected; "~" does so only with the strikethrough flag.
INSTANTIATE_TEST_SUITE_P(
    Characters, TypedCharacter,
    ::testing::Values(
        TypedCase{"parenthesis before a space", "a | b", "(", Plain, "a (|) b", true},
        TypedCase{"parenthesis at the end", "|", "(", Plain, "(|)", true},
        TypedCase{"parenthesis before punctuation", "|.", "(", Plain, "(|).", true},
        TypedCase{"parenthesis before a line break", "|\nx", "(", Plain, "(|)\nx", true},
        TypedCase{"parenthesis after a letter", "a| ", "(", Plain, "a(|) ", true},
        TypedCase{"parenthesis before a letter", "|a", "(", Plain, "|a", false},
        TypedCase{"closing parenthesis steps over", "(|)", ")", Plain, "()|", true},
        TypedCase{"closing parenthesis with nothing to step over", "a|", ")", Plain, "a|", false},
        TypedCase{"less-than before a space", "| ", "<", Plain, "<|> ", true},
        TypedCase{"less-than before greater-than", "|>", "<", Plain, "|>", false},
        TypedCase{"quote after a letter", "a| ", "\"", Plain, "a| ", false},
        TypedCase{"quote after a space", " | ", "\"", Plain, " \"|\" ", true},
        TypedCase{"quote with curly quotes", " | ", "\"", CurlyQuotes, " \u201c| ", true},
        TypedCase{"apostrophe with curly quotes", "|", "'", CurlyQuotes, "\u2018|", true},
        TypedCase{"apostrophe inside a word", "don|t", "'", Plain, "don|t", false},
        TypedCase{"closing quote steps over", "\"a|\"", "\"", Plain, "\"a\"|", true},
        TypedCase{"fullwidth parenthesis", "|", "\uff08", Plain, "\uff08|\uff09", true},
        TypedCase{"parenthesis while composing", "|", "(", Composing, "|", false},
        TypedCase{"corner bracket while composing", "| ", "\u300c", Composing, "\u300c|\u300d ",
                  true},
        TypedCase{"curly quote pair", "|", "\u201c", Plain, "\u201c|\u201d", true},
        TypedCase{"two characters", "|", "((", Plain, "|", false},
        TypedCase{"nothing typed", "|", "", Plain, "|", false},
        TypedCase{"bracket over a selection", "«a»", "[", Plain, "[«a»]", true},
        TypedCase{"asterisk over a selection", "x «a b» y", "*", Plain, "x *«a b»* y", true},
        TypedCase{"backtick over a selection", "«a»", "`", Plain, "`«a»`", true},
        TypedCase{"corner bracket over a selection", "«a»", "\u300e", Plain, "\u300e«a»\u300f",
                  true},
        TypedCase{"tilde without strikethrough", "«a»", "~", Plain, "«a»", false},
        TypedCase{"tilde with strikethrough", "«a»", "~", Strikethrough, "~«a»~", true},
        TypedCase{"closing parenthesis over a selection", "«a»", ")", Plain, "«a»", false},
        TypedCase{"letter over a selection", "«a»", "b", Plain, "«a»", false}),
    AutocompleteTest::RowName());

// --- tab stops ------------------------------------------------------------------------------

struct LineCase {
    const char *name;
    const char *before;
    // Equal to before where the aid must decline. The two deletion suites derive the expected
    // return value from this, so their rows need no separate flag.
    const char *after;

    friend void PrintTo(const LineCase &row, std::ostream *os) { *os << row.name; }
};

class Tab : public TextViewFixture, public ::testing::TestWithParam<LineCase> {};

TEST_P(Tab, InsertsSpacesToTheNextStop)
{
    load(GetParam().before);
    // The result rests on the caret's column alone, or on the start of the selection, which the
    // spaces replace.
    Autocomplete::insertSpacesForTab(view);
    EXPECT_EQ(state(), GetParam().after);
    expectOneUndoStep();
}

// Stops lie every four columns. "abc" ends at column 3 and gets one space; "abcd" already stands
// on a stop and gets four, not none. Columns count from the start of the caret's line: "abcde" on
// the second line gets three spaces to reach column 8, and the caret after "\r\n" is at column 0.
// In "ab«cd»e" the selection starts at column 2, so two spaces take the place of "cd".
INSTANTIATE_TEST_SUITE_P(
    Columns, Tab,
    ::testing::Values(LineCase{"column 0", "|", "    |"}, LineCase{"column 3", "abc|", "abc |"},
                      LineCase{"column 4", "abcd|", "abcd    |"},
                      LineCase{"column 5 on a later line", "x\nabcde|", "x\nabcde   |"},
                      LineCase{"after crlf", "ab\r\n|c", "ab\r\n    |c"},
                      LineCase{"replaces the selection", "ab«cd»e", "ab  |e"}),
    AutocompleteTest::RowName());

// --- removing aids --------------------------------------------------------------------------

class PairDeletion : public TextViewFixture, public ::testing::TestWithParam<LineCase> {};

TEST_P(PairDeletion, RemovesAnEmptyPairAroundTheCaret)
{
    load(GetParam().before);
    // Taken from the view rather than from the row, so the comparison below tells whether the call
    // changed text or selection.
    const std::string before = state();
    const bool handled =
        Autocomplete::deleteMatchingCharactersAround(view, quint64(view.selectedRange().location));
    // The return value must agree with the effect: true exactly when something was removed.
    EXPECT_EQ(handled, state() != before);
    EXPECT_EQ(state(), GetParam().after);
    expectOneUndoStep();
}

// Both neighbours of the caret must form one pair in the right order, so "(|]" and ")|(" stay. The
// last two rows are the limits of the text: "|()" has no character before the caret and "()|" has
// none after it.
INSTANTIATE_TEST_SUITE_P(
    Pairs, PairDeletion,
    ::testing::Values(LineCase{"parentheses", "(|)", "|"}, LineCase{"brackets", "a[|]b", "a|b"},
                      LineCase{"quotes", "\"|\"", "|"},
                      LineCase{"curly quotes", "\u201c|\u201d", "|"},
                      LineCase{"corner brackets", "\u300c|\u300d", "|"},
                      LineCase{"mismatched", "(|]", "(|]"}, LineCase{"reversed", ")|(", ")|("},
                      LineCase{"at the start", "|()", "|()"}, LineCase{"at the end", "()|", "()|"}),
    AutocompleteTest::RowName());

class SpaceUnindent : public TextViewFixture, public ::testing::TestWithParam<LineCase> {};

TEST_P(SpaceUnindent, RemovesSpacesBackToTheTabStop)
{
    load(GetParam().before);
    const std::string before = state();
    const bool handled =
        Autocomplete::unindentForSpacesBefore(view, quint64(view.selectedRange().location));
    // As for pairs, a true result without a change, or a change reported as false, fails the row.
    EXPECT_EQ(handled, state() != before);
    EXPECT_EQ(state(), GetParam().after);
    expectOneUndoStep();
}

// Spaces go back to the previous multiple of four, or as far as they reach. From column 5 in "ab
// |" just one of the three spaces goes, back to column 4; from column 8 in "ab      |" four go,
// not all six. A single space is declined, which leaves it to ordinary deletion of one character,
// and so is a space that follows a tab.
INSTANTIATE_TEST_SUITE_P(
    Columns, SpaceUnindent,
    ::testing::Values(LineCase{"column 6 after two spaces", "abcd  |", "abcd|"},
                      LineCase{"column 5 after three spaces", "ab   |", "ab  |"},
                      LineCase{"column 4 after four spaces", "    |x", "|x"},
                      LineCase{"column 8 after six spaces", "ab      |", "ab  |"},
                      LineCase{"column 7 after six spaces", "a      |", "a   |"},
                      LineCase{"on a later line", "x\n   |", "x\n|"},
                      LineCase{"one space", "a |", "a |"},
                      LineCase{"tab and space", "\t |", "\t |"},
                      LineCase{"at the start", "|", "|"}),
    AutocompleteTest::RowName());

TEST(RemovingAids, RespectTheChangeCheckAndAnnounceTheChange)
{
    TextViewFixture f;
    // The spy is in place before the first load(), so the counts below also show that load()
    // itself does not emit textDidChange.
    QSignalSpy changes(&f.view, &TextView::textDidChange);

    f.load("(|)");
    // Read-only mode stops the aids but not load(), which still sets the texts for the next two
    // calls.
    f.view.setReadOnly(true);
    // Position 1 lies between the two parentheses, where the pair would be removed if the view
    // allowed changes.
    EXPECT_FALSE(Autocomplete::deleteMatchingCharactersAround(f.view, 1));
    f.load("ab  |");
    EXPECT_FALSE(Autocomplete::unindentForSpacesBefore(f.view, 4));
    f.load("* |");
    EXPECT_FALSE(Autocomplete::completeNextListItem(f.view, true));
    EXPECT_EQ(f.state(), "* |");
    EXPECT_EQ(changes.count(), 0);

    // The same texts and positions are now accepted, which shows that the refusals above came from
    // read-only mode and not from the text.
    f.view.setReadOnly(false);
    f.load("(|)");
    EXPECT_TRUE(Autocomplete::deleteMatchingCharactersAround(f.view, 1));
    EXPECT_EQ(changes.count(), 1);
    f.load("ab  |");
    EXPECT_TRUE(Autocomplete::unindentForSpacesBefore(f.view, 4));
    // The spy adds up over the whole test: one announcement for the pair and one for the spaces.
    EXPECT_EQ(changes.count(), 2);
}

// --- continuation on a new line ---------------------------------------------------------------

struct ContinuationCase {
    const char *name;
    const char *before;
    const char *after; // nullptr: not handled, nothing changes

    friend void PrintTo(const ContinuationCase &row, std::ostream *os) { *os << row.name; }
};

// Base of the three suites for a new line. The derived classes are empty; they exist to give each
// aid its own suite name and table.
class Continuation : public TextViewFixture, public ::testing::TestWithParam<ContinuationCase> {
protected:
    // Takes the aid's return value, so load() and the call are already done when the body runs.
    // For a row without an after text the view must still show before.
    void check(bool handled)
    {
        const ContinuationCase &c = GetParam();
        EXPECT_EQ(handled, c.after != nullptr);
        EXPECT_EQ(state(), c.after ? c.after : c.before);
        expectOneUndoStep();
    }
};

class ListItem : public Continuation {};

TEST_P(ListItem, ContinuesOrEndsTheList)
{
    load(GetParam().before);
    // The flag makes numbers count up; ListItemCount covers the other setting.
    check(Autocomplete::completeNextListItem(view, true));
}

// The new line repeats indentation and marker, always with one space after it: "*\ta" continues
// with "* ". Number 12 becomes 13, while the largest signed 64-bit number is repeated instead of
// wrapping around. If the text after the caret already starts with the marker, just the line break
// is inserted. An item without text ends the list: its marker goes and a break is inserted, with
// the indentation moved to the new line. The inserted break is "\n" even in crlf text.
INSTANTIATE_TEST_SUITE_P(
    Items, ListItem,
    ::testing::Values(
        ContinuationCase{"indented bullet with text", "  * a|", "  * a\n  * |"},
        ContinuationCase{"plus bullet", "+ a|", "+ a\n+ |"},
        ContinuationCase{"dash bullet", "- a|", "- a\n- |"},
        ContinuationCase{"tab after the bullet", "*\ta|", "*\ta\n* |"},
        ContinuationCase{"number 12 counts up", "12. a|", "12. a\n13. |"},
        ContinuationCase{"bullet wins over a number", "* 1. a|", "* 1. a\n* |"},
        ContinuationCase{"largest number does not overflow", "9223372036854775807. a|",
                         "9223372036854775807. a\n9223372036854775807. |"},
        ContinuationCase{"caret inside the item", "* a|b", "* a\n* |b"},
        ContinuationCase{"next text already starts with the marker", "* a|* b", "* a\n|* b"},
        ContinuationCase{"marker only ends the list", "* |", "\n|"},
        ContinuationCase{"indented marker only keeps the indentation", "x\n  * |", "x\n\n  |"},
        ContinuationCase{"number only ends the list", "3. |", "\n|"},
        ContinuationCase{"crlf text", "* a|\r\nb", "* a\n* |\r\nb"},
        ContinuationCase{"plain text", "abc|", nullptr},
        ContinuationCase{"indented plain text", "  abc|", nullptr},
        ContinuationCase{"only white space before the caret", "   |* a", nullptr},
        ContinuationCase{"a selection", "«* a»", nullptr},
        ContinuationCase{"empty text", "|", nullptr}),
    AutocompleteTest::RowName());

TEST(ListItemCount, KeepsTheNumberWithoutCountingUp)
{
    TextViewFixture f;
    f.load("12. a|");
    EXPECT_TRUE(Autocomplete::completeNextListItem(f.view, false));
    // The same item gives "13. " in the table above, where the flag is true.
    EXPECT_EQ(f.state(), "12. a\n12. |");
}

class QuoteLine : public Continuation {};

TEST_P(QuoteLine, ContinuesTheQuote)
{
    load(GetParam().before);
    check(Autocomplete::completeNextBlockquoteLine(view));
}

// The markers are copied as written, so "> > " keeps its spaces and ">>" gets none. Only the
// caret's own line counts: in "> a\nb|" the quote above does not carry over. Markers that already
// follow the caret are not doubled.
INSTANTIATE_TEST_SUITE_P(
    Quotes, QuoteLine,
    ::testing::Values(ContinuationCase{"one marker", "> a|", "> a\n> |"},
                      ContinuationCase{"two markers", "> > a|", "> > a\n> > |"},
                      ContinuationCase{"markers without spaces", ">>a|", ">>a\n>>|"},
                      ContinuationCase{"caret inside the line", "> a|b", "> a\n> |b"},
                      ContinuationCase{"next text already starts with the markers", "> a|> bcd",
                                       "> a\n|> bcd"},
                      ContinuationCase{"quote on another line only", "> a\nb|", nullptr},
                      ContinuationCase{"no quote", "a|", nullptr},
                      ContinuationCase{"a selection", "«> a»", nullptr},
                      ContinuationCase{"empty text", "|", nullptr}),
    AutocompleteTest::RowName());

class IndentedLine : public Continuation {};

TEST_P(IndentedLine, KeepsTheIndentation)
{
    load(GetParam().before);
    check(Autocomplete::completeNextIndentedLine(view));
}

// Only white space before the caret is copied. In " | a" that is one space, and the space after
// the caret moves down with the text, so the new line starts with two. A selection is declined
// even on an indented line.
INSTANTIATE_TEST_SUITE_P(
    Lines, IndentedLine,
    ::testing::Values(ContinuationCase{"spaces", "  a|", "  a\n  |"},
                      ContinuationCase{"tab and space", "\t a|", "\t a\n\t |"},
                      ContinuationCase{"caret inside the indentation", " | a", " \n | a"},
                      ContinuationCase{"later line", "x\n    y|z", "x\n    y\n    |z"},
                      ContinuationCase{"no indentation", "a|", nullptr},
                      ContinuationCase{"a selection", "  «a»", nullptr},
                      ContinuationCase{"empty text", "|", nullptr}),
    AutocompleteTest::RowName());

// --- mapped content -------------------------------------------------------------------------

TEST(MappedContent, ReplacesAKeyByAnImageOfItsContent)
{
    const std::optional<QVariantMap> &map = SharedDataMap();
    // Without this key the aid would have nothing to insert, so the test stops here rather than
    // fail later for a less obvious reason.
    ASSERT_TRUE(map && map->contains("check"));
    TextViewFixture f;
    f.load("check|");
    ASSERT_TRUE(Autocomplete::insertMappedContent(f.view));

    const QString text = f.view.string();
    ASSERT_TRUE(text.startsWith("![check](")) << text.toStdString();
    ASSERT_TRUE(text.endsWith(")"));
    // Location 2 is just past "![" and length 5 covers "check", so the image's description is
    // selected, ready to be typed over.
    EXPECT_EQ(f.view.selectedRange(), (TextRange{2, 5}));
    // "![check](" takes 9 units and the closing parenthesis 1, hence the start at 9 and the length
    // less 10.
    const QString path = text.mid(9, text.size() - 10);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(file.readAll(), map->value("check").toByteArray());
    const QFileDevice::Permissions others = QFileDevice::ReadOther | QFileDevice::WriteOther |
                                            QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                            QFileDevice::WriteGroup | QFileDevice::ExeGroup;
    // The check is on the directory: with no group or other bits there, other users cannot reach
    // the file by its path, whatever the file's own mode is.
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).permissions() & others, 0)
        << "written where other users can reach it";
    f.expectOneUndoStep();

    // The same text names the same file.
    f.load("check|");
    ASSERT_TRUE(Autocomplete::insertMappedContent(f.view));
    EXPECT_EQ(f.view.string(), text);
}

TEST(MappedContent, LeavesOtherTextsAlone)
{
    TextViewFixture f;
    // An unknown key, no text, and the known key followed by a space or a line break: the text has
    // to match a key exactly, so nothing is trimmed.
    for (const char *marked : {"unknown|", "", "check |", "check\n|"}) {
        f.load(marked);
        EXPECT_FALSE(Autocomplete::insertMappedContent(f.view)) << marked;
        // The row is parsed and drawn again to get the form that state() uses, since "" has no
        // caret mark of its own.
        EXPECT_EQ(f.state(), AutocompleteTest::MarkedText::draw(
                                 AutocompleteTest::MarkedText::parse(marked).text,
                                 AutocompleteTest::MarkedText::parse(marked).selection));
    }
}

TEST(MappedContent, NeverLooksUpATextOfMoreThanTwentyUnits)
{
    // A map that holds both keys: only the limit keeps the longer one from being replaced.
    const QVariantMap map{{QString(20, u'x'), QByteArray("twenty")},
                          {QString(21, u'x'), QByteArray("twenty-one")}};
    TextViewFixture f;
    f.load(QString(21, u'x'));
    // The second argument takes the place of the shared map, so the test controls which keys
    // exist.
    EXPECT_FALSE(Autocomplete::insertMappedContent(f.view, map));
    EXPECT_EQ(f.view.string(), QString(21, u'x'));
    f.load(QString(20, u'x'));
    // Twenty units are still looked up, which fixes the limit as inclusive.
    EXPECT_TRUE(Autocomplete::insertMappedContent(f.view, map));
    EXPECT_TRUE(f.view.string().startsWith(QStringLiteral("![") + QString(20, u'x') + "]("));
}

} // namespace
