/*
 * Checks that a long text given to a TextView shows its first part at once and is replaced by a
 * document holding the whole once that is built. Until then the view already answers with the
 * whole text, and keys, pastes, undo and selections have to act as if it were all there. The
 * replacement needs the event loop, so the tests either wait for it with loaded() or do something
 * that has to finish the load on the spot. A separate set of cases fixes where a slice may end.
 */
#include "platform/text/SlicedLoad.h"
#include "platform/text/DocumentBuild.h"
#include "platform/text/ExactText.h"
#include "platform/text/TextView.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "tests/text/Utf16.h"

namespace {

// --- Where slices end

struct SliceCase {
    const char *name;
    QString text;
    qsizetype from;
    // The most the slice may take, in UTF-16 units; the end may come sooner.
    qsizetype length;
    // A position in the text, not a length counted from the start of the slice.
    qsizetype end;
};

class SliceEnd : public ::testing::TestWithParam<SliceCase> {};

TEST_P(SliceEnd, KeepsLinesAndCharactersWhole)
{
    const SliceCase &c = GetParam();
    EXPECT_EQ(SlicedLoad::sliceEnd(c.text, c.from, c.length), c.end);
}

// From 3 with length 6 the limit is 9, and the last line end before it leaves the slice ending at
// 6. Where no line end is in reach the cut falls at the limit, unless that would part characters:
// a limit of 3 inside the pair, or between e and its accent, moves back to 2. A limit of 4 just
// after the CR moves back to 3, even though a d follows it and not an LF.
INSTANTIATE_TEST_SUITE_P(
    Cases, SliceEnd,
    ::testing::Values(
        SliceCase{"AfterTheLastLineEndWithin", QStringLiteral("ab\ncd\nefgh"), 0, 8, 6},
        SliceCase{"FromWithinTheText", QStringLiteral("ab\ncd\nefgh\nij"), 3, 6, 6},
        SliceCase{"TheEndOfTheTextWhenItComesFirst", QStringLiteral("ab\ncd"), 0, 9, 5},
        SliceCase{"InsideALongLine", QStringLiteral("abcdefgh"), 0, 4, 4},
        SliceCase{"NotBetweenCrAndLf", QStringLiteral("abc\rdefg"), 0, 4, 3},
        SliceCase{"NotInsideASurrogatePair", utf16(u"ab\U0001F600cd"sv), 0, 3, 2},
        SliceCase{"NotBeforeACombiningMark", utf16(u"abe\u0301cd"sv), 0, 3, 2}),
    [](const ::testing::TestParamInfo<SliceCase> &row) { return std::string(row.param.name); });

// --- A large text loaded into a view

// A note of many short lines, long enough to come in slices.
QString largeNote()
{
    QString text = QStringLiteral("# The title line\n");
    // The line number makes each line differ, so a slice lost, repeated or out of order changes
    // the text.
    for (int i = 0; text.size() < 4 * SlicedLoad::SlicedLength; ++i)
        text += QStringLiteral("Line %1 of the note, with *some* words.\n").arg(i);
    return text;
}

class SlicedLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(500, 400);
        view.show();
        // Key events and layout need a window that is really up. A failed assertion here keeps the
        // test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setFocus();
    }
    bool loaded()
    {
        return TestSupport::waitUntil([&] { return !view.isLoading(); });
    }
    // The text is compared before and after the load ends, so a test that calls this while loading
    // checks both states. The document is compared only at the end, since until then it holds just
    // a part.
    void expectText(const QString &text)
    {
        EXPECT_EQ(view.string(), text);
        ASSERT_TRUE(loaded());
        EXPECT_EQ(view.string(), text);
        EXPECT_EQ(ExactText::readAll(*view.document()), text) << "the document holds it whole";
    }

    const QString note = largeNote();
    TextView view;
};

TEST_F(SlicedLoading, ShowsTheFirstLinesAtOnceAndTheWholeOnceBuilt)
{
    view.setString(note);
    ASSERT_TRUE(view.isLoading());
    // A QPointer turns null when its object is destroyed, which shows later that the first
    // document was deleted and not merely replaced.
    const QPointer<QTextDocument> firstPart = view.document();
    EXPECT_LT(firstPart->characterCount(), note.size() / 2);
    EXPECT_EQ(view.length(), note.size());
    QApplication::processEvents();
    EXPECT_EQ(view.cursorForPosition(QPoint(0, 0)).blockNumber(), 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(view.viewport()->rect().contains(view.cursorRect().center()))
        << "the caret on the first line is on screen";
    EXPECT_EQ(view.visibleCharacterRange().location, 0);
    expectText(note);
    EXPECT_FALSE(view.document()->isUndoAvailable()) << "loading is no undo step";
    EXPECT_NE(view.document(), firstPart.data()) << "a document built whole took its place";
    EXPECT_TRUE(firstPart.isNull()) << "the first part's document is gone";
    EXPECT_EQ(view.cursorForPosition(QPoint(0, 0)).blockNumber(), 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    EXPECT_GT(view.verticalScrollBar()->maximum(), 1000) << "the scroll bar spans every line";
}

TEST_F(SlicedLoading, TheSelectionAndTheLinesOnScreenStayWhenTheWholeIsShown)
{
    view.setString(note);
    ASSERT_TRUE(view.isLoading());
    // Without the separator of the last block, this is the length of the part shown. The selection
    // below has to lie inside it, because one past it would finish the load at once.
    const qsizetype shown = view.document()->characterCount() - 1;
    view.setSelectedRange({shown - 200, 40});
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    // The top line is remembered by its position in the text, since the scroll bar's range changes
    // when the whole is shown.
    const int top = view.cursorForPosition(QPoint(0, 0)).block().position();
    // At 0 the view would not have scrolled, and the comparison at the end would prove nothing.
    ASSERT_GT(top, 0);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(view.selectedRange(), (TextRange{shown - 200, 40}));
    EXPECT_EQ(view.cursorForPosition(QPoint(0, 0)).block().position(), top);
    EXPECT_EQ(view.document()->characterCount() - 1, note.size());
}

TEST_F(SlicedLoading, KeysTypedInTheFirstPartShowInTheWhole)
{
    view.setString(note);
    // The title's newline is at 16, so the caret goes to 17, the start of the second line.
    view.setSelectedRange({note.indexOf(u'\n') + 1, 0});
    QTest::keyClicks(&view, QStringLiteral("typed "));
    ASSERT_TRUE(view.isLoading());
    ASSERT_TRUE(loaded());
    QString expected = note;
    expected.insert(note.indexOf(u'\n') + 1, QStringLiteral("typed "));
    expectText(expected);
    // The block is looked at directly because view.string() alone would not show that the document
    // on screen has the keys.
    const QTextBlock second = view.document()->firstBlock().next();
    EXPECT_TRUE(second.text().startsWith(QStringLiteral("typed "))) << "drawn from the whole";
    EXPECT_GT(second.layout()->lineCount(), 0) << "the line on screen is laid out again";
}

TEST_F(SlicedLoading, ALargeTextReplacedGoesAwayOffTheMainThread)
{
    view.setString(note);
    ASSERT_TRUE(loaded());
    std::atomic<bool> gone = false;
    // Without a context object the lambda runs in the thread that destroys the document, hence the
    // atomic flag.
    QObject::connect(view.document(), &QObject::destroyed, [&gone] { gone = true; });
    // Kept for comparing addresses only; the document may be gone after the next line.
    const QTextDocument *whole = view.document();
    view.setString(QStringLiteral("small"));
    EXPECT_NE(view.document(), whole) << "a new document, not the large one cleared";
    EXPECT_TRUE(TestSupport::waitUntil([&] { return gone.load(); }));
    expectText(QStringLiteral("small"));
    EXPECT_EQ(ExactText::readAll(*view.document()), QStringLiteral("small"));
}

TEST_F(SlicedLoading, KeysTypedMeanwhileLandWhereTyped)
{
    view.setString(note);
    view.setSelectedRange({2, 0});
    QTest::keyClicks(&view, QStringLiteral("xy"));
    ASSERT_TRUE(view.isLoading());
    // Some slices come in between the keys.
    QApplication::processEvents();
    // Takes back the y, so with the Return that follows, two characters remain at 2 and the caret
    // ends at 4.
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_Return);
    QString expected = note;
    expected.insert(2, QStringLiteral("x\n"));
    EXPECT_EQ(view.string(), expected) << "the whole text, the keys in place";
    expectText(expected);
    EXPECT_EQ(view.selectedRange(), (TextRange{4, 0}));
}

TEST_F(SlicedLoading, KeysTypedMeanwhileAreUndoneAsTyped)
{
    view.setString(note);
    view.setSelectedRange({2, 0});
    QTest::keyClicks(&view, QStringLiteral("abc"));
    ASSERT_TRUE(view.isLoading());
    // An undo asked for while loading finishes the load first.
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(view.isLoading());
    // The three keys make one undo step, and the load itself adds none.
    expectText(note);
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    expectText(note.left(2) + QStringLiteral("abc") + note.mid(2));
}

TEST_F(SlicedLoading, UndoOnceLoadedTakesBackTheKeysTypedMeanwhile)
{
    view.setString(note);
    QTest::keyClicks(&view, QStringLiteral("ab"));
    ASSERT_TRUE(view.isLoading());
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(view.document()->isUndoAvailable());
    view.undo();
    expectText(note);
}

TEST_F(SlicedLoading, TheTextReadMeanwhileIsTheWholeText)
{
    view.setString(note);
    QTest::keyClicks(&view, QStringLiteral("a"));
    ASSERT_TRUE(view.isLoading());
    // As a save reads it.
    const QString saved = view.string();
    // The caret is at the start after setString, so the key lands ahead of the title.
    EXPECT_EQ(saved, QStringLiteral("a") + note);
    EXPECT_EQ(view.length(), saved.size());
    expectText(saved);
}

TEST_F(SlicedLoading, ASelectionPastThePartShownFinishesTheLoad)
{
    view.setString(note);
    ASSERT_TRUE(view.isLoading());
    // As a find selects a match near the end.
    const TextRange last{note.size() - 10, 5};
    view.setSelectedRange(last);
    // Nothing waits here: setSelectedRange has to return with the load done, or the range would
    // not exist in the document.
    EXPECT_FALSE(view.isLoading());
    EXPECT_EQ(view.selectedRange(), last);
    view.insertText(QStringLiteral("!"));
    QString expected = note;
    // Five units give way to one, which also shows that the selection was on the right characters.
    expected.replace(last.location, last.length, QStringLiteral("!"));
    expectText(expected);
}

TEST_F(SlicedLoading, KeysToTheEndOfTheTextFinishTheLoad)
{
    view.setString(note);
    ASSERT_TRUE(view.isLoading());
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(view.isLoading());
    EXPECT_EQ(view.selectedRange(), (TextRange{note.size(), 0}));
    // The first load is over, so a new one is started for select all, which has to cover the whole
    // text and not just the part shown.
    view.setString(note);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedRange(), (TextRange{0, note.size()}));
}

TEST_F(SlicedLoading, APasteMeanwhileLandsAtTheCaret)
{
    view.setString(note);
    view.setSelectedRange({5, 3});
    QApplication::clipboard()->setText(utf16(u"pasted\r\n\u0000line\n"sv));
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    // A short paste inside the part shown does not finish the load.
    ASSERT_TRUE(view.isLoading());
    QString expected = note;
    // Three units at 5 are replaced by fourteen, with U+0000 counted as one of them.
    expected.replace(5, 3, utf16(u"pasted\r\n\u0000line\n"sv));
    expectText(expected);
}

TEST_F(SlicedLoading, ACaretAtTheEndOfThePartShownStaysThere)
{
    view.setString(note);
    QTextCursor cursor = view.textCursor();
    // The end of the document is, for now, the end of the first part. Keys typed there belong
    // between that part and the rest, and the caret must not be carried to the end of the note.
    cursor.movePosition(QTextCursor::End);
    const int end = cursor.position();
    view.setTextCursor(cursor);
    QTest::keyClicks(&view, QStringLiteral("mid"));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(view.selectedRange(), (TextRange{end + 3, 0}));
    expectText(note.left(end) + QStringLiteral("mid") + note.mid(end));
}

TEST_F(SlicedLoading, AnotherTextSetMeanwhileReplacesItWhole)
{
    view.setString(note);
    QTest::keyClicks(&view, QStringLiteral("typed"));
    ASSERT_TRUE(view.isLoading());
    // Thirteen units repeated 20000 times, 260000 in all, with both a U+2029 inside the line and a
    // CR LF at its end.
    const QString other = utf16(u"Other \u2029note\r\n"sv).repeated(20000);
    view.setString(other);
    expectText(other);
    EXPECT_FALSE(view.document()->isUndoAvailable()) << "nothing of the first note to undo";
    view.setString(QStringLiteral("small"));
    // Checked without waiting: a short text is in the document when setString returns.
    EXPECT_FALSE(view.isLoading());
    expectText(QStringLiteral("small"));
}

TEST_F(SlicedLoading, ABuildFilledAsAnotherTextComesIsNeverShown)
{
    view.setString(note);
    // The build is filled, and its news waits in the event queue, as another note is opened.
    QThreadPool::globalInstance()->waitForDone();
    // The thread pool is done, yet the view is still loading because no event has been handled
    // since.
    ASSERT_TRUE(view.isLoading());
    const QString other = largeNote().replace(QStringLiteral("Line"), QStringLiteral("Row"));
    view.setString(other);
    // Lets the news of the first build arrive, which must not put the old note back.
    QApplication::processEvents();
    expectText(other);
}

TEST_F(SlicedLoading, TheWholeIsShownInAPauseOfTyping)
{
    view.setString(note);
    QThreadPool::globalInstance()->waitForDone();
    // Filled, and a key comes as its news does: the whole waits for the typing to pause.
    QElapsedTimer sinceKey;
    // Started before the key is sent, so the time measured is never shorter than the pause since
    // the key.
    sinceKey.start();
    QTest::keyClick(&view, Qt::Key_X);
    ASSERT_TRUE(loaded());
    EXPECT_GE(sinceKey.elapsed(), DocumentBuild::HeldOffMs);
    expectText(QStringLiteral("x") + note);
}

TEST_F(SlicedLoading, ALongLineComesInWholeAndExact)
{
    // One line, cut within itself, with stand-ins, pairs and marks on the way.
    const QString unit = utf16(u"abc\U0001F600\u0000e\u0301 \r\u2029xyz"sv);
    // The unit is fourteen UTF-16 units long and has no LF. The division rounds down, so the line
    // is at most three times SlicedLength.
    const QString line = unit.repeated(int(3 * SlicedLoad::SlicedLength / unit.size()));
    view.setString(line);
    ASSERT_TRUE(view.isLoading());
    expectText(line);
    // 4093 leaves 5 when divided by 14, so fourteen reads in a row start at each place in the unit
    // once, including inside the surrogate pair.
    for (qsizetype i = 0; i < line.size(); i += 4093)
        ASSERT_EQ(ExactText::read(*view.document(), i, 3), line.mid(i, 3)) << "position " << i;
    int longest = 0;
    for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length());
    // QTextBlock::length() counts the block's separator, hence the one added.
    EXPECT_LE(longest, ExactText::DisplayBlockLongest + 1) << "broken for display throughout";
}

} // namespace
