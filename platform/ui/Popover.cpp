/*
 * Places a popup window beside a rectangle and optionally fades it in and out.
 * showRelativeToRect() settles the geometry and cancels a closing fade before showing;
 * performClose() hides at once or lets finishClosing() do so when the fade ends. Hiding by
 * whichever route reaches hideEvent(), which resets the state and emits didClose().
 * contentChanged() swaps the displayed view when the controller or its view changes.
 */
#include "platform/ui/Popover.h"

#include "platform/ui/ViewController.h"

#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int fadeMilliseconds = 150;

} // namespace

Popover::Popover(QWidget *owner) : QFrame(owner, Qt::Popup)
{
    setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Keeps the window at the layout's size hint, so it follows the size of its content.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_fade = new QPropertyAnimation(this, "windowOpacity", this);
    m_fade->setDuration(fadeMilliseconds);
}

Popover::~Popover() = default;

void Popover::setContentViewController(ViewController *controller)
{
    // Otherwise a view change in the former controller would still trigger contentChanged() here.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller)
        connect(controller, &ViewController::viewChanged, this, &Popover::contentChanged);
    contentChanged();
}

void Popover::contentChanged()
{
    QWidget *view = m_controller ? m_controller->view() : nullptr;
    if (view == m_content)
        return;
    if (m_content) {
        layout()->removeWidget(m_content);
        // removeWidget() only takes the view out of the layout; left visible, it would still be
        // drawn in the popover.
        m_content->hide();
    }
    m_content = view;
    if (view) {
        // The popover shows the view; the view's owner still decides its lifetime.
        view->setParent(this);
        layout()->addWidget(view);
        // setParent() hides a widget, so it has to be shown again.
        view->show();
    }
}

void Popover::showRelativeToRect(const QRect &rect, QWidget *view, Qt::Edge preferredEdge)
{
    adjustSize();
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    const QRect anchor(view->mapToGlobal(rect.topLeft()), rect.size());
    m_anchor = anchor;
    const QScreen *screen = view->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();

    // QRect's right() and bottom() are the last pixels inside, hence the + 1: an anchor at x 100
    // with width 20 has right() 119, and the popover starts at 120. Above an anchor with top 200,
    // a height of 80 gives rows 120 to 199.
    const auto placed = [&](Qt::Edge edge) {
        switch (edge) {
        case Qt::TopEdge:
            return QRect(
                QPoint(anchor.center().x() - size.width() / 2, anchor.top() - size.height()), size);
        case Qt::LeftEdge:
            return QRect(
                QPoint(anchor.left() - size.width(), anchor.center().y() - size.height() / 2),
                size);
        case Qt::RightEdge:
            return QRect(QPoint(anchor.right() + 1, anchor.center().y() - size.height() / 2), size);
        case Qt::BottomEdge:
            break;
        }
        return QRect(QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1), size);
    };
    const auto opposite = [](Qt::Edge edge) {
        switch (edge) {
        case Qt::TopEdge:
            return Qt::BottomEdge;
        case Qt::LeftEdge:
            return Qt::RightEdge;
        case Qt::RightEdge:
            return Qt::LeftEdge;
        case Qt::BottomEdge:
            break;
        }
        return Qt::TopEdge;
    };
    QRect frame = placed(preferredEdge);
    if (available.isValid() && !available.contains(frame)) {
        const QRect other = placed(opposite(preferredEdge));
        if (available.contains(other))
            frame = other;
        // Keep it on the screen along the edge.
        frame.moveLeft(
            std::clamp(frame.left(), available.left(),
                       std::max(available.left(), available.right() + 1 - frame.width())));
        // With available rows 0 to 1079 and a height of 400, the upper limit is 680, so a top of
        // 900 becomes 680. The max() keeps the limits in order, as std::clamp requires, when the
        // frame is taller than the screen; it then starts at the top.
        frame.moveTop(
            std::clamp(frame.top(), available.top(),
                       std::max(available.top(), available.bottom() + 1 - frame.height())));
    }
    setGeometry(frame);

    m_fade->stop();
    // When reopened during a closing fade, the end of the new fade-in would otherwise run
    // finishClosing() and hide the popover.
    disconnect(m_fade, &QPropertyAnimation::finished, this, &Popover::finishClosing);
    m_shown = true;
    if (m_animates) {
        setWindowOpacity(0);
        show();
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        m_fade->start();
    } else {
        setWindowOpacity(1);
        show();
    }
}

void Popover::performClose()
{
    if (!m_shown)
        return;
    // Cleared before the fade, so isShown() is already false while the window fades and a second
    // call does nothing.
    m_shown = false;
    if (m_animates && isVisible()) {
        m_fade->stop();
        // Starting from the current opacity avoids a jump when closing interrupts the fade-in, say
        // at 0.4.
        m_fade->setStartValue(windowOpacity());
        m_fade->setEndValue(0.0);
        connect(m_fade, &QPropertyAnimation::finished, this, &Popover::finishClosing,
                Qt::UniqueConnection);
        m_fade->start();
        return;
    }
    finishClosing();
}

void Popover::finishClosing()
{
    disconnect(m_fade, &QPropertyAnimation::finished, this, &Popover::finishClosing);
    hide();
}

void Popover::mousePressEvent(QMouseEvent *event)
{
    // A press outside closes the popover; one on the rectangle it was shown at must not reach
    // the control there afterwards, which would open it again.
    if (!rect().contains(event->position().toPoint()))
        setAttribute(Qt::WA_NoMouseReplay, m_anchor.contains(event->globalPosition().toPoint()));
    // The base handler closes a popup pressed outside its rectangle, so the replay attribute must
    // be set before this call.
    QFrame::mousePressEvent(event);
}

void Popover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    m_fade->stop();
    m_shown = false;
    emit didClose();
}
