/*
 * Checks what applicationDidFinishLaunching puts in place, from defaults, store and theme to the
 * window's panes, the status item and the preferences. Each test builds its own MainInterface,
 * stores the settings it needs, launches, and then reads the result from the delegate or from
 * shared services. Settings that steer the launch must be stored before it runs. The shared
 * managed object context ties the parts together: the sidebar, the notes pane and the pad all get
 * the delegate's one.
 */
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

#include "app/DraftsPadViewController.h"
#include "app/ShortCutSettings.h"
#include "app/Themes.h"
#include "editor/CTextView.h"
#include "library/FoldersViewController.h"
#include "library/MasterViewController.h"
#include "platform/foundation/Defaults.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/shell/ActivationPolicy.h"
#include "platform/shell/CrashReporter.h"
#include "platform/shell/StatusItem.h"
#include "store/Note.h"
#include "store/PersistentStack.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(LaunchTest, RegistersTheShellDefaultsWithoutOverridingStoredValues)
{
    MainInterface ui;
    // Stored before the launch registers its defaults. Registered values only fill in where
    // nothing is stored, so 18 must remain.
    Defaults::standard().setInteger(18, "editorFontSize");
    ui.delegate.applicationDidFinishLaunching();

    Defaults &defaults = Defaults::standard();
    EXPECT_EQ(defaults.objectForKey("markdownEnabled"), QVariant(true));
    EXPECT_EQ(defaults.objectForKey("editorFontName"), QVariant(QString("Avenir")));
    EXPECT_EQ(defaults.integerForKey("editorFontSize"), 18) << "the user's value wins";
    EXPECT_EQ(defaults.objectForKey("hideDocIconKey"), QVariant(false));
    EXPECT_EQ(defaults.objectForKey("NSApplicationCrashOnExceptions"), QVariant(true));
}

TEST(LaunchTest, SetsUpTheStoreOnceAndTakesItsContext)
{
    MainInterface ui;
    ui.delegate.applicationDidFinishLaunching();
    ASSERT_NE(ui.delegate.persistentStack(), nullptr);
    // Comparing with the shared instance shows that the delegate did not build a second stack,
    // which would have a context of its own.
    EXPECT_EQ(ui.delegate.persistentStack(), PersistentStack::sharedInstance());
    EXPECT_EQ(ui.delegate.managedObjectContext(),
              PersistentStack::sharedInstance()->managedObjectContext());
}

TEST(LaunchTest, BecomesTheWindowsAndTheSplitViewsDelegate)
{
    MainInterface ui;
    // Read before the launch as well, so that the true value below can be put down to the launch.
    EXPECT_FALSE(ui.delegate.splitDelegateON());
    ui.delegate.applicationDidFinishLaunching();
    EXPECT_EQ(ui.window.delegate(), &ui.delegate);
    EXPECT_EQ(ui.menu.splitView->delegate(), &ui.delegate);
    EXPECT_TRUE(ui.menu.splitView->isVertical());
    EXPECT_TRUE(ui.delegate.splitDelegateON());
}

TEST(LaunchTest, StartsTheCrashReporterAsTheSettingSays)
{
    MainInterface ui;
    // The registered default is true, as the defaults test above shows, so storing false proves
    // that the stored value reaches the crash reporter.
    Defaults::standard().setBool(false, "NSApplicationCrashOnExceptions");
    ui.delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(CrashReporter::isStarted());
    EXPECT_FALSE(CrashReporter::crashesOnExceptions());
    EXPECT_EQ(CrashReporter::reportFolder(), CrashReporter::defaultReportFolder());
}

TEST(LaunchTest, AppliesTheStoredThemeAndFocusesTheSidebar)
{
    MainInterface ui;
    // Takes the sidebar's place and counts reloads. It must be assigned before the launch, which
    // reloads the sidebar and gives it the focus.
    RecordingOutline outline(&ui.window);
    ui.delegate.outline = &outline;
    outline.setFocusPolicy(Qt::StrongFocus);
    Defaults::standard().setInteger(1003, "CurrentThemeDefaultsKey");
    ui.delegate.applicationDidFinishLaunching();
    // A widget has keyboard focus only once its window is active, which comes with some delay
    // after show(). The check below therefore waits instead of reading the focus at once.
    ui.window.show();
    EXPECT_EQ(ui.window.backgroundColor(), QColor("#1665AB"));
    EXPECT_EQ(outline.reloads, 1);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return outline.hasFocus(); }));
}

TEST(LaunchTest, HideDocIconChoosesTheAccessoryPolicyOnlyAtLaunch)
{
    MainInterface ui;
    Defaults::standard().setBool(true, "hideDocIconKey");
    ui.delegate.applicationDidFinishLaunching();
    EXPECT_EQ(ActivationPolicy::activationPolicy(), ActivationPolicy::Policy::Accessory);
    // The policy is chosen during launch only, so changing the setting afterwards leaves the
    // running application as an accessory.
    Defaults::standard().setBool(false, "hideDocIconKey");
    EXPECT_EQ(ActivationPolicy::activationPolicy(), ActivationPolicy::Policy::Accessory)
        << "a change shows at the next launch";
}

TEST(LaunchTest, PutsTheSidebarAndTheNotesPaneSideBySideWithTheSharedContext)
{
    MainInterface ui;
    ui.delegate.applicationDidFinishLaunching();
    MasterViewController *notes = ui.delegate.masterViewController();
    FoldersViewController *folders = ui.delegate.foldersViewController();
    ASSERT_NE(notes, nullptr);
    ASSERT_NE(folders, nullptr);
    EXPECT_EQ(notes->managedObjectContext(), ui.delegate.managedObjectContext());
    EXPECT_EQ(folders->managedObjectContext(), ui.delegate.managedObjectContext());
    EXPECT_EQ(folders->masterView(), notes);
    // The order matters: the first subview of a vertical split is the left one, so the sidebar
    // must come before the notes pane.
    EXPECT_EQ(ui.menu.splitView->subviews(), (QList<QWidget *>{folders->view(), notes->view()}));

    ui.window.show();
    // The panes get their final geometry when the window is laid out, so the widths are read after
    // it has been exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ui.window));
    EXPECT_EQ(folders->view()->width(), 200);
    // QRect::right() is left + width - 1, so a pane that ends at the split view's edge gives one
    // less than its width: 899 for a split view 900 wide.
    EXPECT_EQ(notes->view()->geometry().right(), ui.menu.splitView->width() - 1);
}

TEST(LaunchTest, PresentsThePadWithTheSharedContextAndCreatesThePreferencesController)
{
    MainInterface ui;
    ui.delegate.applicationDidFinishLaunching();
    StatusItem &item = StatusItem::sharedInstance();
    EXPECT_TRUE(item.isPresented());
    EXPECT_EQ(item.windowTransition(), StatusItem::WindowTransition::SlideAndFade);
    // The cast gives null when the status item shows another kind of controller, and the assertion
    // below then stops the test before the pointer is used.
    auto *pad = qobject_cast<DraftsPadViewController *>(item.contentViewController());
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->managedObjectContext(), ui.delegate.managedObjectContext());
    ASSERT_NE(ui.delegate.shortCutSettings(), nullptr);
    // The controller exists from launch on, but its window is created only when it is first asked
    // to show.
    EXPECT_FALSE(ui.delegate.shortCutSettings()->isWindowLoaded());
}

TEST(LaunchTest, ThePreferencesOpenFromTheMenuTheSidebarAndThePad)
{
    MainInterface ui;
    ui.delegate.applicationDidFinishLaunching();
    ShortCutSettings *settings = ui.delegate.shortCutSettings();
    ui.action("showPreferences")->trigger();
    ASSERT_TRUE(settings->isWindowLoaded());
    EXPECT_TRUE(settings->window()->isVisible());
    EXPECT_EQ(ui.delegate.shortCutSettings(), settings) << "one controller for the run";

    // Hidden before each further route, so that a visible window proves this route and not the one
    // before it.
    settings->window()->hide();
    // The signal is emitted directly, which tests the connection made at launch rather than the
    // button behind it.
    emit ui.delegate.foldersViewController()->showPreferences(nullptr);
    EXPECT_TRUE(settings->window()->isVisible());

    settings->window()->hide();
    auto *pad = qobject_cast<DraftsPadViewController *>(
        StatusItem::sharedInstance().contentViewController());
    emit pad->showPreferences(nullptr);
    EXPECT_TRUE(settings->window()->isVisible());
}

TEST(LaunchTest, TheFirstRunCreatesTheSampleNotesOnceAndAMenuCommandReachesThem)
{
    {
        MainInterface ui;
        ui.delegate.applicationDidFinishLaunching();
        EXPECT_EQ(Defaults::standard().integerForKey("SortModeDefaultsKey"), 400);
        const auto count =
            ui.delegate.managedObjectContext()->countForFetchRequest(FetchRequest("Note"));
        // A failed count becomes -1, which cannot be mistaken for a real number of notes.
        EXPECT_EQ(count.value_or(-1), 2);

        // The formatting commands reach the notes window's own editor.
        CTextView *editor = ui.delegate.masterViewController()->noteTextView();
        const QString before = editor->string();
        // An empty selection at position 0 puts the command on the first line, so the whole text
        // changes only by the "# " in front.
        editor->setSelectedRange({0, 0});
        ui.action("convertToH1")->trigger();
        EXPECT_EQ(editor->string(), "# " + before);
    }
}
