#include "bench/editor/KeyLatency.h"

#include "bench/support/BenchMeasures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>

namespace bench {

KeyLatencies measureKeyLatencies(QWidget &view, int burstCount, const Pace &pace)
{
    const int keys = burstCount * pace.keysPerBurst;
    std::vector<qint64> postedNs(std::size_t(keys), 0);
    std::vector<qint64> paintedNs(std::size_t(keys), 0);
    std::atomic<int> posted{0}; // keys whose posting time is written
    int handled = 0;            // keys whose press the view has handled
    int painted = 0;            // keys whose paint has ended
    QElapsedTimer clock;
    clock.start();

    // Each handled press waits for the next paint of the window; a press counts when it ends.
    timingApp()->takeLongestNs();
    timingApp()->setEventObserver([&](QObject *receiver, QEvent::Type type) {
        if (type == QEvent::KeyPress && receiver == &view && handled < posted.load()) {
            ++handled;
        } else if (type == QEvent::UpdateRequest) {
            const qint64 now = clock.nsecsElapsed();
            for (; painted < handled; ++painted)
                paintedNs[std::size_t(painted)] = now;
        }
    });

    std::thread typist([&] {
        const QString letters = QStringLiteral("markdown ");
        const auto start = std::chrono::steady_clock::now();
        auto due = start;
        for (int key = 0; key < keys; ++key) {
            std::this_thread::sleep_until(due);
            const QString text = letters.mid(key % letters.size(), 1);
            postedNs[std::size_t(key)] = clock.nsecsElapsed();
            posted.store(key + 1);
            QCoreApplication::postEvent(
                &view, new QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text));
            QCoreApplication::postEvent(
                &view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text));
            const bool lastOfBurst = (key + 1) % pace.keysPerBurst == 0;
            due += std::chrono::milliseconds(lastOfBurst ? pace.pauseMs : pace.keyIntervalMs);
        }
    });
    // A key that paints nothing would be waited for forever: a second after the last press
    // the rest are given up on.
    QElapsedTimer sinceLastPress;
    while (posted.load() < keys || painted < keys) {
        runFor(5);
        if (handled == keys && !sinceLastPress.isValid())
            sinceLastPress.start();
        if (sinceLastPress.isValid() && sinceLastPress.elapsed() > 1000)
            break;
    }
    typist.join();
    timingApp()->setEventObserver(nullptr);

    KeyLatencies result;
    result.longestEventMs = double(timingApp()->takeLongestNs()) / 1e6;
    for (int key = 0; key < painted; ++key)
        result.ms.push_back(double(paintedNs[std::size_t(key)] - postedNs[std::size_t(key)]) / 1e6);
    return result;
}

} // namespace bench
