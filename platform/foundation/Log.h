#pragma once

#include <QString>
#include <QStringList>

// The system log: free-text lines without levels, sent to syslog under the application's
// name and mirrored to stderr when JOTMARK_LOG_STDERR is set to a non-empty value.
namespace Log {

void write(const QString &line);

// Collects every line written while it lives (for tests); captures nest.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    QStringList lines() const;
    bool contains(const QString &fragment) const;
    void clear();
};

} // namespace Log
