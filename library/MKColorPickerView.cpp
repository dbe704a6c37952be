/*
 * Wraps a swatch matrix in a fixed-size view and paints the grey behind it. One computed frame
 * gives both the matrix geometry and, grown by a point on each side, the view's size.
 */
#include "library/MKColorPickerView.h"

#include "library/MKColorSwatchMatrix.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

// 1 point between neighbours, none at the outer edge.
QRect matrixFrame(qint64 rows, qint64 columns, QSize swatch)
{
    // Two rows and four columns of 20 by 20 swatches give 83 by 41, hence a view of 85 by 43.
    return QRect(1, 1, int((columns - 1) + columns * swatch.width()),
                 int((rows - 1) + rows * swatch.height()));
}

} // namespace

MKColorPickerView::MKColorPickerView(const QList<QColor> &colors, qint64 rows, qint64 columns,
                                     QSize swatchSize, MKColorSwatchTarget *target, QWidget *parent)
    : QWidget(parent)
{
    const QRect frame = matrixFrame(rows, columns, swatchSize);
    setFixedSize(frame.adjusted(-1, -1, 1, 1).size());
    m_matrix = new MKColorSwatchMatrix(frame, int(rows), int(columns), colors, target, this);
    // The matrix starts with gapless cells, so spacing and cell size must both be set to match the
    // frame.
    m_matrix->setIntercellSpacing(QSize(1, 1));
    m_matrix->setCellSize(swatchSize);
}

void MKColorPickerView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3));
}
