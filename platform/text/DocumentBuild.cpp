#include "platform/text/DocumentBuild.h"

#include "platform/text/ExactText.h"
#include "platform/text/SlicedLoad.h"

#include <QPromise>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

// The text goes in this many units at a time (a millisecond or two each), so that a build no
// longer wanted stops soon, and one held off stops in time.
constexpr qsizetype buildSliceLength = 16 * 1024;
constexpr int heldOffStepMs = 2;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

struct DocumentBuild::State {
    std::mutex mutex;
    bool cancelled = false; // the build's owner let go of it
    bool filled = false;
    std::unique_ptr<QTextDocument> document;
    std::atomic<qint64> heldOffUntilMs{0};
    QString text; // shares the view's buffer until the document is filled
    std::function<void()> whenFilled;

    bool isCancelled()
    {
        const std::lock_guard lock(mutex);
        return cancelled;
    }
};

// The state stays alive while `whenFilled` runs, as the build may end in it.
void DocumentBuild::deliverWhenFilled(const std::weak_ptr<State> &state, QObject *context)
{
    const std::shared_ptr<State> alive = state.lock();
    if (!alive)
        return;
    {
        const std::lock_guard lock(alive->mutex);
        if (alive->cancelled || !alive->filled)
            return;
    }
    // Showing the whole document lays out the lines on screen again: not between two keys.
    const qint64 heldOffMs = alive->heldOffUntilMs.load() - nowMs();
    if (heldOffMs > 0) {
        QTimer::singleShot(int(heldOffMs), context,
                           [state, context] { deliverWhenFilled(state, context); });
        return;
    }
    alive->whenFilled();
}

DocumentBuild::DocumentBuild(std::unique_ptr<QTextDocument> document, QString text,
                             QObject *context, std::function<void()> filled)
    : m_state(std::make_shared<State>())
{
    document->moveToThread(nullptr);
    m_state->document = std::move(document);
    m_state->text = std::move(text);
    m_state->whenFilled = std::move(filled);
    QObject::connect(
        &m_watcher, &QFutureWatcher<void>::finished, context,
        [state = std::weak_ptr<State>(m_state), context] { deliverWhenFilled(state, context); },
        Qt::QueuedConnection);
    auto promise = std::make_shared<QPromise<void>>();
    m_watcher.setFuture(promise->future());
    QThreadPool::globalInstance()->start([state = m_state, promise] {
        promise->start();
        const QString &source = state->text;
        QTextCursor cursor(state->document.get());
        for (qsizetype from = 0; from < source.size() && !state->isCancelled();) {
            if (nowMs() < state->heldOffUntilMs.load()) {
                QThread::msleep(heldOffStepMs);
                continue;
            }
            const qsizetype to = SlicedLoad::sliceEnd(source, from, buildSliceLength);
            ExactText::insert(
                cursor, from == 0 && to == source.size() ? source : source.mid(from, to - from));
            from = to;
        }
        cursor = QTextCursor();
        state->text = QString();
        std::unique_ptr<QTextDocument> unwanted;
        {
            const std::lock_guard lock(state->mutex);
            if (state->cancelled)
                unwanted = std::move(state->document);
            else
                state->filled = true;
        }
        unwanted.reset();
        promise->finish();
    });
}

DocumentBuild::~DocumentBuild()
{
    m_watcher.disconnect();
    std::unique_ptr<QTextDocument> filled;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->cancelled = true;
        if (m_state->filled)
            filled = std::move(m_state->document);
        m_state->filled = false;
    }
    if (filled)
        dispose(std::move(filled));
}

void DocumentBuild::holdOff()
{
    m_state->heldOffUntilMs.store(nowMs() + HeldOffMs);
}

std::unique_ptr<QTextDocument> DocumentBuild::take()
{
    m_watcher.waitForFinished();
    std::unique_ptr<QTextDocument> document;
    {
        const std::lock_guard lock(m_state->mutex);
        document = std::move(m_state->document);
        m_state->filled = false;
    }
    // A document without a thread may be taken in by the thread that takes it.
    if (document)
        document->moveToThread(QThread::currentThread());
    return document;
}

void DocumentBuild::dispose(std::unique_ptr<QTextDocument> document)
{
    document->moveToThread(nullptr);
    QThreadPool::globalInstance()->start([document = std::shared_ptr<QTextDocument>(std::move(
                                              document))]() mutable { document.reset(); });
}
