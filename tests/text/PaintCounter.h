/*
 * Watches a widget through an event filter and adds one for each paint event sent to it.
 */
#pragma once

#include <QEvent>
#include <QWidget>

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        // False lets the event go on, so the widget still paints.
        return false;
    }
};
