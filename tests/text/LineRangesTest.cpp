/*
 * Checks the line bounds that LineRanges finds around a range, for LF, CR, CR LF, U+2028 and
 * U+2029. Each case is run through both getLineStart and lineRangeForRange, which have to agree.
 */
#include "platform/text/LineRanges.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    const char *name;
    QString text;
    TextRange range;
    qsizetype start;
    // Just after the terminator, or the end of the text when there is none.
    qsizetype end;
    // Just before the terminator of the last line the range touches.
    qsizetype contentsEnd;
};

class LineRangesTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRangesTest, FindsLineBounds)
{
    const LineCase &c = GetParam();
    // No case expects -1, so an output left unwritten fails.
    qsizetype start = -1;
    qsizetype end = -1;
    qsizetype contentsEnd = -1;
    LineRanges::getLineStart(c.text, &start, &end, &contentsEnd, c.range);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(contentsEnd, c.contentsEnd);
    EXPECT_EQ(LineRanges::lineRangeForRange(c.text, c.range),
              (TextRange{c.start, c.end - c.start}));
}

// By index: a 0, LF 1, b 2, CR 3, c 4, CR LF 5 and 6, d 7, U+2028 8, e 9, U+2029 10, f 11; the
// length is 12.
const QString kMixed = QString::fromUtf16(u"a\nb\rc\r\nd\u2028e\u2029f");

// A range {0, 2} ends just after the first LF and does not take in the line of b. A range {1, 4}
// runs from that LF through c, so it gives 0 to 7, with the contents ending at 5.
INSTANTIATE_TEST_SUITE_P(
    Terminators, LineRangesTest,
    ::testing::Values(LineCase{"lf_first_line", kMixed, {0, 0}, 0, 2, 1},
                      LineCase{"cr_line", kMixed, {2, 0}, 2, 4, 3},
                      LineCase{"crlf_line", kMixed, {4, 0}, 4, 7, 5},
                      LineCase{"between_cr_and_lf", kMixed, {6, 0}, 4, 7, 5},
                      LineCase{"line_separator", kMixed, {7, 0}, 7, 9, 8},
                      LineCase{"paragraph_separator", kMixed, {9, 0}, 9, 11, 10},
                      LineCase{"last_line_without_terminator", kMixed, {11, 0}, 11, 12, 12},
                      LineCase{"end_of_text", kMixed, {12, 0}, 11, 12, 12},
                      LineCase{"range_over_three_lines", kMixed, {1, 4}, 0, 7, 5},
                      LineCase{"range_ending_after_terminator", kMixed, {0, 2}, 0, 2, 1},
                      LineCase{"range_ending_on_lf_of_crlf", kMixed, {4, 3}, 4, 7, 5},
                      LineCase{"empty_last_line", QStringLiteral("ab\n"), {3, 0}, 3, 3, 3},
                      LineCase{"empty_text", QString(), {0, 0}, 0, 0, 0},
                      LineCase{"blank_lines", QStringLiteral("\n\n\n"), {1, 0}, 1, 2, 1},
                      LineCase{
                          "range_past_end_is_clamped", QStringLiteral("ab\ncd"), {4, 10}, 3, 5, 5}),
    [](const ::testing::TestParamInfo<LineCase> &p) { return std::string(p.param.name); });

TEST(LineRanges, NullOutputsAreSkipped)
{
    qsizetype end = 0;
    // Position 4 is in the last line, which has no terminator, so its end is the text length, 5.
    LineRanges::getLineStart(QStringLiteral("ab\ncd"), nullptr, &end, nullptr, {4, 0});
    EXPECT_EQ(end, 5);
}

} // namespace
