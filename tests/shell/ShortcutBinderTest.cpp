/*
 * Runs the real ShortcutBinder between a Defaults store in a temporary folder and a fake
 * registrar. Storing an archived record under a bound key makes the binder register that hot key
 * with the fake, with no wait in between. A press on the fake travels back as a signal, and the
 * bound action runs some time afterwards. Tests therefore check registrations at once but wait for
 * actions.
 */
#include "FakeHotKeyRegistrar.h"

#include "platform/foundation/Defaults.h"
#include "platform/shell/ShortcutBinder.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const ShortcutRecord kCtrlAltJ(0x26, ShortcutRecord::Control | ShortcutRecord::Option);
const ShortcutRecord kCtrlAltK(0x28, ShortcutRecord::Control | ShortcutRecord::Option);

class ShortcutBinderTest : public ::testing::Test {
protected:
    ShortcutBinderTest() : m_defaults(m_dir.filePath("defaults.cbor"))
    {
        // The raw pointer is taken before the move, because the binder owns the registrar from
        // then on.
        auto registrar = std::make_unique<FakeHotKeyRegistrar>();
        m_hotKeys = registrar.get();
        m_binder = std::make_unique<ShortcutBinder>(std::move(registrar), m_defaults);
    }

    void record(const ShortcutRecord &shortcut, const QString &key = "quicAddcustomShortcut")
    {
        m_defaults.setData(shortcut.archivedData(), key);
    }

    // Declaration order matters: the folder must exist before m_defaults gets its path, and
    // m_binder comes last so that it is destroyed while the defaults it refers to are still alive.
    QTemporaryDir m_dir;
    Defaults m_defaults;
    // Not owned; valid as long as m_binder lives.
    FakeHotKeyRegistrar *m_hotKeys = nullptr;
    std::unique_ptr<ShortcutBinder> m_binder;
};

TEST_F(ShortcutBinderTest, BindingRegistersTheStoredRecordAndFollowsItsChanges)
{
    record(kCtrlAltJ);
    int runs = 0;
    m_binder->bindShortcutWithDefaultsKey("quicAddcustomShortcut", [&] { ++runs; });
    EXPECT_TRUE(m_hotKeys->isRegistered(kCtrlAltJ));
    EXPECT_TRUE(m_binder->isRegistered("quicAddcustomShortcut"));

    // Replacing the stored record must release the old combination as well as take the new one.
    record(kCtrlAltK);
    EXPECT_FALSE(m_hotKeys->isRegistered(kCtrlAltJ));
    EXPECT_TRUE(m_hotKeys->isRegistered(kCtrlAltK));

    // Removing the value frees the hot key but keeps the binding, so a later recording would be
    // picked up again.
    m_defaults.removeObjectForKey("quicAddcustomShortcut");
    EXPECT_TRUE(m_hotKeys->registered.isEmpty());
    EXPECT_TRUE(m_binder->isBound("quicAddcustomShortcut"));
    EXPECT_EQ(runs, 0);
}

TEST_F(ShortcutBinderTest, APressRunsTheActionLaterOnTheMainThread)
{
    record(kCtrlAltJ);
    int runs = 0;
    m_binder->bindShortcutWithDefaultsKey("quicAddcustomShortcut", [&] { ++runs; });
    ASSERT_TRUE(m_hotKeys->press(kCtrlAltJ));
    // Still 0 straight after the press: the action must not run inside the registrar's signal.
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return runs == 1; }));
}

TEST_F(ShortcutBinderTest, BindingAgainReplacesTheActionAndKeepsTheHotKey)
{
    record(kCtrlAltJ);
    int first = 0;
    int second = 0;
    m_binder->bindShortcutWithDefaultsKey("quicAddcustomShortcut", [&] { ++first; });
    m_binder->bindShortcutWithDefaultsKey("quicAddcustomShortcut", [&] { ++second; });
    // The second bind must reuse or replace the first registration, not add another under a new
    // id.
    EXPECT_EQ(m_hotKeys->registered.size(), 1);
    m_hotKeys->press(kCtrlAltJ);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return second == 1; }));
    EXPECT_EQ(first, 0);
}

TEST_F(ShortcutBinderTest, BreakingUnregistersAndStopsFollowing)
{
    record(kCtrlAltJ);
    int runs = 0;
    m_binder->bindShortcutWithDefaultsKey("quicAddcustomShortcut", [&] { ++runs; });
    m_binder->breakBindingWithDefaultsKey("quicAddcustomShortcut");
    EXPECT_TRUE(m_hotKeys->registered.isEmpty());
    EXPECT_FALSE(m_binder->isBound("quicAddcustomShortcut"));
    record(kCtrlAltK);
    EXPECT_TRUE(m_hotKeys->registered.isEmpty()) << "a broken binding follows nothing";
    // Breaking a key that is no longer bound is allowed.
    m_binder->breakBindingWithDefaultsKey("quicAddcustomShortcut");
}

// The key is bound while nothing is stored, then given a record without a key, bytes that are no
// archive, and a string where data is expected. None of these counts as a problem to show the
// user, so the message stays empty.
TEST_F(ShortcutBinderTest, NoKeyAndUnreadableValuesRegisterNothing)
{
    m_binder->bindShortcutWithDefaultsKey("quicAddcustomShortcut", [] {});
    record(ShortcutRecord(-1, ShortcutRecord::Control));
    EXPECT_TRUE(m_hotKeys->registered.isEmpty());
    m_defaults.setData("not an archive", "quicAddcustomShortcut");
    EXPECT_TRUE(m_hotKeys->registered.isEmpty());
    m_defaults.setString("text", "quicAddcustomShortcut");
    EXPECT_TRUE(m_hotKeys->registered.isEmpty());
    EXPECT_TRUE(m_binder->problemForDefaultsKey("quicAddcustomShortcut").isEmpty());
}

TEST_F(ShortcutBinderTest, TwoKeysHoldTwoHotKeys)
{
    record(kCtrlAltJ);
    record(kCtrlAltK, "customShortcut");
    int quick = 0;
    int front = 0;
    m_binder->bindShortcutWithDefaultsKey("quicAddcustomShortcut", [&] { ++quick; });
    m_binder->bindShortcutWithDefaultsKey("customShortcut", [&] { ++front; });
    // Only the action bound to the pressed combination may run, so each key needs its own hot key
    // id.
    m_hotKeys->press(kCtrlAltK);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return front == 1; }));
    EXPECT_EQ(quick, 0);
}

TEST_F(ShortcutBinderTest, AConflictIsReportedAndClearedByTheNextRecording)
{
    m_hotKeys->heldElsewhere.append(kCtrlAltJ);
    m_binder->bindShortcutWithDefaultsKey("quicAddcustomShortcut", [] {});
    // Created after the bind, so it counts only what the recordings cause.
    QSignalSpy changes(m_binder.get(), &ShortcutBinder::bindingStateChanged);
    record(kCtrlAltJ);
    EXPECT_FALSE(m_binder->isRegistered("quicAddcustomShortcut"));
    EXPECT_EQ(m_binder->problemForDefaultsKey("quicAddcustomShortcut"),
              kCtrlAltJ.displayText() + " is already used by another program.");
    EXPECT_GE(changes.count(), 1);
    // This combination is free, so registering it succeeds and the old message must go.
    record(kCtrlAltK);
    EXPECT_TRUE(m_binder->problemForDefaultsKey("quicAddcustomShortcut").isEmpty());
}

TEST_F(ShortcutBinderTest, SuspendingLetsEveryHotKeyGoUntilResumed)
{
    record(kCtrlAltJ);
    m_binder->bindShortcutWithDefaultsKey("quicAddcustomShortcut", [] {});
    m_binder->setSuspended(true);
    EXPECT_TRUE(m_hotKeys->registered.isEmpty());
    // A change made while suspended registers nothing yet, but resuming must use it: Ctrl+Alt+K
    // comes back, not the combination held before.
    record(kCtrlAltK);
    EXPECT_TRUE(m_hotKeys->registered.isEmpty());
    m_binder->setSuspended(false);
    EXPECT_TRUE(m_hotKeys->isRegistered(kCtrlAltK));
}

TEST_F(ShortcutBinderTest, AnUnavailableDesktopSaysSo)
{
    // Set after the binder was built, so isAvailable must ask the registrar at the time of the
    // call.
    m_hotKeys->available = false;
    EXPECT_FALSE(m_binder->isAvailable());
    record(kCtrlAltJ);
    m_binder->bindShortcutWithDefaultsKey("quicAddcustomShortcut", [] {});
    EXPECT_EQ(m_binder->problemForDefaultsKey("quicAddcustomShortcut"),
              "Global shortcuts are not available on this desktop.");
}

} // namespace
