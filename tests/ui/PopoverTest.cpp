/*
 * Checks where a popover appears, what it shows and what makes it go away, using a real window.
 * The fixture builds the button, the content widget and the controller around that window, and the
 * tests open the popover through showBelowButton(). Placement checks first map the button to
 * global coordinates, since that is how a top-level widget reports its geometry.
 */
#include "platform/ui/Popover.h"

#include "platform/ui/ViewController.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

class PopoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(300, 200);
        m_button = new QPushButton("Colour", &m_window);
        m_button->setGeometry(100, 20, 40, 24);
        m_window.show();
        // A child made after its window was shown stays hidden until something shows it, so its
        // later visibility is the popover's doing.
        m_content = new QWidget(&m_window);
        m_content->setFixedSize(157, 118);
        m_controller = new ViewController(&m_window);
        m_popover = new Popover(m_button);
        m_popover->setContentViewController(m_controller);
        // The view arrives after the popover already has its controller, so the popover must not
        // rely on a view being there when the controller is set.
        m_controller->setView(m_content);
    }

    void showBelowButton()
    {
        // geometry() is in the coordinates of the button's parent, which is why the window goes
        // along as the reference view.
        m_popover->showRelativeToRect(m_button->geometry(), &m_window, Qt::BottomEdge);
    }

    QWidget m_window;
    QPushButton *m_button = nullptr;
    QWidget *m_content = nullptr;
    ViewController *m_controller = nullptr;
    Popover *m_popover = nullptr;
};

} // namespace

TEST_F(PopoverTest, ShowsItsContentCentredBelowTheRect)
{
    showBelowButton();
    ASSERT_TRUE(m_popover->isShown());
    EXPECT_TRUE(m_popover->isVisible());
    EXPECT_EQ(m_content->parentWidget(), m_popover);
    EXPECT_EQ(m_popover->size(), QSize(157, 118));
    const QRect button(m_window.mapToGlobal(m_button->geometry().topLeft()), m_button->size());
    // QRect::bottom() is the last row inside the rect. With y 20 and height 24 it is 43, so the
    // popover starts at 44 in window terms.
    EXPECT_EQ(m_popover->geometry().top(), button.bottom() + 1);
    // Widths of 40 and 157 have no common integer centre, hence the one pixel of tolerance.
    EXPECT_LE(std::abs(m_popover->geometry().center().x() - button.center().x()), 1);
}

TEST_F(PopoverTest, GoesAboveWhenTheScreenHasNoRoomBelow)
{
    const QRect screen = m_window.screen()->availableGeometry();
    // The button ends 43 rows below the window's top, so at most 17 rows remain under it for
    // content 118 high.
    m_window.move(screen.left() + 50, screen.bottom() - 60);
    showBelowButton();
    const QRect button(m_window.mapToGlobal(m_button->geometry().topLeft()), m_button->size());
    EXPECT_EQ(m_popover->geometry().bottom(), button.top() - 1);
    EXPECT_TRUE(screen.contains(m_popover->geometry()));
}

TEST_F(PopoverTest, APressOutsideClosesItAndAPressInsideDoesNot)
{
    QSignalSpy closed(m_popover, &Popover::didClose);
    showBelowButton();
    QTest::mousePress(m_popover, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(m_popover->isShown());
    QTest::mouseRelease(m_popover, Qt::LeftButton, {}, QPoint(10, 10));

    // The point is in the popover's own coordinates: x = -20 lies to its left, although the
    // popover still receives the event.
    QTest::mousePress(m_popover, Qt::LeftButton, {}, QPoint(-20, 50));
    EXPECT_FALSE(m_popover->isShown());
    EXPECT_FALSE(m_popover->isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(PopoverTest, EscapeAndPerformCloseCloseIt)
{
    showBelowButton();
    QTest::keyClick(m_popover, Qt::Key_Escape);
    EXPECT_FALSE(m_popover->isShown());

    // Made after the first close, so the spy counts only the second round, where a repeated
    // performClose() must stay silent.
    QSignalSpy closed(m_popover, &Popover::didClose);
    showBelowButton();
    m_popover->performClose();
    EXPECT_FALSE(m_popover->isVisible());
    m_popover->performClose();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(PopoverTest, AnAnimatedPopoverFadesOutBeforeItHides)
{
    m_popover->setAnimates(true);
    showBelowButton();
    EXPECT_TRUE(m_popover->isVisible());
    m_popover->performClose();
    // isShown() turns false as soon as closing starts, while isVisible() stays true until the fade
    // has ended.
    EXPECT_FALSE(m_popover->isShown());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !m_popover->isVisible(); }));
    // Showing again at once works, also while a fade would still run.
    showBelowButton();
    m_popover->performClose();
    showBelowButton();
    EXPECT_TRUE(m_popover->isShown());
    EXPECT_TRUE(m_popover->isVisible());
}

TEST_F(PopoverTest, AnotherViewReplacesTheContent)
{
    auto *other = new QWidget(&m_window);
    other->setFixedSize(157, 79);
    m_controller->setView(other);
    showBelowButton();
    EXPECT_EQ(m_popover->size(), QSize(157, 79));
    EXPECT_FALSE(m_content->isVisibleTo(m_popover));
}
