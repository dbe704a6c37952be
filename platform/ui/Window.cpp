#include "platform/ui/Window.h"

#include <QApplication>
#include <QCloseEvent>

Window::Window(QWidget *parent) : QMainWindow(parent)
{}

void Window::setBackgroundColor(const QColor &color)
{
    // The content is coloured, not the menu bar, which keeps the desktop's readable colours.
    QWidget *content = centralWidget() ? centralWidget() : this;
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window,
                     color.isValid() ? color
                                     : QApplication::palette(content).color(QPalette::Window));
    m_hasBackgroundColor = color.isValid();
    content->setPalette(palette);
    content->setAutoFillBackground(true);
}

QColor Window::backgroundColor() const
{
    const QWidget *content = centralWidget() ? centralWidget() : this;
    return m_hasBackgroundColor ? content->palette().color(QPalette::Window) : QColor();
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
    if (m_delegate && !m_delegate->windowShouldClose(*this)) {
        event->ignore();
        return;
    }
    if (m_delegate)
        m_delegate->windowWillClose(*this);
    event->accept();
}
