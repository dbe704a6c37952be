/*
 * Drives the settings object through its visible effects: values in Defaults, bindings in the
 * shared ShortcutBinder, combinations held by a fake registrar, posted notifications, widgets in
 * the window and the autostart entry. The fixture clears the stored keys and installs new shared
 * objects first; the settings object itself appears at the first settings() call, so whatever a
 * test stores before that call plays the part of an earlier run. After it, a test writes to
 * Defaults or calls an action with a control as sender, then reads the effect. Two parameterised
 * suites repeat one body over the check boxes and over both directions of a login item failure.
 */
#include "app/ShortCutSettings.h"

#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/shell/LoginItem.h"
#include "platform/shell/ShortcutBinder.h"
#include "platform/shell/ShortcutRecorder.h"
#include "platform/shell/StatusItem.h"
#include "platform/ui/ViewController.h"
#include "tests/shell/FakeHotKeyRegistrar.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The key code comes first, then the modifiers as a mask. Two different records let a test change
// one shortcut and see that the other stays registered.
const ShortcutRecord kCtrlAltJ(0x26, ShortcutRecord::Control | ShortcutRecord::Option);
const ShortcutRecord kSuperF2(0x78, ShortcutRecord::Command);

// SetUp removes exactly these keys, so a key that a new test stores has to be added here, or its
// value carries over into the next test. The spelling of each entry is the stored one and must
// match the code under test.
const char *const kKeys[] = {
    "quickAddEnabledKey", "customShortcutEnabled", "quitWhenClosingEnabledKey",
    "hideDocIconKey",     "markdownEnabled",       "nvAltModeEnabledKey",
    "editorFontName",     "editorFontSize",        "selectedMarkdownStyleKey",
    "customShortcut",     "quicAddcustomShortcut"};

// Holds the process-wide objects the settings work with. They are shared between tests, so SetUp
// replaces them and TearDown takes them down again in a fixed order.
class ShortCutSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removing a key drops only the stored value; a registered default then shows through
        // again.
        for (const char *key : kKeys)
            Defaults::standard().removeObjectForKey(key);
        // Registered values answer only while nothing is stored: markdownEnabled reads true until
        // a test stores false. The two shortcut switches are not in this list, because creating
        // the settings object registers them.
        Defaults::standard().registerDefaults({{"markdownEnabled", true},
                                               {"editorFontName", "Avenir"},
                                               {"editorFontSize", 14},
                                               {"hideDocIconKey", false}});
        auto registrar = std::make_unique<FakeHotKeyRegistrar>();
        // The binder takes ownership on the next line, so the pointer has to be taken before the
        // move. It must not be used once the binder has been reset again.
        m_hotKeys = registrar.get();
        ShortcutBinder::resetSharedBinder(std::move(registrar));
        auto content = std::make_unique<ViewController>();
        // The fixture keeps ownership of this widget and hands the controller a plain pointer, so
        // the widget has to outlive the status item that holds the controller.
        m_padView = std::make_unique<QWidget>();
        m_padView->resize(200, 100);
        content->setView(m_padView.get());
        // Gives the quick note shortcut a pad to open; its test watches isStatusItemWindowShown on
        // this shared item.
        StatusItem::sharedInstance().presentStatusItemWithImage(QIcon(), std::move(content));
        // The autostart entry is a file of its own, which clearing the keys above does not touch.
        // A failed removal because no entry exists is the normal case and is ignored.
        QFile::remove(LoginItem::entryPath(ShortCutSettings::kHelperIdentifier));
    }

    // The order matters: the settings object goes while the status item and binder it worked with
    // are still there, and the status item goes before the pad widget its controller points to.
    void TearDown() override
    {
        m_settings.reset();
        StatusItem::resetSharedInstance();
        m_padView.reset();
        ShortcutBinder::resetSharedBinder();
        // An observer left behind would run at a later test's post, with references to locals of a
        // test that has already returned.
        for (const ObserverToken token : m_observers)
            NotificationCenter::defaultCenter().removeObserver(token);
    }

    // Creates the object on first use, so the first call in a test stands for the launch. Later
    // calls return the same object until TearDown drops it.
    ShortCutSettings &settings()
    {
        if (!m_settings)
            m_settings = std::make_unique<ShortCutSettings>();
        return *m_settings;
    }

    // Counts the posts of `name`, keeping the last object.
    int *countPosts(const QString &name, QVariant *lastObject = nullptr)
    {
        // The lambda and m_counts share the counter. The plain pointer returned to the test
        // therefore stays valid for the fixture's whole life, even after the observer is removed.
        auto count = std::make_shared<int>(0);
        m_counts.push_back(count);
        m_observers.push_back(NotificationCenter::defaultCenter().addObserver(
            name, nullptr, nullptr, [count, lastObject](const Notification &n) {
                ++*count;
                if (lastObject)
                    *lastObject = n.object;
            }));
        return count.get();
    }

    // Stands for a user recording a combination. Once the settings object exists, the binder
    // reacts within this call, which is why tests read the registrar on the very next line.
    static void record(const ShortcutRecord &shortcut, const char *key)
    {
        Defaults::standard().setData(shortcut.archivedData(), key);
    }

    // The value another run reads from the defaults file.
    static QVariant stored(const char *key)
    {
        // A second Defaults on the same file sees what has reached the disk, not what the standard
        // object holds in memory, so a value set but never synchronised is noticed.
        Defaults reader(Defaults::standard().filePath());
        return reader.objectForKey(key);
    }

    FakeHotKeyRegistrar *m_hotKeys = nullptr;
    std::unique_ptr<QWidget> m_padView;
    std::unique_ptr<ShortCutSettings> m_settings;
    std::vector<ObserverToken> m_observers;
    std::vector<std::shared_ptr<int>> m_counts;
};

// Runs `inspect` on the next modal message box and closes it.
void answerNextAlert(const std::function<void(QMessageBox *)> &inspect)
{
    // A modal box keeps its caller inside a nested event loop, so the answer has to be scheduled
    // before the call that opens it. The timer then fires inside that loop.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // No modal widget yet, or one that is not a message box, gives null here; the timer simply
        // tries again 10 ms later.
        if (!box)
            return;
        inspect(box);
        // Clicking the button ends the modal loop and lets the blocked caller go on. The timer is
        // removed with deleteLater because it is still emitting the signal that runs this lambda.
        box->buttons().value(0)->click();
        poll->deleteLater();
    });
    poll->start(10);
}

// Binding and registering are separate steps: both keys are bound at creation, but without a
// recording there is no combination to hand to the registrar.
TEST_F(ShortCutSettingsTest, CreationRegistersTheSwitchesAndBindsBothShortcuts)
{
    settings();
    EXPECT_TRUE(Defaults::standard().boolForKey("quickAddEnabledKey"));
    EXPECT_TRUE(Defaults::standard().boolForKey("customShortcutEnabled"));
    EXPECT_FALSE(Defaults::standard().boolForKey("quitWhenClosingEnabledKey"));
    EXPECT_TRUE(ShortcutBinder::sharedBinder().isBound("customShortcut"));
    EXPECT_TRUE(ShortcutBinder::sharedBinder().isBound("quicAddcustomShortcut"));
    EXPECT_TRUE(m_hotKeys->registered.isEmpty()) << "no shortcut until one is recorded";
    EXPECT_FALSE(settings().isWindowLoaded()) << "the window loads when first shown";
}

TEST_F(ShortCutSettingsTest, ARecordedQuickNoteShortcutOpensThePad)
{
    settings();
    record(kCtrlAltJ, "quicAddcustomShortcut");
    ASSERT_TRUE(m_hotKeys->isRegistered(kCtrlAltJ));
    ASSERT_TRUE(m_hotKeys->press(kCtrlAltJ));
    // This must be checked before anything runs the event loop, since the queued action would then
    // have opened the pad already.
    EXPECT_FALSE(StatusItem::sharedInstance().isStatusItemWindowShown())
        << "the action runs later, on the main queue";
    EXPECT_TRUE(TestSupport::waitUntil(
        [] { return StatusItem::sharedInstance().isStatusItemWindowShown(); }));
}

TEST_F(ShortCutSettingsTest, ARecordedBringToFrontShortcutActivatesTheMainWindow)
{
    // The test never shows this window itself, so it can become visible only through the
    // shortcut's action.
    QMainWindow mainWindow;
    settings();
    record(kSuperF2, "customShortcut");
    ASSERT_TRUE(m_hotKeys->press(kSuperF2));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return mainWindow.isVisible(); }));
}

TEST_F(ShortCutSettingsTest, SwitchingOffUnregistersAtOnceAndOnAgainOrResetRegistersAgain)
{
    settings();
    record(kSuperF2, "customShortcut");
    record(kCtrlAltJ, "quicAddcustomShortcut");
    ASSERT_TRUE(m_hotKeys->isRegistered(kSuperF2));

    // Switching off drops both the binding and the registration before setBool returns; no event
    // loop runs between the write and the checks.
    Defaults::standard().setBool(false, "customShortcutEnabled");
    EXPECT_FALSE(m_hotKeys->isRegistered(kSuperF2));
    EXPECT_FALSE(ShortcutBinder::sharedBinder().isBound("customShortcut"));
    EXPECT_TRUE(m_hotKeys->isRegistered(kCtrlAltJ)) << "the other shortcut is left alone";
    Defaults::standard().setBool(true, "customShortcutEnabled");
    EXPECT_TRUE(m_hotKeys->isRegistered(kSuperF2));

    Defaults::standard().setBool(false, "quickAddEnabledKey");
    EXPECT_FALSE(m_hotKeys->isRegistered(kCtrlAltJ));
    // Creation registered true, the line above stored false over it, and removing the stored value
    // uncovers true again. The removal has to count as a change, just like a setBool call.
    Defaults::standard().removeObjectForKey("quickAddEnabledKey");
    EXPECT_TRUE(m_hotKeys->isRegistered(kCtrlAltJ)) << "a reset goes back to the registered true";
}

TEST_F(ShortCutSettingsTest, ASwitchStoredOffBeforeLaunchBindsNothing)
{
    // Both values are stored before the first settings() call, so this covers the state read at
    // creation, where the previous test covers changes made later.
    Defaults::standard().setBool(false, "quickAddEnabledKey");
    record(kCtrlAltJ, "quicAddcustomShortcut");
    settings();
    EXPECT_FALSE(ShortcutBinder::sharedBinder().isBound("quicAddcustomShortcut"));
    EXPECT_FALSE(m_hotKeys->isRegistered(kCtrlAltJ));
}

TEST_F(ShortCutSettingsTest, RemovingARecordingUnregistersWhileTheSwitchStaysOn)
{
    settings();
    record(kCtrlAltJ, "quicAddcustomShortcut");
    // The reverse of switching off: the combination is released but the key stays bound, so a new
    // recording can register without the switch being touched.
    Defaults::standard().removeObjectForKey("quicAddcustomShortcut");
    EXPECT_FALSE(m_hotKeys->isRegistered(kCtrlAltJ));
    EXPECT_TRUE(Defaults::standard().boolForKey("quickAddEnabledKey"));
    EXPECT_TRUE(ShortcutBinder::sharedBinder().isBound("quicAddcustomShortcut"));
}

TEST_F(ShortCutSettingsTest, TheRecordersAreTiedToTheirKeys)
{
    record(kCtrlAltJ, "quicAddcustomShortcut");
    // Loads the window, which creation leaves unloaded; the recorder views are read only
    // afterwards.
    settings().window();
    EXPECT_EQ(settings().quickAddShortcutView()->associatedUserDefaultsKey(),
              "quicAddcustomShortcut");
    EXPECT_EQ(settings().customShortcutView()->associatedUserDefaultsKey(), "customShortcut");
    EXPECT_EQ(settings().quickAddShortcutView()->shortcutValue(), kCtrlAltJ);
    // Nothing was recorded under this key, so the recorder has to give an empty optional rather
    // than some default combination.
    EXPECT_FALSE(settings().customShortcutView()->shortcutValue().has_value());
}

TEST_F(ShortCutSettingsTest, ACombinationHeldElsewhereIsReportedInTheRecorder)
{
    // Has to be in place before the recording below, because the attempt to register happens
    // during that store.
    m_hotKeys->heldElsewhere.append(kCtrlAltJ);
    settings().window();
    record(kCtrlAltJ, "quicAddcustomShortcut");
    EXPECT_FALSE(ShortcutBinder::sharedBinder().isRegistered("quicAddcustomShortcut"));
    EXPECT_EQ(settings().quickAddShortcutView()->problemText(),
              kCtrlAltJ.displayText() + " is already used by another program.");
    // Recording a free combination under the same key must also clear the message left by the
    // refused one.
    record(kSuperF2, "quicAddcustomShortcut");
    EXPECT_EQ(settings().quickAddShortcutView()->problemText(), "");
}

// One row per check box action. Each action takes its sender as an argument, so the test can pass
// a loose box instead of the one in the window.
struct CheckBoxCase {
    const char *name;
    const char *key;
    void (ShortCutSettings::*action)(QObject *);
};

class ShortCutSettingsCheckBoxTest : public ShortCutSettingsTest,
                                     public ::testing::WithParamInterface<CheckBoxCase> {};

TEST_P(ShortCutSettingsCheckBoxTest, OnlyTheOnStateStoresTrueAndItIsWrittenAtOnce)
{
    QCheckBox box;
    box.setTristate(true);
    // Qt::PartiallyChecked has the value 1, so turning the state straight into a bool would store
    // true for it. It follows Checked, so the action has to overwrite the stored true with false,
    // not merely leave the key alone.
    const std::pair<Qt::CheckState, bool> states[] = {
        {Qt::Checked, true}, {Qt::PartiallyChecked, false}, {Qt::Unchecked, false}};
    for (const auto &[state, expected] : states) {
        box.setCheckState(state);
        (settings().*GetParam().action)(&box);
        EXPECT_EQ(Defaults::standard().objectForKey(GetParam().key), QVariant(expected)) << state;
        EXPECT_EQ(stored(GetParam().key), QVariant(expected)) << "synchronised, " << state;
    }
}

const CheckBoxCase kCheckBoxes[] = {
    {"markdown", "markdownEnabled", &ShortCutSettings::markDownAction},
    {"search_on_show", "nvAltModeEnabledKey", &ShortCutSettings::nvAltMode},
    {"task_bar_entry", "hideDocIconKey", &ShortCutSettings::hideDocIconAction},
    {"quit_on_close", "quitWhenClosingEnabledKey", &ShortCutSettings::quitWhenClosingAction},
};

// The row's name ends the test's name, as in
// Boxes/ShortCutSettingsCheckBoxTest.OnlyTheOnStateStoresTrueAndItIsWrittenAtOnce/markdown.
// GoogleTest accepts only letters, digits and underscores there, and the names have to be unique.
INSTANTIATE_TEST_SUITE_P(Boxes, ShortCutSettingsCheckBoxTest, ::testing::ValuesIn(kCheckBoxes),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_F(ShortCutSettingsTest, TheMarkdownBoxPostsItsNotificationAfterStoring)
{
    int *posts = countPosts("changeMarkDownEnabled");
    bool storedBeforePost = false;
    // Reads the file while the notification is being delivered. If the post came before the store,
    // this observer would not find false there.
    m_observers.push_back(NotificationCenter::defaultCenter().addObserver(
        "changeMarkDownEnabled", nullptr, nullptr,
        [&](const Notification &) { storedBeforePost = stored("markdownEnabled") == false; }));
    // A new QCheckBox is unchecked, so the action stores false, the opposite of the registered
    // true.
    QCheckBox box;
    settings().markDownAction(&box);
    EXPECT_EQ(*posts, 1);
    EXPECT_TRUE(storedBeforePost);
}

TEST_F(ShortCutSettingsTest, ChoosingAStylePostsItsTitleAndStoresIt)
{
    QVariant object;
    int *posts = countPosts("changeMarkdownStyle", &object);
    settings().window();
    QComboBox *popUp = settings().stylePopUpButton();
    ASSERT_GE(popUp->count(), 2);
    // Index 1 differs from the index 0 a newly loaded window shows. QComboBox emits
    // currentIndexChanged here but not activated, so the count of one below also shows that
    // changing the index in code posts nothing.
    popUp->setCurrentIndex(1);
    settings().styleSelected(popUp);
    EXPECT_EQ(*posts, 1);
    EXPECT_EQ(object, QVariant(popUp->itemText(1)));
    EXPECT_EQ(stored("selectedMarkdownStyleKey"), QVariant(popUp->itemText(1)));
}

TEST_F(ShortCutSettingsTest, EachFontChangeIsStoredPreviewedAndPostedOnce)
{
    int *posts = countPosts("changeNoteFont");
    settings().window();
    // Takes whichever family the machine lists first, so the test depends on no particular font.
    const QString family = QFontDatabase::families().value(0);
    QFont font(family);
    // 17.25 is exact in binary, so it can be compared after storing. The preview has one decimal,
    // and the tie between 17.2 and 17.3 goes to the even digit, giving 17.2.
    font.setPointSizeF(17.25);
    settings().changeFont(font);
    EXPECT_EQ(*posts, 1);
    EXPECT_EQ(stored("editorFontName"), QVariant(family));
    EXPECT_DOUBLE_EQ(stored("editorFontSize").toDouble(), 17.25);
    EXPECT_EQ(settings().fontPreviewField()->text(), family + " - 17.2");
    EXPECT_EQ(settings().fontPreviewField()->font().family(), family);
    ASSERT_TRUE(settings().editorFont().has_value());
    EXPECT_EQ(settings().editorFont()->family(), family);

    // A whole size still shows its decimal, 9.0, and the second change brings its own post, so
    // changes are not merged.
    font.setPointSizeF(9);
    settings().changeFont(font);
    EXPECT_EQ(*posts, 2);
    EXPECT_EQ(settings().fontPreviewField()->text(), family + " - 9.0");
    EXPECT_EQ(settings().editorFontSize(), 9);
}

TEST_F(ShortCutSettingsTest, TheFontPanelReportsEveryChoice)
{
    int *posts = countPosts("changeNoteFont");
    settings().showFontPanel(nullptr);
    QFontDialog *panel = settings().fontPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(*posts, 0) << "opening the panel changes nothing";
    QFont font(QFontDatabase::families().value(0));
    font.setPointSize(21);
    panel->setCurrentFont(font);
    // A lower bound, which leaves room for the dialog to report more than once for one call. The
    // last report has to carry size 21.
    EXPECT_GE(*posts, 1);
    EXPECT_EQ(settings().editorFontSize(), 21);
}

TEST_F(ShortCutSettingsTest, AStoredFontNameWithNoInstalledFontGivesNoFont)
{
    // Only the name is stored, so the 14.0 in the preview comes from the registered size. QFont
    // would silently substitute another family for a missing one, so an empty result needs a check
    // of its own.
    Defaults::standard().setString("No Such Font Family 4711", "editorFontName");
    EXPECT_FALSE(settings().editorFont().has_value());
    settings().window();
    EXPECT_EQ(settings().fontPreviewField()->text(),
              "No Such Font Family 4711 - 14.0 (not installed)");
}

TEST_F(ShortCutSettingsTest, TheWindowShowsTheStoredValuesWhenFirstLoaded)
{
    // These values go in before the window loads. This one and the next are the opposite of the
    // registered defaults, so a box that showed the default instead would fail.
    Defaults::standard().setBool(false, "markdownEnabled");
    Defaults::standard().setBool(true, "hideDocIconKey");
    Defaults::standard().setBool(true, "quitWhenClosingEnabledKey");
    Defaults::standard().setBool(true, "nvAltModeEnabledKey");
    Defaults::standard().setString("Paper", "selectedMarkdownStyleKey");
    settings().window();
    EXPECT_EQ(settings().markDownButton()->checkState(), Qt::Unchecked);
    EXPECT_EQ(settings().hideDocIconButton()->checkState(), Qt::Checked);
    EXPECT_EQ(settings().quitWhenClosingButton()->checkState(), Qt::Checked);
    EXPECT_EQ(settings().nvAltModeButton()->checkState(), Qt::Checked);
    EXPECT_EQ(settings().loginButton()->checkState(), Qt::Unchecked);
    EXPECT_EQ(settings().stylePopUpButton()->currentIndex(), 0)
        << "the stored style is not restored";
    // isHidden tells the label's own state, while isVisible would also be false merely because the
    // window around it is not on screen.
    EXPECT_TRUE(settings().window()->findChild<QLabel *>("shortcutsUnavailableLabel")->isHidden());
}

TEST_F(ShortCutSettingsTest, WithoutGlobalShortcutsTheWindowSaysSo)
{
    // Set before the window loads, so the label's state at loading already reflects it.
    m_hotKeys->available = false;
    settings().window();
    EXPECT_FALSE(settings().window()->findChild<QLabel *>("shortcutsUnavailableLabel")->isHidden());
}

TEST_F(ShortCutSettingsTest, TheShortcutSwitchesInTheWindowWriteTheirKeys)
{
    record(kCtrlAltJ, "quicAddcustomShortcut");
    settings().window();
    auto *quickAdd = settings().window()->findChild<QCheckBox *>("quickAddEnabledButton");
    ASSERT_TRUE(quickAdd->isChecked());
    // click() goes through the window's own signal connections, unlike the tests that call an
    // action directly with a loose box.
    quickAdd->click();
    EXPECT_EQ(stored("quickAddEnabledKey"), QVariant(false));
    EXPECT_FALSE(m_hotKeys->isRegistered(kCtrlAltJ));
    Defaults::standard().setBool(true, "quickAddEnabledKey");
    EXPECT_TRUE(quickAdd->isChecked()) << "follows changes from elsewhere";
}

TEST_F(ShortCutSettingsTest, TheLoginBoxWritesAndRemovesTheAutostartEntry)
{
    // The mixed state means the opposite of what it means for the stored check boxes: there it
    // stores false, here it adds the entry.
    QCheckBox box;
    box.setTristate(true);
    box.setCheckState(Qt::Checked);
    settings().loginButtonPressed(&box);
    EXPECT_TRUE(settings().appIsPresentInLoginItems());
    // Written out instead of taken from kHelperIdentifier, so that a change of the constant, which
    // would orphan existing entries, fails here.
    const QString path = LoginItem::entryPath("com.orvalen.JotmarkNotesHelper");
    EXPECT_TRUE(QFile::exists(path));

    box.setCheckState(Qt::Unchecked);
    settings().loginButtonPressed(&box);
    EXPECT_FALSE(settings().appIsPresentInLoginItems());
    EXPECT_FALSE(QFile::exists(path));

    box.setCheckState(Qt::PartiallyChecked);
    settings().loginButtonPressed(&box);
    EXPECT_TRUE(settings().appIsPresentInLoginItems()) << "the mixed state switches it on";
    settings().removeLoginItem();
    EXPECT_FALSE(settings().appIsPresentInLoginItems());
    settings().addLoginItem();
    EXPECT_TRUE(settings().appIsPresentInLoginItems());
    // The window loads only now, so its box has to take its state from the entry that exists at
    // this moment.
    settings().window();
    EXPECT_EQ(settings().loginButton()->checkState(), Qt::Checked);
}

// One row per direction; informative is the alert's second text, the only part that differs
// between the two.
struct LoginFailureCase {
    const char *name;
    Qt::CheckState state;
    const char *informative;
};

class ShortCutSettingsLoginFailureTest : public ShortCutSettingsTest,
                                         public ::testing::WithParamInterface<LoginFailureCase> {};

TEST_P(ShortCutSettingsLoginFailureTest, ShowsOneAlertNamingTheDirection)
{
    const QString path = LoginItem::entryPath("com.orvalen.JotmarkNotesHelper");
    // A folder in the entry's place can be neither replaced by a file nor removed as one.
    ASSERT_TRUE(QDir().mkpath(path));
    settings().window();
    // The window's own box is used here, because the test also checks that a failure does not flip
    // it back.
    QCheckBox *box = settings().loginButton();
    box->setCheckState(GetParam().state);
    int alerts = 0;
    answerNextAlert([&](QMessageBox *alert) {
        ++alerts;
        EXPECT_EQ(alert->text(), "An error ocurred");
        EXPECT_EQ(alert->informativeText(), GetParam().informative);
        // A failing ASSERT leaves only this lambda. answerNextAlert still clicks the button
        // afterwards, so the test does not hang on an open box.
        ASSERT_EQ(alert->buttons().size(), 1);
        EXPECT_EQ(alert->buttons().first()->text(), "OK");
    });
    settings().loginButtonPressed(box);
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(box->checkState(), GetParam().state) << "the box keeps the user's state";
    // SetUp removes the entry with QFile::remove, which cannot delete a folder, so one left here
    // would break the login tests that follow.
    QDir(path).removeRecursively();
}

const LoginFailureCase kLoginFailures[] = {
    {"switching_on", Qt::Checked, "Couldn't add Helper App to launch at login item list."},
    {"switching_off", Qt::Unchecked, "Couldn't remove Helper App from launch at login item list."},
};

INSTANTIATE_TEST_SUITE_P(Directions, ShortCutSettingsLoginFailureTest,
                         ::testing::ValuesIn(kLoginFailures),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
