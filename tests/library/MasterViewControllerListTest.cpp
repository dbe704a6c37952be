#include "tests/library/MasterViewFixture.h"

#include "platform/foundation/Log.h"

#include <QLineEdit>

namespace {

using NotesListTest = MasterViewFixture;

} // namespace

TEST_F(NotesListTest, AnEmptyStoreListsNothingAndSelectsNothing)
{
    selectSidebar("inbox");
    EXPECT_TRUE(controller().notesArray().isEmpty());
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(controller().selectedNote(), nullptr);
    EXPECT_FALSE(controller().deleteButton()->isEnabled());
}

TEST_F(NotesListTest, ASidebarSelectionListsItsNotesAndSelectsTheFirst)
{
    newNotes(3);
    setSortMode(400);
    selectSidebar("allnotes");
    EXPECT_EQ(titles(), QStringList({"Note 2", "Note 1", "Note 0"}));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(controller().selectedNote(), controller().notesArray().value(0));
    EXPECT_TRUE(controller().deleteButton()->isEnabled());
    EXPECT_EQ(editor()->string(), "Note 2");
}
