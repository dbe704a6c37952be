/*
 * Lays out colour swatches in a grid, paints them and reports the colour of a pressed one to the
 * target. The constructor creates the cells row by row, and cellAtRow relies on that order.
 * Painting and hit testing both derive positions from the cell size and spacing, so a press
 * matches what is drawn.
 */
#include "library/MKColorSwatchMatrix.h"

#include <QMouseEvent>
#include <QPainter>

MKColorSwatchMatrix::MKColorSwatchMatrix(const QRect &frame, int rows, int columns,
                                         const QList<QColor> &colors, MKColorSwatchTarget *target,
                                         QWidget *parent)
    : QWidget(parent), m_colors(colors), m_colCount(columns), m_rows(rows), m_target(target)
{
    setGeometry(frame);
    // Until told otherwise, the cells share the frame without gaps.
    m_cellSize =
        QSize(columns > 0 ? frame.width() / columns : 0, rows > 0 ? frame.height() / rows : 0);
    // Negative counts are clamped to zero, since converting a negative product to size_t would
    // request an enormous reserve.
    m_cells.reserve(std::size_t(std::max(0, rows) * std::max(0, columns)));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            m_cells.push_back(makeCellAtRow(row, column));
    }
    // Dark grey shows through the gaps between the swatches.
    setBackgroundColor(QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3));
    setDrawsBackground(true);
}

MKColorSwatchMatrix::~MKColorSwatchMatrix() = default;

std::unique_ptr<MKColorSwatchCell> MKColorSwatchMatrix::makeCellAtRow(int row, int column) const
{
    auto cell = std::make_unique<MKColorSwatchCell>();
    // With four columns, row 1 and column 2 give colour 6. When the list is too short, the cell
    // still exists but keeps an invalid colour.
    const qint32 number = qint32(row) * m_colCount + qint32(column);
    if (number < m_colors.size())
        cell->setColor(m_colors.at(number));
    return cell;
}

void MKColorSwatchMatrix::setCellSize(QSize size)
{
    m_cellSize = size;
    update();
}

void MKColorSwatchMatrix::setIntercellSpacing(QSize spacing)
{
    m_intercellSpacing = spacing;
    update();
}

void MKColorSwatchMatrix::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void MKColorSwatchMatrix::setDrawsBackground(bool draws)
{
    m_drawsBackground = draws;
    update();
}

// The matrix keeps ownership of the returned cell; a position outside the grid gives null.
MKColorSwatchCell *MKColorSwatchMatrix::cellAtRow(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_colCount)
        return nullptr;
    return m_cells[std::size_t(row * m_colCount + column)].get();
}

QRect MKColorSwatchMatrix::cellFrameAtRow(int row, int column) const
{
    // With 20-point cells and a spacing of 1, column 2 starts at x = 42.
    return QRect(QPoint(column * (m_cellSize.width() + m_intercellSpacing.width()),
                        row * (m_cellSize.height() + m_intercellSpacing.height())),
                 m_cellSize);
}

bool MKColorSwatchMatrix::getRow(int *row, int *column, QPoint point) const
{
    const int stepX = m_cellSize.width() + m_intercellSpacing.width();
    const int stepY = m_cellSize.height() + m_intercellSpacing.height();
    // Rejecting steps of zero or less also protects the divisions below. Negative points must go
    // too, because -5 / 21 truncates to column 0.
    if (point.x() < 0 || point.y() < 0 || stepX <= 0 || stepY <= 0)
        return false;
    const int c = point.x() / stepX;
    const int r = point.y() / stepY;
    // The remainder is the offset within one cell plus its gap: with 20-point cells and a step of
    // 21, x = 20 leaves 20 and falls in the gap. On failure, row and column are left untouched.
    if (r >= m_rows || c >= m_colCount || point.x() % stepX >= m_cellSize.width() ||
        point.y() % stepY >= m_cellSize.height())
        return false;
    *row = r;
    *column = c;
    return true;
}

void MKColorSwatchMatrix::mousePressEvent(QMouseEvent *event)
{
    // The pick happens on the press itself; there is no tracking and no highlight.
    event->accept();
    // Other buttons have already been accepted above, so their presses do not travel on to the
    // parent widget.
    if (event->button() != Qt::LeftButton)
        return;
    int row = 0;
    int column = 0;
    if (!getRow(&row, &column, event->position().toPoint()))
        return;
    if (m_target)
        m_target->setColorAndClose(cellAtRow(row, column)->color());
}

void MKColorSwatchMatrix::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The background must come first, as the cells are painted over it and only the gaps keep
    // showing it.
    if (m_drawsBackground)
        painter.fillRect(rect(), m_backgroundColor);
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_colCount; ++column)
            cellAtRow(row, column)->drawWithFrame(painter, cellFrameAtRow(row, column));
    }
}
