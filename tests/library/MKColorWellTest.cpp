/*
 * Drives a colour well in a shown window with mouse events and checks the colour it keeps, its
 * popover and the pixels it paints. SetUp builds a new window and well before each test, so a
 * colour or disabled state set in one cannot leak into the next. The two helper classes stand at
 * the far end of a binding: an object with a colour property, and a value transformer between it
 * and the well.
 */
#include "library/MKColorWell.h"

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

// Because Q_OBJECT stands in a source file, the moc output has to be included at the end of this
// file; without it the signal and the property do not link.
class ColourHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    QColor color() const { return m_color; }
    void setColor(const QColor &color)
    {
        ++writes;
        m_color = color;
        emit colorChanged();
    }
    int writes = 0;

signals:
    void colorChanged();

private:
    QColor m_color;
};

// Overrides only transformedValue and returns its input, so a colour that arrives at the holder
// can be compared directly with the one given to the well.
class OneWayTransformer : public ValueTransformer {
public:
    QVariant transformedValue(const QVariant &value) const override { return value; }
};

class MKColorWellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(200, 120);
        // The window owns the well as its Qt parent and deletes it, so no TearDown is needed.
        m_well = new MKColorWell(&m_window);
        m_well->setGeometry(20, 20, 44, 23);
        m_window.show();
    }

    // Renders the well anew on each call. Coordinates are image pixels, equal to widget points at
    // a device pixel ratio of 1.
    QRgb pixel(int x, int y) const { return m_well->grab().toImage().pixel(x, y); }

    QWidget m_window;
    MKColorWell *m_well = nullptr;
};

} // namespace

TEST_F(MKColorWellTest, OffersEightSwatchesInTwoRows)
{
    EXPECT_EQ(m_well->popoverView()->size(), QSize(157, 79));
    const QList<QColor> colors = m_well->colorsForPopover();
    ASSERT_EQ(colors.size(), 8);
    const QStringList strings{"#ffffff", "#ececec", "#fef060", "#6bf178",
                              "#a6d7ff", "#ffa5c8", "#e3a6ff", "#ff5f54"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ColorString::fromColor(colors.at(i)), strings.at(i)) << i;
        EXPECT_EQ(colors.at(i).alphaF(), 1.0f);
    }
    // Cells run row by row, four to a row: row 1, column 3 is index 1 * 4 + 3 = 7.
    EXPECT_EQ(m_well->popoverView()->matrix()->cellAtRow(1, 3)->color(), colors.at(7));
}

TEST_F(MKColorWellTest, APickSetsTheColourAndClosesWithoutAnAction)
{
    QSignalSpy changed(m_well, &MKColorWell::colorChanged);
    QTest::mouseClick(m_well, Qt::LeftButton);
    ASSERT_TRUE(m_well->popover()->isShown());
    MKColorSwatchMatrix *matrix = m_well->popoverView()->matrix();
    // The press alone picks and closes; no release is sent. Row 0, column 3 is index 3, hence
    // #6bf178.
    QTest::mousePress(matrix, Qt::LeftButton, {}, matrix->cellFrameAtRow(0, 3).center());
    EXPECT_EQ(ColorString::fromColor(m_well->color()), "#6bf178");
    EXPECT_FALSE(m_well->popover()->isShown());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(MKColorWellTest, ADisabledWellOpensNothing)
{
    m_well->setEnabled(false);
    QTest::mouseClick(m_well, Qt::LeftButton);
    EXPECT_FALSE(m_well->popover()->isShown());
}

TEST_F(MKColorWellTest, WritesBackThroughItsBindingsCategory)
{
    ColourHolder holder;
    Binding::bind(m_well, "value", &holder, "color",
                  BindingOptions::transformer(std::make_shared<OneWayTransformer>()));
    Log::Capture log;
    m_well->setColorAndClose(Qt::cyan);
    EXPECT_TRUE(log.contains("in -[MKColorWell(Bindings) propagateValue:forBinding:]"));
    EXPECT_EQ(holder.color(), QColor(Qt::cyan));
}

TEST_F(MKColorWellTest, DrawsItsColourInsideABlackFrame)
{
    m_well->setColor(Qt::blue);
    EXPECT_EQ(pixel(22, 11), QColor(Qt::blue).rgb());
    // The frame is a 0.7-point black line around the inner rectangle.
    const QColor frame = QColor::fromRgb(pixel(1, 11));
    // A line thinner than a pixel blends with its surroundings, so the test asks for a dark pixel,
    // not pure black.
    EXPECT_LT(frame.lightness(), 160);
    // A half-point white line runs along the bottom edge.
    const QColor highlight = QColor::fromRgb(pixel(22, 22));
    EXPECT_GT(highlight.lightness(), frame.lightness());
}

TEST_F(MKColorWellTest, ADisabledWellFillsItsInnerRectangleWithLightGrey)
{
    m_well->setColor(Qt::blue);
    m_well->setEnabled(false);
    const QRgb grey = QColor::fromRgbF(0.9f, 0.9f, 0.9f).rgb();
    EXPECT_EQ(pixel(22, 11), grey);
    // (3, 3) and (40, 19) mirror each other in the 44 by 23 well, so the grey has to reach both
    // corners.
    EXPECT_EQ(pixel(3, 3), grey);
    EXPECT_EQ(pixel(40, 19), grey);
}

TEST_F(MKColorWellTest, TheClearColourShowsARedDiagonal)
{
    m_well->setColor(Qt::transparent);
    const QImage image = m_well->grab().toImage();
    // From the bottom-left corner of the frame to its top-right one.
    const QColor onDiagonal = image.pixelColor(22, 11);
    EXPECT_GT(onDiagonal.red(), 200);
    EXPECT_LT(onDiagonal.green(), 100);
    // Off the diagonal, what lies behind the well shows.
    EXPECT_EQ(image.pixelColor(8, 5), m_window.palette().color(QPalette::Window));
}

#include "MKColorWellTest.moc"
