/*
 * Calls the export functions directly, with no window or save panel, and checks what they return
 * or leave on disk. Naming is table-driven: each row gives a note's text with the file name and
 * page title expected from it. The file and page tests share a fixture whose temporary folder
 * takes the output and whose template and converter come from the main bundle. Page tests look at
 * ok() before value(), and at reason() after a failure.
 */
#include "library/NoteExport.h"

#include "platform/foundation/ResourceBundle.h"
#include "tests/library/ExportTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using ExportTestSupport::readFile;
using ExportTestSupport::writeScript;

namespace {

// The strings are UTF-8 literals, decoded with fromUtf8() before use. `name` becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct NameCase {
    const char *name;
    const char *text;
    const char *fileName;
    const char *title;
};

class NoteExportNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NoteExportNameTest, ProposesFileNameAndTitle)
{
    const NameCase &c = GetParam();
    // Name and title come from the same text but differ in the characters they allow: "a/b: c\d?"
    // is the title as it stands, while the file name becomes "a-b- c-d-".
    EXPECT_EQ(NoteExport::proposedFileName(QString::fromUtf8(c.text)),
              QString::fromUtf8(c.fileName));
    EXPECT_EQ(NoteExport::pageTitle(QString::fromUtf8(c.text)), QString::fromUtf8(c.title));
}

// Heading marks go only when they stand apart from the words: "## Trip to Köln" loses them,
// "#hashtag" keeps its mark, and "###" alone leaves nothing, hence "Untitled". A blank first line
// is not skipped in favour of the second one.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteExportNameTest,
    ::testing::Values(NameCase{"first_line", "Groceries\nmilk\n", "Groceries", "Groceries"},
                      NameCase{"heading_marks_dropped", "## Trip to Köln\n", "Trip to Köln",
                               "Trip to Köln"},
                      NameCase{"hash_word_kept", "#hashtag\n", "#hashtag", "#hashtag"},
                      NameCase{"slashes_and_colons", "a/b: c\\d?\n", "a-b- c-d-", "a/b: c\\d?"},
                      NameCase{"leading_dots", "...hidden\n", "hidden", "...hidden"},
                      NameCase{"tab_inside", "x\ty\n", "x-y", "x\ty"},
                      NameCase{"empty", "", "Untitled", "Untitled"},
                      NameCase{"only_heading_marks", "###\n", "Untitled", "Untitled"},
                      NameCase{"blank_first_line", "\nsecond\n", "Untitled", "Untitled"}),
    [](const ::testing::TestParamInfo<NameCase> &row) { return row.param.name; });

TEST(NoteExportTest, MarkdownFileIsTheTextAsUtf8WithoutBom)
{
    const QString text = QString::fromUtf8("# Ünïcödé\r\n\r\n東京 𝄞 100% %@\u2028end");
    const QByteArray bytes = NoteExport::markdownFile(text);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // The round trip shows that CRLF pairs, the line separator U+2028 and a character outside the
    // 16-bit range come through unchanged.
    EXPECT_EQ(QString::fromUtf8(bytes), text);
    // A null string gives no bytes at all, not even a line end.
    EXPECT_TRUE(NoteExport::markdownFile(QString()).isEmpty());
}

class NoteExportFileTest : public ::testing::Test {
protected:
    QString file(const QString &name) const { return m_dir.filePath(name); }
    // Returned by value, so a test can spoil one path in its copy and leave the other resource in
    // working order.
    NoteExport::PageResources resources() const
    {
        return NoteExport::PageResources::of(ResourceBundle::main());
    }

    // New for each test and removed with the fixture, so files of one test cannot be met by
    // another.
    QTemporaryDir m_dir;
};

TEST_F(NoteExportFileTest, WritesAtomicallyAndReplaces)
{
    const QString path = file("note.md");
    ASSERT_TRUE(NoteExport::writeAtomically(path, "first").ok());
    ASSERT_TRUE(NoteExport::writeAtomically(path, "second").ok());
    EXPECT_EQ(readFile(path), "second");
    // The one name in the list shows that the second write replaced the first and left no visible
    // helper file beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"note.md"});
}

TEST_F(NoteExportFileTest, FailedWriteReportsAndLeavesTheTargetAlone)
{
    const QString folder = file("locked");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + "/note.md";
    ASSERT_TRUE(NoteExport::writeAtomically(path, "kept").ok());
    // The parent folders do not exist, and the write has to fail instead of creating them.
    const ExportResult<bool> intoMissingFolder =
        NoteExport::writeAtomically(file("no/such/folder/note.md"), "x");
    EXPECT_FALSE(intoMissingFolder.ok());
    EXPECT_TRUE(intoMissingFolder.reason().contains("could not be written"));
    // Here the target itself is an existing folder. The note inside it must survive the attempt,
    // which the last check reads back.
    EXPECT_FALSE(NoteExport::writeAtomically(folder, "a folder is not a file").ok());
    EXPECT_EQ(readFile(path), "kept");
}

TEST_F(NoteExportFileTest, HtmlPageHoldsTitleAndConvertedBody)
{
    const ExportResult<QString> page =
        NoteExport::htmlPage("# Plan\n\n*soon*\n", "Plan", resources());
    // Stops the test on failure, so value() is read only from a result that has one.
    ASSERT_TRUE(page.ok()) << page.reason().toStdString();
    EXPECT_TRUE(page.value().contains("<title>Plan</title>"));
    EXPECT_TRUE(page.value().contains("<h1>Plan</h1>"));
    EXPECT_TRUE(page.value().contains("<em>soon</em>"));
}

// A note's own "%" and "%@" go through the converter and into the page literally.
TEST_F(NoteExportFileTest, PercentSignsInTheNoteComeOutLiterally)
{
    const ExportResult<QString> page =
        NoteExport::htmlPage("Done: 100% of %@ and %%\n", "100% %@", resources());
    ASSERT_TRUE(page.ok()) << page.reason().toStdString();
    EXPECT_TRUE(page.value().contains("<p>Done: 100% of %@ and %%</p>"));
    // The title is a separate argument, not taken from the note's first line, so it can differ
    // from the body.
    EXPECT_TRUE(page.value().contains("<title>100% %@</title>"));
}

TEST_F(NoteExportFileTest, EmptyTextGivesEmptyBody)
{
    const ExportResult<QString> page = NoteExport::htmlPage(QString(), "Untitled", resources());
    ASSERT_TRUE(page.ok());
    const QString &html = page.value();
    // 6 is the length of "<body>", so the slice starts just after the tag and runs up to
    // "</body>". Trimming allows the template to put line breaks there.
    const qsizetype bodyStart = html.indexOf("<body>") + 6;
    EXPECT_EQ(html.mid(bodyStart, html.indexOf("</body>") - bodyStart).trimmed(), QString());
}

TEST_F(NoteExportFileTest, MissingTemplateOrConverterFails)
{
    NoteExport::PageResources noTemplate = resources();
    // Nothing creates this file, while the converter stays usable, so the template alone causes
    // the failure.
    noTemplate.pageTemplate = file("none.html");
    EXPECT_FALSE(NoteExport::htmlPage("text", "t", noTemplate).ok());

    NoteExport::PageResources noConverter = resources();
    // An empty path means there is no converter at all; the template is good, and the reason has
    // to name the part that is missing.
    noConverter.converterScript = QString();
    const ExportResult<QString> page = NoteExport::htmlPage("text", "t", noConverter);
    EXPECT_FALSE(page.ok());
    EXPECT_TRUE(page.reason().contains("converter"));
}

} // namespace
