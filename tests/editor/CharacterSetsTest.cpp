/*
 * Asks three predicates about single UTF-16 code units and compares the answers with a table. A
 * parameterized test reads one row at a time, so a new character needs a new row and no new code.
 * In the table, no unit is both whitespace and newline, and every whitespace or newline unit is a
 * boundary as well. A separate test covers the string form of the newline check.
 */
#include "editor/CharacterSets.h"

#include "tests/editor/AutocompleteTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct CharacterCase {
    const char *name;
    char16_t c;
    bool whitespace;
    bool newline;
    bool boundary;

    // GoogleTest finds this function by argument-dependent lookup. Without it, a failing row would
    // be printed as raw bytes.
    friend void PrintTo(const CharacterCase &row, std::ostream *os) { *os << row.name; }
};

class CharacterClass : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(CharacterClass, Membership)
{
    const CharacterCase &c = GetParam();
    EXPECT_EQ(IsWhitespaceCharacter(c.c), c.whitespace);
    EXPECT_EQ(IsNewlineCharacter(c.c), c.newline);
    EXPECT_EQ(IsBoundaryCharacter(c.c), c.boundary);
}

// Punctuation counts as a boundary but mathematical symbols do not: '-' and '_' expect true, while
// '<', '>' and '+' expect false. The last row is half of a surrogate pair, which a single char16_t
// can hold, and it belongs to none of the sets.
INSTANTIATE_TEST_SUITE_P(
    Characters, CharacterClass,
    ::testing::Values(CharacterCase{"space", u' ', true, false, true},
                      CharacterCase{"tab", u'\t', true, false, true},
                      CharacterCase{"no-break space", 0x00A0, true, false, true},
                      CharacterCase{"ideographic space", 0x3000, true, false, true},
                      CharacterCase{"line feed", u'\n', false, true, true},
                      CharacterCase{"vertical tab", 0x000B, false, true, true},
                      CharacterCase{"form feed", 0x000C, false, true, true},
                      CharacterCase{"carriage return", u'\r', false, true, true},
                      CharacterCase{"next line", 0x0085, false, true, true},
                      CharacterCase{"line separator", 0x2028, false, true, true},
                      CharacterCase{"paragraph separator", 0x2029, false, true, true},
                      CharacterCase{"letter", u'a', false, false, false},
                      CharacterCase{"digit", u'7', false, false, false},
                      CharacterCase{"period", u'.', false, false, true},
                      CharacterCase{"closing parenthesis", u')', false, false, true},
                      CharacterCase{"hyphen", u'-', false, false, true},
                      CharacterCase{"low line", u'_', false, false, true},
                      CharacterCase{"less than is a symbol", u'<', false, false, false},
                      CharacterCase{"greater than is a symbol", u'>', false, false, false},
                      CharacterCase{"plus is a symbol", u'+', false, false, false},
                      CharacterCase{"right corner bracket", 0x300D, false, false, true},
                      CharacterCase{"right double quote", 0x201D, false, false, true},
                      CharacterCase{"lone high surrogate", 0xD83D, false, false, false}),
    AutocompleteTest::RowName());

// The string has to be exactly one newline character long. "\r\n" is one line break to a reader
// but two characters, so it is refused just like "\n\n", and the empty string is refused too.
TEST(CharacterSets, SingleNewlineString)
{
    EXPECT_TRUE(IsSingleNewlineString("\n"));
    EXPECT_TRUE(IsSingleNewlineString("\r"));
    EXPECT_TRUE(IsSingleNewlineString(QString(QChar(0x2028))));
    EXPECT_FALSE(IsSingleNewlineString("\r\n"));
    EXPECT_FALSE(IsSingleNewlineString(""));
    EXPECT_FALSE(IsSingleNewlineString(" "));
    EXPECT_FALSE(IsSingleNewlineString("\n\n"));
}

} // namespace
