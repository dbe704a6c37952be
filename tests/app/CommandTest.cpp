/*
 * Triggers menu actions by name and checks where they arrive: at the notes or folders receiver, in
 * the notes editor, at a focused pane or at the desktop's URL opener. Each test builds its own
 * MainInterface, which also resets the stored settings, and then puts recorders or views into the
 * delegate's pointers. The parameterised suites run one table row per test, so a new command of a
 * known kind needs just a new row. The tests share process-wide state such as the defaults and the
 * URL handlers, so they must not run at the same time in one process.
 */
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

#include "platform/foundation/Defaults.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// One menu action and the slot it must call; both are names, looked up at run time.
struct ForwardCase {
    const char *item;
    const char *slot;
    bool fromDelegate; // the delegate, not the menu item, is the sender
};

class ForwardedCommandTest : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(ForwardedCommandTest, ReachesItsReceiverWithTheRightSender)
{
    MainInterface ui;
    // The recorders are destroyed before `ui`; the delegate holds them in QPointers, which then
    // turn null.
    CommandRecorder notes;
    CommandRecorder folders;
    ui.delegate.notes = &notes;
    ui.delegate.folders = &folders;
    QAction *item = ui.action(GetParam().item);
    ASSERT_NE(item, nullptr);
    item->trigger();

    // Both lists are joined so that a command reaching both receivers, or one of them twice, fails
    // the size check.
    const QList<CommandRecorder::Call> calls = notes.calls + folders.calls;
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].slot, GetParam().slot);
    const bool toFolders = !folders.calls.isEmpty();
    // The slot name tells the receiver: addFolderAction contains "Folder" and refreshAction is
    // named outright; the rest belong to the notes.
    EXPECT_EQ(toFolders, QString(GetParam().slot).contains("Folder") ||
                             QString(GetParam().slot) == "refreshAction");
    QObject *expectedSender = GetParam().fromDelegate ? static_cast<QObject *>(&ui.delegate) : item;
    // This slot takes no sender, and the recorder notes null for it.
    if (QString(GetParam().slot) == "cancelEditing")
        expectedSender = nullptr;
    EXPECT_EQ(calls[0].sender, expectedSender);
}

// The action name alone serves as the test name, so it may appear in just one row; a second row
// for it needs another naming scheme.
INSTANTIATE_TEST_SUITE_P(
    Commands, ForwardedCommandTest,
    ::testing::Values(ForwardCase{"addNote", "addNoteAction", true},
                      ForwardCase{"saveNoteAction", "saveAction", false},
                      ForwardCase{"cancelEditing", "cancelEditing", false},
                      ForwardCase{"deleteNoteAction", "deleteNoteAction", false},
                      ForwardCase{"beginSearchNote", "beginSearchNote", false},
                      ForwardCase{"shareAction", "shareNoteAction", false},
                      ForwardCase{"printNote", "printNote", true},
                      ForwardCase{"exportToMarkdown", "exportToMarkdown", false},
                      ForwardCase{"exportToPDF", "exportToPDF", false},
                      ForwardCase{"exportToHtml", "exportToHtml", false},
                      ForwardCase{"addFolder", "addFolderAction", true},
                      ForwardCase{"refreshAction", "refreshAction", false}),
    [](const auto &row) { return std::string(row.param.item); });

// Passes when nothing crashes; there is no result to compare.
TEST(ForwardedCommandTest, ACommandWithoutItsReceiverDoesNothing)
{
    MainInterface ui;
    QObject bare; // a receiver that lacks the slots
    for (const char *name : {"addNote", "printNote", "exportToPDF", "addFolder", "toggleStrong",
                             "insertNewParagraph", "focusToNote", "cancelEditing"}) {
        // The first trigger runs with no receiver set, so the delegate falls back to its base
        // class; the second finds an object without the slot. Clearing the pointers afterwards
        // gives the next command the same start.
        ui.action(name)->trigger();
        ui.delegate.notes = &bare;
        ui.delegate.folders = &bare;
        ui.action(name)->trigger();
        ui.delegate.notes = nullptr;
        ui.delegate.folders = nullptr;
    }
    SUCCEED();
}

// The notes window's editor and the pad's, side by side.
class FormattingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window owns this editor, while the pad's has no parent and is deleted in TearDown().
        notesEditor = new CTextView(&ui.window);
        padEditor = new CTextView;
        ui.delegate.editor = notesEditor;
        padEditor->setString("pad text");
        padEditor->setSelectedRange({0, 3});
    }
    void TearDown() override { delete padEditor; }

    // The text is set before the selection, because the range counts positions in the new text.
    void run(const char *item, const QString &text, TextRange selection)
    {
        notesEditor->setString(text);
        notesEditor->setSelectedRange(selection);
        ui.action(item)->trigger();
    }

    MainInterface ui;
    CTextView *notesEditor = nullptr;
    CTextView *padEditor = nullptr;
};

// A range is a start and a length, so {2, 4} in "a word b" selects "word" and {2, 0} is a caret.
struct FormattingCase {
    const char *item;
    const char *before;
    TextRange selection;
    const char *after;
    TextRange selectionAfter;
};

class FormattingCommandTest : public FormattingTest,
                              public ::testing::WithParamInterface<FormattingCase> {};

TEST_P(FormattingCommandTest, ChangesTheNotesEditorAndNeverThePads)
{
    const FormattingCase &c = GetParam();
    // The command must find its target through the delegate's editor, not through the editor that
    // last asked for focus.
    padEditor->setFocus();
    run(c.item, QString::fromUtf8(c.before), c.selection);
    EXPECT_EQ(notesEditor->string(), QString::fromUtf8(c.after));
    EXPECT_EQ(notesEditor->selectedRange(), c.selectionAfter);
    EXPECT_EQ(padEditor->string(), "pad text");
    EXPECT_EQ(padEditor->selectedRange(), (TextRange{0, 3}));
}

// The expected selection stays on the same text once markers are added: "word" at {2, 4} moves to
// {4, 4} behind "**". A new link puts the caret between the parentheses, at 6 in "[abc]()". The
// numbered list selects from behind the first marker to the end, 3 + 10 = 13 characters. Removing
// "12." leaves the space, so the caret goes from 4 to 1. Actions appear in several rows, so the
// row index keeps the test names unique.
INSTANTIATE_TEST_SUITE_P(
    Commands, FormattingCommandTest,
    ::testing::Values(
        FormattingCase{"convertToH1", "title", {0, 0}, "# title", {2, 0}},
        FormattingCase{"convertToH2", "# title", {2, 0}, "## title", {3, 0}},
        FormattingCase{"convertToH3", "x", {0, 0}, "### x", {4, 0}},
        FormattingCase{"convertToH4", "x", {0, 0}, "#### x", {5, 0}},
        FormattingCase{"convertToH5", "x", {0, 0}, "##### x", {6, 0}},
        FormattingCase{"convertToH6", "x", {0, 0}, "###### x", {7, 0}},
        FormattingCase{"convertToParagraph", "### x", {4, 0}, "x", {0, 0}},
        FormattingCase{"toggleStrong", "a word b", {2, 4}, "a **word** b", {4, 4}},
        FormattingCase{"toggleEmphasis", "a word b", {2, 4}, "a *word* b", {3, 4}},
        FormattingCase{"toggleUnderline", "a word b", {2, 4}, "a _word_ b", {3, 4}},
        FormattingCase{"toggleStrikethrough", "a word b", {2, 4}, "a ~~word~~ b", {4, 4}},
        FormattingCase{"toggleHighlight", "a word b", {2, 4}, "a ==word== b", {4, 4}},
        FormattingCase{"toggleInlineCode", "a word b", {2, 4}, "a `word` b", {3, 4}},
        FormattingCase{"toggleComment", "a word b", {2, 4}, "a <!--word--> b", {6, 4}},
        FormattingCase{"toggleLink", "abc", {0, 3}, "[abc]()", {6, 0}},
        FormattingCase{"toggleLink", "[abc]()", {1, 3}, "abc", {0, 3}},
        FormattingCase{"toggleImage", "abc", {0, 3}, "![abc]()", {7, 0}},
        FormattingCase{"toggleOrderedList", "one\ntwo", {0, 7}, "1. one\n1. two", {3, 10}},
        FormattingCase{"toggleOrderedList", "12. one", {4, 0}, " one", {1, 0}},
        FormattingCase{"toggleUnorderedList", "* a\n- b", {0, 7}, "a\nb", {0, 3}},
        FormattingCase{"toggleBlockquote", "quote", {0, 0}, "> quote", {2, 0}},
        FormattingCase{"indent", "a\nb", {0, 3}, "    a\n    b", {4, 7}},
        FormattingCase{"unindent", "    a", {4, 0}, "a", {0, 0}},
        FormattingCase{"insertNewParagraph", "ab\n\ncd", {3, 0}, "ab\n\n\ncd", {4, 0}},
        FormattingCase{"insertNewParagraph", "", {0, 0}, "\n", {1, 0}},
        FormattingCase{"insertNewParagraph", "abcd", {2, 0}, "ab\n\ncd", {4, 0}},
        FormattingCase{"insertNewParagraph", "abcd", {1, 2}, "a\n\nd", {3, 0}}),
    [](const auto &row) { return std::string(row.param.item) + "_" + std::to_string(row.index); });

TEST_F(FormattingTest, WithoutANotesEditorTheCommandsLeaveThePadAlone)
{
    // With a null pointer the test delegate asks its base class for the editor, and the pad's must
    // not be taken instead.
    ui.delegate.editor = nullptr;
    padEditor->setFocus();
    for (const char *item : {"toggleStrong", "convertToH1", "indent", "insertNewParagraph"})
        ui.action(item)->trigger();
    EXPECT_EQ(padEditor->string(), "pad text");
}

TEST(FocusCommandTest, EachCommandFocusesItsPane)
{
    MainInterface ui;
    auto *outline = new RecordingOutline;
    auto *table = new QWidget;
    auto *editor = new CTextView;
    // The casts give the braced list a single element type, which the range-based for needs.
    for (QWidget *view : {static_cast<QWidget *>(outline), table, static_cast<QWidget *>(editor)}) {
        view->setFocusPolicy(Qt::StrongFocus);
        ui.menu.splitView->addSubview(view);
    }
    ui.delegate.outline = outline;
    ui.delegate.table = table;
    ui.delegate.editor = editor;
    ui.window.show();
    // A widget has focus only in an active window, so the window must be on screen and activated
    // before the commands run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ui.window));
    ui.window.activateWindow();

    ui.action("focusToNote")->trigger();
    // Activation and focus arrive through events, hence the wait. Each command names a different
    // pane from the one before, so a command that did nothing would fail.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return editor->hasFocus(); }));
    ui.action("focusToNotesList")->trigger();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return table->hasFocus(); }));
    ui.action("focusToFolders")->trigger();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return outline->hasFocus(); }));
}

// Takes the links the workspace would open.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this slot by the name "open" given to setUrlHandler(), so the two
    // must match. That needs the meta-object, which the .moc include at the end of the file
    // supplies.
    void open(const QUrl &url) { opened.append(url); }
};

TEST(SupportCommandTest, ContactMailCarriesTheSubjectWithEncodedSpaces)
{
    MainInterface ui;
    LinkCatcher catcher;
    QDesktopServices::setUrlHandler("mailto", &catcher, "open");
    // Set after `ui` is built, since building it removes this key. The space in the address checks
    // that the recipient is encoded as well as the subject.
    Defaults::standard().setString("notes team@example.org", "feedbackAddress");
    ui.action("contactSupport")->trigger();
    // Handlers are global and the catcher is local, so it is taken out before the assertion, which
    // would leave the test early on failure.
    QDesktopServices::unsetUrlHandler("mailto");
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].toString(QUrl::FullyEncoded),
              "mailto:notes%20team@example.org?Subject=Jotmark%20Notes%20Contact%20us");
}

TEST(SupportCommandTest, HelpOpensTheHelpPageOfTheConfiguredSite)
{
    MainInterface ui;
    LinkCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    // With no site stored, the built-in one is opened; only its path is checked, while the
    // configured site below is compared in full.
    ui.action("helpSupport")->trigger();
    Defaults::standard().setString("https://notes.example.org", "helpSite");
    ui.action("helpSupport")->trigger();
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(catcher.opened[0].path(), "/help.html");
    EXPECT_EQ(catcher.opened[1], QUrl("https://notes.example.org/help.html"));
}

} // namespace

#include "CommandTest.moc"
