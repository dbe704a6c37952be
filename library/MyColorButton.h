#pragma once

#include "library/SwatchPopoverHost.h"

#include <QColor>
#include <QList>
#include <QPushButton>

// The notes pane's colour button: a click opens a popover of 12 swatches (3 rows of 4); a
// pick stores the colour, writes it back through the "value" binding, closes the popover and
// fires the button's action (clicked). The button itself never fires on a click and draws no
// colour of its own.
class MyColorButton : public QPushButton, public SwatchPopoverHost {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged USER true)
    Q_PROPERTY(bool animatePopover READ animatePopover WRITE setAnimatePopover)
public:
    explicit MyColorButton(QWidget *parent = nullptr);
    ~MyColorButton() override;

    // None (invalid) until something sets it.
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    QList<QColor> colorsForPopover() const override;
    void setColorAndClose(const QColor &color) override;
    void propagateValue(const QVariant &value, const QString &binding);

signals:
    void colorChanged(const QColor &color);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    QColor m_color;
};
