// The styler's worker: one parse at a time, no request lost, nothing waits on a dead styler.
#include "editor/MarkdownStylerWorker.h"
#include "editor/MarkdownStylerSnapshot.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A parser that can hold a parse until the test lets it go, and records what it parsed.
struct GatedParser {
    std::mutex mutex;
    std::vector<QString> parsed;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<bool> gated{false};
    std::counting_semaphore<64> entered{0};
    std::counting_semaphore<64> release{0};

    MarkdownStylerWorker::Parser parser()
    {
        return [this](const QByteArray &utf8, int extensions) {
            const QString snapshot = QString::fromUtf8(utf8);
            const int now = ++running;
            int most = mostAtOnce.load();
            while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
            }
            {
                std::lock_guard lock(mutex);
                parsed.push_back(snapshot);
            }
            if (gated) {
                entered.release();
                release.acquire();
            }
            --running;
            return MarkdownStylerWorker::defaultParser(utf8, extensions);
        };
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return parsed.size();
    }
};

struct WorkerFixture : ::testing::Test {
    GatedParser gate;
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    int results = 0;
    int staleResults = 0;
    int finished = 0;
    QString text = QStringLiteral("*one*");
    std::unique_ptr<MarkdownStylerWorker> worker;

    void SetUp() override
    {
        worker = std::make_unique<MarkdownStylerWorker>(
            owner.get(),
            MarkdownStylerWorker::Handlers{[this](pmh_ElementListsPtr lists, ElementIndex) {
                                               ASSERT_TRUE(lists);
                                               ++results;
                                               if (worker->resultInvalid())
                                                   ++staleResults;
                                           },
                                           [this] { request(); }, [this] { ++finished; }});
        worker->setParser(gate.parser());
    }

    void request()
    {
        worker->request([this] { return MarkdownStylerSnapshot::encode(text); }, 0);
    }
};

TEST_F(WorkerFixture, RequestsDuringAParseLeadToExactlyOneMoreParseOfTheNewestText)
{
    gate.gated = true;
    request();
    gate.entered.acquire(); // the first parse runs and waits
    EXPECT_TRUE(worker->isRunning());
    for (const char *later : {"*two*", "*three*", "*four*"}) {
        text = QString::fromLatin1(later);
        request();
    }
    gate.gated = false;
    gate.release.release();

    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished == 1 && !worker->isRunning(); }));
    // Let any stray re-request show itself before counting.
    QCoreApplication::processEvents();
    EXPECT_EQ(gate.count(), 2u);
    EXPECT_EQ(gate.parsed.back(), QStringLiteral("*four*"));
    EXPECT_EQ(gate.mostAtOnce.load(), 1);
    EXPECT_EQ(results, 2);
    EXPECT_EQ(staleResults, 1); // the first result is handed back marked stale
}

TEST_F(WorkerFixture, AnUninterruptedParseIsHandedBackAndEnds)
{
    request();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished == 1; }));
    EXPECT_EQ(results, 1);
    EXPECT_EQ(staleResults, 0);
    EXPECT_FALSE(worker->isRunning());
    EXPECT_EQ(gate.count(), 1u);
}

TEST_F(WorkerFixture, CancelDropsTheRunningResultAndAsksForNothing)
{
    gate.gated = true;
    request();
    gate.entered.acquire();
    request(); // would ask for a second parse...
    worker->cancel();
    gate.gated = false;
    gate.release.release();

    ASSERT_TRUE(TestSupport::waitUntil([&] { return !worker->isRunning(); }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(results, 0);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(gate.count(), 1u);
}

TEST_F(WorkerFixture, ARequestAfterCancelDuringTheSameParseIsStillServed)
{
    gate.gated = true;
    request();
    gate.entered.acquire();
    worker->cancel();
    text = QStringLiteral("*again*");
    request(); // the host switched highlighting back on while the old parse ran
    gate.gated = false;
    gate.release.release();

    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished == 1; }));
    EXPECT_EQ(gate.count(), 2u);
    EXPECT_EQ(gate.parsed.back(), QStringLiteral("*again*"));
    EXPECT_EQ(results, 1);
}

TEST_F(WorkerFixture, DestroyingTheOwnerReleasesAWorkerWaitingToHandBack)
{
    gate.gated = true;
    request();
    gate.entered.acquire();
    gate.gated = false;
    gate.release.release();
    // The worker now posts its result and waits for the main thread, which destroys the
    // owner instead of taking it: the worker must wake up and end on its own.
    worker.reset();
    owner.reset();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return gate.running.load() == 0; }));
    // The thread itself ends, not only its parse.
    EXPECT_TRUE(MarkdownStylerWorker::waitForAllWorkers(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(results, 0);
}

// A parse that throws or gives nothing hands nothing back; the worker ends, and the next
// request parses again.
struct FailingParse {
    const char *name;
    MarkdownStylerWorker::Parser parser;
};

class WorkerWithFailingParser : public WorkerFixture,
                                public ::testing::WithParamInterface<FailingParse> {};

TEST_P(WorkerWithFailingParser, HandsNothingBackAndEnds)
{
    worker->setParser(GetParam().parser);
    request();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished == 1 && !worker->isRunning(); }));
    EXPECT_TRUE(MarkdownStylerWorker::waitForAllWorkers(5000));
    EXPECT_EQ(results, 0);

    worker->setParser(gate.parser());
    request();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished == 2; }));
    EXPECT_EQ(results, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerWithFailingParser,
    ::testing::Values(FailingParse{"throws",
                                   [](const QByteArray &, int) -> pmh_ElementListsPtr {
                                       throw std::runtime_error("parser failure");
                                   }},
                      FailingParse{
                          "throws_a_non_exception",
                          [](const QByteArray &, int) -> pmh_ElementListsPtr { throw 42; }},
                      FailingParse{"gives_no_result",
                                   [](const QByteArray &, int) { return pmh_ElementListsPtr(); }}),
    [](const ::testing::TestParamInfo<FailingParse> &row) { return std::string(row.param.name); });

// The parser reads NUL-terminated UTF-8: each U+0000 reaches it as one other code point, so
// the text after it is parsed and keeps its positions.
TEST_F(WorkerFixture, TheParserReadsPastAnInnerNul)
{
    text = QStringLiteral("a") + QChar(u'\0') + QStringLiteral(" *b*");
    QByteArray seen;
    worker->setParser([&seen](const QByteArray &utf8, int extensions) {
        seen = QByteArray(utf8.constData()); // as far as a NUL-terminated reader sees
        return MarkdownStylerWorker::defaultParser(utf8, extensions);
    });
    request();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished == 1; }));
    EXPECT_EQ(QString::fromUtf8(seen).size(), text.size());
}

} // namespace
