/*
 * Runs Markdown text through an external converter script and checks either the HTML that comes
 * back or the reason for a failure. The first tests use the script from the resource bundle; the
 * later ones write small shell scripts into a temporary directory to observe how input, arguments,
 * exit status and output encoding are handled. A parameterised test feeds the same large text to
 * each broken script and expects its own reason.
 */
#include "library/MarkdownConverter.h"

#include "platform/foundation/ResourceBundle.h"
#include "tests/library/ExportTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using ExportTestSupport::writeScript;

namespace {

QString converter()
{
    return MarkdownConverter::scriptPath(ResourceBundle::main());
}

TEST(MarkdownConverterTest, TurnsMarkdownIntoHtml)
{
    const ExportResult<QString> html =
        MarkdownConverter::convert("# Groceries\n\n* **milk**\n* `eggs`\n", converter());
    ASSERT_TRUE(html.ok()) << html.reason().toStdString();
    EXPECT_TRUE(html.value().contains("<h1>Groceries</h1>"));
    EXPECT_TRUE(html.value().contains("<li><strong>milk</strong></li>"));
    EXPECT_TRUE(html.value().contains("<code>eggs</code>"));
}

TEST(MarkdownConverterTest, KeepsCharactersOutsideAscii)
{
    // The clef lies outside the Basic Multilingual Plane: two UTF-16 units in the QString, four
    // bytes in UTF-8. It would break if units were encoded one at a time.
    const QString text = QString::fromUtf8("Crème brûlée — 東京 𝄞 ✓");
    const ExportResult<QString> html = MarkdownConverter::convert(text, converter());
    ASSERT_TRUE(html.ok());
    EXPECT_EQ(html.value().trimmed(), "<p>" + text + "</p>");
}

TEST(MarkdownConverterTest, EmptyTextGivesEmptyHtml)
{
    // A null string is valid input, so the result must be a success with an empty value, not a
    // failure.
    const ExportResult<QString> html = MarkdownConverter::convert(QString(), converter());
    ASSERT_TRUE(html.ok());
    EXPECT_TRUE(html.value().isEmpty());
}

TEST(MarkdownConverterTest, FencedCodeBlocksBecomeCode)
{
    const ExportResult<QString> html =
        MarkdownConverter::convert("```\nint main() { return 0 < 1; }\n```\n", converter());
    ASSERT_TRUE(html.ok());
    EXPECT_TRUE(html.value().contains("<pre><code>int main() { return 0 &lt; 1; }"));
}

// Far more than a pipe holds in either direction: a converter that wrote its output only
// after reading all its input, or a caller that wrote all input before reading, would stall.
TEST(MarkdownConverterTest, SeveralMegabytesNeitherStallNorLoseOutput)
{
    QString text;
    int paragraphs = 0;
    while (text.size() < 5 * 1024 * 1024) {
        // arg() replaces both %1 markers with the same number. A section is about 57 characters,
        // so the loop makes roughly 92,000 of them.
        text += QStringLiteral("## Section %1\n\nSome *words* in paragraph %1, äöü.\n\n")
                    .arg(paragraphs);
        ++paragraphs;
    }
    text += "The very last words.\n";
    const ExportResult<QString> html = MarkdownConverter::convert(text, converter());
    ASSERT_TRUE(html.ok()) << html.reason().toStdString();
    // The heading count reveals loss in the middle, the last two checks a cut-off tail. Numbering
    // starts at 0, so the last paragraph is paragraphs - 1.
    EXPECT_EQ(html.value().count("<h2>"), paragraphs);
    EXPECT_TRUE(html.value().contains(QStringLiteral("paragraph %1, äöü.").arg(paragraphs - 1)));
    EXPECT_TRUE(html.value().trimmed().endsWith("<p>The very last words.</p>"));
}

// An echo through `cat`: the script sees its input whole and unchanged.
TEST(MarkdownConverterTest, ScriptGetsTheTextAsUtf8OnStandardInput)
{
    QTemporaryDir dir;
    const QString script = dir.filePath("echo.pl");
    writeScript(script, "exec cat");
    // Percent signs, quotes, $HOME and backticks would come back altered if the text passed
    // through a format string or a shell command line.
    const QString text = QString::fromUtf8("100% %@ \"quoted\" $HOME `date` ü\n");
    const ExportResult<QString> html = MarkdownConverter::convert(text, script);
    ASSERT_TRUE(html.ok());
    EXPECT_EQ(html.value(), text);
}

TEST(MarkdownConverterTest, ScriptRunsWithoutArguments)
{
    QTemporaryDir dir;
    const QString script = dir.filePath("arguments.pl");
    // Standard input is drained first so that the writer can finish; the shell then prints its
    // argument count, 0.
    writeScript(script, "cat >/dev/null; echo \"$#\"");
    const ExportResult<QString> html = MarkdownConverter::convert("text", script);
    ASSERT_TRUE(html.ok());
    EXPECT_EQ(html.value(), "0\n");
}

// One way for a script to fail. The name becomes part of the test name, so it must be unique and
// hold only letters, digits and underscores; reason need only occur somewhere in the reported
// text.
struct FailureCase {
    const char *name;
    QByteArray script; // empty: no file at all
    QFileDevice::Permissions permissions;
    const char *reason;
    bool readsPastPermissions = false; // the superuser reads any file
};

class MarkdownConverterFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MarkdownConverterFailureTest, FailsWithAReason)
{
    const FailureCase &c = GetParam();
    if (c.readsPastPermissions && geteuid() == 0)
        GTEST_SKIP() << "the superuser reads files without read permission";
    QTemporaryDir dir;
    const QString script = dir.filePath("Markdown.pl");
    if (!c.script.isEmpty()) {
        writeScript(script, c.script);
        // Set after writing, so that these permissions replace whatever the file was created with.
        QFile::setPermissions(script, c.permissions);
    }
    // More than a pipe holds, so a script that exits unread leaves the writer a broken pipe.
    const QString text = QString("# Title\n\nwords ").repeated(100000);
    const ExportResult<QString> html = MarkdownConverter::convert(text, script);
    EXPECT_FALSE(html.ok());
    EXPECT_TRUE(html.reason().contains(c.reason)) << html.reason().toStdString();
}

const QFileDevice::Permissions kRunnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Output printed before a failing exit is discarded: "partial" with status 3 is still a failure.
// In the crash row $$ is the script's own shell, which dies by a signal instead of exiting. Octal
// 351 and 303 are the bytes E9 and C3, which open UTF-8 sequences of three and two bytes; the
// output ends right after them, so decoding must also reject a sequence left unfinished.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownConverterFailureTest,
    ::testing::Values(
        FailureCase{"missing", {}, {}, "missing"},
        FailureCase{"not_executable", "cat", QFile::ReadOwner | QFile::WriteOwner,
                    "could not be started"},
        FailureCase{"unreadable", "cat", QFile::WriteOwner | QFile::ExeOwner,
                    "could not be started", true},
        FailureCase{"non_zero_exit", "cat >/dev/null; echo partial; exit 3", kRunnable,
                    "exit status 3"},
        FailureCase{"crash", "cat >/dev/null; kill -SEGV $$", kRunnable, "stopped unexpectedly"},
        FailureCase{"exits_without_reading", "exit 2", kRunnable, "exit status 2"},
        FailureCase{"not_utf8", "cat >/dev/null; printf 'caf\\351'", kRunnable, "not UTF-8"},
        FailureCase{"truncated_utf8", "cat >/dev/null; printf 'caf\\303'", kRunnable, "not UTF-8"}),
    [](const ::testing::TestParamInfo<FailureCase> &row) { return row.param.name; });

} // namespace
