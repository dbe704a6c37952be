#pragma once

#include "library/SwatchPopoverHost.h"

#include <QColor>
#include <QList>
#include <QWidget>

// A colour well that opens a popover of 8 swatches (2 rows of 4) instead of a colour panel.
// A pick sets the well's colour, writes it back through the "value" binding and closes the
// popover; the well fires no action. It draws its own well.
class MKColorWell : public QWidget, public SwatchPopoverHost {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged USER true)
    Q_PROPERTY(bool animatePopover READ animatePopover WRITE setAnimatePopover)
public:
    explicit MKColorWell(QWidget *parent = nullptr);
    ~MKColorWell() override;

    // White until something sets it.
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    QList<QColor> colorsForPopover() const override;
    void setColorAndClose(const QColor &color) override;
    void propagateValue(const QVariant &value, const QString &binding);

    QSize sizeHint() const override { return {44, 23}; }

signals:
    void colorChanged(const QColor &color);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = Qt::white;
};
