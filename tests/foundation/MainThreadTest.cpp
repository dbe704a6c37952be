/*
 * Checks the two ways of handing work to the main thread: waiting for it to finish, and queueing
 * it for later.
 */
#include "platform/foundation/MainThread.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <thread>

TEST(MainThread, PerformAndWaitRunsOnTheMainThreadBeforeReturning)
{
    QThread *const main = QThread::currentThread();
    std::atomic<bool> ranOnMain = false;
    std::atomic<bool> returned = false;
    std::thread worker([&] {
        EXPECT_FALSE(MainThread::isCurrent());
        MainThread::performAndWait([&] { ranOnMain = QThread::currentThread() == main; });
        EXPECT_TRUE(ranOnMain);
        returned = true;
    });
    // The main thread has to keep handling events here, because the worker is blocked until its
    // block has run on this thread. Joining first would leave each thread waiting for the other.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(MainThread::isCurrent());
}

TEST(MainThread, PostRunsLaterInOrder)
{
    QStringList order;
    MainThread::post([&] { order.append("first"); });
    MainThread::post([&] { order.append("second"); });
    // Called on the main thread itself, this runs at once and so overtakes the two blocks already
    // queued.
    MainThread::performAndWait([&] { order.append("direct"); });
    EXPECT_EQ(order, QStringList{"direct"});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (QStringList{"direct", "first", "second"}));
}
