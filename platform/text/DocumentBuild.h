#pragma once

#include <QFutureWatcher>
#include <QString>

#include <functional>
#include <memory>

class QTextDocument;

// Fills a document with a large text on a pool thread, away from the view that is to show it:
// inserting ten megabytes into a document takes a second, and the document's buffers, growing
// as it fills, copy tens of megabytes at a time. Meanwhile the document belongs to no thread,
// and its layout does nothing (DocumentLayout::beginDetachedFill()); the view takes it once it
// is filled.
class DocumentBuild {
public:
    // Starts inserting `text` into `document` (empty, undo off, without a parent). Once it is
    // filled and not held off, `filled` is called in an event of `context`'s (which may end the
    // build), unless the build ended before.
    DocumentBuild(std::unique_ptr<QTextDocument> document, QString text, QObject *context,
                  std::function<void()> filled);
    // A build under way stops; its document is thrown away on the pool thread.
    ~DocumentBuild();
    DocumentBuild(const DocumentBuild &) = delete;
    DocumentBuild &operator=(const DocumentBuild &) = delete;

    // How long holdOff() pauses the build.
    static constexpr int HeldOffMs = 150;
    // Pauses the filling, or the news that it is filled, for HeldOffMs from now, as a key
    // comes: filling takes much of the memory bandwidth, while the keys typed meanwhile move
    // the whole text in memory.
    void holdOff();
    // Waits until the document is filled, and hands it over to the calling thread.
    std::unique_ptr<QTextDocument> take();

    // Throws away `document` (without a parent, shown by no view) on a pool thread: freeing a
    // large document takes tens of milliseconds.
    static void dispose(std::unique_ptr<QTextDocument> document);

private:
    struct State;
    // Calls the build's `filled` in an event of `context`'s once it is filled and no longer
    // held off, unless the build ended before.
    static void deliverWhenFilled(const std::weak_ptr<State> &state, QObject *context);

    std::shared_ptr<State> m_state;
    QFutureWatcher<void> m_watcher;
};
