#include "platform/text/TextBufferKeeper.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace {

QString noteText(int lines = 10000)
{
    return QStringLiteral("A line of a note.\n").repeated(lines);
}

// A keeper holding a note that its giver still shares, as a view holds a note's text.
class TextBufferKeeperTest : public ::testing::Test {
protected:
    TextBufferKeeperTest() { keeper.setText(given); }

    bool copyLookedAt()
    {
        return TestSupport::waitUntil([this] { return !keeper.isCopying(); });
    }

    const QString given = noteText();
    TextBufferKeeper keeper;
};

TEST_F(TextBufferKeeperTest, AKeptHandOutIsCopiedAwayWithRoomToType)
{
    const QString kept = keeper.handOut();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !keeper.text().isSharedWith(kept); }));
    EXPECT_TRUE(keeper.text().isDetached());
    EXPECT_EQ(keeper.text(), kept);
    EXPECT_GE(keeper.text().capacity(), TextBufferKeeper::typingCapacity(kept.size()));
    const QChar *buffer = keeper.text().constData();
    keeper.replace(5, 0, u"typed ");
    EXPECT_FALSE(keeper.hasWaitingEdits());
    EXPECT_EQ(keeper.text().constData(), buffer);
    EXPECT_EQ(kept, noteText());
}

TEST_F(TextBufferKeeperTest, AHandOutLetGoAtOnceCopiesNothing)
{
    TextBufferKeeper own;
    own.setText(noteText());
    (void)own.handOut();
    const QChar *buffer = own.text().constData();
    own.unshare();
    EXPECT_FALSE(own.isCopying());
    EXPECT_EQ(own.text().constData(), buffer);
}

// A text only read goes on sharing its giver's buffer.
TEST_F(TextBufferKeeperTest, ATextNotEditedIsNotCopied)
{
    keeper.setEditing(false);
    keeper.unshare();
    EXPECT_FALSE(keeper.isCopying());
    EXPECT_TRUE(keeper.text().isSharedWith(given));
}

struct Edit {
    qsizetype position; // from the end of the text when negative
    qsizetype removed;
    QString inserted;
};

struct EditsCase {
    const char *name;
    std::vector<Edit> edits;

    friend void PrintTo(const EditsCase &edits, std::ostream *out) { *out << edits.name; }
};

class EditsOfASharedBuffer : public ::testing::TestWithParam<EditsCase> {};

// Edits of a buffer still shared wait for its copy; every read sees them meanwhile, and the
// text once copied holds them.
TEST_P(EditsOfASharedBuffer, AreSeenAtOnceAndMadeInTheCopy)
{
    const QString given = noteText();
    TextBufferKeeper keeper;
    keeper.setText(given);
    QString expected = given;
    for (const Edit &edit : GetParam().edits) {
        const qsizetype position =
            edit.position < 0 ? expected.size() + edit.position + 1 : edit.position;
        keeper.replace(position, edit.removed, edit.inserted);
        expected.replace(position, edit.removed, edit.inserted);
        ASSERT_EQ(keeper.size(), expected.size());
        ASSERT_EQ(keeper.mid(0, expected.size()), expected);
        for (const qsizetype at : {qsizetype(0), position, expected.size() - 1}) {
            if (at < expected.size()) {
                EXPECT_EQ(keeper.at(at), expected.at(at)) << at;
            }
        }
        const qsizetype before = std::max<qsizetype>(0, position - 3);
        EXPECT_EQ(keeper.mid(before, 10), expected.mid(before, 10));
        EXPECT_TRUE(keeper.matches(position, QStringView(expected).mid(position, 7)));
        EXPECT_FALSE(keeper.matches(position, QStringView(u"\u2603never there")));
        EXPECT_FALSE(keeper.matches(expected.size() - 2, QStringView(u"abc")));
    }
    EXPECT_TRUE(keeper.hasWaitingEdits());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !keeper.hasWaitingEdits(); }));
    EXPECT_EQ(keeper.text(), expected);
    EXPECT_TRUE(keeper.text().isDetached());
    EXPECT_EQ(given, noteText());
}

INSTANTIATE_TEST_SUITE_P(
    TextBufferKeeper, EditsOfASharedBuffer,
    ::testing::Values(
        EditsCase{"TypingAtTheStart", {{0, 0, "a"}, {1, 0, "b"}, {2, 0, "c"}}},
        EditsCase{"BackspacesThenTyping", {{5, 1, ""}, {4, 1, ""}, {4, 0, "xy"}}},
        EditsCase{"EachEditBeforeTheLast", {{100, 0, "a"}, {50, 0, "b"}, {10, 2, "c"}}},
        EditsCase{"AnEditAfterTheLast", {{100, 0, "a"}, {1000, 0, "b"}}},
        EditsCase{"AnEditOverTheLast", {{100, 0, "xyz"}, {98, 8, "Q"}}},
        EditsCase{"AtTheEnd", {{-1, 0, "last"}, {-3, 2, ""}}},
        EditsCase{"SurrogatesAndLineEnds", {{18, 0, "\U0001F600\r\n"}, {20, 2, "\u2028"}}}),
    [](const ::testing::TestParamInfo<EditsCase> &edits) { return std::string(edits.param.name); });

TEST_F(TextBufferKeeperTest, TheWholeTextWaitsForTheCopy)
{
    keeper.replace(0, 0, u"# ");
    ASSERT_TRUE(keeper.hasWaitingEdits());
    EXPECT_EQ(keeper.text(), QStringLiteral("# ") + noteText());
    EXPECT_FALSE(keeper.hasWaitingEdits());
    EXPECT_FALSE(keeper.isCopying());
    EXPECT_EQ(keeper.handOut(), QStringLiteral("# ") + noteText());
}

// An edit far from those waiting makes them first, then goes into the text's own buffer.
TEST_F(TextBufferKeeperTest, AnEditFarFromTheWaitingOnesMakesThem)
{
    keeper.replace(10, 0, u"near");
    keeper.replace(given.size() - 10, 0, u"far");
    EXPECT_FALSE(keeper.hasWaitingEdits());
    QString expected = given;
    expected.insert(10, QStringLiteral("near"));
    expected.insert(given.size() - 10, QStringLiteral("far"));
    EXPECT_EQ(keeper.text(), expected);
    EXPECT_EQ(given, noteText());
}

// A short text is copied for an edit at once.
TEST(TextBufferKeeper, AShortSharedTextIsEditedAtOnce)
{
    const QString given = noteText(10);
    TextBufferKeeper keeper;
    keeper.setText(given);
    keeper.replace(0, 1, u"a");
    EXPECT_FALSE(keeper.hasWaitingEdits());
    EXPECT_FALSE(keeper.isCopying());
    EXPECT_EQ(keeper.text(), QStringLiteral("a") + given.mid(1));
}

// The giver let go while the copy was made: the edit went into the buffer, which stays.
TEST_F(TextBufferKeeperTest, AnEditInPlaceWhileTheCopyIsMadeWins)
{
    TextBufferKeeper own;
    {
        QString moved = noteText();
        own.setText(moved);
        own.unshare();
        ASSERT_TRUE(own.isCopying());
    }
    // The copy has let go of the buffer; its result is not looked at yet.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    own.replace(own.size(), 0, u"the last key");
    EXPECT_FALSE(own.hasWaitingEdits());
    const QChar *edited = own.text().constData();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !own.isCopying(); }));
    EXPECT_EQ(own.text().constData(), edited);
    EXPECT_EQ(own.text(), noteText() + QStringLiteral("the last key"));
}

// A text replaced whole while the copy is made (edits waiting or not) is kept as it came.
TEST_F(TextBufferKeeperTest, ATextReplacedWhileTheCopyIsMadeIsKept)
{
    keeper.replace(3, 0, u"waiting");
    ASSERT_TRUE(keeper.isCopying());
    const QString other = QString(given.size(), QLatin1Char('x'));
    keeper.setText(other);
    EXPECT_FALSE(keeper.hasWaitingEdits());
    ASSERT_TRUE(copyLookedAt());
    EXPECT_EQ(keeper.text(), other);
}

TEST(TextBufferKeeper, GoingAwayWhileCopyingLeavesTheCopyToItsThread)
{
    const QString given = noteText(100000);
    {
        TextBufferKeeper keeper;
        keeper.setText(given);
        keeper.replace(0, 0, u"typed");
        EXPECT_TRUE(keeper.isCopying());
    }
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    QCoreApplication::processEvents(); // a result left behind, if any, finds no one
    EXPECT_EQ(given, noteText(100000));
}

} // namespace
