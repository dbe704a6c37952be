/*
 * Checks a colour button that opens a popover of swatches, takes the picked colour and fires its
 * action. The tests use real mouse and key events: clickButton() opens or closes the popover, and
 * pressSwatch() picks from it. A spy on clicked() tells opening, which must stay silent, from a
 * pick, which fires once. The later tests bind the button's "value" to a property and follow a
 * picked colour back to its object. That object's class has Q_OBJECT in a source file, hence the
 * moc include at the end.
 */
#include "library/MyColorButton.h"

#include "library/MKColorPickerView.h"
#include "platform/foundation/Binding.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ViewController.h"
#include "store/ColorString.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace {

// What the button's "value" may be bound to, counting writes.
class ColourHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor noteColor READ noteColor WRITE setNoteColor NOTIFY noteColorChanged)
public:
    QColor noteColor() const { return m_color; }
    // Counts and announces each call, even with an equal colour, so a needless write by the
    // binding shows up in writes.
    void setNoteColor(const QColor &color)
    {
        ++writes;
        m_color = color;
        emit noteColorChanged();
    }
    int writes = 0;

signals:
    void noteColorChanged();

private:
    QColor m_color;
};

// Defines only the forward direction, so a picked colour can't be converted on its way back to the
// bound object.
class OneWayTransformer : public ValueTransformer {
public:
    QVariant transformedValue(const QVariant &value) const override { return value; }
};

class MyColorButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(300, 200);
        // The window owns the button and deletes it; m_button is just a way to reach it.
        m_button = new MyColorButton(&m_window);
        m_button->setGeometry(40, 30, 30, 22);
        m_window.show();
    }

    void clickButton() { QTest::mouseClick(m_button, Qt::LeftButton); }
    // Sends only a press, since the pick happens before the mouse button is released. Rows and
    // columns count from 0.
    void pressSwatch(int row, int column)
    {
        MKColorSwatchMatrix *matrix = m_button->popoverView()->matrix();
        QTest::mousePress(matrix, Qt::LeftButton, {}, matrix->cellFrameAtRow(row, column).center());
    }

    QWidget m_window;
    MyColorButton *m_button = nullptr;
    ColourHolder m_holder;
};

} // namespace

TEST_F(MyColorButtonTest, OwnsAPopoverOfTwelveSwatchesInThreeRows)
{
    EXPECT_FALSE(m_button->color().isValid());
    ASSERT_TRUE(m_button->popover());
    EXPECT_EQ(m_button->popover()->contentViewController(), m_button->popoverViewController());
    EXPECT_EQ(m_button->popoverViewController()->view(), m_button->popoverView());
    EXPECT_EQ(m_button->popoverView()->size(), QSize(157, 118));
    MKColorSwatchMatrix *matrix = m_button->popoverView()->matrix();
    EXPECT_EQ(matrix->numberOfRows(), 3);
    EXPECT_EQ(matrix->colCount(), 4);
    const QStringList palette{"#ffffff", "#feea3d", "#8af0fc", "#7df283", "#f5b1b1", "#9bb5fc",
                              "#dadada", "#fadfe0", "#e1f7d5", "#f0ff00", "#c9c9ff", "#f1cbff"};
    // The palette runs row by row, four to a row: number 6 is row 6 / 4 = 1, column 6 % 4 = 2,
    // which is "#dadada".
    for (int number = 0; number < 12; ++number)
        EXPECT_EQ(ColorString::fromColor(matrix->cellAtRow(number / 4, number % 4)->color()),
                  palette.at(number));
    // A new list each time.
    EXPECT_EQ(m_button->colorsForPopover().size(), 12);
}

TEST_F(MyColorButtonTest, AClickOpensAndClosesThePopoverWithoutFiringTheAction)
{
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    clickButton();
    ASSERT_TRUE(m_button->popover()->isShown());
    // Opening must not leave the button looking pressed.
    EXPECT_FALSE(m_button->isDown());
    const QRect button(m_window.mapToGlobal(m_button->pos()), m_button->size());
    // QRect::bottom() is the last pixel row inside the button: with y 30 and height 22 it is 51,
    // so the popover starts at 52 in window coordinates.
    EXPECT_EQ(m_button->popover()->geometry().top(), button.bottom() + 1);
    clickButton();
    EXPECT_FALSE(m_button->popover()->isShown());
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(MyColorButtonTest, TheKeyboardOpensThePopoverToo)
{
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    QTest::keyClick(m_button, Qt::Key_Space);
    EXPECT_TRUE(m_button->popover()->isShown());
    // Space normally makes a button emit clicked(). Here it may only open the popover.
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(MyColorButtonTest, ADisabledButtonOpensNothing)
{
    // Both ways of opening, mouse and keyboard, are tried on the disabled button.
    m_button->setEnabled(false);
    clickButton();
    QTest::keyClick(m_button, Qt::Key_Space);
    EXPECT_FALSE(m_button->popover()->isShown());
}

TEST_F(MyColorButtonTest, APickSetsTheColourClosesAndFiresOnce)
{
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    clickButton();
    pressSwatch(1, 2);
    EXPECT_EQ(m_button->color(), ColorString::toColor("#dadada"));
    EXPECT_FALSE(m_button->popover()->isShown());
    EXPECT_FALSE(m_button->popover()->isVisible());
    // One for the pick; the click that opened the popover adds nothing.
    EXPECT_EQ(clicked.count(), 1);

    // The colour it already holds fires again.
    clickButton();
    pressSwatch(1, 2);
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(MyColorButtonTest, APressInAGapChangesNothing)
{
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    // Red is not in the palette, so an accidental pick would change the colour visibly.
    m_button->setColor(Qt::red);
    clickButton();
    // A point between two swatches, where the press must neither pick a colour nor close the
    // popover.
    QTest::mousePress(m_button->popoverView()->matrix(), Qt::LeftButton, {}, QPoint(38, 20));
    // The border around the matrix.
    QTest::mousePress(m_button->popoverView(), Qt::LeftButton, {}, QPoint(0, 5));
    EXPECT_TRUE(m_button->popover()->isShown());
    EXPECT_EQ(m_button->color(), QColor(Qt::red));
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(MyColorButtonTest, AnimationIsHandedToThePopover)
{
    m_button->setAnimatePopover(true);
    EXPECT_TRUE(m_button->popover()->animates());
    m_button->setAnimatePopover(false);
    EXPECT_FALSE(m_button->popover()->animates());
}

TEST_F(MyColorButtonTest, APickIsWrittenBackThroughTheValueBinding)
{
    // From here on a pick goes to the button and through the binding to the holder's noteColor.
    ASSERT_TRUE(Binding::bind(m_button, "value", &m_holder, "noteColor"));
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    clickButton();
    pressSwatch(0, 1);
    EXPECT_EQ(m_holder.writes, 1);
    EXPECT_EQ(ColorString::fromColor(m_holder.noteColor()), "#feea3d");

    // Equal to what is stored: nothing is written, the action still fires.
    clickButton();
    pressSwatch(0, 1);
    // Still 1 after the second pick of the same colour, although setNoteColor() would count an
    // equal write.
    EXPECT_EQ(m_holder.writes, 1);
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(MyColorButtonTest, SettingTheColourInCodeWritesNothingBack)
{
    Binding::bind(m_button, "value", &m_holder, "noteColor");
    m_button->setColor(Qt::white);
    m_button->setColor(Qt::blue);
    // Only a pick is written back. Setting the colour in code changes the button and leaves the
    // bound object alone.
    EXPECT_EQ(m_holder.writes, 0);
    // The bound value shows in the button.
    m_holder.setNoteColor(Qt::green);
    EXPECT_EQ(m_button->color(), QColor(Qt::green));
}

TEST_F(MyColorButtonTest, ATransformerThatCannotReverseWritesTheColourWithAWarning)
{
    // The transformer has no reverse direction, so the picked colour is written as it is and a
    // warning is logged.
    Binding::bind(m_button, "value", &m_holder, "noteColor",
                  BindingOptions::transformer(std::make_shared<OneWayTransformer>()));
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    Log::Capture log;
    clickButton();
    pressSwatch(2, 3);
    EXPECT_TRUE(log.contains("WARNING: binding \"value\" has value transformer, but it doesn't "
                             "allow reverse transformations in "
                             "-[MyColorButton propagateValue:forBinding:]"));
    // Row 2, column 3 is number 11, the last in the palette, stored as "#f1cbff". The comparison
    // is between colours, so the upper-case spelling here makes no difference.
    EXPECT_EQ(m_holder.noteColor(), ColorString::toColor("#F1CBFF"));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(MyColorButtonTest, AnObservedObjectThatWentAwayIsLoggedAndThePickStillFires)
{
    auto holder = std::make_unique<ColourHolder>();
    Binding::bind(m_button, "value", holder.get(), "noteColor");
    // Destroys the bound object while the binding still exists. The pick then has nowhere to
    // write, but the button must still take the colour, close the popover and fire.
    holder.reset();
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    Log::Capture log;
    clickButton();
    pressSwatch(0, 0);
    EXPECT_TRUE(log.contains("ERROR: NSObservedObjectKey was nil for binding \"value\" in "
                             "-[MyColorButton propagateValue:forBinding:]"));
    EXPECT_EQ(m_button->color(), QColor(Qt::white));
    EXPECT_FALSE(m_button->popover()->isShown());
    EXPECT_EQ(clicked.count(), 1);
}

#include "MyColorButtonTest.moc"
