/*
 * Tests both directions between colours and "#rrggbb" strings. Reading is lenient: it drops the
 * hashes, takes the leading hexadecimal number and uses its low 24 bits, so that odd input still
 * gives an opaque colour. Writing gives six lower-case digits and ignores alpha.
 */
#include "store/ColorString.h"

#include <gtest/gtest.h>

namespace {

struct Reading {
    const char *name;
    const char *string;
    int red, green, blue;
};

class ColorStringReadingTest : public ::testing::TestWithParam<Reading> {};

TEST_P(ColorStringReadingTest, ReadsTheLeadingHexadecimalNumber)
{
    // fromUtf8 turns the table's nullptr into a null QString, which is how the last row tests one.
    const QColor color = ColorString::toColor(QString::fromUtf8(GetParam().string));
    EXPECT_EQ(color.red(), GetParam().red);
    EXPECT_EQ(color.green(), GetParam().green);
    EXPECT_EQ(color.blue(), GetParam().blue);
    EXPECT_EQ(color.alphaF(), 1.0f);
}

// Digits are read as one number, not as pairs from the left: "#fef" is 0x000fef, so red is 0,
// green 0x0f and blue 0xef. Seven digits give 0x1fef98d, whose top digit is masked away. Nine
// digits exceed 32 bits and saturate to 0xffffffff, hence white.
const Reading kReadings[] = {
    {"sample_upper_case", "#FEF98D", 0xfe, 0xf9, 0x8d},
    {"every_hash_removed", "##FEF98D", 0xfe, 0xf9, 0x8d},
    {"no_hash", "8af0fc", 0x8a, 0xf0, 0xfc},
    {"two_digits_are_blue", "#12", 0, 0, 0x12},
    {"three_digits", "#fef", 0, 0x0f, 0xef},
    {"seven_digits_keep_the_last_six", "#1FEF98D", 0xfe, 0xf9, 0x8d},
    {"too_large_for_32_bits_is_white", "#123456789", 0xff, 0xff, 0xff},
    {"stops_at_a_non_digit", "#12g456", 0, 0, 0x12},
    {"leading_space_and_0x", "# 0x10", 0, 0, 0x10},
    {"no_digits_is_black", "#zz", 0, 0, 0},
    {"empty_is_black", "", 0, 0, 0},
    {"null_is_black", nullptr, 0, 0, 0},
};

// GoogleTest accepts only letters, digits and underscores here, which limits the names in the
// tables.
std::string readingName(const ::testing::TestParamInfo<Reading> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Strings, ColorStringReadingTest, ::testing::ValuesIn(kReadings),
                         readingName);

struct Writing {
    const char *name;
    QColor color;
    const char *expected;
};

class ColorStringWritingTest : public ::testing::TestWithParam<Writing> {};

TEST_P(ColorStringWritingTest, WritesLowerCaseDigitsWithoutAlpha)
{
    EXPECT_EQ(ColorString::fromColor(GetParam().color).toStdString(), GetParam().expected);
}

// Components are cut, not rounded: 0.5 * 255 = 127.5 gives 7f and 0.25 * 255 = 63.75 gives 3f. HSV
// colours are converted first, while CMYK ones come out black.
const Writing kWritings[] = {
    {"white", QColor(Qt::white), "#ffffff"},
    {"black", QColor(Qt::black), "#000000"},
    {"components_truncate", QColor::fromRgbF(1.0f, 0.5f, 0.25f), "#ff7f3f"},
    {"alpha_dropped", QColor::fromRgbF(0.0f, 0.0f, 1.0f, 0.2f), "#0000ff"},
    {"hsv_is_rgb", QColor::fromHsv(0, 255, 255), "#ff0000"},
    {"cmyk_gives_black", QColor::fromCmyk(0, 255, 255, 0), "#000000"},
    {"invalid_gives_black", QColor(), "#000000"},
};

std::string writingName(const ::testing::TestParamInfo<Writing> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Colours, ColorStringWritingTest, ::testing::ValuesIn(kWritings),
                         writingName);

TEST(ColorStringTest, EveryStringRoundTripsInLowerCase)
{
    // Since writing truncates, a component that came back a hair below v would lose a whole step,
    // so each value is tried in red and blue.
    for (int v = 0; v < 256; ++v) {
        const QString component = QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
        const QString upper =
            '#' + component.toUpper() + QStringLiteral("00") + component.toUpper();
        EXPECT_EQ(ColorString::fromColor(ColorString::toColor(upper)), upper.toLower())
            << upper.toStdString();
    }
}

TEST(ColorStringTest, ScanHexValueStopsAtTheFirstNonDigit)
{
    EXPECT_EQ(ColorString::scanHexValue(u"  0Xff zz"), 0xffu);
    EXPECT_EQ(ColorString::scanHexValue(u"0x"), 0u);
    EXPECT_EQ(ColorString::scanHexValue(u"ffffffff"), 0xffffffffu);
    // One more than the largest 32-bit value, so it saturates instead of wrapping to 0.
    EXPECT_EQ(ColorString::scanHexValue(u"100000000"), 0xffffffffu);
}

} // namespace
