/*
 * Wraps event delivery so that exceptions thrown by event handlers stop here instead of passing
 * through Qt's event loop.
 */
#include "platform/shell/GuardedApplication.h"

#include "platform/foundation/Log.h"
#include "platform/shell/CrashReporter.h"

#include <exception>

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv)
{}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (CrashReporter::crashesOnExceptions())
            CrashReporter::reportUncaughtException();
        try {
            // Rethrowing inside the outer catch recovers the exception's type, so that what() can
            // be logged when there is one.
            throw;
        } catch (const std::exception &exception) {
            Log::write(QStringLiteral("uncaught exception: %1").arg(exception.what()));
        } catch (...) {
            Log::write(QStringLiteral("uncaught exception"));
        }
        return false;
    }
}
