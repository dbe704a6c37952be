/*
 * Checks whether the application may quit and what becomes of unsaved changes. The fixture
 * launches the application and installs an error presenter that records each message and answers
 * with resolves. Without changes quitting goes ahead, and pending changes are saved first. When
 * the save fails, a resolved presentation cancels quitting, and otherwise an alert lets the user
 * choose. The last tests close the window, which hides the application or, with a setting, quits
 * through the same decision.
 */
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

#include "platform/foundation/Defaults.h"
#include "platform/foundation/Editor.h"
#include "platform/foundation/Log.h"
#include "platform/recordstore/ManagedObject.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/recordstore/UndoManager.h"
#include "store/PersistentStack.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Reply = ApplicationDelegate::TerminateReply;

// An editor holding an edit it will not hand in.
class StubbornEditor : public Editor {
public:
    bool commitEditing() override { return false; }
    void discardEditing() override {}
};

class QuitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui.delegate.applicationDidFinishLaunching();
        // The lambda reads resolves when it is called, so a test may still change the answer after
        // SetUp.
        Application::shared().setErrorPresenter([this](const QString &description) {
            presented.append(description);
            return resolves;
        });
    }

    // Follows the delegate, so after useUnsavableContext() it returns the context whose saves
    // fail.
    ManagedObjectContext *context() { return ui.delegate.managedObjectContext(); }

    // A context whose saves fail: its store file is not a store, so it could not be opened.
    void useUnsavableContext()
    {
        QFile file(brokenStoreFolder.filePath("PageletCloud.sqlite"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a database file, not at all");
        file.close();
        brokenStack = std::make_unique<PersistentStack>(brokenStoreFolder.path());
        unsavable = brokenStack->managedObjectContext();
        ui.delegate.setManagedObjectContext(unsavable);
        // The new note gives the context something to save; without changes quitting would go
        // ahead without trying.
        note = unsavable->insertNewObjectForEntityForName("Note");
        ASSERT_NE(note, nullptr);
    }

    // Counts through a new stack on the shared store's folder, so only saved notes are included. A
    // failed count gives -1.
    int notesOnDisk()
    {
        PersistentStack fresh(
            QFileInfo(PersistentStack::sharedInstance()->localStoreURL().toLocalFile())
                .absolutePath());
        return int(
            fresh.managedObjectContext()->countForFetchRequest(FetchRequest("Note")).value_or(-1));
    }

    MainInterface ui;
    QTemporaryDir brokenStoreFolder;
    std::unique_ptr<PersistentStack> brokenStack;
    // Belongs to brokenStack, as does the note below.
    ManagedObjectContext *unsavable = nullptr;
    ManagedObject *note = nullptr;
    QStringList presented;
    // The presenter's answer. True means the failure was dealt with and quitting is cancelled;
    // false leads on to the alert.
    bool resolves = false;
};

TEST_F(QuitTest, WithoutChangesTheApplicationQuitsAtOnce)
{
    EXPECT_EQ(ui.delegate.applicationShouldTerminate(Application::shared()), Reply::TerminateNow);
    EXPECT_TRUE(presented.isEmpty());
}

TEST_F(QuitTest, PendingChangesAreSavedBeforeQuitting)
{
    // The launch may already have created notes, so the test compares with this count and not with
    // a fixed number.
    const int before = notesOnDisk();
    context()->insertNewObjectForEntityForName("Note")->setValue(QString("kept"), "noteText");
    EXPECT_EQ(ui.delegate.applicationShouldTerminate(Application::shared()), Reply::TerminateNow);
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_EQ(notesOnDisk(), before + 1);
}

TEST_F(QuitTest, AFailedSaveThatThePresentationResolvesKeepsRunning)
{
    useUnsavableContext();
    resolves = true;
    EXPECT_EQ(ui.delegate.applicationShouldTerminate(Application::shared()),
              Reply::TerminateCancel);
    EXPECT_EQ(presented.size(), 2) << "the save action, then the decision, present the failure";
}

TEST_F(QuitTest, QuitAnywayQuitsWithoutTheChanges)
{
    useUnsavableContext();
    QString shown;
    // The answer must be set up beforehand, because the alert appears inside the call below. The
    // text shown is both parts of the alert joined by a line break.
    MainInterface::answerNextAlert("Quit anyway", &shown);
    EXPECT_EQ(ui.delegate.applicationShouldTerminate(Application::shared()), Reply::TerminateNow);
    EXPECT_EQ(shown,
              "Could not save changes while quitting. Quit anyway?\n"
              "Quitting now will lose any changes you have made since the last successful save");
}

TEST_F(QuitTest, CancelKeepsRunningWithTheChangesInMemory)
{
    useUnsavableContext();
    note->setValue(QString("unsaved"), "noteText");
    MainInterface::answerNextAlert("Cancel");
    EXPECT_EQ(ui.delegate.applicationShouldTerminate(Application::shared()),
              Reply::TerminateCancel);
    // Cancelling discards nothing: the note stays pending with its text, so the user can go on
    // working.
    EXPECT_TRUE(unsavable->hasChanges());
    EXPECT_EQ(note->valueForKey("noteText").toString(), "unsaved");
}

TEST_F(QuitTest, AnEditThatCannotBeCommittedCancelsQuittingWithALogLine)
{
    StubbornEditor editor;
    // Registers the editor with the context, which makes the commit before saving fail because
    // commitEditing() returns false.
    context()->objectDidBeginEditing(&editor);
    Log::Capture log;
    EXPECT_EQ(ui.delegate.applicationShouldTerminate(Application::shared()),
              Reply::TerminateCancel);
    // Two lines are expected, as the save action tries to commit first and the quit decision then
    // tries again and gives up.
    EXPECT_TRUE(log.contains("AppDelegate:saveAction: unable to commit editing before saving"));
    EXPECT_TRUE(log.contains(
        "AppDelegate:applicationShouldTerminate: unable to commit editing to terminate"));
    // The editor is local to this test while the context lives on, so it is taken off before it
    // goes out of scope.
    context()->objectDidEndEditing(&editor);
}

TEST_F(QuitTest, WillTerminateSavesOnceMore)
{
    const int before = notesOnDisk();
    context()->insertNewObjectForEntityForName("Note")->setValue(QString("last"), "noteText");
    // This path saves without asking for a decision, which catches changes made after the decision
    // to quit.
    ui.delegate.applicationWillTerminate();
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_EQ(notesOnDisk(), before + 1);
}

TEST_F(QuitTest, TheQuitItemRunsTheDecisionAndEndsTheRunOnlyWhenItSaysSo)
{
    useUnsavableContext();
    MainInterface::answerNextAlert("Cancel");
    ui.action("terminate")->trigger();
    EXPECT_FALSE(Application::shared().isTerminating());

    // Back to the shared context, which has no pending changes, so the same menu item now ends the
    // run without an alert.
    ui.delegate.setManagedObjectContext(PersistentStack::sharedInstance()->managedObjectContext());
    ui.action("terminate")->trigger();
    EXPECT_TRUE(Application::shared().isTerminating());
}

TEST_F(QuitTest, UndoAndRedoReachTheContextsUndoManager)
{
    ManagedObject *created = context()->insertNewObjectForEntityForName("Note");
    created->setValue(QString("first"), "noteText");
    // Ends the first undo step after the insertion and "first". Otherwise "second" would join the
    // same step, and one undo would take back all of it.
    context()->undoManager()->endGroup();
    created->setValue(QString("second"), "noteText");
    context()->undoManager()->endGroup();
    EXPECT_EQ(ui.delegate.windowWillReturnUndoManager(ui.window), context()->undoManager());
    ui.action("undo")->trigger();
    EXPECT_EQ(created->valueForKey("noteText").toString(), "first");
    ui.action("redo")->trigger();
    EXPECT_EQ(created->valueForKey("noteText").toString(), "second");
}

TEST(WindowCloseTest, ClosingHidesTheApplicationAndKeepsTheWindow)
{
    MainInterface ui;
    ui.delegate.applicationDidFinishLaunching();
    ui.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ui.window));
    // close() returns false when the widget refuses the close event. The window is kept and the
    // whole application is hidden, so activating it below brings the window back.
    EXPECT_FALSE(ui.window.close());
    EXPECT_TRUE(Application::shared().isHidden());
    EXPECT_FALSE(ui.window.isVisible());
    EXPECT_FALSE(Application::shared().isTerminating());

    Application::shared().activateIgnoringOtherApps(true);
    EXPECT_TRUE(ui.window.isVisible());
}

TEST(WindowCloseTest, WithQuitOnCloseClosingQuitsThroughTheDecision)
{
    MainInterface ui;
    ui.delegate.applicationDidFinishLaunching();
    // Stored after the launch, so the setting is read when the window closes and not at startup.
    Defaults::standard().setBool(true, "quitWhenClosingEnabledKey");
    ui.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ui.window));
    Log::Capture log;
    // Now the close is accepted, because the quit decision finds nothing that holds it back.
    EXPECT_TRUE(ui.window.close());
    EXPECT_TRUE(Application::shared().isTerminating());
    EXPECT_TRUE(log.contains("cerrando"));
}

} // namespace
