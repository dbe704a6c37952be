/*
 * Runs the status item's pad in a real X11 session: a tray host and a probe program run as child
 * processes, and xdotool supplies the mouse and keyboard input. The test writes one command per
 * line to the probe and reads lines back, so checks on the pad poll a "state" reply instead of
 * touching its objects. SetUp returns only when the icon has a valid place in the tray, which
 * every click depends on. A second X client shows where keys and focus go, and xprop reads the
 * main window's state from outside.
 */
#include "tests/shell/x11/X11Display.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace {

// The initial values stand for a reply that could not be read; notes stays -1, so no condition
// that asks for a number of saved notes can match it.
struct PadState {
    bool shown = false;
    bool tray = false;
    QRect icon;
    QRect window;
    int notes = -1;
    QString text;
};

// Expects four numbers, x,y,width,height: "10,20,30,40" gives a 30 by 40 rectangle at 10,20. Other
// shapes give a null rectangle, whose isValid() is false, so SetUp goes on waiting for the icon.
QRect parseRect(const QString &text)
{
    const QStringList parts = text.split(',');
    return parts.size() == 4
               ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt())
               : QRect();
}

// The pad in a child process on the test display, with a tray host when none runs.
class PadX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        JM_REQUIRE_X11_DISPLAY();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromLocal8Bit(X11Display::name()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        // The xcb platform's D-Bus library keeps an allocation for the whole process.
        if (!environment.contains("LSAN_OPTIONS"))
            environment.insert("LSAN_OPTIONS", "suppressions=" QT_TESTCASE_SOURCEDIR
                                               "/../../../tools/lsan.supp:print_suppressions=0");
        // The tray host starts before the probe, so that the icon has somewhere to appear.
        m_tray.setProcessEnvironment(environment);
        m_tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                                "--height", "24", "--SetDockType", "true"});
        ASSERT_TRUE(m_tray.waitForStarted());
        m_probe.setProcessEnvironment(environment);
        // Standard output carries the line protocol, so the probe's error output is passed on to
        // the test's own and never mixes with replies.
        m_probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The probe keeps its data in a temporary folder of this test, so the note counts start
        // from nothing and notes == 1 means the note just written.
        m_probe.start(QCoreApplication::applicationDirPath() + "/app_pad_probe", {m_data.path()});
        ASSERT_TRUE(m_probe.waitForStarted());
        ASSERT_EQ(nextLine("ready"), "ready");
        ASSERT_TRUE(
            waitForState([](const PadState &s) { return s.tray && s.icon.isValid(); }, 15000))
            << "the tray host never showed the icon";
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp failed or skipped, so either process may never
        // have started.
        if (m_probe.state() != QProcess::NotRunning) {
            // The probe is asked to quit and gets five seconds before it is killed, so that it can
            // end by itself and return its exit code.
            m_probe.write("quit\n");
            if (!m_probe.waitForFinished(5000))
                m_probe.kill();
            m_probe.waitForFinished();
            EXPECT_EQ(m_probe.exitCode(), 0);
        }
        if (m_tray.state() != QProcess::NotRunning) {
            m_tray.terminate();
            if (!m_tray.waitForFinished(3000))
                m_tray.kill();
            m_tray.waitForFinished();
        }
    }

    // The next line starting with `prefix`; event lines are kept in m_events.
    QString nextLine(const QString &prefix)
    {
        // Lines that do not match the prefix are dropped, so replies have to be read in the order
        // of the commands. After ten seconds without a match the result is empty, which fails the
        // caller's comparison.
        QString found;
        TestSupport::waitUntil(
            [&] {
                // Takes every line already buffered before waiting again, but stops at the match
                // and leaves the rest for the next call.
                while (m_probe.canReadLine()) {
                    const QString line = QString::fromUtf8(m_probe.readLine()).trimmed();
                    if (line.startsWith("event "))
                        m_events.append(line.mid(6));
                    if (line.startsWith(prefix)) {
                        found = line;
                        return true;
                    }
                }
                m_probe.waitForReadyRead(20);
                return false;
            },
            10000);
        return found;
    }

    QString send(const QString &command, const QString &replyPrefix)
    {
        m_probe.write(command.toUtf8() + '\n');
        return nextLine(replyPrefix);
    }

    PadState state()
    {
        // The text arrives percent-encoded, so it holds no spaces and \S* takes it whole: "a b"
        // comes as a%20b. It may be empty, unlike the rectangles.
        static const QRegularExpression pattern(
            "^state shown=(\\d) tray=(\\d) icon=(\\S+) window=(\\S+) notes=(-?\\d+) text=(\\S*)$");
        const QRegularExpressionMatch match = pattern.match(send("state", "state "));
        PadState s;
        if (!match.hasMatch())
            return s;
        s.shown = match.captured(1) == "1";
        s.tray = match.captured(2) == "1";
        s.icon = parseRect(match.captured(3));
        s.window = parseRect(match.captured(4));
        s.notes = match.captured(5).toInt();
        s.text = QUrl::fromPercentEncoding(match.captured(6).toLatin1());
        return s;
    }

    // Every poll is a full round trip: it sends "state" and reads the answer before judging it.
    bool waitForState(const std::function<bool(const PadState &)> &condition, int timeoutMs = 8000)
    {
        return TestSupport::waitUntil([&] { return condition(state()); }, timeoutMs);
    }

    void clickTrayIcon()
    {
        // Asks for the place again at each click, since a tray host can move its icons.
        const QPoint center = state().icon.center();
        ASSERT_TRUE(X11Display::xdotool(
            {"mousemove", QString::number(center.x()), QString::number(center.y()), "click", "1"}));
    }

    // Clicks the icon until the pad shows: the tray host maps the icon a moment after it
    // reports its place, and a click before that reaches no one.
    bool openByClicking()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            clickTrayIcon();
            // Stops as soon as the pad shows, because one more click would dismiss it again.
            if (waitForState([](const PadState &s) { return s.shown; }, 1500))
                return true;
        }
        return false;
    }

    QTemporaryDir m_data;
    QProcess m_tray;
    QProcess m_probe;
    QStringList m_events;
};

TEST_F(PadX11Test, ClickingTheTrayIconShowsThePadUnderItAndTypedKeysReachItsEditor)
{
    ASSERT_TRUE(openByClicking());
    // Let the slide end before measuring where the window sits.
    ASSERT_TRUE(waitForState([](const PadState &s) { return s.window.top() > s.icon.bottom(); }));
    const PadState shown = state();
    EXPECT_GT(shown.window.top(), shown.icon.bottom()) << "under the icon";
    // The slide has to end close to the icon, with at most 12 pixels between them.
    EXPECT_LE(shown.window.top() - shown.icon.bottom(), 12);
    EXPECT_TRUE(shown.window.left() <= shown.icon.center().x() &&
                shown.icon.center().x() <= shown.window.right())
        << "across the icon's middle";

    ASSERT_TRUE(X11Display::xdotool({"type", "--delay", "30", "abc"}));
    EXPECT_TRUE(waitForState([](const PadState &s) { return s.text == "abc"; }))
        << state().text.toStdString();
    // Escape hides the pad and saves the typed text, which makes the first note.
    ASSERT_TRUE(X11Display::xdotool({"key", "Escape"}));
    EXPECT_TRUE(waitForState([](const PadState &s) { return !s.shown && s.notes == 1; }));

    clickTrayIcon();
    ASSERT_TRUE(waitForState([](const PadState &s) { return s.shown; }));
    EXPECT_EQ(state().text, "abc") << "the text lasts to the next opening";
    QTest::qWait(700); // past the double-click interval: a second click
    clickTrayIcon();
    EXPECT_TRUE(waitForState([](const PadState &s) { return !s.shown; }))
        << "a second click dismisses";
}

TEST_F(PadX11Test, TheQuickNoteShortcutOpensThePadUntilItsSwitchGoesOff)
{
    // Another client holds the focus, so it would see the key press if the shortcut were not
    // grabbed.
    X11Display::OtherClient other;
    other.openFocusedWindow();
    ASSERT_EQ(send("record quicAddcustomShortcut 38 786432", "ok"), "ok"); // Ctrl+Alt+J
    // A bare "problem" means there is no message; nextLine trims whatever space would follow the
    // word.
    ASSERT_EQ(send("problem quicAddcustomShortcut", "problem"), "problem");
    ASSERT_TRUE(X11Display::xdotool({"key", "ctrl+alt+j"}));
    ASSERT_TRUE(waitForState([](const PadState &s) { return s.shown; }));
    EXPECT_FALSE(other.sawKeyPress(XK_j)) << "the focused window never saw the shortcut";
    ASSERT_TRUE(X11Display::xdotool({"type", "--delay", "30", "xyz"}));
    EXPECT_TRUE(waitForState([](const PadState &s) { return s.text == "xyz"; }));
    ASSERT_TRUE(X11Display::xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitForState([](const PadState &s) { return !s.shown; }));

    ASSERT_EQ(send("bool quickAddEnabledKey 0", "ok"), "ok");
    // The pad took the focus when it opened, so the other window has to get it back before it can
    // receive the keys.
    other.openFocusedWindow();
    ASSERT_TRUE(X11Display::xdotool({"key", "ctrl+alt+j"}));
    EXPECT_TRUE(other.sawKeyPress(XK_j))
        << "unregistered at once: the key reaches the focused window";
    EXPECT_FALSE(state().shown);

    ASSERT_EQ(send("bool quickAddEnabledKey 1", "ok"), "ok");
    ASSERT_TRUE(X11Display::xdotool({"key", "ctrl+alt+j"}));
    EXPECT_TRUE(waitForState([](const PadState &s) { return s.shown; }));
}

TEST_F(PadX11Test, ThePadGoesWhenAnotherWindowTakesTheFocus)
{
    ASSERT_TRUE(openByClicking());
    ASSERT_TRUE(X11Display::xdotool({"type", "--delay", "30", "focus"}));
    ASSERT_TRUE(waitForState([](const PadState &s) { return s.text == "focus"; }));
    X11Display::OtherClient other;
    // No click or key is sent to the pad here; losing the focus alone has to close it and save the
    // note.
    other.openFocusedWindow();
    EXPECT_TRUE(waitForState([](const PadState &s) { return !s.shown && s.notes == 1; }))
        << "dismissed like a click elsewhere, writing the note";
    QTest::qWait(100);
    ASSERT_TRUE(openByClicking()) << "a later click opens it again";
}

TEST_F(PadX11Test, ACombinationAnotherProgramHoldsIsReported)
{
    X11Display::OtherClient other;
    // The grab comes first: X11 refuses a second client the same key combination on the same
    // window, and that refusal is what the probe reports.
    ASSERT_TRUE(other.grabCtrlAlt(XK_k));
    ASSERT_EQ(send("record quicAddcustomShortcut 40 786432", "ok"), "ok"); // Ctrl+Alt+K
    EXPECT_EQ(send("problem quicAddcustomShortcut", "problem"),
              "problem Ctrl+Alt+K is already used by another program.");
}

// The window's EWMH state atoms, as xprop prints them.
QString windowState(const QString &windowId)
{
    QProcess xprop;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromLocal8Bit(X11Display::name()));
    xprop.setProcessEnvironment(environment);
    xprop.start("xprop", {"-id", windowId, "_NET_WM_STATE"});
    xprop.waitForFinished(5000);
    return QString::fromLocal8Bit(xprop.readAllStandardOutput());
}

struct PolicyCase {
    const char *name;
    const char *policy;
    bool skipsTaskbar;
};

class PadX11PolicyTest : public PadX11Test, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(PadX11PolicyTest, TheMainWindowLeavesTheTaskBarOnlyForAnAccessoryWithATrayIcon)
{
    const QString reply = send(QStringLiteral("mainwindow ") + GetParam().policy, "window ");
    ASSERT_TRUE(reply.startsWith("window "));
    // Cuts off the seven characters of "window " and keeps the id that xprop needs.
    const QString id = reply.mid(7);
    // The state reaches the window some time after the probe's reply, so it is polled before the
    // atoms are compared.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return windowState(id).contains("_NET_WM_STATE"); }));
    const QString state = windowState(id);
    // Compared with the row's value rather than just expected, so the "regular" row also proves
    // that the atom is absent. The pager atom below has to follow the task bar one.
    EXPECT_EQ(state.contains("_NET_WM_STATE_SKIP_TASKBAR"), GetParam().skipsTaskbar)
        << state.toStdString();
    EXPECT_EQ(state.contains("_NET_WM_STATE_SKIP_PAGER"), GetParam().skipsTaskbar);
}

const PolicyCase kPolicies[] = {
    {"accessory", "accessory", true},
    {"regular", "regular", false},
};

INSTANTIATE_TEST_SUITE_P(Policies, PadX11PolicyTest, ::testing::ValuesIn(kPolicies),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
