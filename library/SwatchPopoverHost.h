#pragma once

#include "library/MKColorSwatchMatrix.h"

#include <QColor>
#include <QList>

class MKColorPickerView;
class Popover;
class QWidget;
class ViewController;

// The swatch popover that a colour control opens under itself: the popover, its view
// controller and the picker view, made once when the control is built. The control picks
// the colours and what a pick does (setColorAndClose).
class SwatchPopoverHost : public MKColorSwatchTarget {
public:
    bool animatePopover() const { return m_animatePopover; }
    void setAnimatePopover(bool animate);

    Popover *popover() const { return m_popover; }
    ViewController *popoverViewController() const { return m_popoverViewController; }
    MKColorPickerView *popoverView() const { return m_popoverView; }

    virtual QList<QColor> colorsForPopover() const = 0;

protected:
    // `control` owns everything made here; `rows` is the palette's row count.
    SwatchPopoverHost(QWidget *control, int rows);

    // Call from the control's constructor body, when colorsForPopover can be called.
    void setupPopover();
    // Opens the popover under the control, or closes it when shown; nothing when disabled.
    void togglePopover();

private:
    Popover *createPopover();
    ViewController *createPopoverViewController();
    MKColorPickerView *createPopoverView();

    QWidget *m_control;
    int m_rows;
    bool m_animatePopover = false;
    Popover *m_popover = nullptr;
    ViewController *m_popoverViewController = nullptr;
    MKColorPickerView *m_popoverView = nullptr;
};
