#pragma once

#include <QColor>

class QPainter;
class QRect;

// One swatch of a swatch matrix: a cell filled with its colour (none: not filled).
class MKColorSwatchCell {
public:
    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }

    void drawWithFrame(QPainter &painter, const QRect &frame) const;

private:
    QColor m_color;
};
