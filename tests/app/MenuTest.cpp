/*
 * Checks the menu items by their tags: that each has a handler, which are enabled or checked, and
 * what choosing one does. Sort modes use 100 to 400, themes 1000 to 1011, and -1 marks an item
 * that stays disabled. Triggering an item runs the delegate's handler, which stores the choice in
 * Defaults. Check marks follow only when the menus are validated, so tests call validateAll before
 * they read checkedTags.
 */
#include "tests/app/AppTestSupport.h"

#include "app/Themes.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"

#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace {

// Reaches submenus as well, because findChildren searches the whole tree below the menu bar.
void validateAll(MainInterface &ui)
{
    for (QMenu *menu : ui.menu.menuBar->findChildren<QMenu *>())
        MenuActions::validate(menu, &ui.delegate, &ui.delegate);
}

// Sorted, so that comparisons do not depend on the order in which the actions are found. Two
// checked items with the same tag would show up as two entries.
QList<int> checkedTags(MainInterface &ui)
{
    QList<int> tags;
    for (QAction *item : ui.window.findChildren<QAction *>()) {
        if (item->isChecked())
            tags.append(MenuActions::tag(item));
    }
    std::sort(tags.begin(), tags.end());
    return tags;
}

TEST(MenuTest, TheInterfaceCarriesEverySortAndThemeTagOnce)
{
    MainInterface ui;
    for (int tag : {100, 200, 300, 400})
        EXPECT_EQ(ui.actionsTagged(tag).size(), 1) << tag;
    for (int tag = 1000; tag <= 1011; ++tag)
        EXPECT_EQ(ui.actionsTagged(tag).size(), 1) << tag;
    // Exactly one item has this tag, so the test that looks it up below gets an unambiguous
    // result.
    EXPECT_EQ(ui.actionsTagged(-1).size(), 1);
}

TEST(MenuTest, EveryItemReachesAHandlerOfTheDelegateOrTheFocusedWidget)
{
    MainInterface ui;
    for (QAction *item : ui.window.findChildren<QAction *>()) {
        // Submenu entries, separators and actions without a name are not commands of their own and
        // need no handler.
        if (item->menu() || item->isSeparator() || item->objectName().isEmpty())
            continue;
        // Commands such as text editing go to the widget with the focus instead of the delegate;
        // those are marked with the firstResponder property.
        EXPECT_TRUE(MenuActions::targetHandles(&ui.delegate, item) ||
                    item->property("firstResponder").toBool())
            << item->objectName().toStdString();
    }
}

TEST(MenuTest, WithNothingStoredNoSortOrThemeItemIsChecked)
{
    MainInterface ui;
    validateAll(ui);
    EXPECT_TRUE(checkedTags(ui).isEmpty());
    for (QAction *item : ui.window.findChildren<QAction *>()) {
        // Leaves out the always disabled tag -1 and the items that the delegate does not handle.
        if (MenuActions::tag(item) != -1 && MenuActions::targetHandles(&ui.delegate, item)) {
            EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
        }
    }
}

TEST(MenuTest, TheAlwaysDisabledTagStaysDisabled)
{
    MainInterface ui;
    QAction *item = ui.actionsTagged(-1).value(0);
    ASSERT_NE(item, nullptr);
    // Enabled by hand first, so that finding it disabled afterwards proves that validation did it.
    item->setEnabled(true);
    validateAll(ui);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(ui.delegate.validateMenuItem(item));
}

TEST(MenuTest, ChoosingASortModeStoresItChecksOnlyItAndAnnouncesItOnce)
{
    MainInterface ui;
    int announcements = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver("ChangeNoteSortOrder", nullptr, &context,
                                                    [&](const Notification &) { ++announcements; });
    ui.actionsTagged(400).value(0)->trigger();
    EXPECT_EQ(Defaults::standard().objectForKey("SortModeDefaultsKey"), QVariant(qint64(400)));
    EXPECT_EQ(announcements, 1);
    // The handler has stored 400 but the check mark changes only on validation.
    validateAll(ui);
    EXPECT_EQ(checkedTags(ui), QList<int>{400});

    // The second choice must replace the first: the list holds 100 alone, not 100 and 400, and one
    // more announcement is made.
    ui.actionsTagged(100).value(0)->trigger();
    validateAll(ui);
    EXPECT_EQ(checkedTags(ui), QList<int>{100});
    EXPECT_EQ(announcements, 2);
}

TEST(MenuTest, ChoosingAThemeStoresItColoursTheWindowAndReloadsTheSidebar)
{
    MainInterface ui;
    RecordingOutline outline;
    ui.delegate.outline = &outline;
    // No launch is needed here: the handler itself stores 1006, colours the window and reloads the
    // sidebar once.
    ui.actionsTagged(1006).value(0)->trigger();
    EXPECT_EQ(Defaults::standard().integerForKey("CurrentThemeDefaultsKey"), 1006);
    EXPECT_EQ(ui.window.backgroundColor(), QColor("#313F4B"));
    EXPECT_EQ(outline.reloads, 1);
    validateAll(ui);
    EXPECT_EQ(checkedTags(ui), QList<int>{1006});
}

TEST(MenuTest, TheLastThemeIsAppliedButNeverChecked)
{
    MainInterface ui;
    // The colour of 1011 is applied as for the other themes, yet after validation the list of
    // checked tags is empty and not {1011}.
    ui.actionsTagged(1011).value(0)->trigger();
    validateAll(ui);
    EXPECT_EQ(ui.window.backgroundColor(), QColor("#8abeb7"));
    EXPECT_TRUE(checkedTags(ui).isEmpty());
}

struct ThemeCase {
    const char *name;
    qint64 stored;
    const char *colour; // null: the window's default background
};

class ThemeColourTest : public ::testing::TestWithParam<ThemeCase> {};

TEST_P(ThemeColourTest, StoredThemeGivesTheWindowItsColour)
{
    MainInterface ui;
    Defaults::standard().setInteger(GetParam().stored, "CurrentThemeDefaultsKey");
    // Called directly, so the colour depends on the stored number alone and no launch or menu item
    // is involved.
    ui.delegate.applyTheme();
    // A default-constructed QColor is invalid, which is how "no theme colour" is expressed. The
    // row for 1012 expects this value.
    const QColor expected = GetParam().colour ? QColor(GetParam().colour) : QColor();
    EXPECT_EQ(ui.window.backgroundColor(), expected);
    // Checks the lookup apart from the window, so a failure shows whether the colour itself or its
    // use is wrong.
    EXPECT_EQ(Themes::backgroundColor(GetParam().stored), expected);
}

// The rows cover both ends of the range: 0 and 999 get the colour of 1000, while 1012 gets none.
// Tag 1010 shares the colour of 1006.
INSTANTIATE_TEST_SUITE_P(
    Themes, ThemeColourTest,
    ::testing::Values(ThemeCase{"never_chosen", 0, "#ECECEC"},
                      ThemeCase{"below_range", 999, "#ECECEC"},
                      ThemeCase{"silver", 1000, "#ECECEC"}, ThemeCase{"white", 1001, "#ffffff"},
                      ThemeCase{"indigo", 1002, "#3C539A"}, ThemeCase{"ocean", 1003, "#1665AB"},
                      ThemeCase{"turquoise", 1004, "#22CFCE"},
                      ThemeCase{"mustard", 1005, "#EABF00"}, ThemeCase{"slate", 1006, "#313F4B"},
                      ThemeCase{"plum", 1007, "#8959a8"}, ThemeCase{"graphite", 1008, "#4d4d4c"},
                      ThemeCase{"cream", 1009, "#FDF7E2"},
                      ThemeCase{"night_as_slate", 1010, "#313F4B"},
                      ThemeCase{"sage", 1011, "#8abeb7"}, ThemeCase{"above_range", 1012, nullptr}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(MenuTest, AThemeAboveTheRangeRestoresTheDefaultBackground)
{
    MainInterface ui;
    // Read before a theme is applied, as the value that must come back at the end.
    const QColor initial = ui.window.palette().color(QPalette::Window);
    // A valid theme is applied first so that there is a colour to undo. Going straight to 1012
    // would prove nothing about the restoring.
    Defaults::standard().setInteger(1002, "CurrentThemeDefaultsKey");
    ui.delegate.applyTheme();
    Defaults::standard().setInteger(1012, "CurrentThemeDefaultsKey");
    ui.delegate.applyTheme();
    EXPECT_FALSE(ui.window.backgroundColor().isValid());
    EXPECT_EQ(ui.window.palette().color(QPalette::Window), initial);
}

} // namespace
