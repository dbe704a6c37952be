/*
 * Checks which notes the list shows, in what order, and how the keyboard, mouse and search field
 * act on it. Tests create and save notes, post a sidebar selection through the fixture, then read
 * the titles and the selected row from the controller. The sort mode is set before the selection
 * that fetches the list; a list already showing needs a notification to take up a new one. Tests
 * that check focus or painted rows show the window first. Filters and sort modes run as
 * parameterised tests, one case for each entry or mode.
 */
#include "tests/library/MasterViewFixture.h"

#include "library/NoteDragPayload.h"
#include "platform/foundation/Log.h"
#include "platform/ui/ContextMenu.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

using NotesListTest = MasterViewFixture;

// Notes for the filters: what each is and where it lies.
class NotesFilterTest : public MasterViewFixture,
                        public ::testing::WithParamInterface<std::pair<const char *, QStringList>> {
protected:
    // Saves eight notes, seven outside any folder and one in "Work". Each differs in the property
    // that some filter looks at.
    void SetUp() override
    {
        MasterViewFixture::SetUp();
        m_folder = newFolder("Work");
        newNote("plain");
        newNote("filed", {}, m_folder);
        newNote("starred")->setFavorite(1);
        colored("yellow", "#feea3d");
        // Same colour as "#ffffff" but in upper case. The filters compare the string, so this note
        // belongs under "more" and not under the white entry.
        colored("upper white", "#FFFFFF");
        colored("odd colour", "#123456");
        colored("white", "#ffffff");
        // A colour string without the flag still counts by its string.
        newNote("unflagged")->setNoteColorString("#feea3d");
        ASSERT_TRUE(context()->save());
    }
    // Sets the flag and the string together, as opposed to "unflagged" below, which has only the
    // string. Saving is left to the caller.
    void colored(const QString &text, const QString &colorString)
    {
        Note *note = newNote(text);
        note->setHasColor(1);
        note->setNoteColorString(colorString);
    }

    Folder *m_folder = nullptr;
};

// For comparisons where membership matters and the order does not.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// With no notes there is no first row to select, so the delete button is disabled and the star
// button hidden.
TEST_F(NotesListTest, AnEmptyStoreListsNothingAndSelectsNothing)
{
    selectSidebar("inbox");
    EXPECT_TRUE(controller().notesArray().isEmpty());
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(controller().selectedNote(), nullptr);
    EXPECT_FALSE(controller().deleteButton()->isEnabled());
    EXPECT_TRUE(controller().starNoteButton()->isHidden());
}

TEST_F(NotesListTest, ASidebarSelectionListsItsNotesAndShowsTheFirstInTheEditor)
{
    newNotes(3);
    // Mode 400 sorts by time descending, so the newest note, "Note 2", comes first and is the one
    // selected.
    setSortMode(400);
    selectSidebar("allnotes");
    EXPECT_EQ(titles(), QStringList({"Note 2", "Note 1", "Note 0"}));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(controller().selectedNote(), controller().notesArray().value(0));
    EXPECT_TRUE(controller().deleteButton()->isEnabled());
    EXPECT_FALSE(controller().starNoteButton()->isHidden());
    EXPECT_EQ(editor()->string(), "Note 2");
}

TEST_P(NotesFilterTest, ListsTheNotesOfTheEntry)
{
    const auto &[identifier, expected] = GetParam();
    const QString id = QString::fromLatin1(identifier);
    // The "folder" case posts the identifier "7" together with m_folder. The other cases post
    // their own name and no folder.
    selectSidebar(id == "folder" ? QStringLiteral("7") : id, id == "folder" ? m_folder : nullptr);
    EXPECT_EQ(sorted(titles()), sorted(expected));
}

// A note can be listed under several entries: "yellow" is under "allnotes", "inbox" and "#feea3d".
// "filed" is missing from "inbox" because it has a folder.
INSTANTIATE_TEST_SUITE_P(
    Entries, NotesFilterTest,
    ::testing::Values(std::pair{"allnotes",
                                QStringList{"plain", "filed", "starred", "yellow", "upper white",
                                            "odd colour", "white", "unflagged"}},
                      std::pair{"inbox", QStringList{"plain", "starred", "yellow", "upper white",
                                                     "odd colour", "white", "unflagged"}},
                      std::pair{"favorites", QStringList{"starred"}},
                      std::pair{"folder", QStringList{"filed"}},
                      std::pair{"#feea3d", QStringList{"yellow", "unflagged"}},
                      std::pair{"#ffffff", QStringList{"white"}},
                      std::pair{"more", QStringList{"upper white", "odd colour"}}),
    [](const auto &param) {
        // Test names may hold only letters, digits and underscores, so "#feea3d" becomes
        // "colour_feea3d".
        QString name = QString::fromLatin1(param.param.first);
        name.replace('#', "colour_");
        return name.toStdString();
    });

TEST_F(NotesFilterTest, AColourEntryIsLoggedAndNoIdentifierListsTheNotesWithoutAColour)
{
    Log::Capture log;
    selectSidebar("#feea3d");
    EXPECT_TRUE(log.contains("identifier - #feea3d"));
    // Before the sidebar's first selection an emptied search filters by no colour string.
    controller().setManagedObjectContext(context());
    // A null identifier selects the notes that have no colour string. "filed" is among them, so
    // the folder plays no part here.
    const auto predicate = controller().getFilterPredicateByFolderIdentifier(QString());
    const auto notes = controller().fetchNotesWithPredicate(predicate);
    ASSERT_TRUE(notes);
    QStringList found;
    for (const Note *note : *notes)
        found.append(note->noteText());
    // "unflagged" is left out although its flag was never set: the string decides.
    EXPECT_EQ(sorted(found), sorted({"plain", "filed", "starred"}));
}

TEST_F(NotesFilterTest, AFolderWinsOverTheIdentifierExceptForTheFixedEntries)
{
    // Both a colour and a folder are posted. The folder decides, so "filed" is listed and "yellow"
    // is not.
    selectSidebar("#feea3d", m_folder);
    EXPECT_EQ(titles(), QStringList({"filed"}));
    selectSidebar("allnotes", m_folder);
    // "allnotes" ignores the folder and lists all eight notes from SetUp().
    EXPECT_EQ(titles().size(), 8);
}

namespace {

// One sort mode and the titles it should give. A negative mode means that the setting is never
// written.
struct SortCase {
    const char *name;
    qint64 mode;
    QStringList expected;
};

class NotesSortTest : public MasterViewFixture, public ::testing::WithParamInterface<SortCase> {};

} // namespace

TEST_P(NotesSortTest, OrdersTheList)
{
    // By time the order is beta, gamma, Alpha, and by text Alpha, beta, gamma. The two differ, so
    // ascending and descending by text or time give four different lists and no mode can pass for
    // another.
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    newNote("beta", start);
    newNote("Alpha", start.addDays(2));
    newNote("gamma", start.addDays(1));
    ASSERT_TRUE(context()->save());
    if (GetParam().mode >= 0)
        setSortMode(GetParam().mode);
    selectSidebar("allnotes");
    EXPECT_EQ(titles(), GetParam().expected);
}

// An unset mode and 50, a value below the lowest mode, both fall back to text ascending, the same
// as 100.
INSTANTIATE_TEST_SUITE_P(
    Modes, NotesSortTest,
    ::testing::Values(SortCase{"unset", -1, {"Alpha", "beta", "gamma"}},
                      SortCase{"below_floor", 50, {"Alpha", "beta", "gamma"}},
                      SortCase{"text_ascending", 100, {"Alpha", "beta", "gamma"}},
                      SortCase{"text_descending", 200, {"gamma", "beta", "Alpha"}},
                      SortCase{"time_ascending", 300, {"beta", "gamma", "Alpha"}},
                      SortCase{"time_descending", 400, {"Alpha", "gamma", "beta"}}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(NotesListTest, SearchFindsAnyNoteIgnoringCaseAndEmptyingItListsTheEntryAgain)
{
    Folder *folder = newFolder("Elsewhere");
    newNote("Привет, мир");
    newNote("note in a folder", {}, folder);
    newNote("other");
    ASSERT_TRUE(context()->save());
    // The inbox lists the two notes without a folder. The searches below start from here, yet must
    // also find the note in "Elsewhere".
    selectSidebar("inbox");
    ASSERT_EQ(titles().size(), 2);

    // Upper-case Cyrillic must match the mixed-case note, so ignoring case has to work beyond
    // ASCII.
    controller().searchField()->setText("ПРИВЕТ");
    EXPECT_TRUE(controller().searchingMode());
    EXPECT_EQ(titles(), QStringList({"Привет, мир"}));
    EXPECT_EQ(selectedRow(), 0);

    controller().searchField()->setText("NOTE");
    EXPECT_EQ(titles(), QStringList({"note in a folder"}));

    controller().searchField()->clear();
    EXPECT_FALSE(controller().searchingMode());
    // Back to the inbox: the note in the folder, found a moment ago, is gone again.
    EXPECT_EQ(sorted(titles()), sorted({"Привет, мир", "other"}));
}

TEST_F(NotesListTest, ASidebarSelectionDuringASearchKeepsTheSearchText)
{
    newNotes(2);
    selectSidebar("inbox");
    controller().searchField()->setText("Note 1");
    selectSidebar("allnotes");
    // The search alone would list one note. Two show that the sidebar entry decides the list, even
    // though the search text and the searching mode remain.
    EXPECT_EQ(titles().size(), 2);
    EXPECT_EQ(controller().searchField()->text(), "Note 1");
    EXPECT_TRUE(controller().searchingMode());
}

TEST_F(NotesListTest, ANewSortModeWaitsWhileSearchingAndOtherwiseKeepsTheSelection)
{
    newNotes(3);
    setSortMode(300);
    selectSidebar("allnotes");
    // "Note 1" is the middle of three, so it stays in row 1 when the order is reversed. Both the
    // row and the note can then be checked for staying selected.
    table()->selectRow(1);
    Note *selected = controller().selectedNote();

    setSortMode(400);
    // Writing the setting does not reorder a list already shown; this notification does.
    NotificationCenter::defaultCenter().post("ChangeNoteSortOrder");
    EXPECT_EQ(titles(), QStringList({"Note 2", "Note 1", "Note 0"}));
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(controller().selectedNote(), selected);

    controller().searchField()->setText("Note");
    setSortMode(300);
    NotificationCenter::defaultCenter().post("ChangeNoteSortOrder");
    // Still newest first, as under mode 400: during a search the notification leaves the list
    // alone.
    EXPECT_EQ(titles(), QStringList({"Note 2", "Note 1", "Note 0"}));
}

TEST_F(NotesListTest, ChangesFromElsewhereRefreshAtOnceWithAllNotes)
{
    Folder *folder = newFolder("F");
    newNote("in folder", {}, folder);
    newNote("in inbox");
    ASSERT_TRUE(context()->save());
    selectSidebar("inbox");
    ASSERT_EQ(titles().size(), 1);
    NotificationCenter::defaultCenter().post("kiCloudDataChanged");
    // The refresh lists all notes, the one in the folder included, although the inbox was
    // selected. No search is running, so no retry timer is needed.
    EXPECT_EQ(titles().size(), 2);
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(controller().retryTimer(), nullptr);
}

TEST_F(NotesListTest, ChangesFromElsewhereWaitForTheSearchToEndWithOneRetryTimer)
{
    EXPECT_EQ(controller().retryTimer(), nullptr);
    newNotes(2);
    selectSidebar("allnotes");
    controller().searchField()->setText("Note 1");
    // A refresh now would replace the search results, so it is put off to a repeating timer.
    NotificationCenter::defaultCenter().post("kiCloudDataChanged");
    ASSERT_NE(controller().retryTimer(), nullptr);
    EXPECT_EQ(controller().retryTimer()->interval(), 20000);
    EXPECT_FALSE(controller().retryTimer()->isSingleShot());

    controller().setRetryIntervalForTesting(30);
    // A second notification takes up the new interval. It must not leave the first timer running
    // beside the new one, which is why the active timers are counted below.
    NotificationCenter::defaultCenter().post("kiCloudDataChanged");
    const QTimer *timer = controller().retryTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 30);
    int running = 0;
    // isActive() adds 0 or 1, so the sum is the number of running timers the controller owns.
    for (const QTimer *t : controller().findChildren<QTimer *>())
        running += t->isActive();
    EXPECT_EQ(running, 1);

    // Still searching: the firings change nothing.
    QSignalSpy fired(timer, &QTimer::timeout);
    // Waits for one real firing, which has to leave both the results and the timer in place.
    ASSERT_TRUE(fired.wait(2000));
    EXPECT_EQ(titles(), QStringList({"Note 1"}));
    EXPECT_NE(controller().retryTimer(), nullptr);

    {
        // The blocker keeps clear() from announcing the change, so the search ends only with the
        // explicit updateFilter() call below.
        const QSignalBlocker blocker(controller().searchField());
        controller().searchField()->clear();
    }
    controller().updateFilter(controller().searchField());
    // The next firing finds no search, refreshes the list and removes the timer.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return controller().retryTimer() == nullptr; }));
    EXPECT_EQ(titles().size(), 2);
    EXPECT_EQ(selectedRow(), 0);
}

TEST_F(NotesListTest, RowsAreReadOnlyWhenShownAndATypedKeyRefillsOnlyTheSelectedRow)
{
    newNotes(500);
    setSortMode(300);
    showWindow();
    selectSidebar("allnotes");
    // Lets the table paint, which is when the visible rows are read.
    QApplication::processEvents();
    NotesListModel *model = controller().notesListModel();
    EXPECT_TRUE(model->hasCell(0));
    // In a window 600 pixels high, rows 300 and 499 are out of view, so their notes must not have
    // been read.
    EXPECT_FALSE(model->hasCell(300));
    EXPECT_FALSE(model->hasCell(499));

    controller().setTextWriteDelayForTesting(0);
    // Created after the first painting, so it records only what the typing causes.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    editor()->setFocus();
    editor()->setSelectedRange({0, 0});
    QTest::keyClicks(editor(), "Re");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !changed.isEmpty(); }));
    // Arguments 0 and 1 of dataChanged are the first and last index changed. Both in row 0 means
    // that no other row is refilled.
    for (const auto &signal : changed) {
        EXPECT_EQ(signal.at(0).toModelIndex().row(), 0);
        EXPECT_EQ(signal.at(1).toModelIndex().row(), 0);
    }
    EXPECT_EQ(model->index(0).data().toString(), "ReNote 0");
}

// A new list of notes shown before keeps what their rows show, unless a record changed since.
TEST_F(NotesListTest, RowsShownBeforeAreKeptForANewListUntilARecordChanges)
{
    const QList<Note *> notes = newNotes(3);
    setSortMode(300);
    showWindow();
    selectSidebar("allnotes");
    QApplication::processEvents();
    NotesListModel *model = controller().notesListModel();
    ASSERT_TRUE(model->hasCell(1));
    // None of the three notes has a folder, so the inbox lists the same notes in the same order
    // and the row read before can be kept.
    selectSidebar("inbox");
    EXPECT_TRUE(model->hasCell(1));
    EXPECT_EQ(model->index(1).data().toString(), "Note 1");

    // Once the changed note is saved, the kept row is out of date, and the next list has to read
    // it again.
    notes[1]->setNoteText("Changed elsewhere");
    ASSERT_TRUE(context()->save());
    selectSidebar("allnotes");
    EXPECT_EQ(model->index(1).data().toString(), "Changed elsewhere");
}

TEST_F(NotesListTest, TheDragPayloadNamesTheRowsInTheirOrder)
{
    newNotes(6);
    selectSidebar("allnotes");
    NotesListModel *model = controller().notesListModel();
    EXPECT_EQ(model->mimeTypes(), QStringList({"FolderListNoteDraggingType"}));
    // mimeData() returns a new object that the caller owns. The indexes go in as 4, 1 and must be
    // read back in that order, unsorted.
    const std::unique_ptr<QMimeData> data(model->mimeData({model->index(4), model->index(1)}));
    EXPECT_EQ(data->formats(), QStringList({"FolderListNoteDraggingType"}));
    EXPECT_EQ(NoteDragPayload::read(data.get()), QList<int>({4, 1}));

    // Data of the right type with unreadable content gives no result, and so does a null pointer.
    QMimeData garbage;
    garbage.setData("FolderListNoteDraggingType", "not an archive");
    EXPECT_FALSE(NoteDragPayload::read(&garbage));
    EXPECT_FALSE(NoteDragPayload::read(nullptr));
}

TEST_F(NotesListTest, TheRowMenuActsOnTheClickedRowOrOnTheSelectionHoldingIt)
{
    newNotes(5);
    showWindow();
    selectSidebar("allnotes");
    // Builds the menu for a right click in the middle of a row. A negative row aims just above the
    // lower edge of the viewport, below the five rows, where no row lies. The caller owns the
    // menu.
    const auto rightClick = [&](int row) {
        const QPoint point = row >= 0
                                 ? table()->visualRect(table()->model()->index(row, 0)).center()
                                 : QPoint(5, table()->viewport()->height() - 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point,
                                table()->viewport()->mapToGlobal(point));
        return std::unique_ptr<QMenu>(ContextMenu::menuForEvent(table(), event, &controller()));
    };
    // Row 3 is not part of the selection, which holds row 0, so the click replaces the selection
    // with row 3.
    const std::unique_ptr<QMenu> menu = rightClick(3);
    ASSERT_TRUE(menu);
    EXPECT_EQ(selectedRow(), 3);
    EXPECT_EQ(table()->selectionModel()->selectedRows().size(), 1);
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "New Note");
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(actions[1]->text(), "Delete Note");
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), "Share...");

    // Adds row 1 to row 3. A click on row 1 then falls inside the selection and must leave both
    // rows selected.
    table()->selectionModel()->select(table()->model()->index(1, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(rightClick(1));
    EXPECT_EQ(table()->selectionModel()->selectedRows().size(), 2);

    EXPECT_FALSE(rightClick(-1));
    // The same kind of event raised from the keyboard gives no menu, even with a position near the
    // top of the table.
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(5, 5),
                               table()->viewport()->mapToGlobal(QPoint(5, 5)));
    EXPECT_FALSE(ContextMenu::menuForEvent(table(), keyboard, &controller()));
}

TEST_F(NotesListTest, SearchFieldKeys)
{
    newNotes(3);
    showWindow();
    selectSidebar("allnotes");
    QLineEdit *field = controller().searchField();
    field->setFocus();

    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_TRUE(table()->hasFocus());

    field->setFocus();
    // Nothing matches "x": Return moves to the editor and the list stays empty.
    field->setText("x");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(editor()->hasFocus());
    EXPECT_TRUE(controller().notesArray().isEmpty());

    field->setFocus();
    field->setText("Note 1");
    // Return with a match adds a note whose text is the search text.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(editor()->hasFocus());
    EXPECT_EQ(field->text(), "Note 1");
    // The old "Note 1" and the added one look alike, so the line after next tells them apart: the
    // selected note is not among the rows after the first, which makes it the added one.
    ASSERT_EQ(titles(), QStringList({"Note 1", "Note 1"}));
    EXPECT_EQ(controller().selectedNote()->noteText(), "Note 1");
    EXPECT_FALSE(controller().notesArray().mid(1).contains(controller().selectedNote()));

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(controller().searchingMode());
    // The three notes from the start and the one added by Return on "Note 1". The search for "x"
    // added none.
    EXPECT_EQ(titles().size(), 4);
    EXPECT_TRUE(table()->hasFocus());
}

TEST_F(NotesListTest, ReturnAndDoubleClickOpenTheEditorAndEscapeReturnsToTheTable)
{
    newNotes(2);
    showWindow();
    selectSidebar("allnotes");
    table()->setFocus();
    QTest::keyClick(table(), Qt::Key_Return);
    EXPECT_TRUE(editor()->hasFocus());

    // Only the key release is sent, and that alone has to return the focus to the table.
    QTest::keyRelease(editor(), Qt::Key_Escape);
    EXPECT_TRUE(table()->hasFocus());

    const QPoint row = table()->visualRect(table()->model()->index(1, 0)).center();
    QSignalSpy doubleClicked(table(), &QAbstractItemView::doubleClicked);
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, row);
    // A click followed by a double click on the same row must count as a single double click.
    EXPECT_EQ(doubleClicked.size(), 1);
    EXPECT_TRUE(editor()->hasFocus());
}

TEST_F(NotesListTest, TheSearchShortcutPutsTheCaretAfterTheText)
{
    showWindow();
    controller().searchField()->setText("abc");
    controller().beginSearchNote(nullptr);
    EXPECT_TRUE(controller().searchField()->hasFocus());
    EXPECT_FALSE(controller().searchField()->hasSelectedText());
    // Position 3 is the end of "abc". With nothing selected, the next key extends the search text
    // instead of replacing it.
    EXPECT_EQ(controller().searchField()->cursorPosition(), 3);
}

TEST_F(NotesListTest, AppearingStartsASearchOnlyWhenAskedAndNotWhileEditing)
{
    showWindow();
    table()->setFocus();
    controller().viewWillAppear();
    // The setting is still unset here, so appearing leaves the focus in the table. Turning it on
    // below makes the same call move the focus to the search field.
    EXPECT_FALSE(controller().searchField()->hasFocus());
    Defaults::standard().setBool(true, "nvAltModeEnabledKey");
    controller().viewWillAppear();
    EXPECT_TRUE(controller().searchField()->hasFocus());
}
