/*
 * Ties a tray icon, a view controller and a frameless window into one item with two states, held
 * in m_shown. Icon clicks and loss of activation both end in showStatusItemWindow or
 * dismissStatusItemWindow, which run the controller's hooks, move the window and emit the signals.
 * Nothing can be shown until presentStatusItemWithImage has supplied the controller.
 */
#include "platform/shell/StatusItem.h"

#include "platform/shell/StatusItemPlacement.h"
#include "platform/shell/StatusItemWindow.h"
#include "platform/ui/ViewController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {

// A click on the icon arrives this long after the window lost activation to it, at most.
constexpr qint64 kClickAfterDeactivationMs = 400;

// One holder for creating and destroying the item. After a reset it is empty, and the next
// sharedInstance call makes a new item.
std::unique_ptr<StatusItem> &sharedItem()
{
    static std::unique_ptr<StatusItem> instance;
    return instance;
}

} // namespace

StatusItem &StatusItem::sharedInstance()
{
    auto &instance = sharedItem();
    if (!instance) {
        instance = std::make_unique<StatusItem>();
        // Its widgets must go before the application object does.
        qAddPostRoutine(&StatusItem::resetSharedInstance);
    }
    return *instance;
}

void StatusItem::resetSharedInstance()
{
    sharedItem().reset();
}

StatusItem::StatusItem() = default;

// The window goes while the controller is still alive, because its destructor touches the
// controller's view. The tray icon has no parent and is deleted by hand.
StatusItem::~StatusItem()
{
    delete m_trayIcon;
    m_window.reset();
}

void StatusItem::presentStatusItemWithImage(const QIcon &image,
                                            std::unique_ptr<ViewController> controller)
{
    // Only the first controller is kept; one passed later is destroyed when the call returns.
    if (isPresented() || !controller)
        return;
    m_controller = std::move(controller);
    m_window = std::make_unique<StatusItemWindow>();
    m_window->setContentView(m_controller->view());
    // The controller may replace its view at any time, and the window must then hold the new one.
    connect(m_controller.get(), &ViewController::viewChanged, this,
            [this] { m_window->setContentView(m_controller->view()); });
    connect(m_window.get(), &StatusItemWindow::deactivated, this, &StatusItem::windowDeactivated);

    QIcon icon = image;
    // A mask icon lets the desktop draw it in its own colour.
    icon.setIsMask(true);
    m_trayIcon = new QSystemTrayIcon(icon);
    m_trayIcon->setToolTip(QGuiApplication::applicationDisplayName());
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // The second press of a double click comes as DoubleClick alone: it opens a
                // hidden window, and leaves a shown one (just opened by the first press) open.
                if (reason == QSystemTrayIcon::Trigger ||
                    (reason == QSystemTrayIcon::DoubleClick && !m_shown))
                    iconClicked();
            });
    m_trayIcon->show();
}

bool StatusItem::hasTrayIcon() const
{
    return m_trayIcon && m_trayIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

QRect StatusItem::iconGeometry() const
{
    if (!hasTrayIcon())
        return {};
    const QRect geometry = m_trayIcon->geometry();
    return geometry.isValid() ? geometry : QRect();
}

QWidget *StatusItem::window() const
{
    return m_window.get();
}

void StatusItem::showStatusItemWindow()
{
    if (!isPresented() || m_shown)
        return;
    // Runs before the size is read below, so changes the content makes to its size here count in
    // the placement.
    m_controller->viewWillAppear();
    m_shown = true;
    const QRect icon = iconGeometry();
    // No icon geometry, or an icon outside every screen, leads to the primary screen.
    QScreen *screen = icon.isValid() ? QGuiApplication::screenAt(icon.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QSize size = m_window->size().expandedTo(m_window->minimumSizeHint());
    const QPoint origin = StatusItemPlacement::windowOrigin(size, icon, available);
    // SlideAndFade sets both arguments, Fade only the second, None neither.
    m_window->present(origin, m_transition == WindowTransition::SlideAndFade,
                      m_transition != WindowTransition::None);
    if (m_window->contentView())
        m_window->contentView()->setFocus(Qt::ActiveWindowFocusReason);
    emit windowDidShow();
}

void StatusItem::dismissStatusItemWindow()
{
    if (!m_shown)
        return;
    // Cleared first, so that a deactivation caused by hiding the window finds nothing left to
    // dismiss.
    m_shown = false;
    m_controller->viewWillDisappear();
    m_window->takeAway(m_transition == WindowTransition::SlideAndFade,
                       m_transition != WindowTransition::None);
    emit windowDidDismiss();
}

void StatusItem::iconClicked()
{
    if (m_shown) {
        dismissStatusItemWindow();
        return;
    }
    // Pressing the icon of a shown window deactivates and dismisses it before the click arrives. A
    // click 150 ms later is therefore swallowed, as it meant to close; one after 600 ms opens the
    // window. Invalidating the timer lets the next click through at once.
    if (m_deactivatedAt.isValid() && m_deactivatedAt.elapsed() < kClickAfterDeactivationMs) {
        m_deactivatedAt.invalidate();
        return;
    }
    showStatusItemWindow();
}

void StatusItem::windowDeactivated()
{
    if (!m_shown)
        return;
    m_deactivatedAt.start();
    dismissStatusItemWindow();
}
