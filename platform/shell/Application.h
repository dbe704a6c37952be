#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class Application;

// What the application asks of its delegate while it starts and stops.
class ApplicationDelegate {
public:
    enum class TerminateReply { TerminateNow, TerminateCancel };

    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() {}
    virtual TerminateReply applicationShouldTerminate(Application &)
    {
        return TerminateReply::TerminateNow;
    }
    virtual void applicationWillTerminate() {}
    virtual bool applicationShouldTerminateAfterLastWindowClosed(Application &) { return false; }
};

// The running application as a whole: its delegate, the main window, hiding and activating,
// error presentation, and termination through the delegate's decision. One per process, on
// top of the QApplication.
class Application : public QObject {
    Q_OBJECT
public:
    static Application &shared();
    // Drops the shared instance so the next `shared()` starts afresh (tests).
    static void resetShared();
    ~Application() override;

    void setDelegate(ApplicationDelegate *delegate) { m_delegate = delegate; }
    ApplicationDelegate *delegate() const { return m_delegate; }

    void setMainWindow(QWidget *window);
    QWidget *mainWindow() const { return m_mainWindow; }

    // Once the event loop runs: tells the delegate that launching has finished, then shows the
    // main window.
    void finishLaunching();

    // Asks the delegate; when it answers terminate now, runs applicationWillTerminate and ends
    // the event loop. A request made while one is being decided is ignored.
    void terminate(QObject *sender);
    bool isTerminating() const { return m_terminated; }

    // Hides every window of the application. They come back together when the application is
    // activated, or when anything shows the main window again.
    void hide(QObject *sender);
    bool isHidden() const { return m_hidden; }
    // Shows hidden windows, raises the main window and gives it the keyboard focus.
    void activateIgnoringOtherApps(bool flag);

    // Shows the error in a modal alert; true when the error was resolved (an alert that only
    // informs resolves nothing). Tests replace the presenter.
    using ErrorPresenter = std::function<bool(const QString &description)>;
    bool presentError(const QString &description);
    void setErrorPresenter(ErrorPresenter presenter) { m_errorPresenter = std::move(presenter); }

signals:
    void didHide();
    void didBecomeActive();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Application();
    void lastWindowClosed();
    void unhide();

    ApplicationDelegate *m_delegate = nullptr;
    QPointer<QWidget> m_mainWindow;
    QList<QPointer<QWidget>> m_hiddenWindows;
    ErrorPresenter m_errorPresenter;
    bool m_hidden = false;
    bool m_deciding = false;
    bool m_terminated = false;
};
