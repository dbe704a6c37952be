/*
 * Drives a ShortcutRecorder with simulated clicks and key presses and checks what it shows and
 * what it leaves in the defaults under its key. The fixture puts a FakeHotKeyRegistrar under the
 * shared ShortcutBinder before it creates the recorder, so no real hot key is grabbed. The
 * standard defaults and the shared binder outlive a single test, so both are reset on the way in
 * and on the way out.
 */
#include "FakeHotKeyRegistrar.h"

#include "platform/foundation/Defaults.h"
#include "platform/shell/ShortcutBinder.h"
#include "platform/shell/ShortcutRecorder.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("quicAddcustomShortcut");
const ShortcutRecord kCtrlAltJ(0x26, ShortcutRecord::Control | ShortcutRecord::Option);

class ShortcutRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Defaults::standard().removeObjectForKey(kKey);
        auto registrar = std::make_unique<FakeHotKeyRegistrar>();
        // The binder takes ownership of the registrar below, so this raw pointer is only for
        // looking at it and is dead once TearDown resets the binder.
        m_hotKeys = registrar.get();
        ShortcutBinder::resetSharedBinder(std::move(registrar));
        m_recorder = std::make_unique<ShortcutRecorder>();
        m_recorder->setAssociatedUserDefaultsKey(kKey);
        m_recorder->show();
    }
    void TearDown() override
    {
        // The recorder goes first, while the binder it was created under still exists.
        m_recorder.reset();
        ShortcutBinder::resetSharedBinder();
        Defaults::standard().removeObjectForKey(kKey);
    }

    std::optional<ShortcutRecord> stored() const
    {
        // A missing key reads as no value here, which the refused recording below relies on.
        return ShortcutRecord::fromArchive(Defaults::standard().dataForKey(kKey));
    }
    void clickRecord() { m_recorder->findChild<QPushButton *>("recordButton")->click(); }

    FakeHotKeyRegistrar *m_hotKeys = nullptr;
    std::unique_ptr<ShortcutRecorder> m_recorder;
};

TEST_F(ShortcutRecorderTest, ARecordedCombinationIsStoredAsARecordAtOnce)
{
    EXPECT_EQ(m_recorder->shortcutText(), "Record Shortcut");
    clickRecord();
    ASSERT_TRUE(m_recorder->isRecording());
    // The key goes to the recorder itself, not to the button that was clicked. Qt's Alt comes out
    // as Option in the record, and J as key code 0x26.
    QTest::keyClick(m_recorder.get(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(m_recorder->isRecording());
    EXPECT_EQ(stored(), kCtrlAltJ);
    EXPECT_EQ(m_recorder->shortcutText(), kCtrlAltJ.displayText());
    // A second Defaults on the same path reads the file, so this holds only if the recording was
    // written out and not just kept in memory.
    EXPECT_EQ(Defaults(Defaults::standard().filePath()).dataForKey(kKey), kCtrlAltJ.archivedData())
        << "synchronised";
}

TEST_F(ShortcutRecorderTest, EscapeCancelsAndKeepsTheStoredShortcut)
{
    Defaults::standard().setData(kCtrlAltJ.archivedData(), kKey);
    clickRecord();
    QTest::keyClick(m_recorder.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_recorder->isRecording());
    EXPECT_EQ(stored(), kCtrlAltJ);
}

TEST_F(ShortcutRecorderTest, BackspaceAndTheClearButtonRemoveTheRecording)
{
    Defaults::standard().setData(kCtrlAltJ.archivedData(), kKey);
    clickRecord();
    QTest::keyClick(m_recorder.get(), Qt::Key_Backspace);
    EXPECT_FALSE(Defaults::standard().objectForKey(kKey).isValid());
    EXPECT_EQ(m_recorder->shortcutText(), "Record Shortcut");

    // Stored again because Backspace has just removed it. This time no recording is running: the
    // button clears on its own.
    Defaults::standard().setData(kCtrlAltJ.archivedData(), kKey);
    m_recorder->findChild<QToolButton *>("clearButton")->click();
    EXPECT_FALSE(Defaults::standard().objectForKey(kKey).isValid());
}

TEST_F(ShortcutRecorderTest, APlainKeyIsRefusedWithAHintAndRecordingGoesOn)
{
    clickRecord();
    // Shift does not count as a modifier that makes a plain key acceptable.
    QTest::keyClick(m_recorder.get(), Qt::Key_J, Qt::ShiftModifier);
    EXPECT_TRUE(m_recorder->isRecording());
    EXPECT_FALSE(stored().has_value());
    EXPECT_EQ(m_recorder->problemText(), "Use Ctrl, Alt or Super with this key.");
    // Holding Ctrl on the way to a combination arrives as a key press of its own, so it must
    // neither store anything nor end the recording.
    QTest::keyClick(m_recorder.get(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(m_recorder->isRecording()) << "a modifier alone records nothing";
    QTest::keyClick(m_recorder.get(), Qt::Key_F5);
    EXPECT_EQ(stored(), ShortcutRecord(0x60, 0)) << "function keys need no modifier";
}

TEST_F(ShortcutRecorderTest, RecordingLetsOurHotKeysGoSoTheyCanBeTypedAgain)
{
    Defaults::standard().setData(kCtrlAltJ.archivedData(), "customShortcut");
    ShortcutBinder::sharedBinder().bindShortcutWithDefaultsKey("customShortcut", [] {});
    ASSERT_TRUE(m_hotKeys->isRegistered(kCtrlAltJ));
    clickRecord();
    // While the hot key stays grabbed its press would go to the grab and never reach the recorder.
    EXPECT_FALSE(m_hotKeys->isRegistered(kCtrlAltJ));
    QTest::keyClick(m_recorder.get(), Qt::Key_Escape);
    EXPECT_TRUE(m_hotKeys->isRegistered(kCtrlAltJ));
    // The fixture clears only kKey, so this one would leak into later tests.
    Defaults::standard().removeObjectForKey("customShortcut");
}

TEST_F(ShortcutRecorderTest, ShowsChangesOfItsKeyFromElsewhere)
{
    Defaults::standard().setData(kCtrlAltJ.archivedData(), kKey);
    EXPECT_EQ(m_recorder->shortcutValue(), kCtrlAltJ);
    EXPECT_EQ(m_recorder->shortcutText(), kCtrlAltJ.displayText());
    // The archive itself is present under the key; it is the key code of -1 that makes it count as
    // empty.
    Defaults::standard().setData(ShortcutRecord(-1, 0).archivedData(), kKey);
    EXPECT_FALSE(m_recorder->shortcutValue().has_value()) << "a negative key code is no shortcut";
    EXPECT_EQ(m_recorder->shortcutText(), "Record Shortcut");
}

} // namespace
