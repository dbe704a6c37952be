/*
 * Runs X11HotKeyRegistrar against a real X server, with xdotool typing the keys and a second X
 * client watching what reaches a focused window. Together they show both sides of a grab: the
 * registrar emits hotKeyPressed with the id, and the other window does not see the key. Tests on
 * the fixture are skipped when no test display is named.
 */
#include "tests/shell/x11/X11Display.h"

#include "platform/shell/X11HotKeyRegistrar.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace {

// The key codes are the ones ShortcutRecord uses, not X keycodes: 0x26 is J and 0x28 is K. Option
// corresponds to Alt.
const ShortcutRecord kCtrlAltJ(0x26, ShortcutRecord::Control | ShortcutRecord::Option);
const ShortcutRecord kCtrlAltK(0x28, ShortcutRecord::Control | ShortcutRecord::Option);

class X11HotKeyRegistrarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed assertion in SetUp keeps the test body from running, so the tests can
        // use m_registrar without checking it.
        JM_REQUIRE_X11_DISPLAY();
        m_registrar = std::make_unique<X11HotKeyRegistrar>(X11Display::name());
        ASSERT_TRUE(m_registrar->isAvailable());
    }
    std::unique_ptr<X11HotKeyRegistrar> m_registrar;
};

// Stands outside the fixture because it needs no display and so runs everywhere.
TEST(X11HotKeyRegistrarOpenTest, ADisplayThatCannotBeOpenedIsUnavailable)
{
    X11HotKeyRegistrar registrar(":4711");
    EXPECT_FALSE(registrar.isAvailable());
    EXPECT_EQ(registrar.registerHotKey(1, kCtrlAltJ), HotKeyRegistrar::Result::Unavailable);
    X11HotKeyRegistrar none("");
    EXPECT_FALSE(none.isAvailable());
}

TEST_F(X11HotKeyRegistrarTest, APressAnywhereReachesTheGrabAndNotTheFocusedWindow)
{
    X11Display::OtherClient other;
    other.openFocusedWindow();
    ASSERT_EQ(m_registrar->registerHotKey(7, kCtrlAltJ), HotKeyRegistrar::Result::Registered);
    QSignalSpy pressed(m_registrar.get(), &HotKeyRegistrar::hotKeyPressed);
    ASSERT_TRUE(X11Display::xdotool({"key", "ctrl+alt+j"}));
    ASSERT_TRUE(pressed.wait(5000));
    EXPECT_EQ(pressed.first().first().toInt(), 7);
    // Checked after the signal has arrived, so the press has surely been handled. A passing check
    // takes the full wait of sawKeyPress.
    EXPECT_FALSE(other.sawKeyPress(XK_j));
}

TEST_F(X11HotKeyRegistrarTest, PressesWithCapsLockOrNumLockOnStillArrive)
{
    ASSERT_EQ(m_registrar->registerHotKey(1, kCtrlAltJ), HotKeyRegistrar::Result::Registered);
    QSignalSpy pressed(m_registrar.get(), &HotKeyRegistrar::hotKeyPressed);
    for (const char *lock : {"Caps_Lock", "Num_Lock"}) {
        // X matches a grab against the exact modifier state, and an active lock is part of that
        // state. The lock key is typed again at the end to switch it off, or it would stay on for
        // the next round and later tests.
        ASSERT_TRUE(X11Display::xdotool({"key", lock, "ctrl+alt+j", lock}));
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !pressed.isEmpty(); })) << lock;
        // Without this the press from the Caps Lock round would satisfy the Num Lock round.
        pressed.clear();
    }
}

TEST_F(X11HotKeyRegistrarTest, UnregisteringLetsTheKeyReachTheFocusedWindow)
{
    X11Display::OtherClient other;
    other.openFocusedWindow();
    ASSERT_EQ(m_registrar->registerHotKey(1, kCtrlAltJ), HotKeyRegistrar::Result::Registered);
    m_registrar->unregisterHotKey(1);
    QSignalSpy pressed(m_registrar.get(), &HotKeyRegistrar::hotKeyPressed);
    ASSERT_TRUE(X11Display::xdotool({"key", "ctrl+alt+j"}));
    EXPECT_TRUE(other.sawKeyPress(XK_j));
    EXPECT_TRUE(pressed.isEmpty());
}

TEST_F(X11HotKeyRegistrarTest, ACombinationAnotherClientHoldsIsReportedAndLeftToIt)
{
    X11Display::OtherClient other;
    // The other client must grab first: the X server refuses a combination to whoever asks second.
    ASSERT_TRUE(other.grabCtrlAlt(XK_k));
    EXPECT_EQ(m_registrar->registerHotKey(1, kCtrlAltK),
              HotKeyRegistrar::Result::HeldByAnotherProgram);
    EXPECT_EQ(m_registrar->registerHotKey(2, kCtrlAltJ), HotKeyRegistrar::Result::Registered)
        << "other combinations are free";
}

TEST_F(X11HotKeyRegistrarTest, OneCombinationForTwoOfOurIdsIsRefusedToTheSecond)
{
    ASSERT_EQ(m_registrar->registerHotKey(1, kCtrlAltJ), HotKeyRegistrar::Result::Registered);
    // The X server refuses a grab only when a different client holds it, so a duplicate on the
    // registrar's own connection has to be noticed by the registrar. The result is the same as for
    // a foreign grab.
    EXPECT_EQ(m_registrar->registerHotKey(2, kCtrlAltJ),
              HotKeyRegistrar::Result::HeldByAnotherProgram);
    QSignalSpy pressed(m_registrar.get(), &HotKeyRegistrar::hotKeyPressed);
    ASSERT_TRUE(X11Display::xdotool({"key", "ctrl+alt+j"}));
    ASSERT_TRUE(pressed.wait(5000));
    // The refused attempt must not have taken the combination away from id 1.
    EXPECT_EQ(pressed.first().first().toInt(), 1);
}

TEST_F(X11HotKeyRegistrarTest, ReRegisteringAnIdMovesItsGrab)
{
    X11Display::OtherClient other;
    other.openFocusedWindow();
    ASSERT_EQ(m_registrar->registerHotKey(1, kCtrlAltJ), HotKeyRegistrar::Result::Registered);
    // No unregisterHotKey in between: registering a known id again has to release its old
    // combination.
    ASSERT_EQ(m_registrar->registerHotKey(1, kCtrlAltK), HotKeyRegistrar::Result::Registered);
    QSignalSpy pressed(m_registrar.get(), &HotKeyRegistrar::hotKeyPressed);
    ASSERT_TRUE(X11Display::xdotool({"key", "ctrl+alt+j"}));
    EXPECT_TRUE(other.sawKeyPress(XK_j)) << "the old combination is free again";
    ASSERT_TRUE(X11Display::xdotool({"key", "ctrl+alt+k"}));
    // Proves the other half of the move: id 1 now answers to K.
    EXPECT_TRUE(pressed.wait(5000));
}

TEST_F(X11HotKeyRegistrarTest, SuperAndFunctionKeysAreGrabbedToo)
{
    // Command corresponds to the Super key, and 0x78 is F2.
    const ShortcutRecord superF2(0x78, ShortcutRecord::Command | ShortcutRecord::Shift);
    ASSERT_EQ(m_registrar->registerHotKey(3, superF2), HotKeyRegistrar::Result::Registered);
    QSignalSpy pressed(m_registrar.get(), &HotKeyRegistrar::hotKeyPressed);
    ASSERT_TRUE(X11Display::xdotool({"key", "super+shift+F2"}));
    ASSERT_TRUE(pressed.wait(5000));
    EXPECT_EQ(pressed.first().first().toInt(), 3);
}

} // namespace
