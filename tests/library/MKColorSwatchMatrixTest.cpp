/*
 * Checks the layout, drawing and hit testing of a colour picker, where a view draws a border
 * around a matrix of swatches. A left press on a swatch hands its colour to the target through
 * setColorAndClose, while gaps and outside points give nothing. View coordinates include the
 * border and matrix coordinates do not, so the same swatch lies one pixel further in when seen
 * from the view.
 */
#include "library/MKColorSwatchMatrix.h"
#include "library/MKColorPickerView.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

// Keeps each pick in a list, so tests can check how many were made as well as which colour.
class RecordingTarget : public MKColorSwatchTarget {
public:
    void setColorAndClose(const QColor &color) override { picks.append(color); }
    QList<QColor> picks;
};

// The greys run from 0 to 220 in steps of 20 and are all different, so a mix-up of rows and
// columns shows as a wrong colour.
QList<QColor> twelveGreys()
{
    QList<QColor> colors;
    for (int i = 0; i < 12; ++i)
        colors.append(QColor(i * 20, i * 20, i * 20));
    return colors;
}

} // namespace

TEST(MKColorPickerView, LaysOutSwatchesWithOnePointGapsAndBorder)
{
    RecordingTarget target;
    MKColorPickerView view(twelveGreys(), 3, 4, QSize(38, 38), &target);
    // Width is 4 * 38 for the swatches, 3 for the gaps and 2 for the border, 157 in all; height is
    // 3 * 38 + 2 + 2 = 118. The matrix lacks the border and measures 155 by 116.
    EXPECT_EQ(view.size(), QSize(157, 118));
    MKColorSwatchMatrix *matrix = view.matrix();
    ASSERT_EQ(view.children().size(), 1);
    EXPECT_EQ(matrix->parentWidget(), &view);
    EXPECT_EQ(matrix->geometry(), QRect(1, 1, 155, 116));
    EXPECT_EQ(matrix->cellSize(), QSize(38, 38));
    EXPECT_EQ(matrix->intercellSpacing(), QSize(1, 1));
    EXPECT_EQ(matrix->targetColorWell(), &target);
    // Each step is a swatch plus its gap, 39, starting after the border at 1. Rows use the first
    // three values.
    const int positions[] = {1, 40, 79, 118};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Cell frames are relative to the matrix, so they are shifted by its position to
            // compare them in the view.
            const QRect frame = matrix->cellFrameAtRow(row, column).translated(matrix->pos());
            EXPECT_EQ(frame, QRect(positions[column], positions[row], 38, 38));
            EXPECT_EQ(matrix->cellAtRow(row, column)->color(), twelveGreys().at(row * 4 + column));
        }
    }
    EXPECT_EQ(MKColorPickerView(twelveGreys().mid(0, 8), 2, 4, QSize(38, 38), &target).size(),
              QSize(157, 79));
}

TEST(MKColorPickerView, DrawsDarkGreyAroundAndBetweenTheSwatches)
{
    RecordingTarget target;
    // With every swatch yellow, any grey pixel must come from the border or a gap.
    MKColorPickerView view(QList<QColor>(12, Qt::yellow), 3, 4, QSize(38, 38), &target);
    const QImage image = view.grab().toImage();
    // One third of 255 is 85 in each channel.
    const QRgb darkGrey = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3).rgb();
    EXPECT_EQ(image.pixel(0, 0), darkGrey);
    EXPECT_EQ(image.pixel(156, 117), darkGrey);
    // In the view the first swatch covers 1 to 38, the gap is 39 and the next swatch starts at 40.
    EXPECT_EQ(image.pixel(39, 20), darkGrey);
    EXPECT_EQ(image.pixel(20, 39), darkGrey);
    EXPECT_EQ(image.pixel(1, 1), QColor(Qt::yellow).rgb());
    EXPECT_EQ(image.pixel(38, 38), QColor(Qt::yellow).rgb());
    EXPECT_EQ(image.pixel(40, 40), QColor(Qt::yellow).rgb());
}

TEST(MKColorSwatchMatrix, CellsBeyondThePaletteHaveNoColour)
{
    RecordingTarget target;
    MKColorSwatchMatrix matrix(QRect(0, 0, 77, 38), 1, 2, {Qt::red}, &target);
    EXPECT_EQ(matrix.colCount(), 2);
    EXPECT_EQ(matrix.cellAtRow(0, 0)->color(), QColor(Qt::red));
    // A cell inside the grid but past the palette exists with an invalid colour; a position
    // outside the grid gives a null pointer, so callers must tell the two apart.
    EXPECT_FALSE(matrix.cellAtRow(0, 1)->color().isValid());
    EXPECT_EQ(matrix.cellAtRow(1, 0), nullptr);
}

// Only the left button picks: a right or middle press on a swatch does nothing.
TEST(MKColorSwatchMatrix, OnlyTheLeftButtonPicks)
{
    RecordingTarget target;
    MKColorPickerView view(twelveGreys(), 3, 4, QSize(38, 38), &target);
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton})
        QTest::mousePress(view.matrix(), button, {}, QPoint(10, 10));
    EXPECT_TRUE(target.picks.isEmpty());
    QTest::mousePress(view.matrix(), Qt::LeftButton, {}, QPoint(10, 10));
    // The press alone makes the pick; no release is sent.
    EXPECT_EQ(target.picks, QList<QColor>{twelveGreys().first()});
}

// Where a press on the matrix of the button's picker lands (matrix coordinates).
namespace {

struct HitCase {
    const char *name;
    QPoint point;
    bool hit;
    // Compared only when hit is true; the zeros in the other cases are fillers.
    int row, column;
};

class MatrixHitTest : public ::testing::TestWithParam<HitCase> {};

} // namespace

TEST_P(MatrixHitTest, PicksOnlyInsideASwatch)
{
    const HitCase &c = GetParam();
    RecordingTarget target;
    MKColorPickerView view(twelveGreys(), 3, 4, QSize(38, 38), &target);
    MKColorSwatchMatrix *matrix = view.matrix();
    int row = -1, column = -1;
    EXPECT_EQ(matrix->getRow(&row, &column, c.point), c.hit);
    QTest::mousePress(matrix, Qt::LeftButton, {}, c.point);
    if (c.hit) {
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.column);
        ASSERT_EQ(target.picks.size(), 1);
        EXPECT_EQ(target.picks.first(), twelveGreys().at(c.row * 4 + c.column));
    } else {
        EXPECT_TRUE(target.picks.isEmpty());
    }
}

// Here swatches start at multiples of 39 and cover 38 pixels. For x = 97, 97 / 39 is 2 with 19
// left over, inside column 2; for 38 the remainder is 38, which is the gap. At 154 the remainder
// is 37, the last pixel of column 3. A y of -1 needs its own refusal, since -1 / 39 is 0 in C++
// and would look like row 0.
INSTANTIATE_TEST_SUITE_P(Library, MatrixHitTest,
                         ::testing::Values(HitCase{"first_swatch_left_edge", {0, 5}, true, 0, 0},
                                           HitCase{"first_swatch_far_corner", {37, 37}, true, 0, 0},
                                           HitCase{"gap_between_columns", {38, 10}, false, 0, 0},
                                           HitCase{"gap_between_rows", {10, 38}, false, 0, 0},
                                           HitCase{"gap_crossing", {38, 38}, false, 0, 0},
                                           HitCase{"second_column", {39, 0}, true, 0, 1},
                                           HitCase{
                                               "row_1_column_2", {78 + 19, 39 + 19}, true, 1, 2},
                                           HitCase{"last_swatch_corner", {154, 115}, true, 2, 3},
                                           HitCase{"right_of_the_matrix", {155, 10}, false, 0, 0},
                                           HitCase{"above_the_matrix", {10, -1}, false, 0, 0}),
                         [](const auto &row) { return std::string(row.param.name); });
