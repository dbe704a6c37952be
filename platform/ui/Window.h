#pragma once

#include <QMainWindow>

class Window;

// Asked by a window before it closes and told when it does.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // False keeps the window open.
    virtual bool windowShouldClose(Window &) { return true; }
    virtual void windowWillClose(Window &) {}
};

// A main window whose close button asks its delegate first.
class Window : public QMainWindow {
    Q_OBJECT
public:
    explicit Window(QWidget *parent = nullptr);

    void setDelegate(WindowDelegate *delegate) { m_delegate = delegate; }
    WindowDelegate *delegate() const { return m_delegate; }

    // The colour the window's content is drawn on; an invalid colour restores the default.
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const;

    // Gives `view` the keyboard focus, as the window's first responder.
    bool makeFirstResponder(QWidget *view);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    WindowDelegate *m_delegate = nullptr;
    bool m_hasBackgroundColor = false;
};
