/*
 * Runs the application's life on top of Qt's event loop: launching, hiding and coming back, error
 * alerts and quitting. Both ways of ending meet in m_terminated: terminate() sets it once the
 * delegate agrees, and the aboutToQuit handler sets it when the loop ends by another road, so
 * applicationWillTerminate runs once. Hiding records the visible windows in m_hiddenWindows;
 * unhide() restores them, reached from activation or from the event filter on the main window. The
 * QApplication must exist before shared() is first called, since the constructor connects to qApp.
 */
#include "platform/shell/Application.h"

#include "platform/shell/ApplicationActivation.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace {

Application *s_shared = nullptr;

bool showErrorAlert(const QString &description)
{
    QMessageBox alert(QMessageBox::Warning, QCoreApplication::applicationName(), description,
                      QMessageBox::Ok, Application::shared().mainWindow());
    alert.exec();
    return false;
}

} // namespace

Application &Application::shared()
{
    if (!s_shared)
        s_shared = new Application;
    return *s_shared;
}

void Application::resetShared()
{
    delete s_shared;
    s_shared = nullptr;
}

Application::~Application() = default;

Application::Application() : m_errorPresenter(showErrorAlert)
{
    // The delegate decides about quitting; Qt's own rule would end the loop behind its back.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QGuiApplication::lastWindowClosed, this, &Application::lastWindowClosed);
    // A quit that bypassed terminate() (the session ending) still lets the delegate save.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_terminated)
            return;
        m_terminated = true;
        if (m_delegate)
            m_delegate->applicationWillTerminate();
    });
}

void Application::setMainWindow(QWidget *window)
{
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(this);
    m_mainWindow = window;
    if (window)
        window->installEventFilter(this);
}

void Application::finishLaunching()
{
    // The zero timer fires from the event loop, so a delegate that calls terminate() in its
    // callback has a running loop to end; the main window is then not shown.
    QTimer::singleShot(0, this, [this] {
        if (m_delegate)
            m_delegate->applicationDidFinishLaunching();
        // Shown once it is complete, so the first paint is the finished window.
        if (m_mainWindow && !m_terminated)
            m_mainWindow->show();
    });
}

void Application::terminate(QObject *)
{
    // The delegate may run a nested event loop, such as a dialog, while it decides; m_deciding
    // drops requests that arrive meanwhile.
    if (m_deciding || m_terminated)
        return;
    m_deciding = true;
    const auto reply = m_delegate ? m_delegate->applicationShouldTerminate(*this)
                                  : ApplicationDelegate::TerminateReply::TerminateNow;
    m_deciding = false;
    if (reply != ApplicationDelegate::TerminateReply::TerminateNow)
        return;
    // Set before exit(), so the aboutToQuit handler sees it and does not notify the delegate a
    // second time.
    m_terminated = true;
    if (m_delegate)
        m_delegate->applicationWillTerminate();
    QCoreApplication::exit(0);
}

void Application::hide(QObject *)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            m_hiddenWindows.append(window);
            window->hide();
        }
    }
    m_hidden = true;
    emit didHide();
}

void Application::activateIgnoringOtherApps(bool)
{
    unhide();
    ApplicationActivation::activateIgnoringOtherApps(m_mainWindow);
    emit didBecomeActive();
}

void Application::unhide()
{
    if (!m_hidden)
        return;
    // Flag and list are cleared before a window is shown, since showing one can lead back here
    // through eventFilter(). The main window is left out because the caller deals with it:
    // activation shows it right after this call, and the event filter runs during its Show event.
    m_hidden = false;
    const QList<QPointer<QWidget>> hidden = std::exchange(m_hiddenWindows, {});
    for (const QPointer<QWidget> &window : hidden) {
        if (window && window != m_mainWindow)
            window->show();
    }
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    // Whoever brings the main window back (a hot key, the pad) brings the application back.
    if (watched == m_mainWindow && event->type() == QEvent::Show)
        unhide();
    return QObject::eventFilter(watched, event);
}

bool Application::presentError(const QString &description)
{
    return m_errorPresenter ? m_errorPresenter(description) : false;
}

void Application::lastWindowClosed()
{
    // Hiding is not closing: the windows come back on activation.
    if (m_hidden)
        return;
    if (m_delegate && m_delegate->applicationShouldTerminateAfterLastWindowClosed(*this))
        terminate(nullptr);
}
