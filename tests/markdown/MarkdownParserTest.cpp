/*
 * Checks the Markdown parser through the spans it reports. Most cases are rows in tables: the text
 * is parsed, the elements are sorted and written out as one string, and that string is compared
 * with the expected one, so an extra element fails a case as surely as a missing one. Single tests
 * then cover null text, addresses, list heads, sorting, type names and parallel use. A last table
 * feeds in very large or deeply nested text and counts the elements of one type.
 */
#include "platform/markdown/ElementListsBuilder.h"
#include "platform/markdown/MarkdownElements.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// "TYPE start end [address]" per element, by type then start, joined by "; ".
std::string spans(const pmh_ElementLists &lists)
{
    std::string out;
    // The outer loop goes by type number, so a later element can be written before an earlier one.
    // In "html block ends at blank line" EMPH 18 21 comes before HTMLBLOCK 0 16.
    for (int type = 0; type < pmh_NUM_LANG_TYPES; ++type) {
        for (const pmh_Element *e = lists.head(type); e; e = e->next) {
            // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile
            // in a function that returns a string.
            EXPECT_EQ(e->type, type);
            if (!out.empty())
                out += "; ";
            out.append(pmh_element_type_name(type))
                .append(" ")
                .append(std::to_string(e->pos))
                .append(" ")
                .append(std::to_string(e->end));
            // A null address writes nothing, while an empty one still writes the space. That is
            // why the "empty destination" case expects "LINK 0 5 " with a space at its end.
            if (e->address)
                out.append(" ").append(e->address);
        }
    }
    return out;
}

// Parses and sorts first, so the expected strings do not depend on the order in which the parser
// recorded the elements. The result is a copy, so nothing points into the lists once they are
// freed.
std::string spans(const std::string &markdown)
{
    // Only a pointer is passed, with no length, so a case's text must not contain a null
    // character.
    pmh_ElementListsPtr lists = pmh_parse_markdown(markdown.c_str(), pmh_EXT_NONE);
    pmh_sort_elements(*lists);
    return spans(*lists);
}

// One row of a table. The expected string follows the format of spans, with ends exclusive: "#
// Title" has seven characters and gives H1 0 7.
struct SpanCase {
    const char *name;
    std::string markdown;
    std::string expected;
};

// GoogleTest finds this by argument type and uses it to show a parameter. Without it a failing
// case would be listed with a dump of the struct.
void PrintTo(const SpanCase &c, std::ostream *os)
{
    *os << c.name;
}

// GoogleTest takes only letters, digits and underscores in test names, so "atx header" becomes
// atx_header. Names must also be unique within a table, and two that differ only in punctuation
// would collide.
std::string caseName(const testing::TestParamInfo<SpanCase> &info)
{
    std::string name;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (const char *p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

class MarkdownSpans : public testing::TestWithParam<SpanCase> {};

TEST_P(MarkdownSpans, MatchExpected)
{
    EXPECT_EQ(spans(GetParam().markdown), GetParam().expected) << GetParam().markdown;
}

// A header's span keeps its marks but not trailing spaces or the line end. A setext header covers
// its paragraph and the underline: "Title" with "=====" is 5 + 1 + 5 characters, hence 0 11. Seven
// number signs still give H6, the highest level.
const SpanCase headerCases[] = {
    {"atx header", "# Title", "H1 0 7"},
    {"atx levels beyond six", "###### six\n####### seven", "H6 0 10; H6 11 24"},
    {"atx header with emphasis", "## a *b*", "EMPH 5 8; H2 0 8"},
    {"atx trailing spaces trimmed", "# a  \nb", "H1 0 3"},
    {"setext headers", "Title\n=====\n\nSub\n---", "H1 0 11; H2 13 20"},
    {"setext takes the paragraph", "a\nb\n==", "H1 0 6"},
    {"underline without paragraph is text", "===\n", ""},
    {"setext at end of text", "a\n=", "H1 0 3"},
};
INSTANTIATE_TEST_SUITE_P(Headers, MarkdownSpans, testing::ValuesIn(headerCases), caseName);

// Spans include the marker characters. In "***a***" the outer stars make the emphasis, 0 7, and
// the inner pairs the strong, 1 6. In "**a*" the single closer takes only the nearer star, so the
// span starts at 1. Underscores inside words do open and close, which is why snake_case_name gives
// 5 11.
const SpanCase emphasisCases[] = {
    {"star and underscore emphasis", "*a* _b_", "EMPH 0 3; EMPH 4 7"},
    {"strong", "**a** __b__", "STRONG 0 5; STRONG 6 11"},
    {"strong inside emphasis", "***a***", "EMPH 0 7; STRONG 1 6"},
    {"emphasis inside strong", "**a *b* c**", "EMPH 4 7; STRONG 0 11"},
    {"emphasis across lines", "*a\nb*", "EMPH 0 5"},
    {"spaced stars are not emphasis", "a * b * c", ""},
    {"opener before space", "* a*", "LIST_BULLET 0 1"},
    {"underscores inside words", "snake_case_name", "EMPH 5 11"},
    {"escaped opener", "\\*a*", ""},
    {"mixed characters do not pair", "*a_", ""},
    {"unbalanced runs", "**a*", "EMPH 1 4"},
    {"emphasis does not leave its paragraph", "*a\n\nb*", ""},
    {"inner run of the other character dropped", "*a _b* c_", "EMPH 0 6"},
    {"star after a quote mark opens", "**foo \"*bar*\" foo**", "EMPH 7 12; STRONG 0 19"},
    {"single stars inside strong pair together", "**foo*bar*baz**", "EMPH 5 10; STRONG 0 15"},
    {"star after a bracket opens inside the link", "*foo [*bar*](/url)*",
     "LINK 5 18 /url; EMPH 0 19; EMPH 6 11"},
    {"strong inside parentheses inside emphasis", "_(__foo__)_", "EMPH 0 11; STRONG 2 9"},
    {"double star between single stars makes two", "*foo**bar*", "EMPH 0 5; EMPH 5 10"},
};
INSTANTIATE_TEST_SUITE_P(Emphasis, MarkdownSpans, testing::ValuesIn(emphasisCases), caseName);

// A code span closes only at a run of the same length as its opener. An escaped backtick is not
// part of the run: in "\``a`" the backslash and first backtick are text, so the span starts at 2.
// A fence without a closer runs to the end of the text but leaves out trailing blank lines, giving
// 0 8 for "```", "code" and an empty line.
const SpanCase codeCases[] = {
    {"code spans", "`a` ``b ` c``", "CODE 0 3; CODE 4 13"},
    {"unclosed code span", "`a", ""},
    {"closer of other length", "``a`", ""},
    {"code hides emphasis", "`*a*`", "CODE 0 5"},
    {"escaped backtick before span", "\\``a`", "CODE 2 5"},
    {"inline triple backticks", "```a```", "CODE 0 7"},
    {"indented code", "    code\n\n    more\ntext", "VERBATIM 0 18"},
    {"indented line after paragraph continues it", "para\n    not code", ""},
    {"fenced code", "```js\nx *a*\n```\nafter", "VERBATIM 0 15"},
    {"tilde fence holds backtick fence", "~~~\n```\n~~~", "VERBATIM 0 11"},
    {"unclosed fence", "```\ncode\n\n", "VERBATIM 0 8"},
    {"fence needs a longer closer", "````\n```\n````", "VERBATIM 0 13"},
    {"fence interrupts paragraph", "a\n```\nb\n```", "VERBATIM 2 11"},
};
INSTANTIATE_TEST_SUITE_P(Code, MarkdownSpans, testing::ValuesIn(codeCases), caseName);

// Links carry their destination after the span; images and reference definitions do not. A
// definition may spread over lines: the label, the address and the title of "wiki" end at 40, and
// the link that uses it starts at 42, after a blank line. Inside a quote it may not. Of two
// definitions with one label both are reported, but links use the first. Where links would nest,
// the inner one is kept.
const SpanCase linkCases[] = {
    {"inline link with title", "[a](http://x \"t\")", "LINK 0 17 http://x"},
    {"link with angle destination", "[a](<u v>)", "LINK 0 10 u v"},
    {"link with parenthesised title", "[a](u (t))", "LINK 0 10 u"},
    {"empty destination", "[a]()", "LINK 0 5 "},
    {"emphasis inside link text", "[*a*](u)", "LINK 0 8 u; EMPH 1 4"},
    {"emphasis cannot leave link text", "[*a](u)*", "LINK 0 7 u"},
    {"image", "![alt](p.png)", "IMAGE 0 13"},
    {"image inside link", "[![i](p)](u)", "LINK 0 12 u; IMAGE 1 8"},
    {"links do not nest", "[a [b](u) c](v)", "LINK 3 9 u"},
    {"reference link", "[a][r]\n\n[r]: http://r", "LINK 0 6 http://r; REFERENCE 8 21"},
    {"reference with space", "[a] [r]\n\n[r]: /u", "LINK 0 7 /u; REFERENCE 9 16"},
    {"collapsed and shortcut", "[r][] [r]\n\n[r]: /u", "LINK 0 5 /u; LINK 6 9 /u; REFERENCE 11 18"},
    {"reference used before definition line", "[Foo  Bar]\n[foo bar]: /x",
     "LINK 0 10 /x; REFERENCE 11 24"},
    {"first definition wins", "[r]\n\n[r]: /1\n[r]: /2",
     "LINK 0 3 /1; REFERENCE 5 12; REFERENCE 13 20"},
    {"undefined reference", "[a][nope]", ""},
    {"bracketed text is no label", "[[r]]\n\n[r]: /u", "LINK 1 4 /u; REFERENCE 7 14"},
    {"unclosed link", "[a](b", ""},
    {"unclosed title", "[a](b \"t)", ""},
    {"escaped quotes in a title", "[link](/url \"title \\\"q\\\"\")", "LINK 0 26 /url"},
    {"escaped apostrophe in a title", "[a](/u 'it\\'s')", "LINK 0 15 /u"},
    {"escaped backslash before a closing quote", "[a](/u \"x\\\\\")", "LINK 0 13 /u"},
    {"reference titles", "[a]: <u> 'x'\n[b]: v (y)\n[c]: w \"z\"",
     "REFERENCE 0 12; REFERENCE 13 23; REFERENCE 24 34"},
    {"junk after reference", "[a]: u junk", ""},
    {"reference with url and title on lines of their own",
     "[wiki]:\n    <https://x.org/w>\n    \"Wiki\"\n\n[a][wiki]",
     "LINK 42 51 https://x.org/w; REFERENCE 0 40"},
    {"reference with url on the next line", "[r]:\n/u\npara", "REFERENCE 0 7"},
    {"reference with title on the next line", "[r]: /u\n\"T\"", "REFERENCE 0 11"},
    {"reference label alone before a blank line", "[r]:\n\n/u", ""},
    {"reference in a quote stays on one line", "> [r]:\n> /u", "BLOCKQUOTE 0 11"},
    {"automatic links", "<http://a.b/c> <me@x.org> <mailto:me@x.org>",
     "AUTO_LINK_URL 0 14 http://a.b/c; AUTO_LINK_EMAIL 15 25 me@x.org; AUTO_LINK_EMAIL 26 43 "
     "mailto:me@x.org"},
    {"automatic link with space is not one", "<http://a b>", ""},
};
INSTANTIATE_TEST_SUITE_P(Links, MarkdownSpans, testing::ValuesIn(linkCases), caseName);

// Inline tags are reported one by one, while a block is a single HTMLBLOCK whose content gives no
// elements of its own. A div block stops at a blank line. Pre, script and style blocks run on to
// their end tag, and without one a pre block stops at the blank line too. Del and ins make a block
// only when alone on their line; with text after them they are inline and the emphasis within
// counts.
const SpanCase htmlCases[] = {
    {"inline tags", "<b class=\"x\">t</b>", "HTML 0 13; HTML 14 18"},
    {"self closing tag", "a <br/> <img src='x' alt=y />", "HTML 2 7; HTML 8 29"},
    {"tag with unclosed quote", "<b class=\"x>t", ""},
    {"inline comment", "a <!-- b --> c", "COMMENT 2 12"},
    {"unclosed comment", "a <!-- b", ""},
    {"block comment over lines", "<!--\nx\n\n-->\nafter", "COMMENT 0 11"},
    {"block comment on one line", "<!-- x -->", "COMMENT 0 10"},
    {"entities", "&amp; &#123; &#x1F; &bogus &#; &#x;",
     "HTML_ENTITY 0 5; HTML_ENTITY 6 12; "
     "HTML_ENTITY 13 19"},
    {"html block ends at blank line", "<div>\n*x*\n</div>\n\n*y*", "EMPH 18 21; HTMLBLOCK 0 16"},
    {"inline tag is not a block", "<span>x</span>", "HTML 0 6; HTML 7 14"},
    {"pre block holds blank lines", "<pre>\na\n\n<b>b</b>\n</pre>", "HTMLBLOCK 0 24"},
    {"script block ends at its end tag in any case", "<script>\nx\n\ny\n</SCRIPT>\n*z*",
     "EMPH 24 27; HTMLBLOCK 0 23"},
    {"style block on one line leaves the next paragraph", "<style>p{}</style>\n*foo*",
     "EMPH 19 24; HTMLBLOCK 0 18"},
    {"pre block without end tag ends at a blank line", "<pre>\na\n\nb", "HTMLBLOCK 0 7"},
    {"del with text after it is inline", "<del>*foo*</del>", "HTML 0 5; HTML 10 16; EMPH 5 10"},
    {"ins with text after it is inline", "<ins>*a*</ins>", "HTML 0 5; HTML 8 14; EMPH 5 8"},
    {"del alone on its line is a block", "<del>\n*foo*\n</del>", "HTMLBLOCK 0 18"},
};
INSTANTIATE_TEST_SUITE_P(Html, MarkdownSpans, testing::ValuesIn(htmlCases), caseName);

// List elements cover just the marker, so "10. b" starting at 5 gives 5 8, whereas a quote covers
// all its lines, including a lazy one without its own mark. A number other than one cannot
// interrupt a paragraph, which keeps "1984. A good year" as text; after a blank line or another
// item any number starts an item. Indents inside nested containers are measured from the
// container, not from the start of the line.
const SpanCase blockCases[] = {
    {"bullets", "- a\n* b\n+ c", "LIST_BULLET 0 1; LIST_BULLET 4 5; LIST_BULLET 8 9"},
    {"enumerators", "1. a\n10. b", "LIST_ENUMERATOR 0 2; LIST_ENUMERATOR 5 8"},
    {"number other than one goes on with a paragraph", "The first line\n14.  The number", ""},
    {"year goes on with a paragraph", "It was\n1984. A good year", ""},
    {"list from one interrupts a paragraph", "a\n1. b", "LIST_ENUMERATOR 2 4"},
    {"list from one written with a zero", "a\n01. b", "LIST_ENUMERATOR 2 5"},
    {"any number after a blank line", "a\n\n14. b", "LIST_ENUMERATOR 3 6"},
    {"any number for a following item", "1. a\n14. b", "LIST_ENUMERATOR 0 2; LIST_ENUMERATOR 5 8"},
    {"nested list", "- a\n  - b", "LIST_BULLET 0 1; LIST_BULLET 6 7"},
    {"markers need a space", "-a\n1.b", ""},
    {"list item holding code", "- a\n\n        code", "LIST_BULLET 0 1; VERBATIM 7 17"},
    {"blockquote", "> a\n> b", "BLOCKQUOTE 0 7"},
    {"lazy blockquote", "> a\nb\n\nc", "BLOCKQUOTE 0 5"},
    {"nested blockquote", "> a\n> > b", "BLOCKQUOTE 0 9; BLOCKQUOTE 6 9"},
    {"blank line ends quote", "> a\n\n> b", "BLOCKQUOTE 0 3; BLOCKQUOTE 5 8"},
    {"quote holding header and list", "> # h\n> - x", "LIST_BULLET 8 9; H1 2 5; BLOCKQUOTE 0 11"},
    {"list item holding quote", "- > q\n  > r", "LIST_BULLET 0 1; BLOCKQUOTE 2 11"},
    {"item in nested quotes measured from the quote", "> > 1.  one\n>>\n>>     two",
     "LIST_ENUMERATOR 4 6; BLOCKQUOTE 0 25; BLOCKQUOTE 2 25"},
    {"code in an item in a quote", "> 1.  one\n>\n>         code",
     "LIST_ENUMERATOR 2 4; BLOCKQUOTE 0 26; VERBATIM 18 26"},
    {"horizontal rules", "***\n- - -\n___", "HRULE 0 3; HRULE 4 9; HRULE 10 13"},
    {"rule after paragraph", "a\n***", "HRULE 2 5"},
    {"tab indented code", "\tcode", "VERBATIM 0 5"},
};
INSTANTIATE_TEST_SUITE_P(Blocks, MarkdownSpans, testing::ValuesIn(blockCases), caseName);

// Positions count Unicode characters, not bytes or UTF-16 units: the four byte emoji moves the
// following text by one. Both characters of a CR LF pair count, so the second line of "crlf span"
// starts at 5. A byte order mark counts only when it is not at the start, and stray continuation
// bytes do not count at all. Addresses are passed on byte for byte.
const SpanCase positionCases[] = {
    {"empty text", "", ""},
    {"crlf span", "# a\r\n*b*\r\n", "EMPH 5 8; H1 0 3"},
    {"cr line ends", "# a\r*b*", "EMPH 4 7; H1 0 3"},
    {"crlf blockquote", "> a\r\n> b\r\n\r\nc", "BLOCKQUOTE 0 8"},
    {"byte order mark not counted", "\xEF\xBB\xBF# a", "H1 0 3"},
    {"byte order mark only at start", "a\xEF\xBB\xBF *b*", "EMPH 3 6"},
    {"two byte character before", "\xC3\xA9 *a*", "EMPH 2 5"},
    {"astral character before", "\xF0\x9F\x98\x80 *a*", "EMPH 2 5"},
    {"characters inside element", "*\xC3\xA9\xF0\x9F\x98\x80*", "EMPH 0 4"},
    {"address keeps its bytes", "[\xC3\xA9](/\xC3\xA9)", "LINK 0 7 /\xC3\xA9"},
    {"stray continuation bytes", "\x80\x80 *a*", "EMPH 1 4"},
    {"text ends inside a quote", "> *a*", "EMPH 2 5; BLOCKQUOTE 0 5"},
};
INSTANTIATE_TEST_SUITE_P(Positions, MarkdownSpans, testing::ValuesIn(positionCases), caseName);

TEST(MarkdownParser, NullTextParsesAsEmpty)
{
    // Null gives a list object with no elements, not a null result, so callers may use it as
    // usual.
    pmh_ElementListsPtr lists = pmh_parse_markdown(nullptr, pmh_EXT_NONE);
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->size(), 0u);
}

TEST(MarkdownParser, OnlyLinkTypesCarryAddresses)
{
    pmh_ElementListsPtr lists =
        pmh_parse_markdown("# [a](u) <http://x> <a@b.c> ![i](p) `c` *e*\n\n[r]: /x\n", 0);
    // The image and the reference definition have a destination too, yet must carry no address.
    // The total of three, one for each link type, keeps the check from passing on empty lists.
    int withAddress = 0;
    for (int type = 0; type < pmh_NUM_LANG_TYPES; ++type) {
        for (const pmh_Element *e = lists->head(type); e; e = e->next) {
            const bool linkType =
                type == pmh_LINK || type == pmh_AUTO_LINK_URL || type == pmh_AUTO_LINK_EMAIL;
            EXPECT_EQ(e->address != nullptr, linkType) << pmh_element_type_name(type);
            withAddress += e->address != nullptr;
        }
    }
    EXPECT_EQ(withAddress, 3);
}

TEST(MarkdownParser, HeadOutsideTheTypesIsEmpty)
{
    pmh_ElementListsPtr lists = pmh_parse_markdown("# a", 0);
    // One below the first type and one past the last: both give an empty list instead of reading
    // out of bounds.
    EXPECT_EQ(lists->head(-1), nullptr);
    EXPECT_EQ(lists->head(pmh_NUM_LANG_TYPES), nullptr);
}

TEST(MarkdownParser, SortIsStableByStart)
{
    // Built by hand to control the order of adding. Before sorting each list keeps that order, so
    // EMPH starts read 5, 1, 5, 1. Afterwards the starts ascend and equal ones stay as added: 1 2
    // before 1 3, and 5 6 before 5 9.
    pmh_ElementListsBuilder builder;
    builder.add(pmh_EMPH, 5, 6);
    builder.add(pmh_EMPH, 1, 2);
    builder.add(pmh_CODE, 9, 9);
    builder.add(pmh_EMPH, 5, 9);
    builder.add(pmh_EMPH, 1, 3);
    pmh_ElementListsPtr lists = builder.finish();
    EXPECT_EQ(spans(*lists), "CODE 9 9; EMPH 5 6; EMPH 1 2; EMPH 5 9; EMPH 1 3");
    pmh_sort_elements(*lists);
    EXPECT_EQ(spans(*lists), "CODE 9 9; EMPH 1 2; EMPH 1 3; EMPH 5 6; EMPH 5 9");
}

TEST(MarkdownParser, ElementTypeNames)
{
    EXPECT_STREQ(pmh_element_type_name(pmh_LINK), "LINK");
    EXPECT_STREQ(pmh_element_type_name(pmh_H6), "H6");
    EXPECT_STREQ(pmh_element_type_name(pmh_NOTE), "NOTE");
    // A number without a type gives null, so a name must be checked before it is used as a string.
    // Looking up by name is case sensitive, and an unknown name gives -1.
    EXPECT_EQ(pmh_element_type_name(24), nullptr);
    EXPECT_EQ(pmh_element_type_from_name("HTMLBLOCK"), pmh_HTMLBLOCK);
    EXPECT_EQ(pmh_element_type_from_name("emph"), -1);
}

TEST(MarkdownParser, ParsesRunInParallelAgree)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "# h\n\n> *a* [l](u) `c`\n\n- x\n\n";
    // Parsed once on this thread before the others start, as the result they must match.
    const std::string expected = spans(text);
    // Sized in advance so that the references held by the threads stay valid. Each thread writes
    // only its own string, and the shared text is only read, so no lock is needed.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::string &result : results)
        threads.emplace_back([&text, &result] { result = spans(text); });
    // All threads must end before the results are read and before text goes out of scope.
    for (std::thread &t : threads)
        t.join();
    for (const std::string &result : results)
        EXPECT_EQ(result, expected);
}

// Inputs that make backtracking parsers explode; here they must give plain, sensible results.
struct HeavyCase {
    const char *name;
    std::string markdown;
    // The one type whose list is counted; elements of other types are ignored.
    int type;
    std::size_t count; // elements of `type`
};

void PrintTo(const HeavyCase &c, std::ostream *os)
{
    *os << c.name;
}

class HeavyInput : public testing::TestWithParam<HeavyCase> {};

TEST_P(HeavyInput, GivesExpectedElements)
{
    const HeavyCase &c = GetParam();
    pmh_ElementListsPtr lists = pmh_parse_markdown(c.markdown.c_str(), 0);
    std::size_t count = 0;
    for (const pmh_Element *e = lists->head(c.type); e; e = e->next) {
        EXPECT_LE(e->pos, e->end);
        // Positions are in characters and size() is in bytes. The two agree here because the texts
        // in this table are plain ASCII.
        EXPECT_LE(e->end, c.markdown.size());
        ++count;
    }
    EXPECT_EQ(count, c.count);
}

std::string repeat(std::string_view s, std::size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// Runs of 1, 2, ... n backticks: no run has a closer.
std::string distinctBacktickRuns(std::size_t n)
{
    // The length grows with the square of n: 500 runs hold 125250 backticks and 500 letters. As no
    // two runs are equally long, each one looks for a closer in vain.
    std::string out;
    for (std::size_t i = 1; i <= n; ++i)
        out += std::string(i, '`') + "a";
    return out;
}

std::string heavyName(const testing::TestParamInfo<HeavyCase> &info)
{
    std::string name;
    for (const char *p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// The deepest nesting of containers the parser is expected to report. The quote table row with
// 1000 levels stays under it and keeps them all, while 10000 levels give 1024.
constexpr std::size_t depthLimit = 1024;

// The counts follow from the pairing. In "*a" repeated 50000 times each star closes the one before
// it or opens anew, so two stars make one element and 25000 result. In the deep list each marker
// is three characters wide, so 2000 of them reach column 6000, the indent of the 50 lines after
// it. A new row must stay ASCII for the bounds check to hold.
const HeavyCase heavyCases[] = {
    {"many asterisks", "a" + repeat("*", 100000), pmh_EMPH, 0},
    {"alternating emphasis", repeat("*a", 50000), pmh_EMPH, 25000},
    {"nested brackets", repeat("[", 10000) + "a" + repeat("]", 10000), pmh_LINK, 0},
    {"unclosed brackets", repeat("[a](", 10000), pmh_LINK, 0},
    {"link after many open brackets", repeat("[", 5000) + "[a](u)", pmh_LINK, 1},
    {"emphasis after many open runs", repeat(" *a", 5000) + " *b*", pmh_EMPH, 1},
    // Nesting stops at the container depth limit; deeper markers read as text.
    {"nested quotes", repeat(">", 10000) + " a\nb\n", pmh_BLOCKQUOTE, depthLimit},
    {"nested list items", repeat("1. ", 3000) + "a\n" + repeat("\n", 3000), pmh_LIST_ENUMERATOR,
     depthLimit},
    {"unclosed code spans", distinctBacktickRuns(500), pmh_CODE, 0},
    {"nested bullets on one line", repeat("- ", 5000) + "x", pmh_LIST_BULLET, depthLimit},
    {"quotes under the depth limit", repeat(">", 1000) + " a", pmh_BLOCKQUOTE, 1000},
    {"deep list, deeply indented lines",
     repeat("1. ", 2000) + "a\n" + repeat(std::string(6000, ' ') + "b\n", 50), pmh_LIST_ENUMERATOR,
     depthLimit},
    {"unclosed tags", repeat("<a href='x' ", 5000), pmh_HTML, 0},
    {"unclosed comments", repeat("<!-- a ", 10000), pmh_COMMENT, 0},
    {"long line", repeat("word ", 200000), pmh_EMPH, 0},
};
INSTANTIATE_TEST_SUITE_P(Pathological, HeavyInput, testing::ValuesIn(heavyCases), heavyName);

} // namespace
