/*
 * Turns a failed check into one log line, then aborts or returns false for the caller to recover,
 * as a process-wide atomic flag decides.
 */
#include "platform/foundation/SoftAssert.h"

#include "platform/foundation/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace SoftAssert {

namespace {
std::atomic<bool> s_fatal{false};
} // namespace

void setFatal(bool fatal)
{
    s_fatal = fatal;
}

bool isFatal()
{
    return s_fatal;
}

bool failed(const char *condition, const char *file, int line)
{
    const QString message = QStringLiteral("soft assertion failed: %1 (%2:%3)")
                                .arg(QLatin1String(condition), QLatin1String(file))
                                .arg(line);
    // Comes before the abort, which would otherwise end the program unlogged.
    Log::write(message);
    if (s_fatal) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
    return false;
}

} // namespace SoftAssert
