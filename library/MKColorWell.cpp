/*
 * Shows a colour in a framed well and lets the user replace it from a popover. A left press
 * toggles the popover, and a picked swatch comes back through setColorAndClose, which updates the
 * well, the binding and the popover in that order. Setting the colour from code goes through
 * setColor alone, which repaints and signals but does not write to the binding.
 */
#include "library/MKColorWell.h"

#include "platform/foundation/Binding.h"
#include "platform/ui/Popover.h"
#include "store/ColorString.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int paletteRows = 2;

QColor white(float level, float alpha = 1.0f)
{
    return QColor::fromRgbF(level, level, level, alpha);
}

} // namespace

MKColorWell::MKColorWell(QWidget *parent) : QWidget(parent), SwatchPopoverHost(this, paletteRows)
{
    // By the time the body runs, this class's overrides are in force, which they are not inside
    // the SwatchPopoverHost constructor.
    setupPopover();
}

MKColorWell::~MKColorWell() = default;

void MKColorWell::setColor(const QColor &color)
{
    // An equal colour causes no signal, so a listener that sets the same colour again cannot start
    // a loop.
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged(m_color);
}

QList<QColor> MKColorWell::colorsForPopover() const
{
    // The 0-255 values 236; 254, 240, 96; 166, 215, 255; 255, 165, 200; 227, 166, 255 over
    // 255, to six significant digits.
    return {
        Qt::white,
        QColor::fromRgbF(0.92549f, 0.92549f, 0.92549f, 1.0f),
        QColor::fromRgbF(0.996078f, 0.941176f, 0.376471f, 1.0f),
        ColorString::toColor(QStringLiteral("#6BF178")),
        QColor::fromRgbF(0.65098f, 0.843137f, 1.0f, 1.0f),
        QColor::fromRgbF(1.0f, 0.647059f, 0.784314f, 1.0f),
        QColor::fromRgbF(0.890196f, 0.65098f, 1.0f, 1.0f),
        ColorString::toColor(QStringLiteral("#FF5F54")),
    };
}

void MKColorWell::setColorAndClose(const QColor &color)
{
    setColor(color);
    // This runs even when setColor found no change, so picking the current colour emits no signal
    // but is still written to the binding.
    propagateValue(color, QStringLiteral("value"));
    popover()->performClose();
}

void MKColorWell::propagateValue(const QVariant &value, const QString &binding)
{
    Binding::propagateValue(this, value, binding,
                            QStringLiteral("-[MKColorWell(Bindings) propagateValue:forBinding:]"));
}

void MKColorWell::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        togglePopover();
}

void MKColorWell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn with the y axis pointing up, so "minimum y" is the bottom edge.
    painter.translate(0, height());
    // Together with the translation this maps y to height - y: in a well 23 high, y = 1 lands at
    // 22.
    painter.scale(1, -1);
    const QRectF bounds(0, 0, width(), height());
    const QRectF outer = bounds.adjusted(1, 1, -1, -1);
    // A 44 by 23 well gives an outer rectangle of 42 by 21 and a fill of 40 by 19.
    const QRectF fill = outer.adjusted(1, 1, -1, -1);
    const bool enabled = isEnabled();

    if (!enabled) {
        painter.fillRect(fill, white(0.9f));
    } else if (m_color == QColor(Qt::transparent)) {
        // Filling with the clear colour leaves what lies behind the well showing.
        painter.save();
        // The clip keeps the thick line and its round caps inside the well, and restore lifts it
        // before the frame is drawn. With y flipped, the line runs from bottom left to top right.
        painter.setClipRect(outer);
        QPen red(Qt::red, 1.5);
        red.setCapStyle(Qt::RoundCap);
        painter.setPen(red);
        painter.drawLine(outer.topLeft(), outer.bottomRight());
        painter.restore();
    } else if (m_color.isValid()) {
        painter.fillRect(fill, m_color);
    }

    QPen frame(enabled ? QColor(Qt::black) : white(0.75f), 0.7);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(outer.adjusted(0.2, 0.2, -0.2, -0.2));

    QPen highlight(enabled ? QColor(Qt::white) : white(1.0f, 0.25f), 0.5);
    painter.setPen(highlight);
    // Since y points up, this lies half a point below the frame's bottom edge. It ends at
    // outer.width() + 1, the right edge, because outer starts at x = 1.
    painter.drawLine(QPointF(outer.left(), outer.top() - 0.5),
                     QPointF(outer.width() + 1, outer.top() - 0.5));
}
