/*
 * Gives a test process a throwaway home and a way to wait for asynchronous work. TempHome saves
 * four environment variables, points them into its temporary folder and restores them when
 * destroyed. waitUntil alternates between testing its condition and running the event loop.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace TestSupport {

namespace {
const char *const kVariables[4] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
}

TempHome::TempHome()
{
    for (int i = 0; i < 4; ++i)
        m_saved[i] = qgetenv(kVariables[i]);
    QDir root(m_dir.path());
    root.mkpath("data");
    root.mkpath("config");
    root.mkpath("cache");
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_CACHE_HOME", (m_dir.path() + "/cache").toUtf8());
}

TempHome::~TempHome()
{
    for (int i = 0; i < 4; ++i) {
        // Null means the variable was not set before, so it is removed and not left behind as an
        // empty string.
        if (m_saved[i].isNull())
            qunsetenv(kVariables[i]);
        else
            qputenv(kVariables[i], m_saved[i]);
    }
}

QString TempHome::dataHome() const { return m_dir.path() + "/data"; }
QString TempHome::configHome() const { return m_dir.path() + "/config"; }

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // Tested after the condition, so even a timeout of 0 evaluates it once.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace TestSupport
