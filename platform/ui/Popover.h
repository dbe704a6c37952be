#pragma once

#include "platform/ui/ViewController.h"

#include <QFrame>
#include <QPointer>

class QPropertyAnimation;

// A small window that shows its content view controller's view next to a rectangle of
// another view. It closes when the user clicks anywhere outside it, when Escape is pressed, or
// through performClose. Where the platform passes the closing click on to what it hit, a click
// on the rectangle it was shown at is not passed on (the control there would open it again).
class Popover : public QFrame {
    Q_OBJECT
public:
    explicit Popover(QWidget *owner);
    ~Popover() override;

    void setContentViewController(ViewController *controller);
    ViewController *contentViewController() const { return m_controller; }

    // Whether showing and closing fade.
    bool animates() const { return m_animates; }
    void setAnimates(bool animates) { m_animates = animates; }

    bool isShown() const { return m_shown; }

    // Shows the popover at `preferredEdge` of `rect` (in the coordinates of `view`), on the
    // other side when the screen has no room there.
    void showRelativeToRect(const QRect &rect, QWidget *view, Qt::Edge preferredEdge);
    void performClose();

signals:
    void didClose();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void contentChanged();
    void finishClosing();

    QPointer<ViewController> m_controller;
    QPointer<QWidget> m_content;
    QRect m_anchor; // where it was shown, in global coordinates
    QPropertyAnimation *m_fade = nullptr;
    bool m_animates = false;
    bool m_shown = false;
};
