/*
 * Raises termination signals in the test process and checks that each one reaches the installed
 * callback later, from the event loop.
 */
#include "platform/shell/TerminationSignals.h"
#include "tests/support/TestSupport.h"

#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(TerminationSignalsTest, EachSignalBecomesAQuitRequestOnTheEventLoop)
{
    int requests = 0;
    TerminationSignals::install([&requests] { ++requests; });

    // Installing comes first: by default each of these signals would end the test process.
    std::raise(SIGTERM);
    EXPECT_EQ(requests, 0) << "not inside the signal handler";
    EXPECT_TRUE(TestSupport::waitUntil([&] { return requests == 1; }));
    std::raise(SIGHUP);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return requests == 2; }));
    std::raise(SIGINT);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return requests == 3; }));
}

} // namespace
