#pragma once

#include "library/MKColorSwatchMatrix.h"

#include <QColor>
#include <QList>
#include <QWidget>

class MKColorPickerView;
class Popover;
class ViewController;

// A colour well that opens a popover of 8 swatches (2 rows of 4) instead of a colour panel.
// A pick sets the well's colour, writes it back through the "value" binding and closes the
// popover; the well fires no action. It draws its own well.
class MKColorWell : public QWidget, public MKColorSwatchTarget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged USER true)
    Q_PROPERTY(bool animatePopover READ animatePopover WRITE setAnimatePopover)
public:
    explicit MKColorWell(QWidget *parent = nullptr);
    ~MKColorWell() override;

    // White until something sets it.
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    bool animatePopover() const { return m_animatePopover; }
    void setAnimatePopover(bool animate);

    Popover *popover() const { return m_popover; }
    ViewController *popoverViewController() const { return m_popoverViewController; }
    MKColorPickerView *popoverView() const { return m_popoverView; }

    QList<QColor> colorsForPopover() const;
    void setColorAndClose(const QColor &color) override;
    void propagateValue(const QVariant &value, const QString &binding);

    QSize sizeHint() const override { return {44, 23}; }

signals:
    void colorChanged(const QColor &color);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Popover *createPopover();
    ViewController *createPopoverViewController();
    MKColorPickerView *createPopoverView();
    void setupPopover();

    QColor m_color = Qt::white;
    bool m_animatePopover = false;
    Popover *m_popover = nullptr;
    ViewController *m_popoverViewController = nullptr;
    MKColorPickerView *m_popoverView = nullptr;
};
