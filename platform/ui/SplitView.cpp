/*
 * Lays widgets out along one axis with a thin line between neighbours and lets the user drag those
 * lines. No divider position is stored: it follows from the subviews' frames, which
 * adjustSubviews() and setPosition() write and placeDividers() and paintEvent() read back. A drag
 * runs from the grip's mouse move through constrainedPosition(), which asks the delegate, to
 * setPosition(). After frames change, placeDividers() has to run, or the grips stay where the
 * lines used to be.
 */
#include "platform/ui/SplitView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

// The grip over a divider: wider than the drawn line, so that it is easy to catch.
class SplitView::Divider : public QWidget {
public:
    static constexpr int kGripWidth = 7;

    Divider(SplitView *splitView, int index)
        : QWidget(splitView), m_splitView(splitView), m_index(index)
    {
        updateCursor();
    }

    void updateCursor()
    {
        setCursor(m_splitView->isVertical() ? Qt::SplitHCursor : Qt::SplitVCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_dragging = true;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_dragging)
            return;
        // Measured in the split view's coordinates, because the grip moves during the drag and its
        // local coordinates move with it.
        const QPoint inSplitView = m_splitView->mapFromGlobal(event->globalPosition().toPoint());
        const qreal proposed = m_splitView->isVertical() ? inSplitView.x() : inSplitView.y();
        // setPosition() applies no delegate limits, so the proposal is clamped first.
        m_splitView->setPosition(m_splitView->constrainedPosition(proposed, m_index), m_index);
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_dragging = false; }

private:
    SplitView *m_splitView;
    int m_index;
    bool m_dragging = false;
};

void SplitViewDelegate::resizeSubviewsWithOldSize(SplitView &splitView, QSize)
{
    splitView.adjustSubviews();
}

SplitView::SplitView(QWidget *parent) : QWidget(parent)
{}

SplitView::~SplitView() = default;

void SplitView::setVertical(bool vertical)
{
    m_vertical = vertical;
    for (Divider *divider : m_dividers)
        divider->updateCursor();
    placeDividers();
}

void SplitView::addSubview(QWidget *view)
{
    view->setParent(this);
    m_subviews.append(view);
    if (m_subviews.size() > 1)
        m_dividers.append(new Divider(this, m_dividers.size()));
    // setParent() hides a widget, so it has to be shown again; fitting its size is left to
    // adjustSubviews().
    view->show();
    placeDividers();
}

QList<QWidget *> SplitView::subviews() const
{
    // A QPointer turns null when its widget is destroyed, so a deleted subview drops out here and
    // later ones move up an index.
    QList<QWidget *> views;
    for (const QPointer<QWidget> &view : m_subviews) {
        if (view)
            views.append(view);
    }
    return views;
}

int SplitView::extent(const QWidget *view) const
{
    return m_vertical ? view->width() : view->height();
}

// Scales each extent by available / total. At width 202 with subviews 100 and 50 wide, 201 pixels
// are available: the first gets 100 * 201 / 150 = 134 and the last the remaining 67.
void SplitView::adjustSubviews()
{
    const QList<QWidget *> views = subviews();
    if (views.isEmpty())
        return;
    const int available =
        std::max(0, (m_vertical ? width() : height()) - dividerThickness() * int(views.size() - 1));
    int total = 0;
    for (QWidget *view : views)
        total += extent(view);
    int offset = 0;
    for (qsizetype i = 0; i < views.size(); ++i) {
        // The product is taken in 64 bits so that it cannot overflow; with a total of zero there
        // is no proportion to keep, and the space is split evenly.
        int size = total > 0 ? int(qint64(extent(views[i])) * available / total)
                             : available / int(views.size());
        // The last subview also takes the pixels lost to rounding down. offset already counts the
        // i dividers before it, so their thickness is added back.
        if (i == views.size() - 1)
            size = std::max(0, available - offset + dividerThickness() * int(i));
        if (m_vertical)
            views[i]->setGeometry(offset, 0, size, height());
        else
            views[i]->setGeometry(0, offset, width(), size);
        offset += size + dividerThickness();
    }
    placeDividers();
}

qreal SplitView::constrainedPosition(qreal proposed, int dividerIndex)
{
    const QList<QWidget *> views = subviews();
    if (dividerIndex < 0 || dividerIndex + 1 >= views.size())
        return proposed;
    // Without a delegate a divider moves between the starts and ends of its two subviews.
    const QRect before = views[dividerIndex]->geometry();
    const QRect after = views[dividerIndex + 1]->geometry();
    qreal minimum = m_vertical ? before.left() : before.top();
    qreal maximum = (m_vertical ? after.right() + 1 : after.bottom() + 1) - dividerThickness();
    if (m_delegate) {
        minimum = m_delegate->constrainMinCoordinate(*this, minimum, dividerIndex);
        maximum = m_delegate->constrainMaxCoordinate(*this, maximum, dividerIndex);
    }
    // std::clamp needs its lower bound not to exceed the upper one; if the delegate's limits
    // cross, say 120 and 80, the minimum wins.
    return std::clamp(proposed, minimum, std::max(minimum, maximum));
}

// Keeps the outer edges of both neighbours and moves only the edge between them. With frames 0-99
// and 101-200, position 150 makes the first 150 wide and starts the second at 151 with width 50.
// Sizes stop at zero when the position lies beyond an outer edge.
void SplitView::setPosition(qreal position, int dividerIndex)
{
    const QList<QWidget *> views = subviews();
    if (dividerIndex < 0 || dividerIndex + 1 >= views.size())
        return;
    QWidget *before = views[dividerIndex];
    QWidget *after = views[dividerIndex + 1];
    const int at = qRound(position);
    const int end = m_vertical ? after->geometry().right() + 1 : after->geometry().bottom() + 1;
    const int afterStart = at + dividerThickness();
    if (m_vertical) {
        before->setGeometry(before->x(), before->y(), std::max(0, at - before->x()),
                            before->height());
        after->setGeometry(afterStart, after->y(), std::max(0, end - afterStart), after->height());
    } else {
        before->setGeometry(before->x(), before->y(), before->width(),
                            std::max(0, at - before->y()));
        after->setGeometry(after->x(), afterStart, after->width(), std::max(0, end - afterStart));
    }
    placeDividers();
    update();
}

void SplitView::placeDividers()
{
    const QList<QWidget *> views = subviews();
    for (qsizetype i = 0; i < m_dividers.size() && i + 1 < views.size(); ++i) {
        const QRect frame = views[i]->geometry();
        const int line = m_vertical ? frame.right() + 1 : frame.bottom() + 1;
        // Centres the grip on the line: for a line at 100 and a grip 7 wide it starts at 97 and
        // covers 97 to 103.
        const int start = line + dividerThickness() / 2 - Divider::kGripWidth / 2;
        if (m_vertical)
            m_dividers[i]->setGeometry(start, 0, Divider::kGripWidth, height());
        else
            m_dividers[i]->setGeometry(0, start, width(), Divider::kGripWidth);
        // The grip overlaps both subviews, so it has to lie above them to get the mouse there.
        m_dividers[i]->raise();
    }
}

void SplitView::resizeEvent(QResizeEvent *event)
{
    if (m_delegate)
        m_delegate->resizeSubviewsWithOldSize(*this, event->oldSize());
    else
        adjustSubviews();
    // Needed for a delegate that sets the frames itself without calling adjustSubviews().
    placeDividers();
}

void SplitView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor line = palette().color(QPalette::Mid);
    const QList<QWidget *> views = subviews();
    for (qsizetype i = 0; i + 1 < views.size(); ++i) {
        const QRect frame = views[i]->geometry();
        if (m_vertical)
            painter.fillRect(frame.right() + 1, 0, dividerThickness(), height(), line);
        else
            painter.fillRect(0, frame.bottom() + 1, width(), dividerThickness(), line);
    }
}
