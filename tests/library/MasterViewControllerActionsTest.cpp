/*
 * Exercises what a user does to notes in the master view: deleting, adding, moving, starring,
 * colouring, saving and cancelling, plus the sample notes of a first run and the editor's font
 * settings. Tests put notes into the fixture's context, mostly choose a sidebar entry to fill the
 * list, then call the controller or click its widgets. Afterwards they compare the list, the
 * selected note and the controls with the stored notes. Many end by checking that the context has
 * no changes, which shows that the action saved its own work or touched nothing.
 */
#include "tests/library/MasterViewFixture.h"

#include "editor/MarkdownStyler.h"
#include "library/MKColorPickerView.h"
#include "library/MKColorSwatchMatrix.h"
#include "library/MyColorButton.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ResourceBundle.h"
#include "store/ColorString.h"

#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

using NoteActionsTest = MasterViewFixture;

// Ends the delete sheet with the button of that title.
void answerDeleteSheet(MasterViewController &controller, const QString &button)
{
    // The assertion and FAIL below return from this helper only. The calling test goes on, so its
    // later checks may fail as well when the sheet or the button is absent.
    QMessageBox *alert = controller.deleteAlert();
    ASSERT_NE(alert, nullptr);
    for (QAbstractButton *candidate : alert->buttons()) {
        if (candidate->text() == button) {
            candidate->click();
            return;
        }
    }
    FAIL() << "no button " << button.toStdString();
}

// Deletes the note at row out of count notes. selectedAfter is the row selected next, or -1 when
// the list is empty; in all four cases below it equals the smaller of row and count - 2.
struct DeleteCase {
    const char *name;
    int count;
    int row;
    QStringList remaining;
    int selectedAfter;
};

class DeleteTest : public MasterViewFixture, public ::testing::WithParamInterface<DeleteCase> {};

} // namespace

TEST_P(DeleteTest, DeletesTheSelectedNoteAndSelectsTheNoteThatFollows)
{
    const DeleteCase &c = GetParam();
    newNotes(c.count);
    // With this mode Note 0 is at row 0, Note 1 at row 1 and so on, which the expected rows rely
    // on.
    setSortMode(300);
    showWindow();
    selectSidebar("allnotes");
    table()->selectRow(c.row);
    // Fetched before the sheet is answered, because afterwards selectedNote() gives the following
    // note or null. The object is still read after the deletion.
    Note *doomed = controller().selectedNote();
    controller().deleteNoteAction(nullptr);
    answerDeleteSheet(controller(), "Delete Note");

    EXPECT_TRUE(doomed->isDeleted());
    // The deletion must already be saved once the sheet closes.
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_EQ(titles(), c.remaining);
    EXPECT_EQ(selectedRow(), c.selectedAfter);
    if (c.selectedAfter >= 0) {
        EXPECT_EQ(controller().selectedNote(), controller().notesArray()[c.selectedAfter]);
    } else {
        EXPECT_EQ(controller().selectedNote(), nullptr);
        // The casts give the list one element type. isHidden() is true only for a widget hidden
        // itself, whereas isVisible() would also be false because of a hidden parent.
        for (QWidget *control : {static_cast<QWidget *>(controller().starNoteButton()),
                                 static_cast<QWidget *>(controller().deleteButton()),
                                 static_cast<QWidget *>(controller().shareButton()),
                                 static_cast<QWidget *>(controller().dateLabel()),
                                 static_cast<QWidget *>(controller().colorPickerButton()),
                                 static_cast<QWidget *>(controller().colorPicker())})
            EXPECT_TRUE(control->isHidden()) << control->objectName().toStdString();
        EXPECT_EQ(controller().rightViewLayer(), QColor(Qt::white));
    }
}

// Deleting row 1 of 3 moves Note 2 up into row 1, so the row number stays. Deleting row 2 leaves
// no row 2, and the selection falls back to 1.
INSTANTIATE_TEST_SUITE_P(Rows, DeleteTest,
                         ::testing::Values(DeleteCase{"first", 3, 0, {"Note 1", "Note 2"}, 0},
                                           DeleteCase{"middle", 3, 1, {"Note 0", "Note 2"}, 1},
                                           DeleteCase{"last", 3, 2, {"Note 0", "Note 1"}, 1},
                                           DeleteCase{"only", 1, 0, {}, -1}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_F(NoteActionsTest, TheDeleteSheetAsksByTitleAndCancelChangesNothing)
{
    newNote("");
    newNotes(2);
    setSortMode(100);
    showWindow();
    selectSidebar("allnotes");
    // Stops here unless the untitled note is the selected one; the empty quotes expected in the
    // question depend on it.
    ASSERT_EQ(controller().selectedNote()->noteText(), "");
    controller().deleteNoteAction(nullptr);
    ASSERT_NE(controller().deleteAlert(), nullptr);
    EXPECT_EQ(controller().deleteAlert()->text(), "Are you sure you want to delete the note \"\"?");
    EXPECT_EQ(controller().deleteAlert()->buttons().size(), 2);
    answerDeleteSheet(controller(), "Cancel");
    EXPECT_EQ(titles().size(), 3);
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_FALSE(controller().selectedNote()->isDeleted());
}

TEST_F(NoteActionsTest, DeletingWithASelectedNoteButNoSelectedRowDeletesAndRefetches)
{
    newNotes(3);
    showWindow();
    selectSidebar("allnotes");
    Note *doomed = controller().selectedNote();
    // Clearing the rows does not clear the controller's selected note, so the delete action still
    // has a target but no row from which to choose a successor. That is why selectedNote() is null
    // at the end.
    table()->clearSelection();
    // The editor keeps the last note.
    EXPECT_EQ(controller().selectedNote(), doomed);
    controller().deleteNoteAction(nullptr);
    answerDeleteSheet(controller(), "Delete Note");
    EXPECT_TRUE(doomed->isDeleted());
    EXPECT_EQ(titles().size(), 2);
    EXPECT_FALSE(titles().contains(doomed->noteTitle()) && !doomed->isDeleted());
    EXPECT_EQ(controller().selectedNote(), nullptr);
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(NoteActionsTest, DeleteWithNoSelectedNoteDoesNothing)
{
    // No sidebar entry was chosen, so there is no selected note, and the action must return before
    // it creates a sheet.
    controller().deleteNoteAction(nullptr);
    EXPECT_EQ(controller().deleteAlert(), nullptr);
}

TEST_F(NoteActionsTest, ANewNoteGoesAtTheSelectedRowOrAtTheTop)
{
    newNotes(5);
    setSortMode(300);
    showWindow();
    selectSidebar("allnotes");
    table()->clearSelection();
    // With no selected row the note goes to row 0 and becomes selected, so the next one is
    // inserted at row 0 again and pushes it down.
    controller().addNote("top");
    EXPECT_EQ(titles().value(0), "top");
    EXPECT_EQ(selectedRow(), 0);
    controller().addNote("still top");
    EXPECT_EQ(titles().value(0), "still top");

    // The list is now still top, top, Note 0, Note 1 and so on. Inserting at row 3 therefore moves
    // Note 1 to row 4; nothing above changes.
    table()->selectRow(3);
    const QString wasAtThree = titles().value(3);
    controller().addNote("third");
    EXPECT_EQ(titles().value(3), "third");
    EXPECT_EQ(titles().value(4), wasAtThree);
    EXPECT_EQ(selectedRow(), 3);
    EXPECT_EQ(controller().selectedNote()->noteText(), "third");
    EXPECT_TRUE(controller().editingMode());
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(NoteActionsTest, ANewNoteIsFiledInTheSelectedFolderOnly)
{
    Folder *folder = newFolder("Work");
    ASSERT_TRUE(context()->save());
    selectSidebar("12", folder);
    controller().addNote("filed");
    EXPECT_EQ(controller().selectedNote()->folder(), folder);
    // The folder comes from the sidebar entry selected at the time of adding. None of these
    // entries is a folder, so the note must have none, even though Work was selected just before.
    for (const char *entry : {"inbox", "allnotes", "favorites", "#feea3d", "more"}) {
        selectSidebar(entry);
        controller().addNote(entry);
        EXPECT_EQ(controller().selectedNote()->folder(), nullptr) << entry;
    }
}

TEST_F(NoteActionsTest, ANoteAddedToFavoritesIsListedUnstarredUntilTheNextFetch)
{
    Note *starred = newNote("starred");
    starred->setFavorite(1);
    ASSERT_TRUE(context()->save());
    selectSidebar("favorites");
    controller().addNote("new");
    // The new note is put straight into the visible list without being tested against the
    // favourites condition. Selecting the entry again fetches from the store, and the unstarred
    // note drops out.
    EXPECT_EQ(titles().size(), 2);
    EXPECT_FALSE(controller().selectedNote()->isFavorite());
    selectSidebar("favorites");
    EXPECT_EQ(titles(), QStringList({"starred"}));
}

TEST_F(NoteActionsTest, AddNoteActionShowsABlankWhiteNoteInTheFocusedEditor)
{
    Note *colored = newNote("yellow");
    colored->setNoteColor(ColorString::toColor("#feea3d"));
    colored->setFavorite(1);
    ASSERT_TRUE(context()->save());
    showWindow();
    selectSidebar("allnotes");
    // Makes sure the pane starts out yellow; otherwise the white expected after adding would prove
    // nothing. The starred note does the same for the star button.
    ASSERT_EQ(controller().rightViewLayer(), ColorString::toColor("#feea3d"));

    controller().addNoteAction(nullptr);
    EXPECT_TRUE(editor()->hasFocus());
    // QIcon has no equality operator. Copies of one icon share a cache key, so equal keys mean the
    // same image.
    EXPECT_EQ(controller().starNoteButton()->icon().cacheKey(),
              controller().unStarredImage().cacheKey());
    EXPECT_EQ(controller().rightViewLayer(), QColor(Qt::white));
    EXPECT_EQ(controller().colorPicker()->color(), QColor(Qt::white));
    EXPECT_TRUE(controller().editingMode());
    EXPECT_EQ(editor()->string(), "");
}

TEST_F(NoteActionsTest, MovingRowsFourAndOneMovesExactlyThoseNotes)
{
    const QList<Note *> notes = newNotes(6);
    Folder *folder = newFolder("Target");
    ASSERT_TRUE(context()->save());
    setSortMode(300);
    selectSidebar("inbox");
    // Rows may come in any order, and those outside the list, here 99 and -1, are skipped.
    controller().moveNotes({4, 1, 99, -1}, folder);
    EXPECT_EQ(notes[4]->folder(), folder);
    EXPECT_EQ(notes[1]->folder(), folder);
    for (int i : {0, 2, 3, 5})
        EXPECT_EQ(notes[i]->folder(), nullptr) << i;
    // The inbox lists notes without a folder, so both moved notes leave it at once.
    EXPECT_EQ(titles(), QStringList({"Note 0", "Note 2", "Note 3", "Note 5"}));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_FALSE(context()->hasChanges());

    selectSidebar("allnotes");
    // All notes stay listed here, so rows 1 and 4 are still the same two notes. A null folder
    // takes them out of Target.
    controller().moveNotes({1, 4}, nullptr);
    EXPECT_EQ(notes[1]->folder(), nullptr);
    EXPECT_EQ(notes[4]->folder(), nullptr);
}

TEST_F(NoteActionsTest, MovingOneRowSelectsTheNoteThatFollows)
{
    const QList<Note *> notes = newNotes(3);
    Folder *folder = newFolder("Target");
    ASSERT_TRUE(context()->save());
    setSortMode(300);
    selectSidebar("inbox");
    controller().moveNote(2, folder);
    EXPECT_EQ(notes[2]->folder(), folder);
    EXPECT_EQ(titles(), QStringList({"Note 0", "Note 1"}));
    // Row 2 was the last, so nothing follows it and the selection moves up to row 1.
    EXPECT_EQ(selectedRow(), 1);
}

TEST_F(NoteActionsTest, StarringTogglesTheFavoriteTheButtonAndTheRowAndSaves)
{
    newNote("plain");
    ASSERT_TRUE(context()->save());
    showWindow();
    selectSidebar("allnotes");
    Note *note = controller().selectedNote();
    // Compares the button's icon with the controller's starred image by cache key.
    const auto starred = [&] {
        return controller().starNoteButton()->icon().cacheKey() ==
               controller().starredImage().cacheKey();
    };
    // Reads the cell data of row 0, the only note, so it shows whether the list was refreshed and
    // not just the button. The cell stores the opposite, whether the star is hidden.
    const auto rowStar = [&] {
        return !controller()
                    .notesListModel()
                    ->index(0)
                    .data(NotesListModel::NoteCellRole)
                    .value<NoteCell>()
                    .imageViewHidden;
    };
    EXPECT_FALSE(starred());
    QTest::mouseClick(controller().starNoteButton(), Qt::LeftButton);
    EXPECT_EQ(note->favorite().toInt(), 1);
    EXPECT_TRUE(starred());
    EXPECT_TRUE(rowStar());
    EXPECT_TRUE(controller().editingMode());
    // The click itself has to save; the test never calls save() after it.
    EXPECT_FALSE(context()->hasChanges());

    QTest::mouseClick(controller().starNoteButton(), Qt::LeftButton);
    EXPECT_EQ(note->favorite().toInt(), 0);
    EXPECT_FALSE(starred());
    EXPECT_FALSE(rowStar());
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(NoteActionsTest, SelectingPaintsThePaneInTheNotesColourWithoutWritingIt)
{
    // The times differ by ten seconds so that the order is certain: yellow is at row 0, plain at
    // row 1.
    Note *yellow = newNote("yellow", QDateTime::currentDateTime().addSecs(-10));
    yellow->setNoteColor(ColorString::toColor("#feea3d"));
    newNote("plain", QDateTime::currentDateTime().addSecs(-20));
    ASSERT_TRUE(context()->save());
    setSortMode(400);
    selectSidebar("allnotes");
    EXPECT_EQ(controller().rightViewLayer(), ColorString::toColor("#feea3d"));
    EXPECT_EQ(controller().colorPicker()->color(), ColorString::toColor("#feea3d"));
    EXPECT_FALSE(context()->hasChanges());

    table()->selectRow(1);
    EXPECT_EQ(controller().rightViewLayer(), QColor(Qt::white));
    EXPECT_EQ(controller().colorPicker()->color(), QColor(Qt::white));
    // White is only what the pane shows for a note without a colour. Putting it into the picker
    // must not be taken for a pick, or merely selecting a note would give it a colour and leave
    // unsaved changes.
    EXPECT_FALSE(controller().selectedNote()->hasColor().toBool());
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(NoteActionsTest, APickedColourIsStoredLoggedOnceAndSavedAlsoWhenUnchanged)
{
    newNote("plain");
    ASSERT_TRUE(context()->save());
    showWindow();
    selectSidebar("allnotes");
    Note *note = controller().selectedNote();
    MyColorButton *picker = controller().colorPicker();
    // Goes the user's way: a click opens the popover, a press on the centre of a swatch picks it.
    // This button has its own palette, so row 1, column 2 is #dadada here and not the colour the
    // plain well has in that place.
    const auto pick = [&](int row, int column) {
        QTest::mouseClick(picker, Qt::LeftButton);
        MKColorSwatchMatrix *matrix = picker->popoverView()->matrix();
        QTest::mousePress(matrix, Qt::LeftButton, {}, matrix->cellFrameAtRow(row, column).center());
    };
    Log::Capture log;
    // The picker already shows white, yet the pick must count: the note goes from no colour to a
    // stored #ffffff.
    pick(0, 0); // white, for a note without a colour
    EXPECT_EQ(note->noteColorString(), "#ffffff");
    EXPECT_TRUE(note->hasColor().toBool());
    EXPECT_EQ(log.lines().count("Note Color #ffffff"), 1);
    EXPECT_FALSE(context()->hasChanges());

    log.clear();
    pick(1, 2);
    EXPECT_EQ(note->noteColorString(), "#dadada");
    EXPECT_EQ(log.lines().count("Note Color #dadada"), 1);
    EXPECT_EQ(controller().rightViewLayer(), ColorString::toColor("#dadada"));
    const NoteCell cell = controller()
                              .notesListModel()
                              ->index(0)
                              .data(NotesListModel::NoteCellRole)
                              .value<NoteCell>();
    EXPECT_FALSE(cell.colorViewHidden);
    EXPECT_EQ(cell.colorViewColor, ColorString::toColor("#dadada"));

    log.clear();
    // Picking the current colour again is not skipped. The log was cleared, so a count of 1
    // belongs to this pick.
    pick(1, 2);
    EXPECT_EQ(log.lines().count("Note Color #dadada"), 1);
    EXPECT_FALSE(context()->hasChanges());
}

namespace {

// The preferred languages, in order, and the resource names, without extension, of the two sample
// texts they should lead to.
struct FirstRunCase {
    const char *name;
    QStringList languages;
    const char *help;
    const char *hello;
};

class FirstRunTest : public MasterViewFixture,
                     public ::testing::WithParamInterface<FirstRunCase> {};

QString resourceText(const char *name)
{
    QFile file(ResourceBundle::main().pathForResource(QString::fromLatin1(name), "txt"));
    // EXPECT is used because the ASSERT macros need a function returning void. If the file cannot
    // be opened, the test is marked failed and an empty text is returned.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST_P(FirstRunTest, CreatesTheSampleNotesOfTheFirstLanguage)
{
    controller().setPreferredLanguagesForTesting(GetParam().languages);
    // Switched off first, so that finding it on afterwards shows the first run did it.
    Defaults::standard().setBool(false, "markdownEnabled");
    controller().copyDataOnFirstRun();
    // The key has to be spelled exactly as the controller spells it, since this flag is what keeps
    // the second call below from creating notes.
    EXPECT_TRUE(Defaults::standard().boolForKey("firtsRUN11Completed"));
    EXPECT_TRUE(Defaults::standard().boolForKey("markdownEnabled"));
    EXPECT_EQ(Defaults::standard().integerForKey("SortModeDefaultsKey"), 400);
    const QList<Note *> &notes = controller().notesArray();
    ASSERT_EQ(notes.size(), 2);
    // The hello note, created second, is listed first.
    EXPECT_EQ(notes[0]->noteText(), resourceText(GetParam().hello));
    EXPECT_EQ(notes[1]->noteText(), resourceText(GetParam().help));
    for (const Note *note : notes) {
        // The comparison is case-sensitive: the string is expected in capitals, unlike the
        // lower-case form that picked colours get.
        EXPECT_EQ(note->noteColorString(), "#FEF98D");
        EXPECT_EQ(note->hasColor().toInt(), 1);
        EXPECT_EQ(note->folder(), nullptr);
    }
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_FALSE(context()->hasChanges());

    // A second launch creates nothing.
    controller().copyDataOnFirstRun();
    FetchRequest all("Note");
    // Counts in the store and not in the visible list, so a duplicate that was never listed would
    // be noticed too.
    EXPECT_EQ(context()->countForFetchRequest(all), 2);
}

// Only the first language counts, and it must be exactly "ru". With "ru-RU" first the English
// texts are used even though "ru" comes second, and an empty list also gives English.
INSTANTIATE_TEST_SUITE_P(
    Languages, FirstRunTest,
    ::testing::Values(FirstRunCase{"ru", {"ru", "en"}, "Help-RU", "Hello-RU"},
                      FirstRunCase{"ru_with_region", {"ru-RU", "ru"}, "Help-EN", "Hello-EN"},
                      FirstRunCase{"en", {"en-US"}, "Help-EN", "Hello-EN"},
                      FirstRunCase{"none", {}, "Help-EN", "Hello-EN"}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(NoteActionsTest, AFirstRunWithoutTheSampleTextsLogsAndIsNotRepeated)
{
    const QTemporaryDir empty;
    const ResourceBundle bundle(empty.path());
    controller().setResourceBundleForTesting(&bundle);
    Log::Capture log;
    controller().copyDataOnFirstRun();
    // One line for each of the two texts that cannot be found.
    EXPECT_EQ(log.lines().count("ОШИБКА"), 2);
    EXPECT_TRUE(controller().notesArray().isEmpty());
    // The first run counts as done even though it made no notes. With the real bundle back in
    // place, the second call still creates nothing.
    EXPECT_TRUE(Defaults::standard().boolForKey("firtsRUN11Completed"));
    EXPECT_EQ(Defaults::standard().integerForKey("SortModeDefaultsKey"), 400);

    controller().setResourceBundleForTesting(&ResourceBundle::main());
    controller().copyDataOnFirstRun();
    EXPECT_TRUE(controller().notesArray().isEmpty());
}

TEST_F(NoteActionsTest, SampleTextsThatAreNotUtf8AreNotRead)
{
    const QTemporaryDir folder;
    QFile bad(folder.filePath("Help-EN.txt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // E9 opens a three-byte UTF-8 sequence, but a newline follows instead of a continuation byte,
    // so the file is not valid UTF-8.
    bad.write("caf\xe9\n");
    bad.close();
    const ResourceBundle bundle(folder.path());
    controller().setResourceBundleForTesting(&bundle);
    Log::Capture log;
    controller().noteFromFile("Help-EN");
    EXPECT_TRUE(log.contains("ОШИБКА"));
    // A note created before the text was read would show up here as an unsaved change.
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(NoteActionsTest, HighlightingOffTakesThePlainFontAndAnUnknownFontGivesTheSystemFont)
{
    const QString family = QFontDatabase::families().value(0);
    Defaults::standard().setString(family, "editorFontName");
    Defaults::standard().setDouble(17, "editorFontSize");
    Defaults::standard().setBool(false, "markdownEnabled");
    // The defaults are set before posting because the controller reads them when the notification
    // arrives. Its effect is checked right after the call, so it must be handled synchronously.
    NotificationCenter::defaultCenter().post("changeMarkDownEnabled");
    EXPECT_FALSE(editor()->hl()->isActive());
    EXPECT_EQ(editor()->font().family(), family);
    EXPECT_EQ(editor()->font().pointSizeF(), 17);

    Defaults::standard().setString("No Such Font Family", "editorFontName");
    Defaults::standard().setBool(true, "markdownEnabled");
    // The font notification applies the highlighting setting as well, as the next check shows. For
    // an unknown family the stored size of 17 is dropped too, in favour of the system font at 12
    // points.
    NotificationCenter::defaultCenter().post("changeNoteFont");
    EXPECT_TRUE(editor()->hl()->isActive());
    EXPECT_EQ(editor()->font().pointSizeF(), 12);
    EXPECT_EQ(editor()->font().family(),
              QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

TEST_F(NoteActionsTest, TheStyleNotificationLeavesTheEditorAsItWas)
{
    const QFont before = editor()->font();
    MarkdownStyler *highlighter = editor()->hl();
    NotificationCenter::defaultCenter().post("changeMarkdownStyle", QStringLiteral("Solarized"));
    // Compares pointers: the same highlighter object must remain in place, not an equal new one.
    EXPECT_EQ(editor()->hl(), highlighter);
    EXPECT_EQ(editor()->font(), before);
}

TEST_F(NoteActionsTest, SaveWithoutASelectedRowOnlySaves)
{
    newNotes(2);
    showWindow();
    selectSidebar("allnotes");
    table()->clearSelection();
    // Focus starts in the search field so that a move to the table can be noticed. Without a
    // selected row it must stay there; with row 0 selected, saving hands it to the table.
    controller().searchField()->setFocus();
    controller().selectedNote()->setNoteText("changed");
    controller().saveAction(nullptr);
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_TRUE(controller().searchField()->hasFocus());

    table()->selectRow(0);
    controller().searchField()->setFocus();
    controller().saveAction(nullptr);
    EXPECT_TRUE(table()->hasFocus());
}

TEST_F(NoteActionsTest, CancelDiscardsEveryUnsavedChangeAndShowsTheSavedText)
{
    const QList<Note *> notes = newNotes(2);
    showWindow();
    selectSidebar("allnotes");
    Note *shown = controller().selectedNote();
    // No sort mode is set, so either note may be the one shown; other is whichever is not.
    Note *other = shown == notes[0] ? notes[1] : notes[0];
    other->setNoteText("changed elsewhere");
    editor()->setFocus();
    // The caret goes to the end so that the typed text is appended; the endsWith check below would
    // otherwise pass whatever happened.
    editor()->setSelectedRange({editor()->length(), 0});
    QTest::keyClicks(editor(), " typed");
    controller().cancelEditing();
    EXPECT_EQ(other->noteText(), other == notes[0] ? "Note 0" : "Note 1");
    EXPECT_EQ(editor()->string(), shown->noteText());
    EXPECT_FALSE(editor()->string().endsWith("typed"));
    EXPECT_TRUE(table()->hasFocus());
    // Writes back any edit the editor still holds. If cancelling had left the typed text pending,
    // it would reach the note here and count as a change.
    context()->commitEditing();
    EXPECT_FALSE(context()->hasChanges());
}
