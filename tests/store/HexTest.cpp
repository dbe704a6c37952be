/*
 * Tests the conversions in Hex between colours and hexadecimal text. Reading yields a valid opaque
 * RGB colour for the odd inputs in the table too, whereas writing has no result for an invalid
 * colour.
 */
#include "store/Hex.h"

#include <gtest/gtest.h>

namespace {

struct HexToColourCase {
    const char *name;
    QString text;
    int red, green, blue;
};

class ColorFromHexadecimalValueTest : public ::testing::TestWithParam<HexToColourCase> {};

} // namespace

TEST_P(ColorFromHexadecimalValueTest, ReadsTheLeadingNumber)
{
    const HexToColourCase &c = GetParam();
    const QColor color = Hex::colorFromHexadecimalValue(c.text);
    // Text without digits must still give a real black, not an invalid QColor, whose components
    // also read as 0.
    ASSERT_TRUE(color.isValid());
    EXPECT_EQ(color.spec(), QColor::Rgb);
    EXPECT_EQ(color.red(), c.red);
    EXPECT_EQ(color.green(), c.green);
    EXPECT_EQ(color.blue(), c.blue);
    EXPECT_EQ(color.alphaF(), 1.0f);
}

// Only one leading hash is skipped: in "##ffffff" the second one stops the reading at once and
// leaves black. Of 0x12345678 the low 24 bits remain, 0x345678. "#ff00gg" stops after 0xff00,
// which puts ff in green and 0 in blue.
INSTANTIATE_TEST_SUITE_P(
    Store, ColorFromHexadecimalValueTest,
    ::testing::Values(HexToColourCase{"hash_and_six_digits", "#FEF98D", 0xfe, 0xf9, 0x8d},
                      HexToColourCase{"lower_case_without_hash", "dadada", 0xda, 0xda, 0xda},
                      HexToColourCase{"two_hashes_stop_the_reading", "##ffffff", 0, 0, 0},
                      HexToColourCase{"null_string", QString(), 0, 0, 0},
                      HexToColourCase{"no_digits", "#zz", 0, 0, 0},
                      HexToColourCase{"two_digits_are_blue", "#7f", 0, 0, 0x7f},
                      HexToColourCase{"eight_digits_keep_the_last_six", "#12345678", 0x34, 0x56,
                                      0x78},
                      HexToColourCase{"too_large_reads_as_white", "#123456789", 0xff, 0xff, 0xff},
                      HexToColourCase{"leading_space_and_prefix", "#  0x00ff00", 0, 0xff, 0},
                      HexToColourCase{"stops_at_first_non_digit", "#ff00gg", 0, 0xff, 0}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(HexadecimalValue, WritesLowerCaseDigitsAndRoundTripsEveryComponent)
{
    EXPECT_EQ(Hex::hexadecimalValue(Qt::white), "#ffffff");
    EXPECT_EQ(Hex::hexadecimalValue(Qt::black), "#000000");
    // Alpha is left out, so a fully transparent white is still written as white.
    EXPECT_EQ(Hex::hexadecimalValue(QColor::fromRgbF(1, 1, 1, 0)), "#ffffff");
    EXPECT_EQ(Hex::hexadecimalValue(QColor::fromHsv(120, 255, 255)), "#00ff00");
    EXPECT_EQ(Hex::hexadecimalValue(QColor()), std::nullopt);
    for (int v = 0; v <= 255; ++v) {
        // Red and green run through all 256 values in opposite directions, so swapped components
        // would show. For v = 200 the text is "#c83764".
        const QString text = QString::asprintf("#%02x%02x%02x", v, 255 - v, v / 2);
        ASSERT_EQ(Hex::hexadecimalValue(Hex::colorFromHexadecimalValue(text)), text);
    }
}
