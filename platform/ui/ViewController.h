#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Holds one view for whoever shows it (a popover's content).
class ViewController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QWidget *view() const { return m_view; }
    // The controller does not own the view; its owner does.
    void setView(QWidget *view)
    {
        if (m_view == view)
            return;
        m_view = view;
        emit viewChanged();
    }

    // Told by whoever shows the view: right before it comes on screen, and right before it goes.
    virtual void viewWillAppear() {}
    virtual void viewWillDisappear() {}

signals:
    void viewChanged();

private:
    QPointer<QWidget> m_view;
};
