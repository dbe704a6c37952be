// Lines far longer than a screen are broken into display blocks at a space or tab; the breaks
// stand in for those characters and never reach the text, the clipboard or the line API.
#include "platform/text/ExactText.h"
#include "platform/text/LineRanges.h"
#include "platform/text/TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "tests/text/Utf16.h"

namespace {

// `units` units of words, with spaces and tabs between them and markup here and there.
QString longLine(qsizetype units, const QString &words = QStringLiteral("long *line* of\twords "))
{
    QString line;
    while (line.size() < units)
        line += words;
    line.truncate(units);
    return line;
}

int realLineCount(const QString &text)
{
    int lines = 0;
    for (qsizetype start = 0; start < text.size(); ++lines)
        start = LineRanges::lineRangeForRange(text, {start, 0}).end();
    return lines;
}

// The document and the view agree with `text`, position for position.
void expectExactText(const TextView &view, const QString &text)
{
    ASSERT_EQ(view.string(), text);
    ASSERT_EQ(ExactText::readAll(*view.document()), text) << "the document itself holds it";
    ASSERT_EQ(view.document()->characterCount() - 1, text.size());
}

TEST(DisplayBreaks, ALongLineIsBrokenForDisplayAndReadsBackExactly)
{
    const QString firstLong = longLine(50000);
    // Stand-ins and a CR LF inside a long line; a line just under the limit.
    const QString secondLong = longLine(15000) + utf16(u"\u0000 a\rb \u2029 "sv) + longLine(15000);
    const QString underLimit = longLine(ExactText::DisplayBreakLineLength);
    const QString text = QStringLiteral("# Title\n") + firstLong + QStringLiteral("\r\nshort\n") +
                         secondLong + QLatin1Char('\n') + underLimit;
    TextView view;
    view.setString(text);
    expectExactText(view, text);

    const QTextDocument &document = *view.document();
    EXPECT_GT(document.blockCount(), realLineCount(text) + 10);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!ExactText::followsDisplayBreak(block))
            continue;
        const QChar replaced = text[block.position() - 1];
        EXPECT_TRUE(replaced == u' ' || replaced == u'\t') << "at " << block.position();
        EXPECT_LE(block.previous().length(), ExactText::DisplayBlockLength + 16);
    }
    for (qsizetype i = 0; i < text.size(); i += 997)
        ASSERT_EQ(ExactText::read(document, i, 1), text.mid(i, 1)) << "position " << i;

    const QTextBlock lastLine = document.findBlock(int(text.size() - underLimit.size()));
    EXPECT_EQ(lastLine.length() - 1, underLimit.size()) << "a line under the limit stays whole";
    EXPECT_EQ(LineRanges::lineRangeForRange(view.string(), {30000, 0}),
              (TextRange{8, firstLong.size() + 2}));
}

struct ShownLongLine : ::testing::Test {
    TextView view;
    QString text = QStringLiteral("A title\n") + longLine(40000) + QStringLiteral("\nlast line\n");

    void SetUp() override
    {
        view.resize(500, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setString(text);
    }
    // The start of a display block in the middle of the long line.
    qsizetype displayBlockStart() const
    {
        const QTextBlock block = view.document()->findBlock(20000);
        EXPECT_TRUE(ExactText::followsDisplayBreak(block));
        return block.position();
    }
    void type(const QString &keys)
    {
        QTest::keyClicks(&view, keys);
        QApplication::processEvents();
    }
    void press(Qt::Key key, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(&view, key);
        QApplication::processEvents();
    }
};

TEST_F(ShownLongLine, TypingAcrossDisplayBreaksKeepsTheExactText)
{
    const qsizetype start = displayBlockStart();
    QString expected = text;

    view.setSelectedRange({start, 0});
    type(QStringLiteral("typed"));
    expected.insert(start, QStringLiteral("typed"));
    expectExactText(view, expected);

    // Back over the typed word and the space the break stands for.
    press(Qt::Key_Backspace, 6);
    expected.remove(start - 1, 6);
    expectExactText(view, expected);

    // A new line after a display break is a real line.
    view.setSelectedRange({start + 10, 0});
    press(Qt::Key_Return);
    expected.insert(start + 10, u'\n');
    expectExactText(view, expected);
    EXPECT_EQ(realLineCount(view.string()), realLineCount(text) + 1);

    // Forward delete of the character a break stands for.
    const qsizetype next = view.document()->findBlock(int(start + 10000)).position();
    view.setSelectedRange({next - 1, 0});
    press(Qt::Key_Delete);
    expected.remove(next - 1, 1);
    expectExactText(view, expected);

    for (int i = 0; i < 20 && view.document()->isUndoAvailable(); ++i)
        view.undo();
    expectExactText(view, text);
    for (int i = 0; i < 20 && view.document()->isRedoAvailable(); ++i)
        view.redo();
    expectExactText(view, expected);
}

TEST_F(ShownLongLine, ASelectionAcrossABreakCopiesAndMovesAsTheText)
{
    const qsizetype start = displayBlockStart();
    view.setSelectedRange({start - 10, 20});
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), text.mid(start - 10, 20));

    // The caret steps over the break as over the character it stands for.
    view.setSelectedRange({start - 2, 0});
    press(Qt::Key_Right, 3);
    EXPECT_EQ(view.selectedRange(), (TextRange{start + 1, 0}));
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedRange(), (TextRange{start - 1, 2}));
    view.cut();
    EXPECT_EQ(QApplication::clipboard()->text(), text.mid(start - 1, 2));
    expectExactText(view, QString(text).remove(start - 1, 2));
}

TEST_F(ShownLongLine, ATripleClickSelectsTheWholeLine)
{
    view.setSelectedRange({displayBlockStart() + 5, 0});
    const QPoint point = view.cursorRect().center();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
    const qsizetype lineStart = text.indexOf(u'\n') + 1;
    EXPECT_EQ(view.selectedRange(),
              (TextRange{lineStart, text.indexOf(u'\n', lineStart) + 1 - lineStart}));
}

TEST_F(ShownLongLine, APastedLongLineIsBrokenAndKeepsItsText)
{
    const QString pasted = longLine(30000, QStringLiteral("pasted words\t"));
    QApplication::clipboard()->setText(pasted);
    const qsizetype at = text.indexOf(QStringLiteral("last")) + 2;
    view.setSelectedRange({at, 0});
    const int blocksBefore = view.document()->blockCount();
    view.paste();
    expectExactText(view, QString(text).insert(at, pasted));
    EXPECT_GT(view.document()->blockCount(), blocksBefore + 5);
    view.undo();
    expectExactText(view, text);
}

// Pieces each shorter than the limit, pasted one after another at the start of a line, make a
// long line: what they add is broken too, so its blocks stay short.
TEST_F(ShownLongLine, PastesThatMakeALineLongAreBroken)
{
    const QString piece = longLine(3000, QStringLiteral("piece of text "));
    QApplication::clipboard()->setText(piece);
    const qsizetype at = text.indexOf(QStringLiteral("last"));
    QString expected = text;
    for (int i = 0; i < 6; ++i) {
        view.setSelectedRange({at, 0});
        view.paste();
        expected.insert(at, piece);
    }
    expectExactText(view, expected);
    for (QTextBlock block = view.document()->findBlock(int(at)); block.isValid();
         block = block.next())
        EXPECT_LE(block.length(), ExactText::DisplayBreakLineLength + ExactText::DisplayBlockLength)
            << block.blockNumber();
}

// What is drawn is what a plain QPlainTextEdit draws with each display break as a line break.
TEST_F(ShownLongLine, DrawsTheDisplayBlocksAsAPlainTextEditDrawsLines)
{
    QString lines = text;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        if (ExactText::followsDisplayBreak(block))
            lines[block.position() - 1] = u'\n';
    }
    QPlainTextEdit plain;
    plain.resize(view.size());
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    plain.setPlainText(lines);
    for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&view), &plain}) {
        edit->setCursorWidth(0);
        // Every block laid out, so that both count the same lines above the scroll value.
        QTextDocument *document = edit->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            document->documentLayout()->blockBoundingRect(block);
        QApplication::processEvents();
        edit->verticalScrollBar()->setValue(40); // lines, well inside the long line
    }
    QApplication::processEvents();
    ASSERT_EQ(view.verticalScrollBar()->value(), 40);
    ASSERT_EQ(plain.verticalScrollBar()->value(), 40);
    const auto shown = [](QPlainTextEdit &edit) {
        edit.viewport()->repaint();
        return edit.screen()->grabWindow(edit.winId()).toImage();
    };
    EXPECT_EQ(shown(view), shown(plain));
}

// A line that cannot be broken (no space or tab) loaded before the view is shown is laid out
// once, at the view's own width, not at the size the view has before that.
TEST(DisplayBreaks, AnUnbreakableLineSetBeforeShowIsLaidOutOnlyWhenShown)
{
    const QString text = QString(30000, u'x');
    QWidget window;
    auto *view = new TextView(&window);
    view->setString(text);
    const QTextBlock block = view->document()->firstBlock();
    EXPECT_EQ(block.layout()->lineCount(), 0);
    window.resize(400, 300);
    view->resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    ASSERT_GT(block.layout()->lineCount(), 1);
    EXPECT_LE(block.layout()->lineAt(0).naturalTextWidth(), view->viewport()->width());
    expectExactText(*view, text);
}

} // namespace
