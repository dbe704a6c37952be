/*
 * Puts an optional delegate in front of closing and keeps a custom background in the window's
 * palette, with a flag that tells a chosen colour from the default one.
 */
#include "platform/ui/Window.h"

#include <QApplication>
#include <QCloseEvent>

Window::Window(QWidget *parent) : QMainWindow(parent)
{}

void Window::setBackgroundColor(const QColor &color)
{
    QPalette palette = this->palette();
    if (color.isValid()) {
        palette.setColor(QPalette::Window, color);
        m_hasBackgroundColor = true;
    } else {
        // Read from the application, since the window's own palette may still hold the earlier
        // custom colour.
        palette.setColor(QPalette::Window, QApplication::palette(this).color(QPalette::Window));
        m_hasBackgroundColor = false;
    }
    setPalette(palette);
    setAutoFillBackground(true);
}

QColor Window::backgroundColor() const
{
    return m_hasBackgroundColor ? palette().color(QPalette::Window) : QColor();
}

bool Window::makeFirstResponder(QWidget *view)
{
    if (!view || view->window() != this)
        return false;
    view->setFocus(Qt::OtherFocusReason);
    return true;
}

void Window::closeEvent(QCloseEvent *event)
{
    // A refusal ends here, so windowWillClose() is called only for a close that goes ahead.
    if (m_delegate && !m_delegate->windowShouldClose(*this)) {
        event->ignore();
        return;
    }
    if (m_delegate)
        m_delegate->windowWillClose(*this);
    event->accept();
}
