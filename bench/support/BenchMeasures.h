#pragma once

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// What the benchmark programs share: the platform they run on, the process's memory and the
// main thread's busy time.
namespace bench {

// Benchmarks run on the offscreen platform unless QT_QPA_PLATFORM says otherwise; called before
// the application object is made.
inline void useOffscreenPlatformUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The value below which the fraction `p` of `values` lies (0 for none).
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// Runs the event loop for `ms` milliseconds.
inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The peak resident memory of the process so far, in MiB.
inline long peakMemoryMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The resident memory now, in MiB (the peak only grows, so a phase's own figure needs this);
// -1 when it cannot be read.
inline long residentMemoryMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) / 1024 : -1;
}

// Starts the peak resident memory of peakResidentSinceResetMB() afresh from the present size
// (so that a phase's peak leaves out what earlier phases held); false when the system cannot.
inline bool resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// The peak resident memory since the last resetPeakResident() (since the start without one),
// in MiB; -1 when it cannot be read.
inline long peakResidentSinceResetMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
    }
    return -1;
}

// Times every event the main thread handles, outermost dispatch only.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const QEvent::Type type = event->type();
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 ns = timer.nsecsElapsed();
        --m_depth;
        m_busyNs += ns;
        m_longestNs = std::max(m_longestNs, ns);
        if (m_observer)
            m_observer(receiver, type);
        return handled;
    }

    // Called after each outermost event with its receiver (which may be gone by then: compare
    // it, never use it) and the event type.
    void setEventObserver(std::function<void(QObject *, QEvent::Type)> observer)
    {
        m_observer = std::move(observer);
    }

    qint64 busyNs() const { return m_busyNs; }
    // The longest single event since the last call.
    qint64 takeLongestNs() { return std::exchange(m_longestNs, 0); }

private:
    int m_depth = 0;
    qint64 m_busyNs = 0;
    qint64 m_longestNs = 0;
    std::function<void(QObject *, QEvent::Type)> m_observer;
};

inline TimingApplication *timingApp()
{
    return static_cast<TimingApplication *>(QCoreApplication::instance());
}

} // namespace bench
