/*
 * Keeps mouse and activation key events from QPushButton and turns them into togglePopover, so the
 * usual press and release never lead to clicked. A pick goes through setColorAndClose, which also
 * writes the binding and fires the action, while setColor alone just stores the colour and emits
 * colorChanged, so code can show a note's colour without setting off the action.
 */
#include "library/MyColorButton.h"

#include "platform/foundation/Binding.h"
#include "platform/ui/Popover.h"
#include "store/ColorString.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

constexpr int paletteRows = 3;

} // namespace

MyColorButton::MyColorButton(QWidget *parent)
    : QPushButton(parent), SwatchPopoverHost(this, paletteRows)
{
    setupPopover();
}

MyColorButton::~MyColorButton() = default;

void MyColorButton::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged(m_color);
}

// The first seven are the colours the sidebar lists by name; the last five fall under its "more"
// entry.
QList<QColor> MyColorButton::colorsForPopover() const
{
    QList<QColor> colors;
    for (const char *string : {"#ffffff", "#feea3d", "#8af0fc", "#7df283", "#f5b1b1", "#9bb5fc",
                               "#dadada", "#fadfe0", "#E1F7D5", "#F0FF00", "#C9C9FF", "#F1CBFF"})
        colors.append(ColorString::toColor(QString::fromLatin1(string)));
    return colors;
}

void MyColorButton::setColorAndClose(const QColor &color)
{
    // The colour must be stored before click(), because a receiver such as setNoteColorButton
    // reads it back from the button.
    setColor(color);
    propagateValue(color, QStringLiteral("value"));
    popover()->performClose();
    // Fires the action on every pick, also of the colour the button already held.
    click();
}

void MyColorButton::propagateValue(const QVariant &value, const QString &binding)
{
    Binding::propagateValue(this, value, binding,
                            QStringLiteral("-[MyColorButton propagateValue:forBinding:]"));
}

// A press only opens or closes the popover: the button is not pushed down and fires nothing.
void MyColorButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        togglePopover();
}

void MyColorButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void MyColorButton::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

// The keyboard does what a click does.
void MyColorButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        // A held key repeats its press, which would open and close the popover over and over.
        if (!event->isAutoRepeat())
            togglePopover();
        return;
    default:
        QPushButton::keyPressEvent(event);
    }
}

void MyColorButton::keyReleaseEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QPushButton::keyReleaseEvent(event);
    }
}
