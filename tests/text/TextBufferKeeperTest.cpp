#include "platform/text/TextBufferKeeper.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

// A text as a view holds it: a buffer, its change count and its keeper.
class TextBufferKeeperTest : public ::testing::Test {
protected:
    TextBufferKeeperTest() { text = QStringLiteral("A line of a note.\n").repeated(10000); }

    // An edit as the view makes one: a buffer of its own with room for it, then the change
    // counted.
    void edit(qsizetype position, const QString &inserted)
    {
        const qsizetype length = text.size() + inserted.size();
        if (text.capacity() < length || !text.isDetached())
            text.reserve(TextBufferKeeper::typingCapacity(length));
        text.insert(position, inserted);
        ++changeCount;
    }
    bool copyLookedAt()
    {
        return TestSupport::waitUntil([this] { return !keeper.isCopying(); });
    }

    QString text;
    quint64 changeCount = 1;
    TextBufferKeeper keeper{text, changeCount};
};

TEST_F(TextBufferKeeperTest, AKeptHandOutIsCopiedAwayWithRoomToType)
{
    const QString kept = text;
    keeper.textHandedOut();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !text.isSharedWith(kept); }));
    EXPECT_TRUE(text.isDetached());
    EXPECT_EQ(text, kept);
    EXPECT_GE(text.capacity(), TextBufferKeeper::typingCapacity(text.size()));
    const QChar *buffer = text.constData();
    edit(5, QStringLiteral("typed "));
    EXPECT_EQ(text.constData(), buffer);
    EXPECT_EQ(kept, QStringLiteral("A line of a note.\n").repeated(10000));
}

TEST_F(TextBufferKeeperTest, AHandOutLetGoAtOnceCopiesNothing)
{
    {
        const QString snapshot = text;
    }
    keeper.textHandedOut();
    const QChar *buffer = text.constData();
    keeper.unshare();
    EXPECT_FALSE(keeper.isCopying());
    EXPECT_EQ(text.constData(), buffer);
}

// The copy comes back after the text changed: the edit made its own buffer, which stays.
TEST_F(TextBufferKeeperTest, AnEditWhileTheCopyIsMadeWins)
{
    const QString kept = text;
    keeper.unshare();
    ASSERT_TRUE(keeper.isCopying());
    edit(text.size(), QStringLiteral("the last key"));
    const QChar *edited = text.constData();
    ASSERT_TRUE(copyLookedAt());
    EXPECT_EQ(text.constData(), edited);
    EXPECT_TRUE(text.endsWith(QStringLiteral("the last key")));
    EXPECT_FALSE(kept.endsWith(QStringLiteral("the last key")));
}

// A text replaced whole by one of the same length, still shared, is not the one copied.
TEST_F(TextBufferKeeperTest, ATextReplacedWhileTheCopyIsMadeIsKept)
{
    const QString kept = text;
    keeper.unshare();
    const QString other = QString(text.size(), QLatin1Char('x'));
    text = other;
    ++changeCount;
    ASSERT_TRUE(copyLookedAt());
    EXPECT_EQ(text, other);
}

TEST(TextBufferKeeper, GoingAwayWhileCopyingLeavesTheCopyToItsThread)
{
    QString text = QStringLiteral("A line of a note.\n").repeated(100000);
    const QString kept = text;
    const quint64 changeCount = 1;
    {
        TextBufferKeeper keeper(text, changeCount);
        keeper.unshare();
        EXPECT_TRUE(keeper.isCopying());
    }
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    QCoreApplication::processEvents(); // a result left behind, if any, finds no one
    EXPECT_TRUE(text.isSharedWith(kept));
}

} // namespace
