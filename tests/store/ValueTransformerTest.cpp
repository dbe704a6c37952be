/*
 * Checks how stored values are turned into display values and back: note texts and dates to
 * attributed text, the editor text with its font, and colours to and from text. The text
 * transformers are mostly fetched by name from the registry, which has to be filled first, while
 * the date, font and colour tests build theirs directly. Tables supply the rows for the text and
 * colour tests, and the name in each row becomes part of the test's name. The font tests go
 * through the defaults, which their fixture clears again.
 */
#include "store/DLAttributedStringTransformer.h"
#include "store/DetailValueTransformer.h"
#include "store/NoteDateValueTransformer.h"
#include "store/StringColourTransformer.h"
#include "store/TitleValueTransformer.h"
#include "store/ValueTransformerRegistration.h"

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Defaults.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFontDatabase>
#include <QLocale>

namespace {

// One forward transformation of a note text: which transformer, the input, the plain text
// expected (none when `expectNone`).
struct TextCase {
    const char *name;
    const char *transformer;
    QVariant input;
    QString expected;
    // Tells "no result" apart from an empty text, which expected alone cannot do. Rows that leave
    // it out expect a text.
    bool expectNone = false;
};

class TextTransformerTest : public ::testing::TestWithParam<TextCase> {
protected:
    // The registry has to be filled before the first row looks up its transformer by name. Once
    // for the whole suite is enough.
    static void SetUpTestSuite() { registerValueTransformers(); }
};

} // namespace

TEST_P(TextTransformerTest, GivesTheExpectedPlainTextWithoutAttributes)
{
    const TextCase &c = GetParam();
    const auto transformer = ValueTransformerRegistry::valueTransformerForName(c.transformer);
    ASSERT_TRUE(transformer);
    const QVariant result = transformer->transformedValue(c.input);
    if (c.expectNone) {
        EXPECT_FALSE(result.isValid());
        return;
    }
    // Checked before the value is taken out: value() on another type gives a default
    // AttributedString, whose empty text would pass in the rows that expect "".
    ASSERT_EQ(result.metaType(), QMetaType::fromType<AttributedString>());
    const auto text = result.value<AttributedString>();
    EXPECT_EQ(text.string(), c.expected);
    EXPECT_TRUE(text.runs().isEmpty());
}

// A title is what stands before the first line break, and a detail what follows it. Just one
// character is taken as the break, so "one\r\ntwo" has the title "one" and the detail "\ntwo". If
// nothing stands before or after the break, the detail is the whole text: "\nsecond" and "only\n"
// come back unchanged, as does "only". Empty text gives an empty title, whereas a missing value or
// a number gives none. A string handed to the date transformer gives none as well.
INSTANTIATE_TEST_SUITE_P(
    Store, TextTransformerTest,
    ::testing::Values(
        TextCase{"title_of_three_lines", "TitleValueTransformer", QString("one\ntwo\nthree"),
                 "one"},
        TextCase{"title_of_one_line", "TitleValueTransformer", QString("only"), "only"},
        TextCase{"title_ends_at_carriage_return", "TitleValueTransformer", QString("one\r\ntwo"),
                 "one"},
        TextCase{"title_ends_at_line_separator", "TitleValueTransformer",
                 QString::fromUtf16(u"one\u2028two"), "one"},
        TextCase{"title_ends_at_next_line", "TitleValueTransformer",
                 QString::fromUtf16(u"one\u0085two"), "one"},
        TextCase{"title_of_text_starting_with_newline", "TitleValueTransformer",
                 QString("\nsecond"), ""},
        TextCase{"title_of_empty_text", "TitleValueTransformer", QString(""), ""},
        TextCase{"title_of_none", "TitleValueTransformer", QVariant(), "", true},
        TextCase{"title_of_number", "TitleValueTransformer", QVariant(42), "", true},
        TextCase{"detail_of_three_lines", "DetailValueTransformer", QString("one\ntwo\nthree"),
                 "two\nthree"},
        TextCase{"detail_keeps_every_later_line", "DetailValueTransformer",
                 QString("one\ntwo\nthree\nfour"), "two\nthree\nfour"},
        TextCase{"detail_of_one_line", "DetailValueTransformer", QString("only"), "only"},
        TextCase{"detail_of_text_starting_with_newline", "DetailValueTransformer",
                 QString("\nsecond"), "\nsecond"},
        TextCase{"detail_of_line_ended_by_newline", "DetailValueTransformer", QString("only\n"),
                 "only\n"},
        TextCase{"detail_after_carriage_return", "DetailValueTransformer", QString("one\r\ntwo"),
                 "\ntwo"},
        TextCase{"detail_after_paragraph_separator", "DetailValueTransformer",
                 QString::fromUtf16(u"one\u2029two"), "two"},
        TextCase{"detail_of_none", "DetailValueTransformer", QVariant(), "", true},
        TextCase{"editor_text_is_the_whole_text", "DLAttributedStringTransformer", QVariant(), "",
                 true},
        TextCase{"date_of_a_string", "NoteDateValueTransformer", QString("yesterday"), "", true}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(AttributedTextTransformers, ReverseGivesThePlainTextOrNone)
{
    // Registered here too, because this test may run alone or before the suite above. Registering
    // twice in one process must therefore leave the lookups working.
    registerValueTransformers();
    for (const char *name : {"TitleValueTransformer", "DetailValueTransformer",
                             "NoteDateValueTransformer", "DLAttributedStringTransformer"}) {
        // Adds the transformer's name to failure messages, which would otherwise not tell the
        // loop's turns apart.
        SCOPED_TRACE(name);
        const auto transformer = ValueTransformerRegistry::valueTransformerForName(name);
        ASSERT_TRUE(transformer);
        EXPECT_TRUE(transformer->allowsReverseTransformation());
        // Two lines and a font, to show what reversing does: the font is dropped and both lines
        // stay, even for the title transformer, which shows only the first line going forward.
        const AttributedString text(QStringLiteral("a\nb"),
                                    {{AttributedString::FontAttributeName, QFont("Serif")}});
        const QVariant plain = transformer->reverseTransformedValue(QVariant::fromValue(text));
        EXPECT_EQ(plain.metaType(), QMetaType::fromType<QString>());
        EXPECT_EQ(plain.toString(), "a\nb");
        // No value stays no value on the way back and does not become an empty string.
        EXPECT_FALSE(transformer->reverseTransformedValue(QVariant()).isValid());
    }
}

TEST(NoteDateValueTransformer, FormatsShortDateAndTimeAndNoneAsNow)
{
    const NoteDateValueTransformer transformer;
    const QDateTime date(QDate(2024, 2, 29), QTime(17, 5));
    // The expected text comes from the same default locale, so the test does not depend on the
    // language set on the machine.
    EXPECT_EQ(transformer.transformedValue(date).value<AttributedString>().string(),
              QLocale().toString(date, QLocale::ShortFormat));

    // None stands for now: the text is that of a moment between the two readings.
    const QString before = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    const QString now = transformer.transformedValue(QVariant()).value<AttributedString>().string();
    const QString after = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    // The minute may turn during the test. If before reads 9:59 and after reads 10:00, the
    // transformer may rightly have given either.
    EXPECT_TRUE(now == before || now == after) << now.toStdString();
}

namespace {

class DLAttributedStringTransformerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The defaults are process-wide, so a font left here would reach whichever test next uses
        // the editor transformer.
        Defaults::standard().removeObjectForKey("editorFontName");
        Defaults::standard().removeObjectForKey("editorFontSize");
    }

    // Without a font attribute this gives a default-constructed QFont and no error, so the tests
    // compare family and size instead of merely asking for a font.
    static QFont fontOf(const QVariant &value)
    {
        const auto text = value.value<AttributedString>();
        return text.attributeOverWholeString(AttributedString::FontAttributeName).value<QFont>();
    }
};

} // namespace

TEST_F(DLAttributedStringTransformerTest, SetsTheEditorFontOverTheWholeText)
{
    // Takes a family installed on this machine, since a fixed name might be missing and lead to
    // the fallback font. value(0) gives an empty string if there are none, hence the assertion.
    const QString family = QFontDatabase::families().value(0);
    ASSERT_FALSE(family.isEmpty());
    Defaults::standard().setString(family, "editorFontName");
    Defaults::standard().setDouble(14, "editorFontSize");
    const DLAttributedStringTransformer transformer;
    const QVariant result = transformer.transformedValue(QString("# Title\nbody"));
    ASSERT_EQ(result.metaType(), QMetaType::fromType<AttributedString>());
    const auto text = result.value<AttributedString>();
    EXPECT_EQ(text.string(), "# Title\nbody");
    // One run with the font as its only key: the heading mark in "# Title" gets no styling of its
    // own and stays in the text.
    ASSERT_EQ(text.runs().size(), 1);
    EXPECT_EQ(text.runs().first().attributes.keys(),
              QStringList{AttributedString::FontAttributeName});
    EXPECT_EQ(fontOf(result).family(), family);
    EXPECT_EQ(fontOf(result).pointSizeF(), 14);

    // The defaults are read on every call.
    Defaults::standard().setDouble(20, "editorFontSize");
    // The same transformer object gives the new size, so it must not keep the font from its first
    // call.
    EXPECT_EQ(fontOf(transformer.transformedValue(QString("x"))).pointSizeF(), 20);
    // An empty text still carries the font, for what is typed into it.
    EXPECT_EQ(fontOf(transformer.transformedValue(QString())).family(), family);
}

TEST_F(DLAttributedStringTransformerTest, AnUnknownFontFallsBackToTheTwelvePointSystemFont)
{
    Defaults::standard().setString("No Such Font Family 4711", "editorFontName");
    // A size of 14 is set and yet 12 is expected below: when the family is unknown, the wanted
    // size is dropped together with the name.
    Defaults::standard().setDouble(14, "editorFontSize");
    const QFont font = fontOf(DLAttributedStringTransformer().transformedValue(QString("x")));
    EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(font.pointSizeF(), 12);

    // The size of 14 is still set here, so a missing name leads to the same 12 points as an
    // unknown one.
    Defaults::standard().removeObjectForKey("editorFontName");
    EXPECT_EQ(fontOf(DLAttributedStringTransformer().transformedValue(QString("x"))).pointSizeF(),
              12);
}

// StringColourTransformer forward: the text read and the components expected.
namespace {

struct ColourCase {
    const char *name;
    QVariant input;
    // Fractions from 0 to 1, as QColor's float functions use them.
    float red, green, blue, alpha;
};

class StringColourForwardTest : public ::testing::TestWithParam<ColourCase> {};

} // namespace

TEST_P(StringColourForwardTest, ReadsUpToFourNumbers)
{
    const ColourCase &c = GetParam();
    const QVariant result = StringColourTransformer().transformedValue(c.input);
    // The result is a colour for the missing value too, unlike the text transformers, which give
    // none.
    ASSERT_EQ(result.metaType(), QMetaType::fromType<QColor>());
    const QColor color = result.value<QColor>();
    ASSERT_TRUE(color.isValid());
    EXPECT_EQ(color.spec(), QColor::Rgb);
    // QColor keeps 16 bits per component.
    EXPECT_NEAR(color.redF(), c.red, 1e-4);
    // One step of 16 bits is 1/65535, about 0.000015, so a tolerance of 0.0001 absorbs the
    // rounding and still notices a change in the third decimal.
    EXPECT_NEAR(color.greenF(), c.green, 1e-4);
    EXPECT_NEAR(color.blueF(), c.blue, 1e-4);
    EXPECT_NEAR(color.alphaF(), c.alpha, 1e-4);
}

// Numbers not given are 0, except for alpha, which is 1: "0.5 0.25" gives 0.5, 0.25, 0, 1. Reading
// ends at the first piece that is not a number, so "0.5 , 0.5" keeps only the red, and "0,5 0.5"
// gives black because its first piece already fails. Values are brought into range, so 2 becomes 1
// and -1 becomes 0, and nan counts as 0. Anything but a string, even the number 0.5, gives opaque
// black.
INSTANTIATE_TEST_SUITE_P(
    Store, StringColourForwardTest,
    ::testing::Values(
        ColourCase{"four_numbers", QString("0.2 0.4 0.6 0.8"), 0.2f, 0.4f, 0.6f, 0.8f},
        ColourCase{"two_numbers", QString("0.5 0.25"), 0.5f, 0.25f, 0, 1},
        ColourCase{"any_white_space", QString("\t0.1\n 0.2  0.3"), 0.1f, 0.2f, 0.3f, 1},
        ColourCase{"starts_with_a_letter", QString("x 0.5 0.5 0.5"), 0, 0, 0, 1},
        ColourCase{"stops_at_first_unreadable", QString("0.5 , 0.5"), 0.5f, 0, 0, 1},
        ColourCase{"comma_is_no_decimal_point", QString("0,5 0.5"), 0, 0, 0, 1},
        ColourCase{"number_value", QVariant(0.5), 0, 0, 0, 1},
        ColourCase{"none", QVariant(), 0, 0, 0, 1},
        ColourCase{"empty_text", QString(""), 0, 0, 0, 1},
        ColourCase{"out_of_range_is_clamped", QString("2 -1 nan 7"), 1, 0, 0, 1},
        ColourCase{"exponent", QString("5e-1 1E0"), 0.5f, 1, 0, 1}),
    [](const auto &row) { return std::string(row.param.name); });

namespace {

struct ColourTextCase {
    const char *name;
    QVariant input;
    const char *expected;
};

class StringColourReverseTest : public ::testing::TestWithParam<ColourTextCase> {};

} // namespace

TEST_P(StringColourReverseTest, WritesFourComponentsWithThreeDecimals)
{
    const ColourTextCase &c = GetParam();
    // Input that is not a valid colour gives the text of opaque black, so the result can be read
    // back as a colour.
    const QVariant result = StringColourTransformer().reverseTransformedValue(c.input);
    EXPECT_EQ(result.toString(), QString::fromLatin1(c.expected));
}

// The HSV row is a pure red and must come out as RGB components, not as its hue, saturation and
// value. The string "1 1 1 1" would read as white going forward, but here it is not a QColor and
// so gives black.
INSTANTIATE_TEST_SUITE_P(
    Store, StringColourReverseTest,
    ::testing::Values(ColourTextCase{"rgb_colour", QColor::fromRgbF(1, 0.5f, 0.25f, 1),
                                     "1.000 0.500 0.250 1.000"},
                      ColourTextCase{"translucent", QColor::fromRgbF(0, 0, 0, 0.5f),
                                     "0.000 0.000 0.000 0.500"},
                      ColourTextCase{"hsv_colour_is_converted", QColor::fromHsvF(0, 1, 1),
                                     "1.000 0.000 0.000 1.000"},
                      ColourTextCase{"invalid_colour", QColor(), "0.000 0.000 0.000 1.000"},
                      ColourTextCase{"not_a_colour", QString("1 1 1 1"), "0.000 0.000 0.000 1.000"},
                      ColourTextCase{"none", QVariant(), "0.000 0.000 0.000 1.000"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(StringColourTransformer, ConveniencesRoundTripThroughText)
{
    EXPECT_EQ(StringColourTransformer::toString(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1)),
              "0.200 0.400 0.600 1.000");
    const QColor color = StringColourTransformer::fromString("0.200 0.400 0.600 1.000");
    // Compared as text because three decimals hide the rounding to 16 bits, which could make an
    // exact comparison of components fail.
    EXPECT_EQ(StringColourTransformer::toString(color), "0.200 0.400 0.600 1.000");
    EXPECT_TRUE(StringColourTransformer().allowsReverseTransformation());
}
