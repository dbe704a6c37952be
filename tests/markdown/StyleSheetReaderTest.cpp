/*
 * Checks the style sheet reader by feeding it short texts and comparing two results with expected
 * strings: the parsed sheet, flattened to text, and the messages sent to the error callback. A
 * table of cases is run by one parameterised test; the separate tests at the end cover null
 * arguments, more rules than there are slots, and a very long rule. The describe functions walk
 * the sheet's linked lists from the head, so expected strings show list order and slot numbers as
 * well as values. A change to their output format means changing the table too.
 */
#include "platform/markdown/StyleSheet.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Reported {
    std::vector<std::string> messages; // "<line>: <message>"
};

void collect(const char *message, int line, void *context)
{
    // The context pointer must be the Reported object given to the parser. The text is copied, so
    // the test can read it after parsing whatever becomes of the parser's own buffer.
    static_cast<Reported *>(context)->messages.push_back(std::to_string(line) + ": " + message);
}

std::string describeValue(const pmh_style_attribute &a)
{
    char buffer[32];
    switch (a.type) {
    case pmh_attr_type_foreground_color:
    case pmh_attr_type_background_color:
    case pmh_attr_type_caret_color:
        // Alpha comes first and is printed even when the sheet gave six digits: ff0080 is expected
        // as FFFF0080, so an omitted alpha must have become FF.
        std::snprintf(buffer, sizeof buffer, "%02X%02X%02X%02X", a.value.color.alpha,
                      a.value.color.red, a.value.color.green, a.value.color.blue);
        return buffer;
    case pmh_attr_type_font_size_pt:
        // The plus sign is added by hand, as to_string supplies only the minus. Thus +2 shows as
        // "+2 rel", -12 as "-12 rel", and -0 as "+0 rel" because an integer zero has no sign; an
        // absolute 2 is plain "2".
        return (a.value.size.is_relative && a.value.size.size_pt >= 0 ? "+" : "") +
               std::to_string(a.value.size.size_pt) + (a.value.size.is_relative ? " rel" : "");
    case pmh_attr_type_font_style:
        // The closing dash keeps a style without flags visible: an empty font-style value gives
        // "-", and bold with italic gives "ib-" in whichever order the sheet names them.
        return std::string(a.value.styles.italic ? "i" : "") + (a.value.styles.bold ? "b" : "") +
               (a.value.styles.underlined ? "u" : "") + "-";
    case pmh_attr_type_font_family:
    case pmh_attr_type_other:
        return "'" + a.value.text + "'";
    }
    return "?";
}

// "name(type)=value name(type)=value" from the head of the list.
std::string describeList(const pmh_style_attribute *list, std::int32_t elementType)
{
    std::string out;
    for (const pmh_style_attribute *a = list; a; a = a->next) {
        // Each attribute must carry the type of the rule it belongs to. A mismatch is recorded and
        // the walk goes on, so the full text is still built.
        EXPECT_EQ(a->lang_element_type, elementType) << a->name;
        if (!out.empty())
            out += ' ';
        // The numeric type stands beside the name because several names share one: color and
        // foreground both give (0), background and background-color both give (1).
        out += a->name + "(" + std::to_string(a->type) + ")=" + describeValue(*a);
    }
    return out;
}

// One line per filled entry: "editor: ...", "current: ...", "selection: ...", "slot N TYPE: ...".
std::string describe(const pmh_StyleSheet &sheet)
{
    std::string out;
    auto line = [&out](const std::string &s) {
        if (!out.empty())
            out += '\n';
        out += s;
    };
    // A null list means that the rule was absent or that its attributes were all dropped. Neither
    // prints a line, so a sheet with nothing set gives an empty string.
    if (sheet.editor_styles)
        line("editor: " + describeList(sheet.editor_styles, pmh_EDITOR_RULE));
    if (sheet.editor_current_line_styles)
        line("current: " +
             describeList(sheet.editor_current_line_styles, pmh_EDITOR_CURRENT_LINE_RULE));
    if (sheet.editor_selection_styles)
        line("selection: " +
             describeList(sheet.editor_selection_styles, pmh_EDITOR_SELECTION_RULE));
    // Empty entries are skipped without ending the loop, since gaps are legal: a rule whose
    // attributes were rejected keeps slot 0, and the next rule then shows as slot 1.
    for (int i = 0; i < pmh_NUM_LANG_TYPES; ++i) {
        const pmh_style_attribute *list = sheet.element_styles[i];
        if (!list)
            continue;
        // The element is taken from the first attribute, as slots follow the order of the rules
        // and not the element types. A null name becomes "?" because a null pointer must not be
        // appended to a string.
        const char *name = pmh_element_type_name(list->lang_element_type);
        line("slot " + std::to_string(i) + " " + (name ? name : "?") + ": " +
             describeList(list, list->lang_element_type));
    }
    return out;
}

// A case pins down both the parsed text and the messages in their order, so an empty message list
// demands silence.
struct SheetCase {
    const char *name;
    const char *sheet;
    const char *parsed;
    std::vector<std::string> messages;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SheetCase. Failing cases are then printed by name instead of as raw bytes.
void PrintTo(const SheetCase &c, std::ostream *os)
{
    *os << c.name;
}

class StyleSheetReaderTest : public testing::TestWithParam<SheetCase> {};

TEST_P(StyleSheetReaderTest, ParsesAndReports)
{
    const SheetCase &c = GetParam();
    Reported reported;
    pmh_StyleSheetPtr sheet = pmh_parse_style_sheet(c.sheet, collect, &reported);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(describe(*sheet), c.parsed);
    EXPECT_EQ(reported.messages, c.messages);
}

// These shared texts must be defined above sheetCases: objects in one source file are initialised
// in order, and the table reads them while it is being built.
const std::string noOperator =
    "Invalid attribute definition: str does not contain an assignment operator (':' or '='): ";
const std::string notAName = "' is not a language element type name or one of the following: "
                             "'editor', 'editor-current-line', 'editor-selection'";
// Starts with the closing quote, so a row supplies the opening quote and the value. An empty value
// works too: "Value '" joined with this gives "Value '' is not a valid color value".
const std::string wrongLength =
    "' is not a valid color value: it should be a hexadecimal number, 6 or 8 characters long.";

const SheetCase sheetCases[] = {
    {"empty sheet", "", "", {}},
    {"only comments and blanks", "# a comment\n\n   \t\n  # another\n", "", {}},
    {"six digit colour", "EMPH\ncolor: ff0080\n", "slot 0 EMPH: color(0)=FFFF0080", {}},
    {"eight digit colour is argb",
     "EMPH\nbackground = 80102030\n",
     "slot 0 EMPH: background(1)=80102030",
     {}},
    {"colour around white space",
     "EMPH\n  foreground-color :\t abcdef  \n",
     "slot 0 EMPH: foreground-color(0)=FFABCDEF",
     {}},
    {"attributes in reverse order",
     "STRONG\ncolor: 111111\nbackground-color: 222222\ncaret: 333333\n",
     "slot 0 STRONG: caret(2)=FF333333 background-color(1)=FF222222 color(0)=FF111111",
     {}},
    {"two colour lines keep both, first last",
     "LINK\ncolor: 111111\ncolor: 222222\nforeground: 333333\n",
     "slot 0 LINK: foreground(0)=FF333333 color(0)=FF222222 color(0)=FF111111",
     {}},
    {"hash before digits empties the colour",
     "EMPH\ncolor: #ff0000\n",
     "",
     {"2: Value '" + wrongLength}},
    {"colour of wrong length",
     "EMPH\ncolor: fff\nbackground: 1234567\n",
     "",
     {"2: Value 'fff" + wrongLength, "3: Value '1234567" + wrongLength}},
    {"colour with a bad digit",
     "EMPH\ncolor: 12345g\n",
     "",
     {"2: Value '12345g' is not a valid color value: the character 'g' is invalid. The color "
      "value should be a hexadecimal number, 6 or 8 characters long."}},
    {"sizes",
     "H1\nfont-size: +2\n\nH2\nfont-size: -12\n\nH3\nfont-size: 2pt\n\nH4\nfont-size: -0",
     "slot 0 H1: font-size(3)=+2 rel\nslot 1 H2: font-size(3)=-12 rel\nslot 2 H3: "
     "font-size(3)=2\nslot 3 H4: font-size(3)=+0 rel",
     {}},
    {"size without digits keeps white space in the message",
     "H1\nfont-size:  big \n",
     "",
     {"2: Value '  big ' is invalid for attribute 'font-size'"}},
    {"size of a lone sign",
     "H1\nfont-size = +\n",
     "",
     {"2: Value ' +' is invalid for attribute 'font-size'"}},
    {"huge size saturates",
     "H1\nfont-size: 99999999999999999999\n",
     "slot 0 H1: font-size(3)=2147483647",
     {}},
    {"style words in capitals",
     "EMPH\nfont-style: BOLD, Italic\n",
     "slot 0 EMPH: font-style(5)=ib-",
     {}},
    {"style with a bad word keeps the rest",
     "EMPH\nfont-style: bold, Wavy ,underlined\n",
     "slot 0 EMPH: font-style(5)=bu-",
     {"2: Value 'wavy' is invalid for attribute 'font-style'"}},
    {"two commas report an empty word",
     "EMPH\nfont-style: bold,,italic\n",
     "slot 0 EMPH: font-style(5)=ib-",
     {"2: Value '' is invalid for attribute 'font-style'"}},
    {"empty style", "EMPH\nfont-style:\n", "slot 0 EMPH: font-style(5)=-", {}},
    {"family and other attributes are text",
     "CODE\nfont-family:  DejaVu Sans Mono \nshadow = soft # a comment\n",
     "slot 0 CODE: shadow(6)='soft' font-family(4)='DejaVu Sans Mono'",
     {}},
    {"hash in the name still finds the operator",
     "CODE\nfont-family # x: Serif\n",
     "slot 0 CODE: font-family(4)='Serif'",
     {}},
    {"rule line alone",
     "EMPH\n\nSTRONG\ncolor: 000000\n",
     "slot 0 STRONG: color(0)=FF000000",
     {"1: No style attributes defined for style rule 'EMPH'"}},
    {"rule line with only comments is dropped silently", "EMPH\n# nothing\n  # more\n", "", {}},
    {"rule name stops at white space and punctuation",
     "EMPH: the rest is ignored\ncolor=010203",
     "slot 0 EMPH: color(0)=FF010203",
     {}},
    {"names compare with case", "Emph\ncolor: 12345g\n", "", {"1: Style rule 'Emph" + notAName}},
    {"missing operator before the rule error",
     "nonsense\ncolor 123456\n  background 654321\nfont-size: x\n",
     "",
     {"2: " + noOperator + "'color 123456'", "3: " + noOperator + "'  background 654321'",
      "1: Style rule 'nonsense" + notAName}},
    {"only lines without operator drop silently",
     "nonsense\ncolor 123456\n",
     "",
     {"2: " + noOperator + "'color 123456'"}},
    {"messages of a rule in order",
     "EMPH\ncolor: 1\nbroken\nfont-style: bold, x, y\n",
     "slot 0 EMPH: font-style(5)=b-",
     {"3: " + noOperator + "'broken'", "2: Value '1" + wrongLength,
      "4: Value 'x' is invalid for attribute 'font-style'",
      "4: Value 'y' is invalid for attribute 'font-style'"}},
    {"editor rules",
     "editor\ncolor: 000000\ncaret: ffffff\n\neditor-current-line\n"
     "background: eeeeee\n\neditor-selection\nfont-style: underlined\n",
     "editor: caret(2)=FFFFFFFF color(0)=FF000000\ncurrent: background(1)=FFEEEEEE\n"
     "selection: font-style(5)=u-",
     {}},
    {"later editor rule replaces the earlier",
     "editor\ncolor: 000000\nbackground: 111111\n\neditor\ncaret: 222222\n",
     "editor: caret(2)=FF222222",
     {}},
    {"editor rule with every attribute dropped",
     "editor\ncolor: 000000\n\neditor\ncolor: zz\n",
     "",
     {"5: Value 'zz" + wrongLength}},
    {"element rules fill slots in order, not merged",
     "EMPH\ncolor: 111111\n\nLINK\ncolor: 222222\n\nEMPH\ncolor: 333333\n",
     "slot 0 EMPH: color(0)=FF111111\nslot 1 LINK: color(0)=FF222222\nslot 2 EMPH: "
     "color(0)=FF333333",
     {}},
    {"a rule whose attributes were dropped keeps its slot",
     "EMPH\ncolor: x\n\nLINK\ncolor: 222222\n",
     "slot 1 LINK: color(0)=FF222222",
     {"2: Value 'x" + wrongLength}},
    {"comment lines inside a rule",
     "CODE\n# colours\ncolor: 111111\n  # more\nbackground: 222222",
     "slot 0 CODE: background(1)=FF222222 color(0)=FF111111",
     {}},
    {"line numbers count comment and blank lines",
     "# head\n\n  # more\n\t\nEMPH\n# c\ncolor: x\n",
     "",
     {"7: Value 'x" + wrongLength}},
    {"crlf and cr line ends",
     "\r\nEMPH\r\ncolor: x\r\rSTRONG\rcolor: y\r\n",
     "",
     {"3: Value 'x" + wrongLength, "6: Value 'y" + wrongLength}},
    {"byte order mark skipped",
     "\xEF\xBB\xBF"
     "EMPH\ncolor: 123456\n",
     "slot 0 EMPH: color(0)=FF123456",
     {}},
    {"blank line of spaces ends a rule",
     "EMPH\ncolor: 123456\n \t \nno operator here\n",
     "slot 0 EMPH: color(0)=FF123456",
     {"4: No style attributes defined for style rule 'no'"}},
    {"every element name",
     "NOTE\ncolor: 123456\n\nAUTO_LINK_EMAIL\ncolor: 123456\n\n"
     "HTMLBLOCK\ncolor: 123456\n",
     "slot 0 NOTE: color(0)=FF123456\nslot 1 AUTO_LINK_EMAIL: color(0)=FF123456\nslot 2 "
     "HTMLBLOCK: color(0)=FF123456",
     {}},
    {"quoted character may be one byte of a longer sequence",
     "EMPH\ncolor: \xC3\xA9"
     "abcd\n",
     "",
     {"2: Value '\xC3\xA9"
      "abcd' is not a valid color value: the character '\xC3' is invalid. The "
      "color value should be a hexadecimal number, 6 or 8 characters long."}},
};

// GoogleTest needs unique names of letters, digits and underscores, so "size of a lone sign"
// becomes size_of_a_lone_sign. Two cases that differ in punctuation alone would clash.
std::string caseName(const testing::TestParamInfo<SheetCase> &info)
{
    std::string name;
    // The cast matters because isalnum is undefined for negative values other than EOF, and char
    // may be signed.
    for (const char *p = info.param.name; *p; ++p)
        name += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Sheets, StyleSheetReaderTest, testing::ValuesIn(sheetCases), caseName);

// A null callback silences the messages but does not change the outcome: zz is dropped and the
// valid size after it is kept.
TEST(StyleSheetReader, WithoutCallbackStillParses)
{
    pmh_StyleSheetPtr sheet =
        pmh_parse_style_sheet("EMPH\ncolor: zz\nfont-size: 3\n", nullptr, nullptr);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(describe(*sheet), "slot 0 EMPH: font-size(3)=3");
}

TEST(StyleSheetReader, NullTextGivesAnEmptySheet)
{
    Reported reported;
    pmh_StyleSheetPtr sheet = pmh_parse_style_sheet(nullptr, collect, &reported);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(describe(*sheet), "");
    EXPECT_TRUE(reported.messages.empty());
}

// Slots fill in order of appearance, even for repeats of one element, so the last three rules find
// none left. They are dropped without a message.
TEST(StyleSheetReader, ElementRulesBeyondTheSlotsAreIgnored)
{
    std::string text;
    for (int i = 0; i < pmh_NUM_LANG_TYPES + 3; ++i)
        text += "EMPH\nfont-size: " + std::to_string(i) + "\n\n";
    // Placed after the surplus rules to show that parsing goes on past a full table, since editor
    // rules have lists of their own.
    text += "editor\ncolor: 010203\n";
    Reported reported;
    pmh_StyleSheetPtr sheet = pmh_parse_style_sheet(text.c_str(), collect, &reported);
    for (int i = 0; i < pmh_NUM_LANG_TYPES; ++i) {
        ASSERT_TRUE(sheet->element_styles[i]);
        // Rule i was given size i, so a slot overwritten by a surplus rule would show
        // pmh_NUM_LANG_TYPES or more.
        EXPECT_EQ(sheet->element_styles[i]->value.size.size_pt, i);
    }
    ASSERT_TRUE(sheet->editor_styles);
    EXPECT_EQ(sheet->editor_styles->value.color.blue, 3);
    EXPECT_TRUE(reported.messages.empty());
}

TEST(StyleSheetReader, LongSheetKeepsEveryAttribute)
{
    std::string text = "CODE\n";
    for (int i = 0; i < 5000; ++i)
        text += "font-size: " + std::to_string(i) + "\n";
    pmh_StyleSheetPtr sheet = pmh_parse_style_sheet(text.c_str(), nullptr, nullptr);
    int expected = 4999;
    // The last attribute read is at the head, so the sizes must count down from 4999 to 0.
    for (const pmh_style_attribute *a = sheet->element_styles[0]; a; a = a->next)
        EXPECT_EQ(a->value.size.size_pt, expected--);
    // 5000 steps down from 4999 end at -1. Without this check an empty or shortened list would
    // pass, as the loop would simply stop early.
    EXPECT_EQ(expected, -1);
}

} // namespace
