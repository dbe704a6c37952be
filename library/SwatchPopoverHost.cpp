/*
 * Ties a popover with a colour picker to a control and opens or closes it. setupPopover() builds
 * the three parts and nests them, picker in view controller in popover; it has to run before
 * togglePopover(), which uses the popover without a check.
 */
#include "library/SwatchPopoverHost.h"

#include "library/MKColorPickerView.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ViewController.h"

#include <QWidget>

namespace {
constexpr QSize swatchSize(38, 38);
}

SwatchPopoverHost::SwatchPopoverHost(QWidget *control, int rows) : m_control(control), m_rows(rows)
{}

void SwatchPopoverHost::setAnimatePopover(bool animate)
{
    // Kept as well as passed on, so that a popover created later starts with the same setting.
    m_animatePopover = animate;
    if (m_popover)
        m_popover->setAnimates(animate);
}

Popover *SwatchPopoverHost::createPopover()
{
    auto *popover = new Popover(m_control);
    popover->setAnimates(m_animatePopover);
    return popover;
}

ViewController *SwatchPopoverHost::createPopoverViewController()
{
    return new ViewController(m_control);
}

MKColorPickerView *SwatchPopoverHost::createPopoverView()
{
    const QList<QColor> colors = colorsForPopover();
    // The column count follows from the rows: 12 colours in 3 rows make 4 columns.
    return new MKColorPickerView(colors, m_rows, colors.size() / m_rows, swatchSize, this,
                                 m_control);
}

void SwatchPopoverHost::setupPopover()
{
    m_popover = createPopover();
    m_popoverViewController = createPopoverViewController();
    m_popoverView = createPopoverView();
    m_popover->setContentViewController(m_popoverViewController);
    m_popoverViewController->setView(m_popoverView);
}

void SwatchPopoverHost::togglePopover()
{
    if (!m_control->isEnabled())
        return;
    if (m_popover->isShown()) {
        m_popover->performClose();
        return;
    }
    // geometry() is in the parent's coordinates, so it goes with the parent; a control without one
    // uses its own rect().
    if (QWidget *superview = m_control->parentWidget())
        m_popover->showRelativeToRect(m_control->geometry(), superview, Qt::BottomEdge);
    else
        m_popover->showRelativeToRect(m_control->rect(), m_control, Qt::BottomEdge);
}
