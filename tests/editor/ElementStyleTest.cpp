// Element styles made from style-sheet rules.
#include "editor/ElementStyle.h"
#include "platform/markdown/StyleSheet.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>

#include <optional>
#include <string>

namespace {

// Built on first use and not at program start, because a QFont needs the GUI application object to
// exist. The relative sizes expected below are counted from its 14 points.
const QFont &baseFont()
{
    static const QFont font = [] {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSizeF(14);
        return f;
    }();
    return font;
}

// The style of the first element rule of a sheet.
ElementStyle firstRule(const std::string &sheetText)
{
    // The sheet is local to this function, while callers read the style after it returns, so the
    // style must not depend on the sheet staying alive.
    pmh_StyleSheetPtr sheet = pmh_parse_style_sheet(sheetText.c_str(), nullptr, nullptr);
    // EXPECT is used because ASSERT would need a function that returns void.
    EXPECT_TRUE(sheet->element_styles[0]) << sheetText;
    return ElementStyle(sheet->element_styles[0], baseFont());
}

struct SizeCase {
    const char *name;
    // Attribute lines placed under an "H1" line to make a complete rule; each ends with its own
    // line break.
    const char *attributes;
    std::optional<double> pointSize; // none: no font attribute
};

class ElementStyleFontSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ElementStyleFontSize, GivesTheFontOfTheRule)
{
    const SizeCase &c = GetParam();
    const ElementStyle style = firstRule(std::string("H1\n") + c.attributes);
    if (!c.pointSize) {
        // No size expected means no font attribute at all, not a font with the base size. The
        // return keeps the lines below from dereferencing an empty optional.
        EXPECT_FALSE(style.attributesToAdd().contains(NSFontAttributeName));
        return;
    }
    ASSERT_TRUE(style.attributesToAdd().contains(NSFontAttributeName));
    EXPECT_DOUBLE_EQ(style.attributesToAdd().value(NSFontAttributeName).value<QFont>().pointSizeF(),
                     *c.pointSize);
}

// A signed size is added to the base: +2 gives 14 + 2 = 16, and -12 gives 2, which is raised to
// the minimum of 4. An unsigned size replaces the base, with the same minimum. Zero, signed or
// not, counts as no size, so a rule with a family keeps 14 points. A family that is not installed
// drops the font even when a size is given, so the row with DejaVu Sans Mono needs that font on
// the machine.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElementStyleFontSize,
    ::testing::Values(SizeCase{"plus_two_is_relative", "font-size: +2\n", 16.0},
                      SizeCase{"minus_twelve_stops_at_four", "font-size: -12\n", 4.0},
                      SizeCase{"absolute_two_stops_at_four", "font-size: 2\n", 4.0},
                      SizeCase{"absolute_twenty", "font-size: 20pt\n", 20.0},
                      SizeCase{"zero_is_no_size", "font-size: 0\n", std::nullopt},
                      SizeCase{"signed_zero_is_no_size", "font-size: +0\n", std::nullopt},
                      SizeCase{"family_with_zero_size_keeps_base_size",
                               "font-family: DejaVu Sans Mono\nfont-size: 0\n", 14.0},
                      SizeCase{"family_not_installed_gives_no_font",
                               "font-family: No Such Family Anywhere\nfont-size: 20\n",
                               std::nullopt}),
    [](const ::testing::TestParamInfo<SizeCase> &row) { return std::string(row.param.name); });

// A rule with a size alone takes the base font's family alone, not its weight or slant.
TEST(ElementStyle, ASizeOnlyRuleTakesTheBaseFamilyAlone)
{
    // A copy is changed here, since baseFont() returns one shared object that the other tests use
    // as well.
    QFont base = baseFont();
    base.setBold(true);
    base.setItalic(true);
    pmh_StyleSheetPtr sheet = pmh_parse_style_sheet("LINK\nfont-size: 20\n", nullptr, nullptr);
    ASSERT_TRUE(sheet->element_styles[pmh_LINK]);
    const ElementStyle style(sheet->element_styles[pmh_LINK], base);
    const QFont font = style.attributesToAdd().value(NSFontAttributeName).value<QFont>();
    EXPECT_EQ(font.family(), base.family());
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 20.0);
    EXPECT_FALSE(font.bold());
    EXPECT_FALSE(font.italic());
}

TEST(ElementStyle, FamilyFromTheSheetOnTheBaseSize)
{
    // An unknown family yields no font attribute, so without this font the checks below would fail
    // for a reason outside the code.
    if (!QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans Mono")))
        GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    const ElementStyle style = firstRule("CODE\nfont-family: DejaVu Sans Mono\n");
    const QFont font = style.attributesToAdd().value(NSFontAttributeName).value<QFont>();
    EXPECT_EQ(font.family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 14.0);
    EXPECT_EQ(style.elementType(), pmh_CODE);
}

TEST(ElementStyle, ColoursAndTheFirstOccurrenceDecides)
{
    // "color" and "foreground" set the same attribute, and the first of them wins: 112233 stays,
    // and neither 445566 nor the second "color" replaces it. An eight-digit colour starts with
    // alpha, so 80ff0000 is red with an alpha of 0x80 = 128.
    const ElementStyle style = firstRule("EMPH\n"
                                         "color: 112233\n"
                                         "foreground: 445566\n"
                                         "color: 778899\n"
                                         "background: 80ff0000\n");
    EXPECT_EQ(style.attributesToAdd().value(NSForegroundColorAttributeName).value<QColor>(),
              QColor(0x11, 0x22, 0x33));
    const QColor background =
        style.attributesToAdd().value(NSBackgroundColorAttributeName).value<QColor>();
    EXPECT_EQ(background.alpha(), 128);
    // rgb() carries alpha in its top byte; the mask removes it so that only red, green and blue
    // are compared.
    EXPECT_EQ(background.rgb() & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(style.fontTraitsToAdd(), 0u);
    EXPECT_TRUE(style.attributesToRemove().isEmpty());
}

TEST(ElementStyle, FontStyleWordsBecomeTraitsAndUnderline)
{
    // Words are split at the comma and their case is ignored. Bold and italic go into the trait
    // bits rather than into a font attribute, so they can be combined with whatever font the text
    // has.
    const ElementStyle style = firstRule("STRONG\nfont-style: BOLD, Italic\n");
    EXPECT_EQ(style.fontTraitsToAdd(), FontTrait::Bold | FontTrait::Italic);
    EXPECT_FALSE(style.attributesToAdd().contains(NSUnderlineStyleAttributeName));

    const ElementStyle underlined = firstRule("LINK\nfont-style: underlined\ncaret: 000000\n");
    // Underlining is not a font trait: the bits stay 0 and a text attribute carries it instead.
    EXPECT_EQ(underlined.fontTraitsToAdd(), 0u);
    EXPECT_EQ(underlined.attributesToAdd().value(NSUnderlineStyleAttributeName).toInt(),
              UnderlineStyleSingle);
    // A caret colour means nothing for an element.
    EXPECT_EQ(underlined.attributesToAdd().size(), 1);
}

TEST(ElementStyle, ColorFromARGBColorDividesBy255)
{
    pmh_attr_argb_color c;
    c.red = 255;
    c.green = 128;
    c.blue = 0;
    c.alpha = 51;
    const QColor color = ElementStyle::colorFromARGBColor(c);
    EXPECT_EQ(color.red(), 255);
    EXPECT_EQ(color.green(), 128);
    EXPECT_EQ(color.blue(), 0);
    // 51 / 255 = 0.2. The tolerance is a little more than one step of 1/255, about 0.0039, and so
    // allows for rounding.
    EXPECT_NEAR(color.alphaF(), 0.2, 0.005);
}

} // namespace
