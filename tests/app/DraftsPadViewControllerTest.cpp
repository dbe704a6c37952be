/*
 * Drives a drafts pad through the status item window and checks what typing, closing and the pad's
 * buttons leave behind. The tests look at the result from up to three sides: notes() for the
 * context in memory, savedTexts() for what a second stack reads from the store file, and
 * m_postCount for the "kiCloudDataChanged" posts. Closing is what writes the text and posts, while
 * the save and new-note buttons write without posting. The later tests cover key releases, fonts,
 * the pad's other buttons and a store whose saves fail.
 */
#include "PadFixture.h"

#include "editor/MarkdownStyler.h"
#include "platform/recordstore/StoreError.h"
#include "platform/text/TextStorage.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QTest>

namespace {

using DraftsPadTest = PadFixture;

TEST_F(DraftsPadTest, OpeningAndClosingEmptyWritesAndPostsNothing)
{
    open();
    close();
    EXPECT_TRUE(notes().isEmpty());
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_EQ(m_postCount, 0);
    EXPECT_EQ(pad()->selectedNote(), nullptr);
}

TEST_F(DraftsPadTest, TypedTextBecomesOneNoteThatLaterClosesRewrite)
{
    open();
    QTest::keyClicks(editor(), "abc");
    // Closing stamps the note, so the lower bound is read before close(). It is moved 1 ms down as
    // a margin, and the upper bound is read after closing.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    close();
    ASSERT_EQ(notes().size(), 1);
    Note *note = notes().first();
    EXPECT_EQ(note->noteText(), "abc");
    EXPECT_GE(note->timeStamp(), before);
    EXPECT_LE(note->timeStamp(), QDateTime::currentDateTime());
    EXPECT_EQ(m_postCount, 1);
    EXPECT_EQ(pad()->selectedNote(), note);
    // savedTexts() reads through a separate stack, so this shows that the text reached the store
    // file and not only the context.
    EXPECT_EQ(savedTexts(), QStringList{"abc"});

    const QDateTime first = note->timeStamp();
    // QDateTime counts whole milliseconds, so without the pause both closings could give the same
    // stamp and the strict comparison below would fail.
    QTest::qWait(5);
    open();
    EXPECT_EQ(editor()->string(), "abc");
    // Nothing was typed since the reopening, yet closing still stamps the held note again and
    // posts a second time.
    close();
    ASSERT_EQ(notes().size(), 1);
    EXPECT_EQ(notes().first(), note);
    EXPECT_GT(note->timeStamp(), first);
    EXPECT_EQ(m_postCount, 2);
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(DraftsPadTest, EmptyingTheTextDeletesTheHeldNote)
{
    open();
    QTest::keyClicks(editor(), "abc");
    close();
    ASSERT_EQ(notes().size(), 1);

    open();
    editor()->selectAll();
    QTest::keyClick(editor(), Qt::Key_Backspace);
    // With a note held and no text left, closing deletes the note instead of storing an empty one.
    // The deletion counts as a change: one post for the first close and one for this.
    close();
    EXPECT_TRUE(notes().isEmpty());
    EXPECT_EQ(pad()->selectedNote(), nullptr);
    EXPECT_EQ(m_postCount, 2);
    EXPECT_TRUE(savedTexts().isEmpty());

    // The pad let go of the deleted note, so the next text must become a new record rather than be
    // written to the old one.
    open();
    QTest::keyClicks(editor(), "new");
    close();
    ASSERT_EQ(notes().size(), 1);
    EXPECT_EQ(notes().first()->noteText(), "new");
    EXPECT_EQ(m_postCount, 3);
}

TEST_F(DraftsPadTest, NewNoteButtonSavesEmptiesAndLetsGo)
{
    open();
    QTest::keyClicks(editor(), "first");
    // The button saves "first" to the file, then empties the editor and drops the note. It does
    // not post, so the count stays at 0.
    pad()->createNewNote(nullptr);
    EXPECT_EQ(editor()->string(), "");
    EXPECT_EQ(pad()->selectedNote(), nullptr);
    EXPECT_EQ(savedTexts(), QStringList{"first"});
    EXPECT_EQ(m_postCount, 0);
    // The pad is now empty and holds nothing, so closing neither deletes the saved note nor posts.
    close();
    EXPECT_EQ(notes().size(), 1);
    EXPECT_EQ(m_postCount, 0);
}

TEST_F(DraftsPadTest, NewNoteButtonOnAnEmptyPadSavesAnEmptyNote)
{
    open();
    // Unlike closing, this button does not skip an empty text: it leaves a saved, stamped note
    // with "" as its text.
    pad()->createNewNote(nullptr);
    ASSERT_EQ(notes().size(), 1);
    EXPECT_EQ(notes().first()->noteText(), "");
    EXPECT_FALSE(notes().first()->timeStamp().isNull());
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_EQ(pad()->selectedNote(), nullptr);
    EXPECT_EQ(m_postCount, 0);
}

TEST_F(DraftsPadTest, SaveButtonOnAnEmptyPadHoldsAnEmptyNoteThatClosingDeletes)
{
    open();
    // In contrast to createNewNote, saveCreate keeps the new note selected. The close below
    // therefore meets an empty text with a note held, and deletes that note.
    pad()->saveCreate(nullptr);
    ASSERT_EQ(notes().size(), 1);
    EXPECT_EQ(pad()->selectedNote(), notes().first());
    EXPECT_EQ(savedTexts(), QStringList{""});
    EXPECT_EQ(m_postCount, 0);
    close();
    EXPECT_TRUE(notes().isEmpty());
    EXPECT_TRUE(savedTexts().isEmpty());
    EXPECT_EQ(m_postCount, 1);
}

TEST_F(DraftsPadTest, SaveButtonKeepsTheTextAndTheNote)
{
    open();
    QTest::keyClicks(editor(), "draft");
    pad()->saveCreate(nullptr);
    Note *note = pad()->selectedNote();
    // If the pad held no note, the later comparison would pass with null on both sides, so the
    // test stops here.
    ASSERT_NE(note, nullptr);
    QTest::keyClicks(editor(), " more");
    pad()->saveCreate(nullptr);
    EXPECT_EQ(pad()->selectedNote(), note);
    EXPECT_EQ(editor()->string(), "draft more");
    EXPECT_EQ(savedTexts(), QStringList{"draft more"});
}

TEST_F(DraftsPadTest, TextEditedInTheNotesWindowIsTakenInNotOverwritten)
{
    open();
    QTest::keyClicks(editor(), "shopping");
    close();
    Note *note = notes().first();
    // The notes window's editor changes the same record.
    note->setNoteText("shopping\n- milk");
    ASSERT_TRUE(context()->save());

    // The record was changed while the pad was closed, so opening must load the record's text.
    // Showing the pad's earlier "shopping" would let the next close overwrite the added line.
    open();
    EXPECT_EQ(editor()->string(), "shopping\n- milk");
    // The cursor is placed explicitly so that the new line is appended wherever opening left it.
    editor()->moveCursor(QTextCursor::End);
    editor()->insertText("\n- tea");
    close();
    EXPECT_EQ(note->noteText(), "shopping\n- milk\n- tea");
    EXPECT_EQ(savedTexts(), QStringList{"shopping\n- milk\n- tea"});
}

TEST_F(DraftsPadTest, UnchangedNoteKeepsThePadsOwnTextAcrossOpenings)
{
    open();
    QTest::keyClicks(editor(), "one");
    close();
    open();
    QTest::keyClicks(editor(), " two");
    pad()->saveCreate(nullptr);
    close();
    open();
    EXPECT_EQ(editor()->string(), "one two");
}

TEST_F(DraftsPadTest, ANoteDeletedElsewhereIsNoLongerHeld)
{
    open();
    QTest::keyClicks(editor(), "gone");
    close();
    // The pad still holds this note. After the deletion is saved its selected note must read as
    // null, so that later closes do not write to a deleted record.
    context()->deleteObject(notes().first());
    ASSERT_TRUE(context()->save());
    EXPECT_EQ(pad()->selectedNote(), nullptr);

    // The text stays in the editor although its note is gone. Typing " again" after "gone"
    // therefore gives a single new note with "gone again".
    open();
    QTest::keyClicks(editor(), " again");
    close();
    ASSERT_EQ(notes().size(), 1);
    EXPECT_EQ(notes().first()->noteText(), "gone again");
}

TEST_F(DraftsPadTest, ARolledBackInsertIsNoLongerHeld)
{
    open();
    QTest::keyClicks(editor(), "kept");
    // The inserted note was never saved, so the rollback takes it out of the context and the pad
    // must drop it too.
    pad()->setSelectedNote(
        qobject_cast<Note *>(context()->insertNewObjectForEntityForName("Note")));
    context()->rollback();
    EXPECT_EQ(pad()->selectedNote(), nullptr);
    // The typed text outlives the rollback, and closing gives it a note of its own.
    close();
    EXPECT_EQ(savedTexts(), QStringList{"kept"});
}

// One key release and its expected effect. The key code and the text are set separately, so the
// rows can show which of the two decides.
struct KeyUpCase {
    // Becomes the end of the test's name, so it must be unique and made only of letters, digits
    // and underscores.
    const char *name;
    int key;
    QString text;
    bool dismisses;
};

// PadFixture already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class DraftsPadKeyUpTest : public PadFixture, public ::testing::WithParamInterface<KeyUpCase> {};

TEST_P(DraftsPadKeyUpTest, OnlyEscapeDismisses)
{
    open();
    ASSERT_TRUE(isOpen());
    // The event is built by hand because QTest's key functions would not allow an arbitrary
    // pairing of key and text. Only a release is sent, with no press before it.
    QKeyEvent release(QEvent::KeyRelease, GetParam().key, Qt::NoModifier, GetParam().text);
    QCoreApplication::sendEvent(editor(), &release);
    EXPECT_EQ(isOpen(), !GetParam().dismisses);
}

// The characters decide, not the key code: a text that starts with character 27 dismisses even
// when "x" follows, while Key_Escape with an empty text does not.
const KeyUpCase kKeyUps[] = {
    {"escape", Qt::Key_Escape, QString(QChar(27)), true},
    {"escape_with_shift_characters", Qt::Key_Escape, QString(QChar(27)) + "x", true},
    {"letter", Qt::Key_A, "a", false},
    {"no_characters", Qt::Key_Shift, QString(), false},
    {"escape_key_without_characters", Qt::Key_Escape, QString(), false},
};

INSTANTIATE_TEST_SUITE_P(Keys, DraftsPadKeyUpTest, ::testing::ValuesIn(kKeyUps),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_F(DraftsPadTest, EscapeTypedInTheEditorDismisses)
{
    open();
    QTest::keyClicks(editor(), "note");
    // keyClick sends a press and a release. The dismissal it causes also writes the text, so one
    // note exists without a call to close().
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(notes().size(), 1);
}

TEST_F(DraftsPadTest, WithMarkdownOffTheWholeTextIsInThePlainEditorFont)
{
    // The family has to be an installed one, because an unknown name falls back to the system font
    // and its own size.
    const QString family = QFontDatabase::families().value(0);
    Defaults::standard().setString(family, "editorFontName");
    Defaults::standard().setDouble(17, "editorFontSize");
    open();
    // Inserted while markdown is still on, so the heading and the bold part have been through the
    // highlighter before it is switched off.
    editor()->insertText("# Title\n**bold** text");
    close();
    ASSERT_TRUE(editor()->hl()->isActive());

    // Changed while the pad is closed, since the setting takes effect at the next opening.
    Defaults::standard().setBool(false, "markdownEnabled");
    open();
    EXPECT_FALSE(editor()->hl()->isActive());
    EXPECT_EQ(editor()->font().family(), family);
    EXPECT_EQ(editor()->font().pointSizeF(), 17);
    // Each character is checked, because styling left over from the first opening could survive on
    // just the heading or the bold word.
    for (qsizetype i = 0; i < editor()->length(); ++i) {
        const QFont font = editor()->textStorage().fontAtIndex(i);
        EXPECT_EQ(font.family(), family) << i;
        EXPECT_EQ(font.pointSizeF(), 17) << i;
        EXPECT_FALSE(font.bold()) << i;
    }
}

TEST_F(DraftsPadTest, WithMarkdownOnEachOpeningGetsAFreshActiveHighlighter)
{
    // The fixture leaves no stored value for markdownEnabled, so the registered default of true
    // applies.
    open();
    MarkdownStyler *first = editor()->hl();
    close();
    open();
    EXPECT_NE(editor()->hl(), first);
    EXPECT_TRUE(editor()->hl()->isActive());
}

TEST_F(DraftsPadTest, AFontNameWithNoInstalledFontGivesTheTwelvePointSystemFont)
{
    Defaults::standard().setString("No Such Font Family 4711", "editorFontName");
    // The size is stored to show that it is dropped together with the unknown name: the result is
    // 12 points, not 30.
    Defaults::standard().setDouble(30, "editorFontSize");
    for (bool markdown : {true, false}) {
        Defaults::standard().setBool(markdown, "markdownEnabled");
        open();
        EXPECT_EQ(editor()->font().pointSizeF(), 12) << markdown;
        EXPECT_EQ(editor()->font().family(),
                  QFontDatabase::systemFont(QFontDatabase::GeneralFont).family())
            << markdown;
        close();
    }
}

TEST_F(DraftsPadTest, PreferredContentSizeIsTheViewsSize)
{
    EXPECT_EQ(pad()->preferredContentSize(), pad()->view()->size());
    // Two empty sizes would also be equal, so the size is checked on its own.
    EXPECT_FALSE(pad()->preferredContentSize().isEmpty());
}

TEST_F(DraftsPadTest, SettingsButtonAsksForThePreferencesWithItsSender)
{
    QObject *asked = nullptr;
    int count = 0;
    QObject::connect(pad(), &DraftsPadViewController::showPreferences,
                     [&](QObject *sender) { asked = sender, ++count; });
    QObject sender;
    pad()->showSettings(&sender);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(asked, &sender);
}

TEST_F(DraftsPadTest, NotesListButtonBringsTheMainWindowAndWritesTheNote)
{
    QWidget mainWindow;
    // This widget has not been shown yet, so its becoming visible below is the work of
    // showNotesList.
    pad()->setMainWindow(&mainWindow);
    open();
    QTest::keyClicks(editor(), "to the list");
    // Showing the list dismisses the pad's window, and that closing saves the text and posts once.
    pad()->showNotesList(nullptr);
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(savedTexts(), QStringList{"to the list"});
    EXPECT_EQ(m_postCount, 1);
}

class DraftsPadFailingSaveTest : public PadFixture {
protected:
    void SetUp() override
    {
        // The file must exist before the base SetUp creates the stack in this folder. Its content
        // is not a database, so later saves fail.
        QFile file(m_dir.filePath("PageletCloud.sqlite"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        PadFixture::SetUp();
        // Set after the base SetUp, which creates the pad.
        pad()->setErrorPresenter([this](const StoreError &error) { m_errors.append(error); });
    }
    QList<StoreError> m_errors;
};

TEST_F(DraftsPadFailingSaveTest, GoesToTheErrorPresenterAndClosingStillPosts)
{
    open();
    QTest::keyClicks(editor(), "unsaved");
    // The save fails during this close. The error is presented once, the post still goes out, and
    // the note stays held and pending, so the text is not lost from memory.
    close();
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors.first().isError());
    EXPECT_EQ(m_postCount, 1);
    EXPECT_TRUE(context()->hasChanges()) << "the changes stay in the context";
    ASSERT_NE(pad()->selectedNote(), nullptr);
    EXPECT_EQ(pad()->selectedNote()->noteText(), "unsaved");
}

} // namespace
