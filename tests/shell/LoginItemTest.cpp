/*
 * Switches a login item on and off through a real desktop entry file and checks what is written,
 * what is read back and how Exec arguments are quoted. Reading is also tried on hand-written
 * entries, without going through setEnabled. All of it works on one entry path, which the fixture
 * clears before and after each test. XDG_CONFIG_HOME must therefore point at a scratch folder when
 * these tests run.
 */
#include "platform/shell/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const QString kIdentifier = QStringLiteral("com.orvalen.JotmarkNotesHelper");

QString readEntry()
{
    QFile file(LoginItem::entryPath(kIdentifier));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Creates the autostart folder first, since opening a file for writing doesn't create its parents.
// The function returns void because ASSERT_TRUE needs that.
void writeEntry(const QString &contents)
{
    QDir().mkpath(QFileInfo(LoginItem::entryPath(kIdentifier)).absolutePath());
    QFile file(LoginItem::entryPath(kIdentifier));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents.toUtf8());
}

class LoginItemTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(LoginItem::entryPath(kIdentifier)); }
    void TearDown() override { QFile::remove(LoginItem::entryPath(kIdentifier)); }
};

TEST_F(LoginItemTest, TheEntryLivesInTheUsersAutostartFolder)
{
    EXPECT_TRUE(LoginItem::entryPath(kIdentifier)
                    .endsWith("/autostart/com.orvalen.JotmarkNotesHelper.desktop"));
    EXPECT_TRUE(
        LoginItem::entryPath(kIdentifier).startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")))
        << "never the user's real folder in a test";
}

TEST_F(LoginItemTest, SwitchingOnWritesAnEntryThatReadsBackAndOffRemovesIt)
{
    EXPECT_FALSE(LoginItem::isEnabled(kIdentifier));
    ASSERT_TRUE(LoginItem::setEnabled(kIdentifier, true, {"/opt/jotmark/bin/jotmark-notes"},
                                      "Jotmark Notes"));
    EXPECT_TRUE(LoginItem::isEnabled(kIdentifier));
    const QString entry = readEntry();
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    // The line breaks on both sides make these checks match a whole line, not part of a longer key
    // or value.
    EXPECT_TRUE(entry.contains("\nType=Application\n"));
    EXPECT_TRUE(entry.contains("\nExec=/opt/jotmark/bin/jotmark-notes\n"));
    EXPECT_TRUE(entry.contains("\nName=Jotmark Notes\n"));
    // The whole folder is compared, so it must hold no other entry when the test runs.
    const QStringList leftovers =
        QFileInfo(LoginItem::entryPath(kIdentifier)).dir().entryList(QDir::Files);
    EXPECT_EQ(leftovers, QStringList{"com.orvalen.JotmarkNotesHelper.desktop"})
        << "written through a temporary file that is gone";

    ASSERT_TRUE(LoginItem::setEnabled(kIdentifier, false, {}, {}));
    EXPECT_FALSE(LoginItem::isEnabled(kIdentifier));
    EXPECT_FALSE(QFile::exists(LoginItem::entryPath(kIdentifier)));
    EXPECT_TRUE(LoginItem::setEnabled(kIdentifier, false, {}, {})) << "already off";
}

struct EntryCase {
    const char *name;
    const char *contents;
    bool enabled;
};

// Takes the clean-up from LoginItemTest. WithParamInterface adds only the parameter, where
// TestWithParam would bring in a second ::testing::Test base.
class LoginItemReadTest : public LoginItemTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(LoginItemReadTest, ReadsWhetherTheSessionRunsIt)
{
    writeEntry(QString::fromUtf8(GetParam().contents));
    EXPECT_EQ(LoginItem::isEnabled(kIdentifier), GetParam().enabled);
}

// An entry counts as on only with Type=Application and an Exec line, both in the [Desktop Entry]
// group. Hidden=true or the GNOME key set to false switches off an otherwise complete entry.
const EntryCase kEntries[] = {
    {"plain", "[Desktop Entry]\nType=Application\nExec=jotmark-notes\n", true},
    {"hidden", "[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n", false},
    {"gnome_switched_off",
     "[Desktop Entry]\nType=Application\nExec=x\nX-GNOME-Autostart-enabled=false\n", false},
    {"no_exec", "[Desktop Entry]\nType=Application\n", false},
    {"not_an_application", "[Desktop Entry]\nType=Link\nExec=x\n", false},
    {"keys_in_another_group", "[Other]\nType=Application\nExec=x\n", false},
    {"empty_file", "", false},
};

INSTANTIATE_TEST_SUITE_P(Entries, LoginItemReadTest, ::testing::ValuesIn(kEntries),
                         [](const auto &param) { return std::string(param.param.name); });

struct QuoteCase {
    const char *name;
    const char *argument;
    const char *quoted;
};

class LoginItemQuoteTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(LoginItemQuoteTest, QuotesExecArgumentsAsDesktopEntriesRequire)
{
    EXPECT_EQ(LoginItem::quotedExecArgument(QString::fromUtf8(GetParam().argument)),
              QString::fromUtf8(GetParam().quoted));
}

// A lone % would start a field code, so it is doubled, which alone needs no quotes. For $ and "
// two escapes stack: quoting turns $ into \$, then the entry's string escaping doubles the
// backslash, giving \\$ in the file. An empty argument becomes "" because it would otherwise
// vanish from the command line.
const QuoteCase kQuotes[] = {
    {"plain_path", "/usr/bin/jotmark-notes", "/usr/bin/jotmark-notes"},
    {"space", "/home/a b/jotmark", "\"/home/a b/jotmark\""},
    {"percent_is_doubled", "/tmp/100%/x", "/tmp/100%%/x"},
    {"dollar_and_quote", "/tmp/$HOME\"x", "\"/tmp/\\\\$HOME\\\\\"x\""},
    {"semicolon", "/tmp/a;rm", "\"/tmp/a;rm\""},
    {"empty", "", "\"\""},
};

INSTANTIATE_TEST_SUITE_P(Arguments, LoginItemQuoteTest, ::testing::ValuesIn(kQuotes),
                         [](const auto &param) { return std::string(param.param.name); });

// Written raw, the second half of the name would be a line of its own and isEnabled would report
// false.
TEST_F(LoginItemTest, ANameWithALineBreakCannotAddKeys)
{
    ASSERT_TRUE(LoginItem::setEnabled(kIdentifier, true, {"/bin/true"}, "Name\nHidden=true"));
    EXPECT_TRUE(LoginItem::isEnabled(kIdentifier));
    EXPECT_FALSE(readEntry().contains("\nHidden=true\n"));
}

TEST_F(LoginItemTest, AFailedWriteIsReportedAndLeavesNoEntry)
{
    const QString path = LoginItem::entryPath(kIdentifier);
    // A folder at this path makes both the write and the removal fail, whatever the user's
    // permissions.
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file would go
    EXPECT_FALSE(LoginItem::setEnabled(kIdentifier, true, {"/bin/true"}, "Jotmark Notes"));
    EXPECT_FALSE(LoginItem::setEnabled(kIdentifier, false, {}, {}));
    EXPECT_FALSE(LoginItem::isEnabled(kIdentifier));
    // TearDown can't do this, as QFile::remove doesn't delete folders. The checks above are
    // EXPECT, so a failure still gets here.
    QDir(path).removeRecursively();
}

} // namespace
