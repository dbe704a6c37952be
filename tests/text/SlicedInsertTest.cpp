#include "platform/text/SlicedInsert.h"
#include "platform/text/ExactText.h"
#include "platform/text/TextView.h"

#include "tests/support/TestSupport.h"
#include "tests/text/NotificationLog.h"
#include "tests/text/PaintCounter.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

// A long paste of every kind of line end, a line longer than a display block, characters
// outside the BMP and U+0000, cut at slice ends anywhere.
QString longPaste()
{
    QString paste;
    for (int i = 0; paste.size() < 5 * SlicedInsert::SliceLength; ++i)
        paste += QStringLiteral("Line %1 \U0001F600 with *words*").arg(i) +
                 QStringList{"\n", "\r\n", "\r", QString(QChar(0x2029)), QString(QChar(0))}[i % 5];
    paste += QString(3 * SlicedInsert::SliceLength, QLatin1Char('x')) + QStringLiteral("\n");
    return paste;
}

class SlicedInsertTest : public ::testing::Test {
protected:
    SlicedInsertTest()
    {
        view.resize(600, 400);
        view.setString(original);
        view.setSelectedRange({at, 0});
    }
    bool inserted()
    {
        return TestSupport::waitUntil([this] { return !view.isInsertingInSlices(); });
    }
    // The exact text and the document agree, and no display block is over the bound.
    void expectText(const QString &text)
    {
        EXPECT_EQ(view.string(), text);
        EXPECT_EQ(ExactText::readAll(*view.document()), text);
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            ASSERT_LE(block.length(), ExactText::DisplayBlockLongest + 256) << block.blockNumber();
    }

    const QString original = QStringLiteral("# Title\n\nPasted: here.\n");
    const qsizetype at = original.indexOf(QStringLiteral("here"));
    const QString paste = longPaste();
    const QString pasted = original.left(at) + paste + original.mid(at);
    TextView view;
};

TEST_F(SlicedInsertTest, ALongPasteGoesInBetweenEventsAsOneUndoStepAndOneChange)
{
    NotificationLog log(view);
    view.insertText(paste);
    EXPECT_TRUE(view.isInsertingInSlices());
    EXPECT_LT(view.document()->characterCount(), pasted.size());
    // The caret, and the lines shown, wait where the text goes in.
    EXPECT_EQ(view.selectedRange(), (TextRange{at, 0}));
    EXPECT_EQ(log.changes(), 0);
    ASSERT_TRUE(inserted());
    EXPECT_EQ(log.changes(), 1);
    EXPECT_EQ(log.texts.back(), pasted);
    expectText(pasted);
    EXPECT_EQ(view.selectedRange(), (TextRange{at + paste.size(), 0}));

    view.undo();
    expectText(original);
    EXPECT_FALSE(view.document()->isUndoAvailable());
    view.redo();
    expectText(pasted);
}

// The slices that go in below the screen repaint nothing; the scroll bar grows with them.
TEST_F(SlicedInsertTest, SlicesBelowTheScreenPaintNothing)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.insertText(paste);
    QApplication::processEvents(); // the first slice, on screen, is painted
    const int rangeAfterFirst = view.verticalScrollBar()->maximum();
    PaintCounter counter(view.viewport());
    for (int i = 0; i < 3 && view.isInsertingInSlices(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(view.isInsertingInSlices());
    EXPECT_EQ(counter.paints, 0);
    EXPECT_GT(view.verticalScrollBar()->maximum(), rangeAfterFirst);
    ASSERT_TRUE(inserted());
    expectText(pasted);
}

// Pasted from the menu (the paste slot, no key), the lines shown stay where the text goes in.
TEST_F(SlicedInsertTest, APasteFromTheMenuKeepsTheLinesShown)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::setActiveWindow(&view);
    view.setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.hasFocus(); }));
    QGuiApplication::clipboard()->setText(paste);
    view.paste();
    ASSERT_TRUE(view.isInsertingInSlices());
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    ASSERT_TRUE(inserted());
    expectText(pasted);
    EXPECT_GT(view.verticalScrollBar()->value(), 0); // the caret after the text is shown
}

TEST_F(SlicedInsertTest, APasteOverASelectionReplacesIt)
{
    view.setSelectedRange({at, 4});
    view.insertText(paste);
    ASSERT_TRUE(inserted());
    expectText(original.left(at) + paste + original.mid(at + 4));
    view.undo();
    expectText(original);
}

// Keys typed while it goes in are typed after it, in order, where the caret ends.
TEST_F(SlicedInsertTest, KeysTypedMeanwhileComeAfterThePaste)
{
    view.insertText(paste);
    ASSERT_TRUE(view.isInsertingInSlices());
    QTest::keyClicks(&view, QStringLiteral("ab"));
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClicks(&view, QStringLiteral("c"));
    EXPECT_TRUE(view.isInsertingInSlices());
    ASSERT_TRUE(inserted());
    expectText(original.left(at) + paste + QStringLiteral("ac") + original.mid(at));
}

// Whoever reads the text, or edits it otherwise, meets the whole paste.
TEST_F(SlicedInsertTest, ReadingOrEditingPutsTheRestInFirst)
{
    view.insertText(paste);
    EXPECT_EQ(view.string(), pasted);
    EXPECT_FALSE(view.isInsertingInSlices());

    view.insertText(paste);
    ASSERT_TRUE(view.isInsertingInSlices());
    view.replaceCharactersInRange({0, 1}, QStringLiteral("T"));
    EXPECT_FALSE(view.isInsertingInSlices());
    const QString twice = pasted.left(at + paste.size()) + paste + pasted.mid(at + paste.size());
    expectText(QStringLiteral("T") + twice.mid(1));
}

// An undo between two slices takes back the slices in, and the rest never comes.
TEST_F(SlicedInsertTest, AnUndoMeanwhileEndsThePaste)
{
    view.insertText(paste);
    ASSERT_TRUE(view.isInsertingInSlices());
    view.undo();
    ASSERT_TRUE(inserted());
    expectText(original);
}

// Another change of the document between two slices (a cut from the menu) is kept; the rest of
// the paste still comes, after it.
TEST_F(SlicedInsertTest, AnotherChangeMeanwhileKeepsBoth)
{
    view.insertText(paste);
    ASSERT_TRUE(view.isInsertingInSlices());
    view.setSelectedRange({0, 2});
    view.cut();
    ASSERT_TRUE(inserted());
    expectText(pasted.mid(2));
}

TEST_F(SlicedInsertTest, ANewTextPutsTheRestInFirst)
{
    NotificationLog log(view);
    view.insertText(paste);
    view.setString(QStringLiteral("another note"));
    EXPECT_FALSE(view.isInsertingInSlices());
    ASSERT_EQ(log.changes(), 1);
    EXPECT_EQ(log.texts.back(), pasted);
    expectText(QStringLiteral("another note"));
}

} // namespace
