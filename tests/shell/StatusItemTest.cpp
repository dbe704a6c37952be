/*
 * Tests the arithmetic that places the status item's window, then the shared StatusItem itself:
 * showing, dismissing, its animated transition, and the steps its content controller is told
 * about. The fixture presents one CountingController whose counters the tests read afterwards.
 * StatusItem is a shared instance and can be presented only once, so TearDown resets it to give
 * the next test a fresh one.
 */
#include "platform/shell/StatusItem.h"
#include "platform/shell/StatusItemPlacement.h"
#include "platform/ui/ViewController.h"
#include "tests/support/TestSupport.h"

#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// One row of the placement table. A default QRect as the icon means that there is no icon to open
// under.
struct PlacementCase {
    const char *name;
    QSize window;
    QRect icon;
    QPoint origin;
};

class StatusItemPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(StatusItemPlacementTest, PlacesTheWindowOnScreen)
{
    const QRect screen(0, 0, 1280, 800);
    EXPECT_EQ(StatusItemPlacement::windowOrigin(GetParam().window, GetParam().icon, screen),
              GetParam().origin);
}

const int gap = StatusItemPlacement::kGap;
// On a 1280 x 800 screen the window is centred on the icon and then kept inside. In the first row
// the icon's centre is 600 + 12 = 612, and 612 - 300 / 2 gives x = 462. At the right edge centring
// would give 1257 + 11 - 150 = 1118, which is cut to 1280 - 300 = 980; at the left edge 12 - 150
// is negative and becomes 0. An icon at the bottom leaves no room below, so the window goes above
// it.
const PlacementCase kPlacements[] = {
    {"under_an_icon_in_the_middle", {300, 200}, {600, 0, 24, 24}, {462, 24 + gap}},
    {"kept_inside_at_the_right_edge", {300, 200}, {1257, 1, 22, 22}, {980, 23 + gap}},
    {"kept_inside_at_the_left_edge", {300, 200}, {0, 0, 24, 24}, {0, 24 + gap}},
    {"above_an_icon_at_the_bottom", {300, 200}, {600, 776, 24, 24}, {462, 776 - gap - 200}},
    {"top_right_without_an_icon", {300, 200}, {}, {1280 - gap - 300, gap}},
    {"larger_than_the_screen", {1500, 900}, {}, {0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Places, StatusItemPlacementTest, ::testing::ValuesIn(kPlacements),
                         [](const auto &param) { return std::string(param.param.name); });

// Counts the appear and disappear steps it is told about.
class CountingController : public ViewController {
public:
    int appeared = 0;
    int disappeared = 0;
    // Starts as true so that the check for false also fails if viewWillAppear never ran.
    bool shownWhenAppearing = true;
    void viewWillAppear() override
    {
        ++appeared;
        shownWhenAppearing = StatusItem::sharedInstance().window()->isVisible();
    }
    void viewWillDisappear() override { ++disappeared; }
};

class StatusItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto controller = std::make_unique<CountingController>();
        m_view = std::make_unique<QWidget>();
        m_view->resize(320, 240);
        controller->setView(m_view.get());
        // Taken before the move: the item owns the controller from then on, and the pointer is
        // dead after the reset in TearDown.
        m_controller = controller.get();
        item().presentStatusItemWithImage(QIcon(), std::move(controller));
    }
    void TearDown() override
    {
        // The item goes before the view, because its window is still showing that view.
        StatusItem::resetSharedInstance();
        m_view.reset();
    }
    static StatusItem &item() { return StatusItem::sharedInstance(); }

    std::unique_ptr<QWidget> m_view;
    CountingController *m_controller = nullptr;
};

TEST_F(StatusItemTest, ShowingAndDismissingRunTheContentsStepsOnce)
{
    item().showStatusItemWindow();
    EXPECT_TRUE(item().isStatusItemWindowShown());
    EXPECT_EQ(m_controller->appeared, 1);
    EXPECT_FALSE(m_controller->shownWhenAppearing) << "the step runs before the window shows";
    EXPECT_TRUE(item().window()->isVisible());
    // The view is 320 x 240 and the edge adds one pixel on each side.
    EXPECT_EQ(item().window()->size(), QSize(322, 242)) << "the content and its edge";
    EXPECT_EQ(m_view->window(), item().window()) << "the view is the window's content";
    item().showStatusItemWindow();
    EXPECT_EQ(m_controller->appeared, 1);

    item().dismissStatusItemWindow();
    EXPECT_FALSE(item().isStatusItemWindowShown());
    EXPECT_FALSE(item().window()->isVisible());
    EXPECT_EQ(m_controller->disappeared, 1);
    item().dismissStatusItemWindow();
    EXPECT_EQ(m_controller->disappeared, 1);
}

TEST_F(StatusItemTest, PresentingASecondTimeDoesNothing)
{
    auto other = std::make_unique<CountingController>();
    // The second controller is not taken up; the first stays the content.
    item().presentStatusItemWithImage(QIcon(), std::move(other));
    EXPECT_EQ(item().contentViewController(), m_controller);
}

TEST_F(StatusItemTest, WithoutATrayTheWindowOpensAtTheTopRight)
{
    ASSERT_FALSE(item().hasTrayIcon()) << "the offscreen platform has no tray";
    item().showStatusItemWindow();
    const QRect screen = item().window()->screen()->availableGeometry();
    // QRect::right() is the last pixel inside, left + width - 1, on both sides of this comparison.
    // On a 1280 wide screen both come to 1279 - gap.
    EXPECT_EQ(item().window()->geometry().topRight(),
              QPoint(screen.right() - StatusItemPlacement::kGap,
                     screen.top() + StatusItemPlacement::kGap));
}

TEST_F(StatusItemTest, TheSlideAndFadeEndsHidden)
{
    item().setWindowTransition(StatusItem::WindowTransition::SlideAndFade);
    item().showStatusItemWindow();
    EXPECT_TRUE(item().window()->isVisible());
    item().dismissStatusItemWindow();
    EXPECT_EQ(m_controller->disappeared, 1) << "told at once, before the animation";
    EXPECT_TRUE(TestSupport::waitUntil([] { return !item().window()->isVisible(); }));
    item().showStatusItemWindow();
    // The fade lowers the opacity, so showing again has to bring it back to full and not merely
    // make the window visible.
    EXPECT_TRUE(TestSupport::waitUntil([] { return item().window()->windowOpacity() == 1.0; }));
    EXPECT_TRUE(item().window()->isVisible());
}

TEST_F(StatusItemTest, ShowingWhileTheDismissalStillAnimatesKeepsTheWindow)
{
    item().setWindowTransition(StatusItem::WindowTransition::SlideAndFade);
    item().showStatusItemWindow();
    item().dismissStatusItemWindow();
    item().showStatusItemWindow();
    // Leaves the interrupted dismissal time to hide the window, which it would do if showing again
    // had not called it off.
    QTest::qWait(400);
    EXPECT_TRUE(item().window()->isVisible());
}

} // namespace
