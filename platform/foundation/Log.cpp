/*
 * Sends each line to syslog, optionally to stderr, and to the live captures. Captures are entries
 * in one map keyed by object address, added by the constructor and erased by the destructor under
 * a shared mutex.
 */
#include "platform/foundation/Log.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <mutex>
#include <syslog.h>

namespace Log {

namespace {

std::mutex &mutex()
{
    static std::mutex m;
    return m;
}

// Lines collected for each live capture; guarded by mutex().
std::map<const Capture *, QStringList> &captures()
{
    static std::map<const Capture *, QStringList> c;
    return c;
}

bool mirrorsToStderr()
{
    // The environment is read once, at the first write; later changes to it have no effect.
    static const bool mirror = !qEnvironmentVariableIsEmpty("JOTMARK_LOG_STDERR");
    return mirror;
}

void openSyslogOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { openlog("jotmark-notes", LOG_PID, LOG_USER); });
}

} // namespace

void write(const QString &line)
{
    const QByteArray utf8 = line.toUtf8();
    openSyslogOnce();
    // The line is passed as an argument, not as the format, so a "%" in it is printed literally.
    syslog(LOG_NOTICE, "%s", utf8.constData());
    std::lock_guard lock(mutex());
    if (mirrorsToStderr())
        std::fprintf(stderr, "jotmark-notes: %s\n", utf8.constData());
    for (auto &[capture, lines] : captures())
        lines.append(line);
}

Capture::Capture()
{
    std::lock_guard lock(mutex());
    captures()[this];
}

Capture::~Capture()
{
    std::lock_guard lock(mutex());
    captures().erase(this);
}

QStringList Capture::lines() const
{
    std::lock_guard lock(mutex());
    return captures()[this];
}

bool Capture::contains(const QString &fragment) const
{
    // Searches a copy from lines(), which takes the mutex itself; locking here as well would
    // deadlock.
    const QStringList all = lines();
    for (const QString &line : all) {
        if (line.contains(fragment))
            return true;
    }
    return false;
}

void Capture::clear()
{
    std::lock_guard lock(mutex());
    captures()[this].clear();
}

} // namespace Log
