/*
 * Exercises the folders sidebar on screen: its rows, images, appearance, folder identifiers,
 * selection notices and lifetime. Tests prepare folders and defaults first, then call showSidebar,
 * then read the list or the notices gathered in m_posted. Showing the sidebar itself selects the
 * Inbox and posts notices, so tests that count notices clear m_posted just before the action they
 * measure. Tables of cases drive the theme and identifier checks.
 */
#include "library/LeftMenuItem.h"
#include "platform/foundation/Log.h"
#include "tests/library/SidebarFixture.h"

#include <QAbstractButton>
#include <QImage>

namespace {

// The order matters beyond the title check, because tests address these rows by number: 0 is the
// LIBRARY heading, 1 the Inbox, 2 All Notes, 3 Favorites and 4 the FOLDERS heading. Folder rows
// start at 5 and push the colour rows down.
const QStringList fixedRowsAbove = {"LIBRARY", "Inbox", "All Notes", "Favorites", "FOLDERS"};
const QStringList colorRows = {"COLORS", "White",  "Yellow", "Blue",   "Green",
                               "Pink",   "Purple", "Gray",   "More..."};

using SidebarTreeTest = SidebarFixture;

// Drops the objects so that the number and order of notices can be compared with one list; tests
// check the objects separately.
QStringList names(const std::vector<SidebarFixture::Posted> &posted)
{
    QStringList result;
    for (const auto &p : posted)
        result.append(p.name);
    return result;
}

} // namespace

TEST_F(SidebarTreeTest, AStoreWithoutFoldersShowsTheFixedEntries)
{
    showSidebar();
    EXPECT_EQ(rowTitles(), fixedRowsAbove + colorRows);
    // Compares pointers, not titles: the list must hand out the very child object that the
    // controller holds.
    EXPECT_EQ(list()->itemAtRow(1), sidebar().sourceListItems()[0]->childAtIndex(0));
    EXPECT_EQ(list()->levelForItem(list()->itemAtRow(0)), 0);
    EXPECT_EQ(sidebar().foldersLibrary()->numberOfChildren(), 0);
    // The FOLDERS heading stays in place at level 0 even when it has no children.
    EXPECT_EQ(list()->levelForItem(sidebar().foldersLibrary()), 0);

    QStringList identifiers;
    // Headings are not among these objects, so 3 library entries and 8 colour rows give 11
    // identifiers. Swatches are identified by their colour value, which the selection notice later
    // carries.
    for (const LeftMenuItem *entry : sidebar().menuObjects()) {
        identifiers.append(entry->identifier());
        EXPECT_EQ(entry->type(), 0u);
    }
    EXPECT_EQ(identifiers,
              QStringList({"inbox", "allnotes", "favorites", "#ffffff", "#feea3d", "#8af0fc",
                           "#7df283", "#f5b1b1", "#9bb5fc", "#dadada", "more"}));
}

TEST_F(SidebarTreeTest, ListsFoldersInDescendingPlainStringOrder)
{
    newFolder("a");
    newFolder("C");
    newFolder("b");
    ASSERT_TRUE(context()->save());
    showSidebar();
    // Plain comparison goes by character code: b is 98, a is 97 and C is 67, so descending order
    // is b, a, C. An order that ignored case would give C, b, a.
    EXPECT_EQ(rowTitles(), fixedRowsAbove + QStringList({"b", "a", "C"}) + colorRows);
    EXPECT_EQ(sidebar().fetchedFoldersList().size(), 3);
}

TEST_F(SidebarTreeTest, ImagesAreTemplatesExceptTheColourSwatches)
{
    showSidebar();
    for (const char *title : {"Inbox", "All Notes", "Favorites"}) {
        const QIcon icon = itemTitled(title)->icon();
        EXPECT_FALSE(icon.isNull()) << title;
        // A mask icon is used only for its shape and gets its colour when drawn. Swatches must not
        // be masks, or their own colour would be lost.
        EXPECT_TRUE(icon.isMask()) << title;
    }
    for (const char *title : {"White", "Yellow", "Blue", "Green", "Pink", "Purple", "Gray"}) {
        const QIcon icon = itemTitled(title)->icon();
        EXPECT_FALSE(icon.isNull()) << title;
        EXPECT_FALSE(icon.isMask()) << title;
    }
    EXPECT_TRUE(itemTitled("More...")->icon().isNull());
    EXPECT_TRUE(itemTitled("LIBRARY")->icon().isNull());
    // The swatch shows its entry's colour.
    const QImage yellow = itemTitled("Yellow")->icon().pixmap(16, 16).toImage();
    // Samples the middle of the swatch, so an outline or rounded corner cannot affect the result.
    EXPECT_EQ(yellow.pixelColor(8, 8).name(), "#feea3d");
}

TEST_F(SidebarTreeTest, OnlyFolderRowsHaveEditableNamesAndNoRowShowsABadge)
{
    newFolder("Work");
    ASSERT_TRUE(context()->save());
    showSidebar();
    for (int row = 0; row < list()->numberOfRows(); ++row) {
        const SourceListTableCellView *view = list()->viewAtRow(row);
        // No fixed row is titled Work, so the title alone tells the folder row apart. The flag
        // then serves as the expected value, which checks both that the folder can be edited and
        // that the other rows cannot.
        const bool folderRow = view->textField.stringValue == "Work";
        EXPECT_EQ(view->textField.editable, folderRow) << row;
        EXPECT_EQ(view->textField.selectable, folderRow) << row;
        EXPECT_EQ(view->textField.tag, 100);
        EXPECT_TRUE(view->badgeView.hidden);
        // Level 0 holds the headings, so the level decides which kind of cell is expected.
        EXPECT_EQ(view->identifier(),
                  list()->levelForItem(list()->itemAtRow(row)) == 0 ? "HeaderCell" : "MainCell");
    }
}

struct ThemeCase {
    const char *name;
    // Without a value the default is left unset, which is a different case from storing some
    // number.
    std::optional<qint64> theme;
    bool dark;
};

// SidebarFixture is already a test fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SidebarThemeTest : public SidebarFixture, public ::testing::WithParamInterface<ThemeCase> {};

TEST_P(SidebarThemeTest, DrawsEveryRowInTheThemesAppearance)
{
    // Written before showSidebar so that the rows see the theme when they are first built.
    if (GetParam().theme)
        Defaults::standard().setInteger(*GetParam().theme, "CurrentThemeDefaultsKey");
    showSidebar();
    for (int row = 0; row < list()->numberOfRows(); ++row) {
        const SourceListTableCellView *view = list()->viewAtRow(row);
        EXPECT_EQ(view->drawsDark(), GetParam().dark) << row;
        EXPECT_EQ(view->appearance, GetParam().dark ? SourceListAppearance::VibrantDark
                                                    : SourceListAppearance::LightContent);
    }
    const QImage shot = list()->viewport()->grab().toImage();
    const QRect allNotes = list()->rectOfRow(2); // not selected
    // Reads the row background near the top right corner, away from the title. Row 1 would not do,
    // since its selection highlight would be sampled instead.
    const QColor material = shot.pixelColor(allNotes.right() - 4, allNotes.top() + 2);
    if (GetParam().dark) {
        // Lightness runs from 0 to 255, so 128 splits dark from light without fixing an exact
        // shade.
        EXPECT_LT(material.lightness(), 128);
    } else {
        EXPECT_GT(material.lightness(), 128);
    }
}

TEST_F(SidebarTreeTest, AReloadAfterAThemeChangeRedrawsEveryRow)
{
    Defaults::standard().setInteger(1007, "CurrentThemeDefaultsKey");
    showSidebar();
    EXPECT_FALSE(list()->viewAtRow(1)->drawsDark());
    Defaults::standard().setInteger(1006, "CurrentThemeDefaultsKey");
    // Forgets the notices from showSidebar, so that anything found afterwards was posted by the
    // reload.
    m_posted.clear();
    list()->reloadData();
    EXPECT_TRUE(list()->viewAtRow(1)->drawsDark());
    EXPECT_TRUE(list()->viewAtRow(0)->drawsDark());
    EXPECT_EQ(list()->selectedRow(), 1) << "the Inbox stays selected";
    EXPECT_TRUE(m_posted.empty()) << "and is not announced again";
}

INSTANTIATE_TEST_SUITE_P(Themes, SidebarThemeTest,
                         ::testing::Values(ThemeCase{"theme_1006", 1006, true},
                                           ThemeCase{"theme_1002", 1002, true},
                                           ThemeCase{"theme_1007", 1007, false},
                                           ThemeCase{"theme_1011", 1011, false},
                                           ThemeCase{"no_theme", std::nullopt, false}),
                         CaseName());

// --- Folder identifiers

TEST_F(SidebarTreeTest, AFolderIsIdentifiedByTheNumberEndingItsURI)
{
    QList<Folder *> folders;
    // Twelve folders give a number of two digits, which shows that the whole number is read and
    // not just its last digit.
    for (int i = 1; i <= 12; ++i)
        folders.append(newFolder(QStringLiteral("Folder %1").arg(i)));
    Folder *unsaved = nullptr;
    ASSERT_TRUE(context()->save());
    // Created after the save, so it still has a temporary ID and gets 0. Identifiers tell folders
    // apart only once they are saved.
    unsaved = newFolder("Unsaved");
    // Confirms the store's numbering first; the expected 12 below depends on it.
    ASSERT_TRUE(folders[11]->objectID().URIRepresentation().endsWith("/p12"));
    EXPECT_EQ(FoldersViewController::getIdentifierForFolder(folders[11]), "12");
    EXPECT_EQ(FoldersViewController::getIdentifierForFolder(unsaved), "0");
}

struct UriCase {
    const char *name;
    const char *uri;
    const char *identifier;
};

class FolderIdentifierTest : public ::testing::TestWithParam<UriCase> {};

TEST_P(FolderIdentifierTest, ReadsTheLastPieceAsA32BitInteger)
{
    EXPECT_EQ(FoldersViewController::identifierForURI(GetParam().uri), GetParam().identifier);
}

// Values outside the 32-bit range are clamped, not wrapped: 2147483648 is one too large and
// becomes 2147483647. Leading spaces and a plus sign are skipped and reading stops at the first
// character that is not a digit, so "  +42abc" gives 42. Text without a leading number gives 0.
INSTANTIATE_TEST_SUITE_P(
    Uris, FolderIdentifierTest,
    ::testing::Values(UriCase{"saved", "jotmark-record://A1B2/Folder/p12", "12"},
                      UriCase{"temporary", "jotmark-record://A1B2/Folder/t3", "0"},
                      UriCase{"largest", "jotmark-record://A1B2/Folder/p2147483647", "2147483647"},
                      UriCase{"overflow", "jotmark-record://A1B2/Folder/p2147483648", "2147483647"},
                      UriCase{"far_overflow", "jotmark-record://A1B2/Folder/p99999999999999999999",
                              "2147483647"},
                      UriCase{"negative_overflow", "x/p-99999999999", "-2147483648"},
                      UriCase{"last_of_several", "x/p5/p7", "7"},
                      UriCase{"spaces_sign_and_trailing_text", "x/p  +42abc", "42"},
                      UriCase{"no_digits", "x/pabc", "0"}, UriCase{"empty", "", "0"}),
    CaseName());

// --- Selection

TEST_F(SidebarTreeTest, ComingOnScreenSelectsAndAnnouncesTheInbox)
{
    showSidebar();
    EXPECT_EQ(list()->selectedRow(), 1);
    // Guards the index size() - 2 below. Earlier notices are allowed; only the last two are
    // examined.
    ASSERT_GE(m_posted.size(), 2u);
    const Posted &folder = m_posted[m_posted.size() - 2];
    const Posted &identifier = m_posted.back();
    EXPECT_EQ(folder.name, "CurrentFolderDidChange");
    // The Inbox is not a folder, so the folder notice carries no object.
    EXPECT_FALSE(folder.object.isValid());
    EXPECT_EQ(identifier.name, "JMSourceListSelectionDidChange");
    EXPECT_EQ(identifier.object.toString(), "inbox");
    EXPECT_EQ(master().folderIdentifier(), "inbox");
}

TEST_F(SidebarTreeTest, SelectingTheInboxPostsOnceWhenItIsSelectedAndTwiceOtherwise)
{
    showSidebar();
    const QStringList once = {"CurrentFolderDidChange", "JMSourceListSelectionDidChange"};

    m_posted.clear();
    sidebar().selectInbox(nullptr);
    EXPECT_EQ(names(m_posted), once);

    list()->selectRowIndexes({2}, false);
    m_posted.clear();
    // Starts after row 2 is selected, so the captured lines belong to the selectInbox call.
    Log::Capture log;
    sidebar().selectInbox(nullptr);
    // Coming from another row, the pair is posted twice and both identifiers name the Inbox, so
    // observers must cope with a repeated notice.
    EXPECT_EQ(names(m_posted), once + once);
    for (const Posted &p : m_posted) {
        if (p.name == "JMSourceListSelectionDidChange") {
            EXPECT_EQ(p.object.toString(), "inbox");
        }
    }
    EXPECT_TRUE(log.lines().contains("slected 2"));
    EXPECT_TRUE(log.lines().contains("1"));

    // With a sender the selection stays and is announced once.
    list()->selectRowIndexes({3}, false);
    m_posted.clear();
    // A bare QObject is enough, as only the presence of a sender matters here.
    QObject sender;
    sidebar().selectInbox(&sender);
    EXPECT_EQ(names(m_posted), once);
    EXPECT_EQ(m_posted.back().object.toString(), "favorites");
    EXPECT_EQ(list()->selectedRow(), 3);
}

TEST_F(SidebarTreeTest, AFolderSelectionNamesTheFolderThenItsIdentifier)
{
    Folder *work = newFolder("Work");
    ASSERT_TRUE(context()->save());
    showSidebar();
    EXPECT_FALSE(sidebar().removeBtn()->isEnabled());
    m_posted.clear();
    // Looks the row up by title, because a folder's row number depends on the sorting.
    list()->selectRowIndexes({rowTitled("Work")}, false);
    ASSERT_EQ(m_posted.size(), 2u);
    EXPECT_EQ(m_posted[0].name, "CurrentFolderDidChange");
    EXPECT_EQ(m_posted[0].object.value<QObject *>(), work);
    EXPECT_EQ(m_posted[1].name, "JMSourceListSelectionDidChange");
    EXPECT_EQ(m_posted[1].object.toString(), FoldersViewController::getIdentifierForFolder(work));
    EXPECT_TRUE(sidebar().removeBtn()->isEnabled());
    EXPECT_EQ(master().currentFolder(), work);

    Log::Capture log;
    list()->selectRowIndexes({rowTitled("Yellow")}, false);
    EXPECT_FALSE(sidebar().removeBtn()->isEnabled());
    EXPECT_EQ(m_posted.back().object.toString(), "#feea3d");
    const QStringList lines = log.lines();
    // Must come before the order check: indexOf returns -1 for a missing line, and a colour line
    // at 0 would then still count as later.
    ASSERT_TRUE(lines.contains("folder (null)"));
    EXPECT_GT(lines.indexOf("#feea3d"), lines.indexOf("folder (null)"));
}

TEST_F(SidebarTreeTest, TheSettingsButtonAsksForThePreferences)
{
    showSidebar();
    QObject *asked = nullptr;
    int count = 0;
    QObject::connect(&sidebar(), &FoldersViewController::showPreferences,
                     [&](QObject *sender) { asked = sender, ++count; });
    // Finds the button by its object name, so renaming it in the view breaks this test.
    auto *button = sidebar().view()->findChild<QAbstractButton *>("settingsButton");
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(asked, button);
}

TEST_F(SidebarTreeTest, ThePlacedViewOutlivesItsController)
{
    showSidebar();
    // QPointer turns null when the list is deleted, which lets the test see whether it survived.
    QPointer<SourceList> outline = list();
    QWidget holder;
    // The new parent takes over ownership of the view, so it is no longer tied to the controller's
    // lifetime.
    sidebar().view()->setParent(&holder);
    // Called by hand to destroy the controller early. GoogleTest calls it again after the test, so
    // the fixture's TearDown must bear running twice.
    TearDown();
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->numberOfRows(), 0) << "the outline no longer asks the gone controller";
    outline->viewport()->repaint();
}
