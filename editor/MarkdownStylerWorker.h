#pragma once

#include "editor/ElementIndex.h"
#include "platform/markdown/MarkdownElements.h"

#include <QByteArray>

#include <functional>
#include <memory>

class QObject;

// Runs a styler's parses on a thread of a shared pool, one at a time, and hands each result
// back to the styler on the main thread, the worker waiting until it has been taken. The main
// thread never waits for a worker while the application runs: a worker outlives the styler
// that started it if need be, and then throws its result away. A parse that throws or gives no
// result hands nothing back. Quitting waits for the workers still running.
//
// Whether a worker runs and whether its result is stale live in one atomic word, together with
// a generation number that `cancel` advances. A request that finds a worker running marks the
// result stale in the same atomic step that tests for the worker, and the worker clears its
// running bit in the same step that reads that mark, so a request made while a parse runs is
// always followed by exactly one more parse, however many requests came meanwhile.
class MarkdownStylerWorker {
public:
    // Parses a snapshot, given as NUL-terminated UTF-8, into sorted element lists, on the
    // worker thread.
    using Parser = std::function<pmh_ElementListsPtr(const QByteArray &utf8, int extensions)>;

    // Called on the main thread, through events of `owner` (so never after it is gone):
    struct Handlers {
        // A finished parse of the current generation, never null; positions are UTF-16
        // offsets. The index of the lists comes with them, made on the worker thread.
        std::function<void(pmh_ElementListsPtr lists, ElementIndex index)> result;
        // The worker ended after a further request: parse again.
        std::function<void()> reparse;
        // The worker ended and nothing asked for another parse.
        std::function<void()> finished;
    };

    MarkdownStylerWorker(QObject *owner, Handlers handlers);
    ~MarkdownStylerWorker();
    MarkdownStylerWorker(const MarkdownStylerWorker &) = delete;
    MarkdownStylerWorker &operator=(const MarkdownStylerWorker &) = delete;

    // The kit's parse followed by its sort.
    static pmh_ElementListsPtr defaultParser(const QByteArray &utf8, int extensions);

    // Waits until the parses of every styler have ended; false when some still run after
    // `timeoutMs` (-1: no limit). Quitting the application waits this way.
    static bool waitForAllWorkers(int timeoutMs = -1);

    void setParser(Parser parser);

    // Starts a worker on the parser input `snapshot` returns (NUL-terminated UTF-8, as
    // MarkdownStylerSnapshot makes it), or, when one runs, marks its result stale (the snapshot
    // function is then not called). Main thread only.
    void request(const std::function<QByteArray()> &snapshot, int extensions);
    // When a worker runs, marks its result stale, so that it asks for a parse again as it ends;
    // false when none runs. Main thread only.
    bool requestIfRunning();

    // Forgets the running worker: its result is dropped and it asks for nothing when it ends.
    void cancel();

    bool isRunning() const;
    // A request came while the running worker parsed.
    bool resultInvalid() const;

private:
    struct Link;
    struct Run;
    static void runThread(std::shared_ptr<Link> link, std::shared_ptr<Run> run);

    std::shared_ptr<Link> m_link;
};
