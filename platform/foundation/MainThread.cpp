/*
 * Runs work on the application object's thread, queued or blocking.
 */
#include "platform/foundation/MainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace MainThread {

bool isCurrent()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // Without an application every thread counts as the main one, so performAndWait runs the work
    // directly.
    return !app || QThread::currentThread() == app->thread();
}

void post(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

void performAndWait(const std::function<void()> &work)
{
    // A blocking queued call to the current thread would deadlock.
    if (isCurrent()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}

} // namespace MainThread
