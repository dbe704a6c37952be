#include "platform/shell/Application.h"

#include "platform/shell/TaskBarEntry.h"

#include <QApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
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
    m_mainWindow = window;
    applyActivationPolicy();
}

void Application::finishLaunching()
{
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
    if (m_deciding || m_terminated)
        return;
    m_deciding = true;
    const auto reply = m_delegate ? m_delegate->applicationShouldTerminate(*this)
                                  : ApplicationDelegate::TerminateReply::TerminateNow;
    m_deciding = false;
    if (reply != ApplicationDelegate::TerminateReply::TerminateNow)
        return;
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
    const QList<QPointer<QWidget>> hidden = std::exchange(m_hiddenWindows, {});
    for (const QPointer<QWidget> &window : hidden) {
        if (window)
            window->show();
    }
    m_hidden = false;
    if (m_mainWindow) {
        if (m_mainWindow->isMinimized())
            m_mainWindow->showNormal();
        m_mainWindow->show();
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
    emit didBecomeActive();
}

void Application::setActivationPolicy(ActivationPolicy policy)
{
    m_policy = policy;
    applyActivationPolicy();
}

void Application::applyActivationPolicy()
{
    // Without a tray icon the task bar is the only way back to a window, so it stays there.
    const bool skip =
        m_policy == ActivationPolicy::Accessory && QSystemTrayIcon::isSystemTrayAvailable();
    if (m_mainWindow)
        TaskBarEntry::setSkipsTaskBar(m_mainWindow, skip);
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
