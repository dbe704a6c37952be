#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class SplitView;

// Decides where a split view's dividers may go and how its subviews follow a resize.
class SplitViewDelegate {
public:
    virtual ~SplitViewDelegate() = default;
    // The smallest and largest positions the divider at `dividerIndex` may be dragged to,
    // given the ones the split view proposes.
    virtual qreal constrainMinCoordinate(SplitView &, qreal proposedMinimum, int)
    {
        return proposedMinimum;
    }
    virtual qreal constrainMaxCoordinate(SplitView &, qreal proposedMaximum, int)
    {
        return proposedMaximum;
    }
    // Lays the subviews out after the split view changed size; the default adjusts them.
    virtual void resizeSubviewsWithOldSize(SplitView &splitView, QSize oldSize);
};

// Subviews side by side (vertical dividers) or stacked, with a thin divider between each two
// that the user drags. The subviews' frames are set by the split view, its delegate or the
// caller; nothing else lays them out.
class SplitView : public QWidget {
    Q_OBJECT
public:
    explicit SplitView(QWidget *parent = nullptr);
    ~SplitView() override;

    // Vertical dividers: the subviews stand side by side.
    void setVertical(bool vertical);
    bool isVertical() const { return m_vertical; }

    void addSubview(QWidget *view);
    QList<QWidget *> subviews() const;

    void setDelegate(SplitViewDelegate *delegate) { m_delegate = delegate; }
    SplitViewDelegate *delegate() const { return m_delegate; }

    int dividerThickness() const { return 1; }
    // Resizes the subviews in proportion so that they and the dividers fill the view.
    void adjustSubviews();
    // Moves a divider as a drag would end there: the subviews on either side take the change.
    void setPosition(qreal position, int dividerIndex);
    // Where a drag of the divider to `proposed` ends, inside the delegate's limits.
    qreal constrainedPosition(qreal proposed, int dividerIndex);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class Divider;
    int extent(const QWidget *view) const;
    void placeDividers();

    QList<QPointer<QWidget>> m_subviews;
    QList<Divider *> m_dividers;
    SplitViewDelegate *m_delegate = nullptr;
    bool m_vertical = false;
};
