#pragma once

// Helpers for the highlighter tests: a parser that counts, records and can hold parses, and
// element lists made to order.
#include "editor/MarkdownStyler.h"
#include "editor/MarkdownStylerWorker.h"
#include "platform/markdown/ElementListsBuilder.h"

#include <QColor>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <semaphore>
#include <vector>

// Readable values in failure messages.
static inline void PrintTo(const QString &string, std::ostream *out)
{
    *out << '"' << string.toStdString() << '"';
}
static inline void PrintTo(const QColor &color, std::ostream *out)
{
    *out << (color.isValid() ? color.name(QColor::HexArgb).toStdString() : "invalid colour");
}

namespace StylerTest {

// Shared between the test and the worker threads; outlives both through shared_ptr.
struct ParseLog {
    std::mutex mutex;
    std::vector<QString> snapshots;
    std::atomic<bool> gated{false};
    std::atomic<int> returned{0};
    std::counting_semaphore<64> entered{0};
    std::counting_semaphore<64> release{0};
    // When set, makes the lists instead of the kit (called on the worker).
    std::function<pmh_ElementListsPtr(const QString &)> lists;

    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return snapshots.size();
    }
    QString last()
    {
        std::lock_guard lock(mutex);
        return snapshots.empty() ? QString() : snapshots.back();
    }
};

// Installs a recording parser on `styler` and returns its log.
inline std::shared_ptr<ParseLog> recordParses(MarkdownStyler &styler)
{
    auto log = std::make_shared<ParseLog>();
    styler.setParser([log](const QByteArray &utf8, int extensions) {
        const QString snapshot = QString::fromUtf8(utf8);
        {
            std::lock_guard lock(log->mutex);
            log->snapshots.push_back(snapshot);
        }
        if (log->gated) {
            log->entered.release();
            log->release.acquire();
        }
        pmh_ElementListsPtr lists = log->lists
                                        ? log->lists(snapshot)
                                        : MarkdownStylerWorker::defaultParser(utf8, extensions);
        ++log->returned;
        return lists;
    });
    return log;
}

struct Span {
    int type;
    std::size_t pos;
    std::size_t end;
    const char *address = nullptr;
};

// Sorted element lists holding the given spans (positions in code points).
inline pmh_ElementListsPtr makeLists(const std::vector<Span> &spans)
{
    pmh_ElementListsBuilder builder;
    for (const Span &s : spans) {
        if (s.address)
            builder.add(s.type, s.pos, s.end, s.address);
        else
            builder.add(s.type, s.pos, s.end);
    }
    pmh_ElementListsPtr lists = builder.finish();
    pmh_sort_elements(*lists);
    return lists;
}

} // namespace StylerTest
