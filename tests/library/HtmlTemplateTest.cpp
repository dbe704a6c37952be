/*
 * Checks how an HTML export page is made: read loads a template, page escapes the title and fills
 * both slots, and format does the plain substitution. Each returns an ExportResult that holds
 * either a value or a reason for failure. The application's own template is taken through read and
 * page together.
 */
#include "library/HtmlTemplate.h"

#include "platform/foundation/ResourceBundle.h"
#include "tests/library/ExportTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

struct FormatCase {
    const char *name;
    const char *format;
    QStringList objects;
    const char *expected; // null: the format is refused
};

class HtmlTemplateFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(HtmlTemplateFormatTest, FillsSlots)
{
    const FormatCase &c = GetParam();
    const ExportResult<QString> out = HtmlTemplate::format(QString::fromUtf8(c.format), c.objects);
    if (!c.expected) {
        EXPECT_FALSE(out.ok()) << out.value().toStdString();
        // A refusal must also say why.
        EXPECT_FALSE(out.reason().isEmpty());
        return;
    }
    ASSERT_TRUE(out.ok()) << out.reason().toStdString();
    EXPECT_EQ(out.value(), QString::fromUtf8(c.expected));
}

// The number of slots must match the number of objects, so both "%@" and "%@ %@ %@" are refused
// for two objects. Numbered slots count from 1, which rules out %0$@ and %3$@ here. Inserted text
// is not scanned again: an object "%1$@ %d" comes out unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlTemplateFormatTest,
    ::testing::Values(
        FormatCase{"two_slots_in_order", "<t>%@</t><b>%@</b>", {"T", "B"}, "<t>T</t><b>B</b>"},
        FormatCase{"double_percent_is_one", "width: 100%%; %@ %@", {"a", "b"}, "width: 100%; a b"},
        FormatCase{
            "objects_are_not_formats", "%@|%@", {"%@ 100% %%", "%1$@ %d"}, "%@ 100% %%|%1$@ %d"},
        FormatCase{"numbered_slots", "%2$@ then %1$@", {"one", "two"}, "two then one"},
        FormatCase{"empty_objects", "<%@><%@>", {"", ""}, "<><>"},
        FormatCase{"non_ascii_kept", "é %@ ✓ %@", {"ü", "東京"}, "é ü ✓ 東京"},
        FormatCase{"one_slot_short", "%@", {"a", "b"}, nullptr},
        FormatCase{"slot_without_object", "%@ %@ %@", {"a", "b"}, nullptr},
        FormatCase{"other_directive", "%d %@ %@", {"a", "b"}, nullptr},
        FormatCase{"lone_percent", "50% %@ %@", {"a", "b"}, nullptr},
        FormatCase{"percent_at_end", "%@ %@ %", {"a", "b"}, nullptr},
        FormatCase{"numbered_out_of_range", "%3$@ %@", {"a", "b"}, nullptr},
        FormatCase{"numbered_zero", "%0$@ %@ %@", {"a", "b"}, nullptr}),
    [](const ::testing::TestParamInfo<FormatCase> &row) { return row.param.name; });

TEST(HtmlTemplateTest, PageEscapesTheTitleAndKeepsTheBody)
{
    // Only the title is plain text. The body is already markup, so escaping it would show its tags
    // to the reader.
    const ExportResult<QString> page =
        HtmlTemplate::page("<title>%@</title><body>%@</body>", "Fish & <chips>", "<p>x</p>");
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page.value(), "<title>Fish &amp; &lt;chips&gt;</title><body><p>x</p></body>");
}

TEST(HtmlTemplateTest, ApplicationTemplateHasTitleThenBody)
{
    const ExportResult<QString> pageTemplate =
        HtmlTemplate::read(HtmlTemplate::path(ResourceBundle::main()));
    ASSERT_TRUE(pageTemplate.ok()) << pageTemplate.reason().toStdString();
    const ExportResult<QString> page =
        HtmlTemplate::page(pageTemplate.value(), "TITLE-MARK", "<p>BODY-MARK</p>");
    ASSERT_TRUE(page.ok()) << page.reason().toStdString();
    const QString &html = page.value();
    EXPECT_TRUE(html.contains("<title>TITLE-MARK</title>"));
    EXPECT_LT(html.indexOf("<body>"), html.indexOf("BODY-MARK"));
    EXPECT_LT(html.indexOf("BODY-MARK"), html.indexOf("</body>"));
    // A doubled percent left over would mean that the template text was not put through the
    // formatting step.
    EXPECT_FALSE(html.contains("%%"));
}

TEST(HtmlTemplateTest, ReadFailsForMissingUnreadableOrNonUtf8Files)
{
    QTemporaryDir dir;
    EXPECT_FALSE(HtmlTemplate::read(QString()).ok());
    EXPECT_FALSE(HtmlTemplate::read(dir.filePath("none.html")).ok());
    EXPECT_FALSE(HtmlTemplate::read(dir.path()).ok()); // a folder

    QFile latin1(dir.filePath("latin1.html"));
    ASSERT_TRUE(latin1.open(QIODevice::WriteOnly));
    // The byte E9 is é in Latin-1, but in UTF-8 it opens a longer sequence that "<" cannot
    // continue. The two slots are correct, so the encoding is the only thing to refuse.
    latin1.write("<p>caf\xe9</p>%@%@");
    latin1.close();
    const ExportResult<QString> notUtf8 = HtmlTemplate::read(latin1.fileName());
    EXPECT_FALSE(notUtf8.ok());
    EXPECT_TRUE(notUtf8.reason().contains("UTF-8"));
}

} // namespace
