/*
 * Fills the given frame; an invalid colour paints nothing, leaving the background visible.
 */
#include "library/MKColorSwatchCell.h"

#include <QPainter>

void MKColorSwatchCell::drawWithFrame(QPainter &painter, const QRect &frame) const
{
    if (m_color.isValid())
        painter.fillRect(frame, m_color);
}
