// The editor's binding to the selected note.
#include "tests/library/MasterViewFixture.h"

#include "editor/MarkdownStyler.h"
#include "platform/recordstore/UndoManager.h"
#include "platform/text/TextStorage.h"

#include <QTest>

namespace {

// Each test starts with three saved notes in the list and m_notes[0] selected, so the editor
// already shows "Note 0" before the test body runs.
class EditorBindingTest : public MasterViewFixture {
protected:
    void SetUp() override
    {
        MasterViewFixture::SetUp();
        m_notes = newNotes(3);
        // Mode 300 sorts by time ascending, and newNotes() stamps the notes a minute apart, so row
        // n holds m_notes[n]. The tests that select rows by number rely on this.
        setSortMode(300);
        showWindow();
        selectSidebar("allnotes");
        ASSERT_EQ(controller().selectedNote(), m_notes[0]);
    }
    // Sets an empty range at the end of the text first, so the keys append instead of replacing a
    // selection. It returns without waiting for the text to reach the note.
    void typeAtEnd(const QString &text)
    {
        editor()->setFocus();
        editor()->setSelectedRange({editor()->length(), 0});
        QTest::keyClicks(editor(), text);
    }

    // In creation order: m_notes[i] starts with the text "Note i".
    QList<Note *> m_notes;
};

} // namespace

TEST_F(EditorBindingTest, TheEditorShowsTheSelectedNoteInTheEditorFont)
{
    EXPECT_EQ(editor()->string(), "Note 0");
    table()->selectRow(2);
    EXPECT_EQ(editor()->string(), "Note 2");
    controller().setSelectedNote(nullptr);
    EXPECT_EQ(editor()->string(), "");
}

TEST_F(EditorBindingTest, AnEditReachesTheNoteBeforeAnotherNoteShows)
{
    // The row changes right after the last key, so text still waiting to be written has to go to
    // note 0 before the editor is refilled, and must not land in note 1.
    typeAtEnd(" wor");
    table()->selectRow(1);
    EXPECT_EQ(m_notes[0]->noteText(), "Note 0 wor");
    EXPECT_EQ(m_notes[1]->noteText(), "Note 1");
    EXPECT_EQ(editor()->string(), "Note 1");
    EXPECT_FALSE(context()->hasChanges());
    table()->selectRow(0);
    EXPECT_EQ(editor()->string(), "Note 0 wor");
}

// A list fetched again around the selected note (another sidebar entry, a search keystroke)
// leaves the editor as it is, its selection included; a list with another first note shows
// that note.
TEST_F(EditorBindingTest, AListFetchedAgainAroundTheSelectedNoteLeavesTheEditorAsItIs)
{
    // Location 3, length 2: the "e " in "Note 0". A reload of the editor's text would be likely to
    // lose it.
    const TextRange selection{3, 2};
    editor()->setSelectedRange(selection);
    selectSidebar("inbox");
    EXPECT_EQ(controller().selectedNote(), m_notes[0]);
    // "Note" matches all three notes, so Note 0 stays first. "Note 2" below matches only the third
    // note, which makes the selection move.
    controller().searchField()->setText("Note");
    EXPECT_EQ(controller().selectedNote(), m_notes[0]);
    EXPECT_EQ(editor()->string(), "Note 0");
    EXPECT_EQ(editor()->selectedRange(), selection);
    controller().searchField()->setText("Note 2");
    EXPECT_EQ(controller().selectedNote(), m_notes[2]);
    EXPECT_EQ(editor()->string(), "Note 2");
    controller().searchField()->setText("nothing like it");
    EXPECT_EQ(controller().selectedNote(), nullptr);
    EXPECT_EQ(editor()->string(), "");
}

TEST_F(EditorBindingTest, AnEditReachesTheStoreWithEverySave)
{
    // No wait follows the typing, so the save itself has to fetch the pending text from the
    // editor.
    typeAtEnd("!");
    controller().internallSave();
    EXPECT_EQ(m_notes[0]->noteText(), "Note 0!");
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(EditorBindingTest, AssigningTheSameNoteAgainKeepsWhatWasTyped)
{
    typeAtEnd("xyz");
    // The note may still hold the old text here. Reloading the editor from it would drop "xyz", so
    // the typed text has to be written first.
    controller().setSelectedNote(m_notes[0]);
    EXPECT_EQ(editor()->string(), "Note 0xyz");
    EXPECT_EQ(m_notes[0]->noteText(), "Note 0xyz");
}

TEST_F(EditorBindingTest, ChangesMadeElsewhereShowInTheEditor)
{
    // Left unsaved on purpose: the rollback below then has something to undo and returns the note
    // to the stored "Note 0".
    m_notes[0]->setNoteText("merged from elsewhere");
    EXPECT_EQ(editor()->string(), "merged from elsewhere");
    context()->rollback();
    EXPECT_EQ(editor()->string(), "Note 0");
}

TEST_F(EditorBindingTest, TypedTextGoesToTheNoteWithoutTheContextsUndoHistory)
{
    // Without the delay the text reaches the note while the editor keeps the focus, with no save
    // or change of selection to push it there.
    controller().setTextWriteDelayForTesting(0);
    // Drops what creating the notes may have registered, so canUndo() at the end answers for the
    // typing alone.
    context()->undoManager()->removeAllActions();
    typeAtEnd(" typed");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_notes[0]->noteText() == "Note 0 typed"; }));
    context()->undoManager()->endGroup();
    EXPECT_FALSE(context()->undoManager()->canUndo());
    // The row follows the text once it has reached the note.
    EXPECT_EQ(controller().notesListModel()->index(0).data().toString(), "Note 0 typed");
}

TEST_F(EditorBindingTest, TypingWithNoNoteShownStartsANoteHoldingWhatWasTyped)
{
    controller().setSelectedNote(nullptr);
    table()->clearSelection();
    editor()->setFocus();
    QTest::keyClicks(editor(), "Hi");
    Note *added = controller().selectedNote();
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, m_notes[0]);
    EXPECT_TRUE(controller().editingMode());
    controller().internallSave();
    EXPECT_EQ(added->noteText(), "Hi");
    EXPECT_EQ(editor()->string(), "Hi");
    // The added note is expected in row 0, ahead of the three notes already listed.
    EXPECT_EQ(titles().value(0), "Hi");
}

TEST_F(EditorBindingTest, EditingEndsWhenTheEditorLosesTheFocusAndTheNoteIsSaved)
{
    typeAtEnd(" end");
    EXPECT_TRUE(controller().editingMode());
    // Taking the focus away is the only trigger here; the write to the note and the save must both
    // follow from it.
    controller().searchField()->setFocus();
    EXPECT_FALSE(controller().editingMode());
    EXPECT_EQ(m_notes[0]->noteText(), "Note 0 end");
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(EditorBindingTest, TheNewlySelectedNoteIsHighlightedWhole)
{
    m_notes[1]->setNoteText("# Heading\n\nSome **strong** words");
    ASSERT_TRUE(context()->save());
    table()->selectRow(1);
    MarkdownStyler *highlighter = editor()->hl();
    ASSERT_TRUE(highlighter->isActive());
    const TextStorage &storage = editor()->textStorage();
    // Index 2 is the "H" of "Heading" and index 12 the "o" of "Some", so differing attributes mean
    // the heading has been styled. The two idle checks alone could also hold before the styling
    // has begun.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return !highlighter->isParsing() && !highlighter->isRestyling() &&
               storage.attributesAtIndex(2) != storage.attributesAtIndex(12);
    }));
    EXPECT_EQ(editor()->hl(), highlighter);
}

// A refresh that keeps the note shown leaves the editor's highlighter as it is; a text merged
// into that note beforehand is highlighted all the same.
TEST_F(EditorBindingTest, ATextMergedIntoTheShownNoteIsHighlightedAcrossARefresh)
{
    MarkdownStyler *highlighter = editor()->hl();
    m_notes[0]->setNoteText("# Heading\n\nSome **strong** words");
    ASSERT_TRUE(context()->save());
    // With no search under way this refetches the list at once. Note 0 is still in row 0, so the
    // selected note does not change.
    NotificationCenter::defaultCenter().post("kiCloudDataChanged");
    ASSERT_EQ(controller().selectedNote(), m_notes[0]);
    EXPECT_EQ(editor()->string(), "# Heading\n\nSome **strong** words");
    const TextStorage &storage = editor()->textStorage();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return !highlighter->isParsing() && !highlighter->isRestyling() &&
               storage.attributesAtIndex(2) != storage.attributesAtIndex(12);
    }));
    EXPECT_EQ(editor()->hl(), highlighter);
}
