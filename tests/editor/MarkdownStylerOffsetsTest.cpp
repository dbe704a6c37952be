// Code-point positions of the parser turned into UTF-16 offsets of the snapshot, read from the
// UTF-8 form the parser is given.
#include "editor/CodePointOffsets.h"
#include "platform/markdown/ElementListsBuilder.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

const QString clef = QString::fromUcs4(U"\U0001D11E"); // outside the BMP: two code units

struct OffsetCase {
    const char *name;
    QString text;
    std::size_t position;
    std::size_t expected;
};

class CodePointOffsetsTable : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(CodePointOffsetsTable, ConvertsOnePosition)
{
    const OffsetCase &c = GetParam();
    EXPECT_EQ(CodePointOffsets(c.text.toUtf8()).toUtf16(c.position), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodePointOffsetsTable,
    ::testing::Values(
        OffsetCase{"bmp_text_keeps_positions", QStringLiteral("caf\u00e9 *x*"), 5, 5},
        OffsetCase{"pair_before_position_adds_one", clef + QStringLiteral(" *a*"), 2, 3},
        OffsetCase{"pair_at_position_adds_nothing", QStringLiteral("ab") + clef, 2, 2},
        OffsetCase{"position_after_pair_inside_span", QStringLiteral("*") + clef + "*", 2, 3},
        OffsetCase{"two_pairs_before_add_two", clef + clef + QStringLiteral("x"), 2, 4},
        // Planes 4 to 16 lead with F1 to F4 in UTF-8, not only F0.
        OffsetCase{"plane_14_pair_adds_one", QString::fromUcs4(U"\U000E0041") + "*a*", 2, 3},
        OffsetCase{"plane_16_pair_adds_one", QString::fromUcs4(U"\U0010FFFD") + "*a*", 2, 3},
        OffsetCase{"end_two_past_text", clef, 3, 4},
        OffsetCase{"lone_high_surrogate_counts_once", QString(QChar(0xD800)) + "ab", 2, 2},
        OffsetCase{"lone_low_surrogate_counts_once", QString(QChar(0xDC00)) + "ab", 2, 2},
        OffsetCase{"leading_byte_order_mark_is_not_counted",
                   QString(QChar(0xFEFF)) + QStringLiteral("*a*"), 0, 1},
        OffsetCase{"byte_order_mark_then_pair", QString(QChar(0xFEFF)) + clef + "x", 1, 3}),
    [](const ::testing::TestParamInfo<OffsetCase> &row) { return std::string(row.param.name); });

TEST(CodePointOffsets, RewritesEveryElementOfTheLists)
{
    // An astral character, a space, then "*a*": the emphasis spans code points 2 to 5.
    const QString text = clef + QStringLiteral(" *a* ") + clef + QStringLiteral("`c`");
    pmh_ElementListsBuilder builder;
    builder.add(pmh_EMPH, 2, 5);
    builder.add(pmh_CODE, 7, 10);
    pmh_ElementListsPtr lists = builder.finish();

    CodePointOffsets(text.toUtf8()).convert(*lists);

    EXPECT_EQ(lists->head(pmh_EMPH)->pos, 3u);
    EXPECT_EQ(lists->head(pmh_EMPH)->end, 6u);
    EXPECT_EQ(lists->head(pmh_CODE)->pos, 9u);
    EXPECT_EQ(lists->head(pmh_CODE)->end, 12u);
    EXPECT_EQ(text.mid(9, 3), QStringLiteral("`c`"));
}

TEST(CodePointOffsets, PlainTextIsIdentity)
{
    EXPECT_TRUE(CodePointOffsets(QStringLiteral("plain \u00e9 text").toUtf8()).isIdentity());
    EXPECT_FALSE(CodePointOffsets(clef.toUtf8()).isIdentity());
}

} // namespace
