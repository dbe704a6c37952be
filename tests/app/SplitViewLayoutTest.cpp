/*
 * Checks how the main window's split view divides its width between a sidebar and a notes pane.
 * The delegate limits the divider to positions from 150 to 200, and the tests reach those limits
 * by direct calls, by constrained positions and by real mouse events. Window resizes must leave
 * the sidebar's width alone and give the difference to the pane. The last test has no launch step
 * and shows that resizing then leaves both panes untouched.
 */
#include "tests/app/AppTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// The main window with two panes in its split view, as the launch leaves it.
class SplitViewLayoutTest : public ::testing::Test {
protected:
    // The panes go in before the launch call, which is what puts the layout to work on them. The
    // divider is placed last, once the window is exposed at its real size.
    void SetUp() override
    {
        ui.window.resize(900, 600);
        sidebar = new QWidget;
        pane = new QWidget;
        splitView().addSubview(sidebar);
        splitView().addSubview(pane);
        ui.delegate.applicationDidFinishLaunching();
        ui.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ui.window));
        splitView().setPosition(200, 0);
    }

    SplitView &splitView() { return *ui.menu.splitView; }

    MainInterface ui;
    QWidget *sidebar = nullptr;
    QWidget *pane = nullptr;
};

struct DividerCase {
    const char *name;
    qreal proposed;
    qreal expected;
};

class DividerLimitsTest : public SplitViewLayoutTest,
                          public ::testing::WithParamInterface<DividerCase> {};

TEST_P(DividerLimitsTest, DraggingStaysBetween150And200)
{
    // Limits the position first and then applies it, as a drag would: 0 becomes 150, so the pane
    // starts at 150 plus the divider's thickness.
    splitView().setPosition(splitView().constrainedPosition(GetParam().proposed, 0), 0);
    EXPECT_EQ(sidebar->width(), GetParam().expected);
    EXPECT_EQ(pane->x(), GetParam().expected + splitView().dividerThickness());
    // QRect::right() is x + width - 1, so a pane that reaches the edge ends at the split view's
    // width minus one.
    EXPECT_EQ(pane->geometry().right(), splitView().width() - 1);
}

INSTANTIATE_TEST_SUITE_P(Drags, DividerLimitsTest,
                         ::testing::Values(DividerCase{"far_left", 0, 150},
                                           DividerCase{"just_below", 149, 150},
                                           DividerCase{"inside", 170, 170},
                                           DividerCase{"at_maximum", 200, 200},
                                           DividerCase{"far_right", 700, 200}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(SplitViewLayoutTest, ConstraintsWidenOrNarrowTheProposedLimits)
{
    // The lower limit is the larger of the proposal and 150, the upper one the smaller of the
    // proposal and 200. Proposals of 180 and 120 are already stricter and come back unchanged.
    EXPECT_EQ(ui.delegate.constrainMinCoordinate(splitView(), 0, 0), 150.0);
    EXPECT_EQ(ui.delegate.constrainMinCoordinate(splitView(), 180, 0), 180.0);
    EXPECT_EQ(ui.delegate.constrainMaxCoordinate(splitView(), 899, 0), 200.0);
    EXPECT_EQ(ui.delegate.constrainMaxCoordinate(splitView(), 120, 0), 120.0);
}

TEST_F(SplitViewLayoutTest, DraggingTheDividerWithTheMouseStopsAtTheLimits)
{
    const int y = splitView().height() / 2;
    // The sidebar covers x from 0 to 199, so the point at 200 hits the divider's grip.
    QWidget *grip = splitView().childAt(200, y);
    ASSERT_NE(grip, nullptr);
    ASSERT_NE(grip, sidebar);
    ASSERT_NE(grip, pane);
    QTest::mousePress(grip, Qt::LeftButton, {}, grip->mapFrom(&splitView(), QPoint(200, y)));
    // The grip moves with the divider, so each point is mapped from the split view anew.
    QTest::mouseMove(grip, grip->mapFrom(&splitView(), QPoint(60, y)));
    EXPECT_EQ(sidebar->width(), 150);
    QTest::mouseMove(grip, grip->mapFrom(&splitView(), QPoint(500, y)));
    EXPECT_EQ(sidebar->width(), 200);
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFrom(&splitView(), QPoint(500, y)));
}

TEST_F(SplitViewLayoutTest, AWindowResizeKeepsTheSidebarAndGivesTheRestToTheNotesPane)
{
    splitView().setPosition(170, 0);
    ui.window.resize(1200, 700);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return splitView().width() > 1000; }));
    EXPECT_EQ(sidebar->geometry(), QRect(0, 0, 170, splitView().height()));
    // 171 is the sidebar's 170 plus a divider one pixel wide.
    EXPECT_EQ(pane->geometry(), QRect(171, 0, splitView().width() - 171, splitView().height()));

    ui.window.resize(700, 500);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return splitView().width() < 800; }));
    EXPECT_EQ(sidebar->width(), 170);
    EXPECT_EQ(pane->width(), splitView().width() - 171);
}

TEST(SplitViewBeforeLaunchTest, ResizingDoesNothingUntilThePanesAreInPlace)
{
    MainInterface ui;
    auto *sidebar = new QWidget;
    auto *pane = new QWidget;
    ui.menu.splitView->addSubview(sidebar);
    ui.menu.splitView->addSubview(pane);
    // 123 lies below the minimum of 150, so any layout pass would visibly change it.
    sidebar->setGeometry(0, 0, 123, 10);
    pane->setGeometry(124, 0, 45, 10);
    ui.menu.splitView->setDelegate(&ui.delegate);
    ui.window.resize(800, 600);
    ui.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ui.window));
    // Proves that the split view itself did grow, so unchanged panes are not just the result of a
    // resize that never arrived.
    ASSERT_GT(ui.menu.splitView->width(), 700);
    EXPECT_EQ(sidebar->geometry(), QRect(0, 0, 123, 10));
    EXPECT_EQ(pane->geometry(), QRect(124, 0, 45, 10));
}

} // namespace
