/*
 * Checks that a capture object collects log lines for as long as it exists, including when
 * captures are nested and when several threads write at once.
 */
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Log, CaptureCollectsLinesWrittenWhileItLives)
{
    Log::write("before");
    Log::Capture outer;
    // The text is logged as it stands; the percent sequence is not treated as a format.
    Log::write("error: %@ stand-in");
    {
        Log::Capture inner;
        Log::write("nested");
        EXPECT_EQ(inner.lines(), QStringList{"nested"});
    }
    // A nested capture does not take lines away from the outer one; both receive "nested".
    EXPECT_EQ(outer.lines(), (QStringList{"error: %@ stand-in", "nested"}));
    EXPECT_TRUE(outer.contains("stand-in"));
    EXPECT_FALSE(outer.contains("before"));
    outer.clear();
    EXPECT_TRUE(outer.lines().isEmpty());
}

TEST(Log, LinesFromOtherThreadsAreCapturedWhole)
{
    Log::Capture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                Log::write(QStringLiteral("thread %1 line %2 é").arg(t).arg(i));
        });
    for (auto &thread : threads)
        thread.join();
    const QStringList lines = capture.lines();
    // Four threads of 100 lines each make 400; the prefix and suffix checks then show that no line
    // was cut or mixed with another.
    ASSERT_EQ(lines.size(), 400);
    for (const QString &line : lines)
        EXPECT_TRUE(line.startsWith("thread ") && line.endsWith(" é")) << line.toStdString();
}
