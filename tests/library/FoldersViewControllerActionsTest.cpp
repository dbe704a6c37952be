/*
 * Drives the folder sidebar together with the notes list through a shared fixture, covering
 * creation, renaming, deletion, the context menu, note drops, badges and changes from elsewhere.
 * Tests usually save their folders and notes first, then show the sidebar, act on it, and compare
 * rows, selection, posted notifications and the state of the context. The fixed entries come
 * first: the Inbox is row 1 and the first folder is row 5. Changes to the store after the sidebar
 * is shown reach the tree only through an action or a notification.
 */
#include "library/NoteDragPayload.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Log.h"
#include "platform/recordstore/PersistentStoreCoordinator.h"
#include "platform/recordstore/SqliteStore.h"
#include "tests/library/SidebarFixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>

namespace {

using SidebarActionsTest = SidebarFixture;

// Matches the exact text and returns null if there is no such button. Callers click the result
// directly, so the titles here must follow those in the sheet.
QAbstractButton *buttonTitled(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

// The same button is given as the one pressed and as the set held down. The position is arbitrary,
// because these tests pass the row's item to the menu call separately.
QMouseEvent press(Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {})
{
    return QMouseEvent(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), button, button,
                       modifiers);
}

// Makes every write of the store fail as on a full disk.
void failWrites(ManagedObjectContext *context)
{
    constexpr int sqliteFull = 13;
    // A nonzero result makes the statement fail with that code, and 0 lets it run. Reads still
    // work, so the sidebar can go on fetching while saves fail.
    context->persistentStoreCoordinator()->sqliteStore()->setFaultInjector([](const QString &sql) {
        const bool write =
            sql.startsWith("INSERT") || sql.startsWith("UPDATE") || sql.startsWith("DELETE");
        return write ? sqliteFull : 0;
    });
}

} // namespace

// --- Creating and renaming

TEST_F(SidebarActionsTest, ANewFolderIsTheLastFolderRowUntilTheRebuild)
{
    newFolder("M");
    newFolder("A");
    ASSERT_TRUE(context()->save());
    showSidebar();
    // Dropping what was posted while the sidebar was set up lets the count of two below refer to
    // the new folder alone.
    m_posted.clear();
    sidebar().addFolderAction(nullptr);

    // Until a rebuild, the new row is simply added after the existing folders: M, A, New Folder.
    EXPECT_EQ(rowTitles().mid(5, 3), QStringList({"M", "A", "New Folder"}));
    const int row = rowTitled("New Folder");
    EXPECT_EQ(list()->selectedRow(), row);
    auto *folder = qobject_cast<Folder *>(list()->itemAtRow(row)->representedObject());
    ASSERT_NE(folder, nullptr);
    EXPECT_FALSE(context()->hasChanges()) << "saved at once";
    EXPECT_EQ(sidebar().fetchedFoldersList().last(), folder);
    ASSERT_EQ(m_posted.size(), 2u) << "the notes list switches to the new folder";
    EXPECT_EQ(m_posted[0].object.value<QObject *>(), folder);
    EXPECT_EQ(master().currentFolder(), folder);
    EXPECT_TRUE(master().notesArray().isEmpty());
    auto *editor = qobject_cast<QLineEdit *>(list()->fieldEditor());
    ASSERT_NE(editor, nullptr) << "its name is being edited";
    // The whole name is selected, so the first key typed replaces it.
    EXPECT_EQ(editor->selectedText(), "New Folder");

    sidebar().refreshAction(nullptr);
    // The rebuild fetches the folders again, which moves the new one to the front, and it selects
    // the Inbox at row 1.
    EXPECT_EQ(rowTitles().mid(5, 3), QStringList({"New Folder", "M", "A"}));
    EXPECT_EQ(list()->selectedRow(), 1);
}

TEST_F(SidebarActionsTest, TypingANameSavesItAtEveryKeystroke)
{
    showSidebar();
    sidebar().addFolderAction(nullptr);
    auto *editor = qobject_cast<QLineEdit *>(list()->fieldEditor());
    ASSERT_NE(editor, nullptr);
    auto *folder =
        qobject_cast<Folder *>(list()->itemAtRow(list()->selectedRow())->representedObject());
    QString typed;
    // The first key replaces the selected "New Folder", so the name goes through W, Wo, Wor and
    // Work. Each step must reach the folder and be saved before the next key.
    for (const QChar c : QStringLiteral("Work")) {
        QTest::keyClick(editor, c.toLatin1());
        typed += c;
        EXPECT_EQ(folder->folderName(), typed);
        EXPECT_FALSE(context()->hasChanges()) << "saved after " << typed.toStdString();
    }
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(folder->folderName(), "Work");
    EXPECT_EQ(list()->viewAtRow(rowTitled("Work"))->textField.stringValue, "Work");

    // Nothing is left unsaved: a rollback keeps the name.
    context()->rollback();
    EXPECT_EQ(folder->folderName(), "Work");
    sidebar().refreshAction(nullptr);
    EXPECT_TRUE(rowTitles().contains("Work"));
}

TEST_F(SidebarActionsTest, AFailedSaveOfANewFolderIsShownAndTheFolderStillComes)
{
    showSidebar();
    // Writes start to fail only after the sidebar is up, so the failure belongs to the new
    // folder's save.
    failWrites(context());
    sidebar().addFolderAction(nullptr);
    // The notes list, switching to the new folder, reports its own failed save as well.
    const QList<QMessageBox *> alerts = window()->findChildren<QMessageBox *>();
    // More than one alert may be open, so only the presence of a first one is required, not an
    // exact number.
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_EQ(alerts[0]->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(context()->hasChanges()) << "the new folder stays in the context, unsaved";
    // With no other folders the new one takes row 5, the first folder row, despite the failed
    // save.
    EXPECT_EQ(rowTitled("New Folder"), 5);
    EXPECT_NE(list()->fieldEditor(), nullptr);
}

TEST_F(SidebarActionsTest, AFailedSaveOfADeletionIsLoggedAndTheFolderIsGoneAllTheSame)
{
    newFolder("Work");
    ASSERT_TRUE(context()->save());
    showSidebar();
    // The folder has been saved by now, so the save that fails is the one for the deletion.
    failWrites(context());
    sidebar().deleteFolder(itemTitled("Work"));
    ASSERT_NE(sidebar().deleteAlert(), nullptr);
    // Unlike a failed creation, which shows an alert, this failure is looked for in the log, so
    // the capture must exist before the click.
    Log::Capture log;
    buttonTitled(sidebar().deleteAlert(), "Delete Folder")->click();
    EXPECT_TRUE(log.contains("Unresolved error "));
    EXPECT_EQ(rowTitled("Work"), -1);
    EXPECT_EQ(list()->selectedRow(), 1);
}

TEST_F(SidebarActionsTest, RenamingStartsOnlyOnAFolderRow)
{
    newFolder("Work");
    ASSERT_TRUE(context()->save());
    showSidebar();
    // The Inbox is selected when the sidebar opens, so this first attempt meets a row that cannot
    // be renamed.
    sidebar().renameFolderAction(nullptr);
    EXPECT_EQ(list()->fieldEditor(), nullptr) << "the Inbox has no editable name";
    list()->selectRowIndexes({rowTitled("Work")}, false);
    sidebar().renameFolderAction(nullptr);
    EXPECT_NE(list()->fieldEditor(), nullptr);
}

// --- Deleting

TEST_F(SidebarActionsTest, DeletingTheShownFolderMovesItsNotesToTheInboxAndSelectsTheInbox)
{
    Folder *work = newFolder("Work");
    Note *first = newNote("First", work);
    Note *second = newNote("Second", work);
    ASSERT_TRUE(context()->save());
    showSidebar();
    list()->selectRowIndexes({rowTitled("Work")}, false);
    ASSERT_EQ(master().notesArray().size(), 2);

    // The click returns while the sheet is still open, so the test can inspect the sheet and
    // answer it afterwards.
    sidebar().removeBtn()->click();
    QMessageBox *sheet = sidebar().deleteAlert();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->text(), "Are you sure you want to delete the Folder \"Work\"?\n"
                             "(All notes will be moved to the Inbox)");
    EXPECT_EQ(sheet->informativeText(), "");
    ASSERT_EQ(sheet->buttons().size(), 2);
    // Cleared after the sheet opens, so the last notification checked below comes from the
    // confirmed deletion.
    m_posted.clear();
    buttonTitled(sheet, "Delete Folder")->click();

    EXPECT_EQ(rowTitled("Work"), -1);
    EXPECT_TRUE(work->isDeleted());
    EXPECT_FALSE(context()->hasChanges());
    // A note in the Inbox is one without a folder, so moving the notes means clearing this link;
    // the notes themselves are kept.
    EXPECT_EQ(first->folder(), nullptr);
    EXPECT_EQ(second->folder(), nullptr);
    EXPECT_EQ(list()->selectedRow(), 1);
    ASSERT_FALSE(m_posted.empty());
    // The Inbox is announced by the string "inbox", whereas a folder is announced by its object
    // pointer.
    EXPECT_EQ(m_posted.back().object.toString(), "inbox");
    EXPECT_EQ(master().folderIdentifier(), "inbox");
    EXPECT_EQ(master().notesArray().size(), 2);
}

TEST_F(SidebarActionsTest, CancelInTheSheetChangesNothing)
{
    newFolder("Work");
    ASSERT_TRUE(context()->save());
    showSidebar();
    list()->selectRowIndexes({rowTitled("Work")}, false);
    const QStringList before = rowTitles();
    sidebar().deleteButtonAction(nullptr);
    ASSERT_NE(sidebar().deleteAlert(), nullptr);
    buttonTitled(sidebar().deleteAlert(), "Cancel")->click();
    EXPECT_EQ(rowTitles(), before);
    EXPECT_EQ(list()->selectedRow(), rowTitled("Work"));
    EXPECT_FALSE(qobject_cast<Folder *>(itemTitled("Work")->representedObject())->isDeleted());
}

TEST_F(SidebarActionsTest, DeleteOnAFixedEntryDoesNothing)
{
    showSidebar();
    // Key events are handled by the list, so it takes the focus before the key is sent.
    list()->setFocus();
    Log::Capture log;
    QTest::keyClick(list(), Qt::Key_Delete);
    // Row 1 is the Inbox. The key press does reach the handler, so the missing sheet is a decision
    // and not a lost event.
    EXPECT_TRUE(log.lines().contains("Delete key pressed on rows (1)"));
    EXPECT_EQ(sidebar().deleteAlert(), nullptr);
    // The button action and the direct call are tried as well, so each of the three ways to delete
    // has to refuse a fixed entry.
    sidebar().deleteButtonAction(nullptr);
    EXPECT_EQ(sidebar().deleteAlert(), nullptr);
    sidebar().deleteFolder(itemTitled("Inbox"));
    EXPECT_EQ(sidebar().deleteAlert(), nullptr);
}

TEST_F(SidebarActionsTest, TheDeleteKeyAsksAboutTheSelectedFolder)
{
    newFolder("Work");
    ASSERT_TRUE(context()->save());
    showSidebar();
    list()->selectRowIndexes({rowTitled("Work")}, false);
    list()->setFocus();
    // Backspace opens the sheet just as the Delete key is handled in the test above.
    QTest::keyClick(list(), Qt::Key_Backspace);
    ASSERT_NE(sidebar().deleteAlert(), nullptr);
    EXPECT_TRUE(sidebar().deleteAlert()->text().contains("\"Work\""));
}

TEST_F(SidebarActionsTest, ASheetAnsweredAfterARebuildDeletesItsFolder)
{
    Folder *work = newFolder("Work");
    ASSERT_TRUE(context()->save());
    showSidebar();
    sidebar().deleteFolder(itemTitled("Work"));
    QMessageBox *sheet = sidebar().deleteAlert();
    ASSERT_NE(sheet, nullptr);
    // The post is delivered at once, so the tree is rebuilt while the sheet is open. The answer
    // must therefore depend on the folder and not on the row item that opened the sheet.
    NotificationCenter::defaultCenter().post("kiCloudDataChanged");
    buttonTitled(sheet, "Delete Folder")->click();
    EXPECT_TRUE(work->isDeleted());
    EXPECT_EQ(rowTitled("Work"), -1);
}

// --- Context menu

TEST_F(SidebarActionsTest, OnlyMenuPressesGetAMenuAndOnlyFolderRowsFillIt)
{
    newFolder("Work");
    ASSERT_TRUE(context()->save());
    showSidebar();
    SourceListItem *work = itemTitled("Work");

    QMouseEvent left = press(Qt::LeftButton);
    // A plain left press gives no menu at all, which differs from the empty menu returned for a
    // right press on a fixed entry or on no row.
    EXPECT_EQ(sidebar().menuForEvent(list(), &left, work), nullptr);

    QMouseEvent right = press(Qt::RightButton);
    std::unique_ptr<QMenu> entryMenu = sidebar().menuForEvent(list(), &right, itemTitled("Inbox"));
    ASSERT_NE(entryMenu, nullptr);
    EXPECT_TRUE(entryMenu->isEmpty());
    std::unique_ptr<QMenu> noneMenu = sidebar().menuForEvent(list(), &right, nullptr);
    ASSERT_NE(noneMenu, nullptr);
    EXPECT_TRUE(noneMenu->isEmpty());

    // Control with the left button counts as a menu press, just like the right button.
    QMouseEvent controlLeft = press(Qt::LeftButton, Qt::ControlModifier);
    std::unique_ptr<QMenu> folderMenu = sidebar().menuForEvent(list(), &controlLeft, work);
    ASSERT_NE(folderMenu, nullptr);
    const QList<QAction *> actions = folderMenu->actions();
    // Two commands with a separator between them; other tests rely on this order when they trigger
    // the first or last action.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "New Folder ...");
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Delete Folder ...");
    EXPECT_TRUE(actions[2]->shortcut().isEmpty());
}

TEST_F(SidebarActionsTest, DeleteFolderInTheMenuActsOnTheRowClicked)
{
    newFolder("Work");
    newFolder("Home");
    ASSERT_TRUE(context()->save());
    showSidebar();
    list()->selectRowIndexes({rowTitled("Work")}, false);

    // Sent to the viewport, because that is the widget that receives mouse events in a scrolling
    // view. Work is selected while Home is pressed, so the two can be told apart.
    QTest::mousePress(list()->viewport(), Qt::RightButton, {}, centreOfRow(rowTitled("Home")));
    EXPECT_EQ(list()->selectedRow(), rowTitled("Work")) << "the menu press selects nothing";
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // The last action is the delete command, and the sheet must name Home, the row pressed, not
    // Work, the row selected.
    menu->actions().last()->trigger();
    ASSERT_NE(sidebar().deleteAlert(), nullptr);
    EXPECT_TRUE(sidebar().deleteAlert()->text().contains("\"Home\""));
    // The popup was opened by a real press and stays active until closed, so it is shut before the
    // fixture is torn down.
    menu->close();
}

TEST_F(SidebarActionsTest, NewFolderInTheMenuCreatesAFolder)
{
    newFolder("Work");
    ASSERT_TRUE(context()->save());
    showSidebar();
    QMouseEvent right = press(Qt::RightButton);
    std::unique_ptr<QMenu> menu = sidebar().menuForEvent(list(), &right, itemTitled("Work"));
    menu->actions().first()->trigger();
    // Work is the only folder, so the new row comes directly below it.
    EXPECT_EQ(rowTitled("New Folder"), rowTitled("Work") + 1);
}

// --- Drops

struct DropCase {
    const char *name;
    const char *target;   // the row's title
    bool between;         // on the boundary below the row
    const char *expected; // the folder the note ends in: "" for the Inbox; null: refused
};

// Adds the drop cases to the sidebar fixture, so each case starts from its own folders, note and
// window.
class SidebarDropTest : public SidebarFixture, public ::testing::WithParamInterface<DropCase> {};

TEST_P(SidebarDropTest, FilesTheDraggedNotesByTheRowDroppedOn)
{
    Folder *home = newFolder("Home");
    Folder *work = newFolder("Work");
    // The note starts in Home, so a refused drop can be told from one that files it in the Inbox.
    Note *note = newNote("Filed note", home);
    note->setNoteColor(QColor("#feea3d"));
    ASSERT_TRUE(context()->save());
    showSidebar();
    // All Notes shows the note although it is filed in Home, which makes it row 0 of the notes
    // list, the row dragged below.
    list()->selectRowIndexes({rowTitled("All Notes")}, false);
    ASSERT_EQ(master().notesArray(), QList<Note *>{note});

    const std::unique_ptr<QMimeData> payload = dragOfRows({0});
    const int row = rowTitled(GetParam().target);
    ASSERT_GE(row, 0);
    // The same target row can be hit in its centre or on the boundary below it, and the two can
    // have different results.
    const bool taken = drop(*payload, GetParam().between ? belowRow(row) : centreOfRow(row));

    EXPECT_EQ(taken, GetParam().expected != nullptr);
    // A refused drop must leave the note where it was, so a null expectation turns into "Home".
    const QString expected = GetParam().expected ? GetParam().expected : "Home";
    // No folder means the Inbox, written as an empty string to match the case table.
    EXPECT_EQ(note->folder() ? note->folder()->folderName() : QString(""), expected);
    EXPECT_EQ(note->noteColorString(), "#feea3d") << "no drop changes a colour";
    EXPECT_FALSE(context()->hasChanges());
    (void)work;
}

// Where a drop lands decides the result. Centred on Work, the note is filed in Work; on a colour,
// More... or the COLORS header, it goes to the Inbox. On the boundary below Blue it also goes to
// the Inbox, but on the boundary below Home it is refused and the note stays in Home.
INSTANTIATE_TEST_SUITE_P(
    Rows, SidebarDropTest,
    ::testing::Values(DropCase{"on_a_folder", "Work", false, "Work"},
                      DropCase{"on_the_inbox", "Inbox", false, ""},
                      DropCase{"on_a_colour", "Pink", false, ""},
                      DropCase{"on_more", "More...", false, ""},
                      DropCase{"on_the_colors_header", "COLORS", false, ""},
                      DropCase{"between_colours", "Blue", true, ""},
                      DropCase{"on_all_notes", "All Notes", false, nullptr},
                      DropCase{"on_favorites", "Favorites", false, nullptr},
                      DropCase{"on_the_library_header", "LIBRARY", false, nullptr},
                      DropCase{"on_the_folders_header", "FOLDERS", false, nullptr},
                      DropCase{"between_folders", "Home", true, nullptr},
                      DropCase{"between_library_rows", "Inbox", true, nullptr}),
    CaseName());

TEST_F(SidebarActionsTest, ADropRecountsTheSelectedRowAndTheRowDroppedOn)
{
    Folder *work = newFolder("Work");
    newNote("One");
    newNote("Two");
    ASSERT_TRUE(context()->save());
    showSidebar();
    ASSERT_EQ(master().notesArray().size(), 2);
    // The Inbox is the selected row, and both of its notes are dragged to Work. Its badge must
    // fall to 0 and Work's must rise to 2, so both ends of the move are counted again.
    EXPECT_TRUE(drop(*dragOfRows({0, 1}), centreOfRow(rowTitled("Work"))));
    EXPECT_EQ(work->notes().size(), 2);
    EXPECT_EQ(itemTitled("Inbox")->badgeValue(), QVariant(qint64(0)));
    EXPECT_EQ(itemTitled("Work")->badgeValue(), QVariant(qint64(2)));
}

TEST_F(SidebarActionsTest, ADropWithAPayloadBuiltByHandMovesTheSameRows)
{
    Folder *work = newFolder("Work");
    Note *note = newNote("One");
    ASSERT_TRUE(context()->save());
    showSidebar();
    QMimeData payload;
    // The payload is an archived list of row numbers in the notes list, so 0 stands for the only
    // note shown.
    payload.setData("FolderListNoteDraggingType", KeyedArchive::archivedData(QVariantList{0}));
    EXPECT_TRUE(drop(payload, centreOfRow(rowTitled("Work"))));
    EXPECT_EQ(note->folder(), work);

    QMimeData garbage;
    garbage.setData("FolderListNoteDraggingType", "not an archive");
    // Data that does not unarchive is refused, and the note stays in Work, where the first drop
    // put it.
    EXPECT_FALSE(drop(garbage, centreOfRow(rowTitled("Inbox"))));
    EXPECT_EQ(note->folder(), work);
}

// --- Badges

TEST_F(SidebarActionsTest, RefreshNotesCountRecountsTheSelectedRow)
{
    Folder *work = newFolder("Work");
    newNote("In the inbox");
    Note *starred = newNote("Starred", work);
    starred->setFavorite(1);
    newNote("Filed", work);
    ASSERT_TRUE(context()->save());
    showSidebar();
    // Three notes exist: one without a folder and two in Work, one of them a favourite. That gives
    // 1 for the Inbox, 3 for All Notes, 1 for Favorites and 2 for Work.
    const std::vector<std::pair<QString, qint64>> expected = {
        {"Inbox", 1}, {"All Notes", 3}, {"Favorites", 1}, {"Work", 2}, {"Pink", 1}};
    for (const auto &[title, count] : expected) {
        list()->selectRowIndexes({rowTitled(title)}, false);
        // Selecting a row does not count it. Since earlier rounds have already posted the
        // notification, this also shows that each post counted only the row selected at the time.
        EXPECT_FALSE(itemTitled(title)->hasBadge());
        NotificationCenter::defaultCenter().post("RefreshNotesCount");
        EXPECT_EQ(itemTitled(title)->badgeValue(), QVariant(count)) << title.toStdString();
        // The item holds the count, but the row's badge view stays hidden.
        EXPECT_TRUE(list()->viewAtRow(rowTitled(title))->badgeView.hidden);
    }
}

// --- Changes from elsewhere

TEST_F(SidebarActionsTest, AChangeFromElsewhereRebuildsTheTree)
{
    showSidebar();
    // Saved after the sidebar was shown, so the tree does not have the folder until the
    // notification arrives.
    newFolder("Synced");
    ASSERT_TRUE(context()->save());
    Log::Capture log;
    NotificationCenter::defaultCenter().post("kiCloudDataChanged");
    EXPECT_TRUE(log.lines().contains("FOLDERS refreshFromiCloud"));
    EXPECT_EQ(rowTitled("Synced"), 5);
    EXPECT_EQ(list()->selectedRow(), -1) << "the rebuild selects nothing";
    // With no row selected there is nothing to remove, so the button is disabled.
    EXPECT_FALSE(sidebar().removeBtn()->isEnabled());
}

TEST_F(SidebarActionsTest, AChangeWhileSearchingIsSkippedForGood)
{
    showSidebar();
    master().searchField()->setText("note");
    // The filter is applied by hand after the text is set, and the assertion below confirms that
    // search mode is on before the change arrives.
    master().updateFilter(nullptr);
    ASSERT_TRUE(master().searchingMode());
    const QStringList before = rowTitles();
    newFolder("Synced");
    ASSERT_TRUE(context()->save());
    NotificationCenter::defaultCenter().post("kiCloudDataChanged");
    // The folder is in the store, but the rows must stay as they were, because a rebuild is
    // skipped during a search.
    EXPECT_EQ(rowTitles(), before);

    master().searchField()->clear();
    master().updateFilter(nullptr);
    ASSERT_FALSE(master().searchingMode());
    EXPECT_EQ(rowTitles(), before) << "no retry once the search ends";
}

TEST_F(SidebarActionsTest, AChangeWhileEditingIsSkipped)
{
    showSidebar();
    // Adding a note puts the notes list into editing mode, the other state in which a rebuild is
    // skipped.
    master().addNoteAction(nullptr);
    ASSERT_TRUE(master().editingMode());
    const QStringList before = rowTitles();
    newFolder("Synced");
    ASSERT_TRUE(context()->save());
    NotificationCenter::defaultCenter().post("kiCloudDataChanged");
    EXPECT_EQ(rowTitles(), before);
}
