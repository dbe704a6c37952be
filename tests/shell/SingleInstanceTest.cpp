/*
 * Checks how launches that share a socket path settle which of them runs: the first becomes
 * Primary, and a later one hands over and makes the first emit activationRequested. The remaining
 * cases cover a leftover file at the path, an instance that has ended, and a folder that cannot be
 * created.
 */
#include "platform/shell/SingleInstance.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <future>
#include <gtest/gtest.h>

namespace {

// A later launch runs in a process of its own; a thread with its own claim stands in for it.
SingleInstance::Claim claimFromAnotherLaunch(const QString &path)
{
    // The claim runs on another thread while this one keeps processing events. The first instance
    // lives on this thread, so blocking here would keep it from answering.
    auto claim = std::async(std::launch::async, [path] { return SingleInstance(path).claim(); });
    while (claim.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return claim.get();
}

TEST(SingleInstanceTest, TheFirstLaunchListensAndALaterOneHandsOver)
{
    QTemporaryDir dir;
    // The "run" folder does not exist yet, so claiming has to create it.
    SingleInstance first(dir.filePath("run/instance.socket"));
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Primary);

    EXPECT_EQ(claimFromAnotherLaunch(first.socketPath()), SingleInstance::Claim::HandedOver);
    // The signal may arrive after the other claim has returned, hence the wait.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return activations.count() == 1; }));

    EXPECT_EQ(claimFromAnotherLaunch(first.socketPath()), SingleInstance::Claim::HandedOver);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return activations.count() == 2; }));
}

TEST(SingleInstanceTest, ASocketLeftByADeadInstanceIsTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("instance.socket");
    {
        // An ordinary file with nobody listening plays the leftover socket.
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance instance(path);
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::Primary);
}

TEST(SingleInstanceTest, AnInstanceThatEndedLeavesTheWayFree)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("instance.socket");
    {
        SingleInstance first(path);
        ASSERT_EQ(first.claim(), SingleInstance::Claim::Primary);
    }
    SingleInstance second(path);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::Primary);
}

TEST(SingleInstanceTest, AFolderThatCannotBeMadeLetsTheProcessRunAlone)
{
    QTemporaryDir dir;
    // A regular file sits where the socket's folder would have to be.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    SingleInstance instance(dir.filePath("file/instance.socket"));
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::Unavailable);
}

} // namespace
