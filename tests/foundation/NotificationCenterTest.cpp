/*
 * Tests a process-wide notification centre that calls observers synchronously on the posting
 * thread, selected by name and optionally by sender. A registration ends through its token or
 * through the destruction of its context object. Because the centre is shared by the tests,
 * handlers that capture local variables must be unregistered before those variables go away. The
 * later tests cover changes made during delivery and a context destroyed while its handler runs on
 * another thread.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Names and objects are appended together, so equal indexes belong to the same notification.
struct Received {
    QStringList names;
    QList<QVariant> objects;
};

// The handler keeps a reference to `into`, so the registration must end before that object does.
// Callers either remove the returned token or pass a context that they destroy.
ObserverToken record(Received &into, const QString &name, const QObject *sender = nullptr,
                     const QObject *context = nullptr)
{
    return NotificationCenter::defaultCenter().addObserver(name, sender, context,
                                                           [&into](const Notification &n) {
                                                               into.names.append(n.name);
                                                               into.objects.append(n.object);
                                                           });
}

} // namespace

TEST(NotificationCenter, DeliversByNameWithObjectAndUserInfo)
{
    auto &center = NotificationCenter::defaultCenter();
    Received received;
    const ObserverToken token = record(received, "JMSourceListSelectionDidChange");
    QVariantMap info;
    center.addObserver("kiCloudDataChanged", nullptr, nullptr,
                       [&](const Notification &n) { info = n.userInfo; });
    center.post("JMSourceListSelectionDidChange", QStringLiteral("inbox"));
    center.post("kiCloudDataChanged", {}, {{"inserted", 3}});
    center.post("SomethingElse");
    EXPECT_EQ(received.names, QStringList{"JMSourceListSelectionDidChange"});
    EXPECT_EQ(received.objects.value(0).toString(), "inbox");
    EXPECT_EQ(info.value("inserted").toInt(), 3);
    center.removeObserver(token);
    center.post("JMSourceListSelectionDidChange", QStringLiteral("favorites"));
    EXPECT_EQ(received.names.size(), 1);
}

TEST(NotificationCenter, SenderFilterMatchesOnlyThatObject)
{
    QObject mine, other;
    Received received;
    const ObserverToken token = record(received, "Import", &mine);
    auto &center = NotificationCenter::defaultCenter();
    // Of the three posts, one carries another object, one carries none and the last carries
    // `mine`; only the last passes the filter.
    center.post("Import", QVariant::fromValue(&other));
    center.post("Import");
    center.post("Import", QVariant::fromValue(&mine));
    ASSERT_EQ(received.names.size(), 1);
    EXPECT_EQ(received.objects[0].value<QObject *>(), &mine);
    center.removeObserver(token);
}

TEST(NotificationCenter, DestroyedContextEndsTheRegistration)
{
    Received received;
    auto context = std::make_unique<QObject>();
    // The token is not kept because destroying the context is what ends this registration.
    record(received, "changeNoteFont", nullptr, context.get());
    NotificationCenter::defaultCenter().post("changeNoteFont");
    context.reset();
    NotificationCenter::defaultCenter().post("changeNoteFont");
    EXPECT_EQ(received.names.size(), 1);
}

TEST(NotificationCenter, ObserverRemovedByAnEarlierHandlerIsNotCalled)
{
    auto &center = NotificationCenter::defaultCenter();
    int secondCalls = 0;
    // Declared before the first handler so that the handler can capture it by reference; the real
    // token is filled in before anything is posted.
    ObserverToken second = 0;
    const ObserverToken first =
        center.addObserver("Chain", nullptr, nullptr, [&](const Notification &) {
            // Both observers were registered when the post began, so this shows that a removal
            // takes effect within the delivery already under way.
            center.removeObserver(second);
            // Posting from inside a handler is allowed and completes before the outer post
            // returns, so `nested` is already 1 when it is checked.
            center.post("Nested");
        });
    second =
        center.addObserver("Chain", nullptr, nullptr, [&](const Notification &) { ++secondCalls; });
    int nested = 0;
    const ObserverToken third =
        center.addObserver("Nested", nullptr, nullptr, [&](const Notification &) { ++nested; });
    center.post("Chain");
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(nested, 1);
    center.removeObserver(first);
    center.removeObserver(third);
}

TEST(NotificationCenter, DeliveryRunsOnThePostingThread)
{
    auto &center = NotificationCenter::defaultCenter();
    QThread *deliveredOn = nullptr;
    const ObserverToken token =
        center.addObserver("FromWorker", nullptr, nullptr,
                           [&](const Notification &) { deliveredOn = QThread::currentThread(); });
    QThread *worker = nullptr;
    std::thread thread([&] {
        worker = QThread::currentThread();
        center.post("FromWorker");
    });
    // Delivery is synchronous, so once the thread has ended, both pointers have been written and
    // can be compared without a lock.
    thread.join();
    EXPECT_EQ(deliveredOn, worker);
    EXPECT_NE(deliveredOn, QThread::currentThread());
    center.removeObserver(token);
}

TEST(NotificationCenter, SenderIsNullForNonObjectPayloads)
{
    // A payload that is text or empty has no sender, so the result is null; only a QObject pointer
    // yields one.
    EXPECT_EQ((Notification{"n", QStringLiteral("text"), {}}).sender(), nullptr);
    EXPECT_EQ((Notification{"n", {}, {}}).sender(), nullptr);
    QObject object;
    EXPECT_EQ((Notification{"n", QVariant::fromValue(&object), {}}).sender(), &object);
}

// The context is destroyed on the main thread while its handler runs on another: the
// destruction waits for that call to end, and no call starts after it.
TEST(NotificationCenter, DestroyingTheContextWaitsForACallInProgressElsewhere)
{
    auto context = std::make_unique<QObject>();
    std::atomic<bool> entered{false};
    std::atomic<bool> contextGone{false};
    std::atomic<bool> callSawContextGone{false};
    std::atomic<int> calls{0};
    NotificationCenter::defaultCenter().addObserver(
        "race", nullptr, context.get(), [&](const Notification &) {
            ++calls;
            entered = true;
            // Long enough for the main thread to start destroying the context.
            for (int i = 0; i < 2000 && !contextGone; ++i)
                std::this_thread::yield();
            // The flag turns true only if reset() returned while this call was still running. The
            // loop above is bounded, so the handler ends by itself even though the main thread is
            // waiting for it.
            callSawContextGone = callSawContextGone || contextGone;
        });
    std::thread poster([] { NotificationCenter::defaultCenter().post("race"); });
    // The context must not be destroyed until the handler has been entered, or the two would not
    // overlap and the test would prove nothing.
    while (!entered)
        std::this_thread::yield();
    // This blocks until the handler returns, and contextGone is set only afterwards, which is why
    // the handler must never see it as true.
    context.reset();
    contextGone = true;
    poster.join();
    EXPECT_FALSE(callSawContextGone) << "the handler ran on after its context was destroyed";
    NotificationCenter::defaultCenter().post("race");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, AHandlerMayRemoveItself)
{
    int calls = 0;
    ObserverToken token = 0;
    token = NotificationCenter::defaultCenter().addObserver(
        "self", nullptr, nullptr, [&](const Notification &) {
            ++calls;
            // The handler removes the registration it is being called through; the call finishes
            // normally and the second post finds no observer.
            NotificationCenter::defaultCenter().removeObserver(token);
        });
    NotificationCenter::defaultCenter().post("self");
    NotificationCenter::defaultCenter().post("self");
    EXPECT_EQ(calls, 1);
}
