#include "editor/MarkdownStylerWorker.h"

#include "editor/CodePointOffsets.h"
#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>

namespace {

// The state word: bit 0 a worker runs, bit 1 its result is stale, the rest the generation.
constexpr std::uint64_t running = 1;
constexpr std::uint64_t invalid = 2;
constexpr std::uint64_t flags = running | invalid;
constexpr std::uint64_t generationStep = 4;

// How long quitting waits for parses still running.
constexpr int quitWaitMs = 10000;

void waitAtQuit()
{
    if (!MarkdownStylerWorker::waitForAllWorkers(quitWaitMs))
        Log::write(QStringLiteral("Highlighting threads still run at quit"));
}

// The threads of every styler's parses. Quitting waits for them: the application object's
// teardown runs the routine that waits.
QThreadPool &workerPool()
{
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        qAddPostRoutine(&waitAtQuit);
        return p;
    }();
    return *pool;
}

} // namespace

// Shared by the styler and its workers; a worker keeps it alive after the styler is gone.
struct MarkdownStylerWorker::Link {
    std::atomic<std::uint64_t> state{0};
    Handlers handlers; // main thread only
    Parser parser;     // main thread only; each run takes a copy

    std::mutex mutex;
    std::condition_variable taken;
    QObject *owner = nullptr; // guarded by mutex; null once the styler is gone

    // Queues `work` on the owner's thread unless the owner is gone. Holding the mutex keeps
    // the owner alive while the event is posted; its destructor drops events not yet run.
    template <typename Work> bool post(Work &&work)
    {
        std::lock_guard lock(mutex);
        if (!owner)
            return false;
        QMetaObject::invokeMethod(owner, std::forward<Work>(work), Qt::QueuedConnection);
        return true;
    }

    std::uint64_t generation() const { return state.load() & ~flags; }
};

// One parse: written by the main thread before the worker starts, then the worker's.
struct MarkdownStylerWorker::Run {
    QByteArray utf8;
    int extensions = 0;
    Parser parser;
    std::uint64_t generation = 0;
    pmh_ElementListsPtr result; // guarded by Link::mutex while handed back
    ElementIndex index;         // of the result, the same
    bool taken = false;         // guarded by Link::mutex
};

MarkdownStylerWorker::MarkdownStylerWorker(QObject *owner, Handlers handlers)
    : m_link(std::make_shared<Link>())
{
    m_link->owner = owner;
    m_link->handlers = std::move(handlers);
    m_link->parser = &MarkdownStylerWorker::defaultParser;
}

MarkdownStylerWorker::~MarkdownStylerWorker()
{
    {
        std::lock_guard lock(m_link->mutex);
        m_link->owner = nullptr;
    }
    // A worker waiting for its hand-back wakes up and frees its result itself.
    m_link->taken.notify_all();
}

pmh_ElementListsPtr MarkdownStylerWorker::defaultParser(const QByteArray &utf8, int extensions)
{
    pmh_ElementListsPtr lists = pmh_parse_markdown(utf8.constData(), extensions);
    if (lists)
        pmh_sort_elements(*lists);
    return lists;
}

bool MarkdownStylerWorker::waitForAllWorkers(int timeoutMs)
{
    return workerPool().waitForDone(timeoutMs);
}

void MarkdownStylerWorker::setParser(Parser parser)
{
    m_link->parser = std::move(parser);
}

void MarkdownStylerWorker::request(const std::function<QByteArray()> &snapshot, int extensions)
{
    const std::uint64_t before = m_link->state.fetch_or(invalid);
    if (before & running)
        return; // the worker sees the mark when it ends and asks again
    // No worker runs, so nothing but this thread writes the word until one is started.
    const std::uint64_t generation = before & ~flags;
    m_link->state.store(generation | running);

    auto run = std::make_shared<Run>();
    run->utf8 = snapshot();
    run->extensions = extensions;
    run->parser = m_link->parser;
    run->generation = generation;
    workerPool().start([link = m_link, run = std::move(run)] { runThread(link, run); });
}

bool MarkdownStylerWorker::requestIfRunning()
{
    // Against the worker's exit, which clears the running bit as it reads the stale mark.
    std::uint64_t before = m_link->state.load();
    while (before & running) {
        if (m_link->state.compare_exchange_weak(before, before | invalid))
            return true;
    }
    return false;
}

void MarkdownStylerWorker::cancel()
{
    std::uint64_t before = m_link->state.load();
    while (!m_link->state.compare_exchange_weak(before, ((before & ~flags) + generationStep) |
                                                            (before & running))) {
    }
}

bool MarkdownStylerWorker::isRunning() const
{
    return m_link->state.load() & running;
}

bool MarkdownStylerWorker::resultInvalid() const
{
    return m_link->state.load() & invalid;
}

void MarkdownStylerWorker::runThread(std::shared_ptr<Link> link, std::shared_ptr<Run> run)
{
    pmh_ElementListsPtr lists;
    ElementIndex index;
    // Nothing the parse throws may leave the thread: it would end the application.
    try {
        const QByteArray utf8 = std::move(run->utf8);
        lists = run->parser(utf8, run->extensions);
        if (lists) {
            CodePointOffsets(utf8).convert(*lists);
            index = ElementIndex(*lists);
        } else {
            Log::write(QStringLiteral("The Markdown parser gave no result"));
        }
    } catch (const std::exception &exception) {
        Log::write(QStringLiteral("Exception in the Markdown parser: %1")
                       .arg(QString::fromLocal8Bit(exception.what())));
        lists.reset();
    } catch (...) {
        Log::write(QStringLiteral("Exception in the Markdown parser"));
        lists.reset();
    }

    // Hand the result to the main thread and wait until it has been taken (or the styler has
    // gone, in which case it comes back here to be freed).
    {
        std::unique_lock lock(link->mutex);
        if (link->owner && lists) {
            run->result = std::move(lists);
            run->index = std::move(index);
            QMetaObject::invokeMethod(
                link->owner,
                [link, run] {
                    pmh_ElementListsPtr handed;
                    ElementIndex handedIndex;
                    {
                        std::lock_guard guard(link->mutex);
                        handed = std::move(run->result);
                        handedIndex = std::move(run->index);
                    }
                    if (handed && run->generation == link->generation())
                        link->handlers.result(std::move(handed), std::move(handedIndex));
                    handed.reset();
                    {
                        std::lock_guard guard(link->mutex);
                        run->taken = true;
                    }
                    link->taken.notify_all();
                },
                Qt::QueuedConnection);
            link->taken.wait(lock, [&] { return run->taken || !link->owner; });
            lists = std::move(run->result);
        }
    }
    lists.reset();

    // The exit: clear the running bit and read the stale mark in one step, so that a request
    // either saw the worker running or finds it gone.
    std::uint64_t before = link->state.load();
    while (!link->state.compare_exchange_weak(before, before & ~flags)) {
    }
    if (before & invalid) {
        // The mark belongs to the generation of the moment: `cancel` clears it. A worker that
        // started since this one ended has already taken a newer snapshot, so it serves.
        const std::uint64_t generation = before & ~flags;
        link->post([link, generation] {
            const std::uint64_t now = link->state.load();
            if (generation == (now & ~flags) && !(now & running))
                link->handlers.reparse();
        });
    } else {
        const std::uint64_t generation = run->generation;
        link->post([link, generation] {
            if (generation == link->generation())
                link->handlers.finished();
        });
    }
}
