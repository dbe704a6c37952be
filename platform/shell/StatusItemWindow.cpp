/*
 * Shows and hides a borrowed content view in a frameless window, with an optional slide and fade.
 * present and takeAway both go through animate, which keeps one running animation and replaces it
 * when the direction changes. m_wasActive links them to changeEvent: both clear it, so a
 * deactivation is reported only after the window has really been active since it was last
 * presented.
 */
#include "platform/shell/StatusItemWindow.h"

#include <QEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {
constexpr int kAnimationMs = 160;
constexpr int kSlideDistance = 12;
} // namespace

StatusItemWindow::StatusItemWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("StatusItemWindow"));
    auto *layout = new QVBoxLayout(this);
    // Room for the edge, so the window stands out from whatever lies under it.
    layout->setContentsMargins(1, 1, 1, 1);
}

StatusItemWindow::~StatusItemWindow()
{
    // The content belongs to its view controller, not to this window.
    if (m_content)
        m_content->setParent(nullptr);
}

void StatusItemWindow::setContentView(QWidget *view)
{
    if (m_content)
        layout()->removeWidget(m_content);
    m_content = view;
    if (view) {
        // Two pixels more make up for the margin of one on each side: a 300 by 200 view gives 302
        // by 202. The size is read first, since the layout may resize the view.
        const QSize size = view->size() + QSize(2, 2);
        layout()->addWidget(view);
        resize(size);
    }
}

void StatusItemWindow::present(QPoint origin, bool slide, bool fade)
{
    m_wasActive = false;
    // A slide starts 12 pixels higher: for an origin at y 100 the window begins at 88 and moves
    // down.
    const QPoint from = slide ? origin - QPoint(0, kSlideDistance) : origin;
    move(from);
    setWindowOpacity(fade ? 0.0 : 1.0);
    show();
    raise();
    activateWindow();
    if (slide || fade)
        animate(from, origin, windowOpacity(), 1.0, false);
}

void StatusItemWindow::takeAway(bool slide, bool fade)
{
    // Hiding on request must not be reported as a lost activation.
    m_wasActive = false;
    if (!slide && !fade) {
        if (m_animation)
            m_animation->stop();
        hide();
        return;
    }
    animate(pos(), slide ? pos() - QPoint(0, kSlideDistance) : pos(), windowOpacity(),
            fade ? 0.0 : 1.0, true);
}

void StatusItemWindow::animate(QPoint from, QPoint to, qreal fromOpacity, qreal toOpacity,
                               bool hideAtEnd)
{
    // A stopped animation does not reach its end and so does not emit finished; a hide cut short
    // by present therefore leaves the window visible.
    if (m_animation) {
        m_animation->stop();
        delete m_animation;
    }
    m_animation = new QParallelAnimationGroup(this);
    auto *slide = new QPropertyAnimation(this, "pos", m_animation);
    slide->setStartValue(from);
    slide->setEndValue(to);
    slide->setDuration(kAnimationMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    auto *opacity = new QPropertyAnimation(this, "windowOpacity", m_animation);
    opacity->setStartValue(fromOpacity);
    opacity->setEndValue(toOpacity);
    opacity->setDuration(kAnimationMs);
    m_animation->addAnimation(slide);
    m_animation->addAnimation(opacity);
    if (hideAtEnd) {
        // Place and opacity are restored only after hiding, so the window does not flash back into
        // view.
        connect(m_animation, &QParallelAnimationGroup::finished, this, [this, from] {
            hide();
            move(from);
            setWindowOpacity(1.0);
        });
    }
    m_animation->start();
}

void StatusItemWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel pen draws on the right and bottom edges of the rectangle, so it is shrunk by one
    // to stay inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void StatusItemWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        m_wasActive = true;
    } else if (m_wasActive && isVisible()) {
        // Cleared before the signal, so each activation gives at most one report.
        m_wasActive = false;
        emit deactivated();
    }
}
