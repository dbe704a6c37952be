#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>

#include <memory>

class QSystemTrayIcon;
class StatusItemWindow;
class ViewController;

// The application's one status-bar item: an icon in the desktop's tray and a frameless window
// attached to it whose whole content is a view controller's view. Clicking the icon shows the
// window under it, or dismisses it when it is shown; the window also goes when it stops being
// the active window. Where the desktop has no tray the window can still be shown in code (it
// then opens at the top right of the screen).
class StatusItem : public QObject {
    Q_OBJECT
public:
    enum class WindowTransition { None, Fade, SlideAndFade };

    static StatusItem &sharedInstance();
    // Destroys the shared item (tests).
    static void resetSharedInstance();

    StatusItem();
    ~StatusItem() override;

    WindowTransition windowTransition() const { return m_transition; }
    void setWindowTransition(WindowTransition transition) { m_transition = transition; }

    // Adds the icon (drawn as a template image) with `controller`'s view as the window's
    // content. The item keeps the controller. Presenting again does nothing.
    void presentStatusItemWithImage(const QIcon &image, std::unique_ptr<ViewController> controller);
    bool isPresented() const { return m_controller != nullptr; }
    ViewController *contentViewController() const { return m_controller.get(); }

    // Shows the window and makes it active, after the content's viewWillAppear. Nothing when
    // it is shown already or nothing was presented.
    void showStatusItemWindow();
    // Runs the content's viewWillDisappear and takes the window away. Nothing when hidden.
    void dismissStatusItemWindow();
    bool isStatusItemWindowShown() const { return m_shown; }

    // Whether the icon is in a tray now.
    bool hasTrayIcon() const;
    // The icon's place on screen, or an invalid rectangle when the tray gives none.
    QRect iconGeometry() const;
    QWidget *window() const;

signals:
    void windowDidShow();
    void windowDidDismiss();

private:
    void iconClicked();
    void windowDeactivated();

    WindowTransition m_transition = WindowTransition::None;
    std::unique_ptr<ViewController> m_controller;
    std::unique_ptr<StatusItemWindow> m_window;
    QSystemTrayIcon *m_trayIcon = nullptr;
    bool m_shown = false;
    // When the window last went because it lost activation: a click on the icon takes the
    // activation first, and that click must not show the window again.
    QElapsedTimer m_deactivatedAt;
};
