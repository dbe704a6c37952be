// Lines far longer than a screen are broken into display blocks at a space or tab, or in a line
// without one at a character of its own, drawn at the end of the block before the break; the
// breaks stand in for those characters and never reach the text, the clipboard or the line API.
#include "platform/text/DocumentLayout.h"
#include "platform/text/ExactText.h"
#include "platform/text/LineRanges.h"
#include "platform/text/TextStorage.h"
#include "platform/text/TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/TestSupport.h"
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

// `units` units without a space: letters, digits, '+' and '/' in no order, as base64 data.
QString base64Line(qsizetype units)
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    QString line;
    quint32 state = 7;
    while (line.size() < units) {
        state = state * 1103515245u + 12345u;
        line += alphabet[int((state >> 16) % quint32(alphabet.size()))];
    }
    return line;
}

// Text written without spaces: ideographs with an ideographic full stop now and then.
QString cjkLine(qsizetype units)
{
    QString line;
    for (int i = 0; line.size() < units; ++i)
        line += i % 17 == 16 ? QChar(0x3002) : QChar(char16_t(0x4E00 + (i * 37) % 2000));
    return line;
}

// Thai, written without spaces, with vowel and tone marks joined to their consonants: a break
// never parts a mark from its consonant.
QString thaiLine(qsizetype units)
{
    QString line;
    const QString word =
        QStringLiteral("\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22\u0e19\u0e35\u0e49");
    while (line.size() < units)
        line += word;
    line.truncate(units);
    return line;
}

struct LineShape {
    const char *name;
    QString (*make)(qsizetype units);
};

QString wordsLine(qsizetype units)
{
    return longLine(units);
}

const LineShape lineShapes[] = {
    {"words", wordsLine}, {"base64", base64Line}, {"cjk", cjkLine}, {"thai", thaiLine}};

qsizetype differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    qsizetype differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    }
    return differing;
}

int realLineCount(const QString &text)
{
    int lines = 0;
    for (qsizetype start = 0; start < text.size(); ++lines)
        start = LineRanges::lineRangeForRange(text, {start, 0}).end();
    return lines;
}

// The grapheme of `text` that starts at `position`; empty when none starts there.
QString graphemeAt(const QString &text, qsizetype position)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(position);
    if (!graphemes.isAtBoundary())
        return {};
    return text.mid(position, graphemes.toNextBoundary() - position);
}

// The document, once it holds the whole text, and the view agree with `text`, position for
// position.
void expectExactText(const TextView &view, const QString &text)
{
    ASSERT_EQ(view.string(), text);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view.isLoading(); }));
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

// A break never ends a line: the block after it would be an empty row that the text does not
// have. Here every space of the long line lies where a break could go, the last one at its end.
TEST(DisplayBreaks, NoBreakEndsALine)
{
    QString line;
    for (int i = 0; i < 4; ++i)
        line += QString(1050, u'x') + QLatin1Char(' ');
    for (const QString &text :
         {line + QStringLiteral("\nnext"), line + QStringLiteral("\r\nnext"), line}) {
        TextView view;
        view.setString(text);
        expectExactText(view, text);
        EXPECT_EQ(view.document()->blockCount(), realLineCount(text) + 3);
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            EXPECT_FALSE(ExactText::followsDisplayBreak(block) && block.length() == 1);
    }
}

class BrokenLine : public ::testing::TestWithParam<LineShape> {};

// Every break of a long line without a space stands in for a character of its own, a whole
// grapheme, and the blocks stay short.
TEST_P(BrokenLine, BreaksStandInForWholeCharacters)
{
    const QString text =
        QStringLiteral("# A note\n") + GetParam().make(30000) + QStringLiteral("\nend");
    TextView view;
    view.setString(text);
    expectExactText(view, text);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int breaks = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        EXPECT_LE(block.length(),
                  ExactText::DisplayBlockLength + ExactText::DisplayBlockSpaceSearch + 16);
        if (!ExactText::followsDisplayBreak(block))
            continue;
        ++breaks;
        const int replaced = block.position() - 1;
        graphemes.setPosition(replaced);
        EXPECT_TRUE(graphemes.isAtBoundary()) << replaced;
        graphemes.setPosition(replaced + 1);
        EXPECT_TRUE(graphemes.isAtBoundary()) << replaced + 1;
    }
    EXPECT_GT(breaks, 20);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BrokenLine, ::testing::ValuesIn(lineShapes),
                         [](const ::testing::TestParamInfo<LineShape> &shape) {
                             return std::string(shape.param.name);
                         });

// A shown view of a long line of a shape, between a title and a last line.
template <typename Shape> struct ShownLine : ::testing::TestWithParam<Shape> {
    TextView view;
    QString text = QStringLiteral("A title\n") + this->GetParam().make(40000) +
                   QStringLiteral("\nlast line\n");

    void SetUp() override
    {
        view.resize(500, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setString(text);
    }
};

struct ShownLongLine : ShownLine<LineShape> {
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

TEST_P(ShownLongLine, TypingAcrossDisplayBreaksKeepsTheExactText)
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

TEST_P(ShownLongLine, ASelectionAcrossABreakCopiesAndMovesAsTheText)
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

TEST_P(ShownLongLine, ATripleClickSelectsTheWholeLine)
{
    view.setSelectedRange({displayBlockStart() + 5, 0});
    const QPoint point = view.cursorRect().center();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
    const qsizetype lineStart = text.indexOf(u'\n') + 1;
    EXPECT_EQ(view.selectedRange(),
              (TextRange{lineStart, text.indexOf(u'\n', lineStart) + 1 - lineStart}));
}

// A double click selects the word under the mouse as in the unbroken line: a word that runs
// across a display break standing in for one of its characters is selected whole, from
// either side of the break.
TEST_P(ShownLongLine, ADoubleClickSelectsAWordAcrossABreakWhole)
{
    QTextDocument unbroken;
    unbroken.setPlainText(text);
    const auto wordAt = [&](qsizetype position) {
        QTextCursor word(&unbroken);
        word.setPosition(int(position));
        word.select(QTextCursor::WordUnderCursor);
        return TextRange{word.selectionStart(), word.selectionEnd() - word.selectionStart()};
    };
    // A break whose word goes on across it, where the line has such breaks.
    QTextBlock block = view.document()->findBlock(20000);
    while (GetParam().make != wordsLine && wordAt(block.position()).location >= block.position())
        block = block.next();
    const qsizetype start = block.position();
    ASSERT_TRUE(ExactText::followsDisplayBreak(block));
    for (const qsizetype clicked : {start - 2, start + 1}) {
        SCOPED_TRACE(clicked);
        view.setSelectedRange({clicked, 0});
        QApplication::processEvents();
        view.centerCursor();
        QApplication::processEvents();
        const QRect caret = view.cursorRect();
        ASSERT_TRUE(view.viewport()->rect().contains(caret.center()));
        const int width = QFontMetrics(view.font()).horizontalAdvance(text[clicked]);
        const int scrolled = view.verticalScrollBar()->value();
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {},
                           QPoint(caret.x() + width / 3, caret.center().y()));
        const TextRange expected = wordAt(clicked);
        EXPECT_EQ(view.selectedRange(), expected);
        EXPECT_EQ(view.verticalScrollBar()->value(), scrolled) << "the word stays under the mouse";
        if (GetParam().make == base64Line) {
            EXPECT_LT(expected.location, start - 1);
            EXPECT_GT(expected.end(), start);
        }
    }
}

TEST_P(ShownLongLine, APastedLongLineIsBrokenAndKeepsItsText)
{
    const QString pasted = GetParam().make(30000);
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
TEST_P(ShownLongLine, PastesThatMakeALineLongAreBroken)
{
    const QString piece = GetParam().make(3000);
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

// What is drawn is what a plain QPlainTextEdit draws with each display break as a line break,
// after the grapheme it stands in for the first unit of when that is drawn: in the format of
// that unit, and selected with the text around it.
void expectDrawnAsAPlainTextEditDrawsLines(TextView &view, const QString &text)
{
    QString lines;
    std::vector<int> mapped; // a position of the text in `lines`
    qsizetype at = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        for (; at < block.position() + block.length() - 1; ++at) {
            mapped.push_back(int(lines.size()));
            lines += text[at];
        }
        mapped.push_back(int(lines.size()));
        if (at >= text.size())
            break;
        // The grapheme drawn after the block, its tail skipped in the next one.
        const QString drawn = ExactText::graphemeDrawnAfter(block);
        for (qsizetype k = 1; k < drawn.size(); ++k)
            mapped.push_back(int(lines.size() + k));
        lines += drawn + u'\n';
        at += std::max<qsizetype>(1, drawn.size());
    }
    // The first break on screen: the two characters before it and the one it stands in for in
    // colours of their own.
    const qsizetype end = view.document()->findBlock(20000).position() - 1;
    const qsizetype drawnEnd =
        end + std::max<qsizetype>(
                  1, ExactText::graphemeDrawnAfter(view.document()->findBlock(int(end))).size());
    view.textStorage().addAttribute(NSForegroundColorAttributeName, QColor(Qt::red), {end - 2, 2});
    view.textStorage().addAttribute(NSForegroundColorAttributeName, QColor(Qt::blue),
                                    {end, drawnEnd - end});
    QPlainTextEdit plain;
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    plain.setPlainText(lines);
    const auto colour = [&](qsizetype from, qsizetype to, const QColor &c) {
        QTextCursor cursor(plain.document());
        cursor.setPosition(mapped[std::size_t(from)]);
        cursor.setPosition(mapped[std::size_t(to)], QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(c);
        cursor.mergeCharFormat(format);
    };
    colour(end - 2, end, Qt::red);
    colour(end, drawnEnd, Qt::blue);

    // Where the last line of a block has no room for the unit drawn after it, the view moves
    // some of the line's text to a line of its own, and the plain text edit the unit alone:
    // a width where every block has room.
    bool sameLines = false;
    for (int width = 500; width > 400 && !sameLines; width -= 3) {
        for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&view), &plain}) {
            edit->resize(width, 400);
            edit->setCursorWidth(0);
            // Every block laid out, so that both count the same lines above the scroll value.
            QTextDocument *document = edit->document();
            QApplication::processEvents();
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
                document->documentLayout()->blockBoundingRect(block);
        }
        // Block for block: a grapheme moved down with the drawn one leaves the count alike.
        sameLines = view.document()->blockCount() == plain.document()->blockCount();
        for (QTextBlock a = view.document()->begin(), b = plain.document()->begin();
             sameLines && a.isValid(); a = a.next(), b = b.next())
            sameLines = a.lineCount() == b.lineCount();
    }
    ASSERT_TRUE(sameLines);
    for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&view), &plain}) {
        QApplication::processEvents();
        edit->verticalScrollBar()->setValue(edit->document()->findBlock(0).lineCount() +
                                            edit->document()->findBlock(1).lineCount() - 3);
    }
    QApplication::processEvents();
    const auto shown = [](QPlainTextEdit &edit) {
        edit.viewport()->repaint();
        return edit.screen()->grabWindow(edit.winId()).toImage();
    };
    EXPECT_EQ(shown(view), shown(plain));

    // Selected from two units before the break to two graphemes after what is drawn there.
    qsizetype selectionEnd = drawnEnd;
    for (int i = 0; i < 2; ++i)
        selectionEnd += graphemeAt(text, selectionEnd).size();
    view.setSelectedRange({end - 2, selectionEnd - (end - 2)});
    QTextCursor selection(plain.document());
    selection.setPosition(mapped[std::size_t(end - 2)]);
    selection.setPosition(mapped[std::size_t(selectionEnd)], QTextCursor::KeepAnchor);
    plain.setTextCursor(selection);
    // The mark Qt draws for a selected line end, after the unit, may fall a pixel apart from
    // the plain text edit's: at most a column of one line.
    EXPECT_LE(differingPixels(shown(view), shown(plain)), view.fontMetrics().lineSpacing());
}

TEST_P(ShownLongLine, DrawsTheDisplayBlocksAsAPlainTextEditDrawsLines)
{
    expectDrawnAsAPlainTextEditDrawsLines(view, text);
}

// The end of the row before a break lies after the unit drawn there, as the end of a wrapped
// row lies after its last character; a click on the unit's left half goes before it, on its
// right half after it.
TEST_P(ShownLongLine, TheCaretFindsTheUnitDrawnAtABreak)
{
    const qsizetype start = displayBlockStart();
    const qsizetype end = start - 1;
    const QString unit = ExactText::graphemeDrawnAfter(view.document()->findBlock(int(end)));
    const qsizetype rowEnd = unit.isEmpty() ? end : start;
    view.setSelectedRange({end - 1, 0});
    press(Qt::Key_End);
    EXPECT_EQ(view.selectedRange(), (TextRange{rowEnd, 0}));
    type(QStringLiteral("typed"));
    expectExactText(view, QString(text).insert(rowEnd, QStringLiteral("typed")));
    view.undo();
    view.setSelectedRange({end - 3, 0});
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedRange(), (TextRange{end - 3, rowEnd - end + 3}));
    if (unit.isEmpty())
        return;

    view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 3);
    QApplication::processEvents();
    view.setSelectedRange({end, 0});
    view.ensureCursorVisible();
    QApplication::processEvents();
    const QRect before = view.cursorRect();
    const qreal width = QFontMetricsF(view.font()).horizontalAdvance(unit);
    const auto clickAt = [&](qreal fraction) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          QPoint(qRound(before.x() + width * fraction), before.center().y()));
        return view.selectedRange().location;
    };
    EXPECT_EQ(clickAt(0.25), end);
    EXPECT_EQ(clickAt(0.8), start);
    EXPECT_EQ(clickAt(3), start) << "past the unit, at the end of the row";
}

// The unit drawn at a break is a character of the text under the mouse (a link's pointer) and
// under the selection's underline.
TEST_P(ShownLongLine, TheUnitDrawnAtABreakTakesPartInLinksAndTheSelection)
{
    const qsizetype end = displayBlockStart() - 1;
    const QString unit = ExactText::graphemeDrawnAfter(view.document()->findBlock(int(end)));
    if (unit.isEmpty())
        GTEST_SKIP() << "a break at a space draws nothing";
    view.textStorage().addAttribute(NSLinkAttributeName, QStringLiteral("https://a.example/"),
                                    {end - 2, 4});
    view.setSelectedRange({end, 0});
    QApplication::processEvents();
    view.centerCursor();
    QApplication::processEvents();
    const QRect before = view.cursorRect();
    const int width = qRound(QFontMetricsF(view.font()).horizontalAdvance(unit));
    QTest::mouseMove(view.viewport(), QPoint(before.x() + width / 2, before.center().y()));
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::PointingHandCursor);

    view.setSelectedTextAttributes({{NSBackgroundColorAttributeName, QColor(Qt::white)},
                                    {NSForegroundColorAttributeName, QColor(Qt::green)},
                                    {NSUnderlineStyleAttributeName, UnderlineStyleSingle}});
    view.setSelectedRange({end, 1});
    view.viewport()->repaint();
    const QImage shown = view.viewport()->grab().toImage();
    int green = 0;
    for (int y = before.center().y(); y <= before.bottom() + 2; ++y) {
        for (int x = before.x() + 1; x < before.x() + width; ++x)
            green += shown.pixelColor(x, y) == QColor(Qt::green);
    }
    EXPECT_GE(green, width - 2) << "underlined below the unit";
}

// The unit drawn after a block lies within the width, after the block's last character.
TEST_P(ShownLongLine, TheUnitDrawnAtABreakStaysWithinTheWidth)
{
    QTextDocument *document = view.document();
    const auto *layout = static_cast<const DocumentLayout *>(document->documentLayout());
    const qreal right = view.viewport()->width() - document->documentMargin();
    int drawn = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block);
        QTextLayout unit;
        if (!layout->layOutUnitAfter(block, unit))
            continue;
        ++drawn;
        const QTextLine last = block.layout()->lineAt(block.layout()->lineCount() - 1);
        ASSERT_LE(unit.lineAt(0).naturalTextRect().right(), right) << block.blockNumber();
        ASSERT_EQ(unit.lineAt(0).position().x(), last.cursorToX(block.length() - 1));
    }
    EXPECT_EQ(drawn > 0, GetParam().make != wordsLine);
}

// The unit drawn after a block sits where the caret at the block's end stands: after spaces
// typed at a block's end, and in a line that mixes directions (Hebrew, Arabic numbers).
TEST(DisplayBreaks, TheUnitDrawnAtABreakSitsAtTheEndOfTheBlockInAnyDirection)
{
    const QString pieces[] = {QStringLiteral("abcdefgh"),
                              QStringLiteral("\u05d0\u05d1\u05d2\u05d3"),
                              QStringLiteral("xyz\u0661\u0662")};
    // Left-to-right text alone first, spaces typed at the end of its first block.
    QString line = base64Line(3000);
    for (int i = 0; line.size() < 12000; ++i)
        line += pieces[i % 3];
    TextView view;
    view.resize(500, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setString(line);
    QTextDocument *document = view.document();
    const auto *layout = static_cast<const DocumentLayout *>(document->documentLayout());
    ASSERT_GT(document->blockCount(), 5);
    const QTextBlock first = document->firstBlock();
    ASSERT_FALSE(ExactText::graphemeDrawnAfter(first).isEmpty());
    view.setSelectedRange({first.position() + first.length() - 1, 0});
    QTest::keyClicks(&view, QStringLiteral("   "));
    QApplication::processEvents();

    int leftToRight = 0;
    int rightToLeft = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block);
        QTextLayout unit;
        if (!layout->layOutUnitAfter(block, unit))
            continue;
        const QTextLine last = block.layout()->lineAt(block.layout()->lineCount() - 1);
        const bool rtl = block.textDirection() == Qt::RightToLeft;
        (rtl ? rightToLeft : leftToRight) += 1;
        const qreal end = last.cursorToX(block.length() - 1);
        ASSERT_DOUBLE_EQ(unit.lineAt(0).position().x(),
                         rtl ? end - unit.lineAt(0).naturalTextWidth() : end)
            << block.blockNumber();
    }
    EXPECT_GT(leftToRight, 0);
    EXPECT_GT(rightToLeft, 0);
}

// A long block (one that edits made: here text put into the document as it is, without
// display breaks) changed before the view is shown is laid out once, at the view's own width,
// not at the size the view has before that.
TEST(DisplayBreaks, ALongBlockChangedBeforeShowIsLaidOutOnlyWhenShown)
{
    QString text;
    for (int i = 0; i < 15000; ++i) {
        const char32_t c = U'\U00020000' + char32_t(i % 64);
        text += QString::fromUcs4(&c, 1);
    }
    QWidget window;
    auto *view = new TextView(&window);
    QTextCursor(view->document()).insertText(text);
    const QTextBlock block = view->document()->firstBlock();
    ASSERT_EQ(view->document()->blockCount(), 1);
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

INSTANTIATE_TEST_SUITE_P(Shapes, ShownLongLine, ::testing::ValuesIn(lineShapes),
                         [](const ::testing::TestParamInfo<LineShape> &shape) {
                             return std::string(shape.param.name);
                         });

// --- Lines without a character of a single unit

// `units` units of `graphemes` taken in a scrambled order, without a space unless given.
QString graphemeLine(qsizetype units, const QStringList &graphemes)
{
    QString line;
    quint32 state = 11;
    while (line.size() < units) {
        state = state * 1103515245u + 12345u;
        line += graphemes[int((state >> 16) % quint32(graphemes.size()))];
    }
    return line;
}

QString emojiLine(qsizetype units)
{
    return graphemeLine(units, {QStringLiteral("\U0001F600"), QStringLiteral("\U0001F389"),
                                QStringLiteral("\U0001F680"), QStringLiteral("\U0001F30D")});
}

QString flagsLine(qsizetype units)
{
    // Regional indicators pair up counting from the start of the run, which an emoji puts two
    // units off the slices of a load.
    return QStringLiteral("\U0001F600") +
           graphemeLine(units - 2, {QStringLiteral("\U0001F1EB\U0001F1F7"),
                                    QStringLiteral("\U0001F1E9\U0001F1EA"),
                                    QStringLiteral("\U0001F1EF\U0001F1F5"),
                                    QStringLiteral("\U0001F1E7\U0001F1F7")});
}

QString skinToneLine(qsizetype units)
{
    return graphemeLine(units, {QStringLiteral("\U0001F44D\U0001F3FD"),
                                QStringLiteral("\U0001F44B\U0001F3FB"),
                                QStringLiteral("\U0001F64C\U0001F3FF")});
}

QString familyLine(qsizetype units)
{
    return graphemeLine(units, {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
                                QStringLiteral("\U0001F3F3\uFE0F\u200D\U0001F308"),
                                QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F4BB")});
}

QString decomposedLine(qsizetype units)
{
    return graphemeLine(units, {QStringLiteral("e\u0301"), QStringLiteral("a\u0300"),
                                QStringLiteral("o\u0308"), QStringLiteral("c\u0327"),
                                QStringLiteral("n\u0303\u0323")});
}

QString jamoLine(qsizetype units)
{
    return graphemeLine(units,
                        {QStringLiteral("\u1100\u1161\u11A8"), QStringLiteral("\u1102\u1165"),
                         QStringLiteral("\u1109\u1173\u11AF")});
}

QString devanagariLine(qsizetype units)
{
    return graphemeLine(units, {QStringLiteral("\u0915\u093F"), QStringLiteral("\u092E\u0940"),
                                QStringLiteral("\u0938\u0941"), QStringLiteral("\u0928\u0947"),
                                QStringLiteral("\u0915\u094D\u0937\u093F")});
}

// Letters each under a pile of ten to a hundred and fifty combining marks.
QString zalgoLine(qsizetype units)
{
    QString line;
    quint32 state = 5;
    while (line.size() < units) {
        state = state * 1103515245u + 12345u;
        line += QChar(u'a' + char16_t((state >> 16) % 26));
        for (quint32 marks = 10 + (state >> 8) % 141; marks > 0; --marks)
            line += QChar(char16_t(0x0300 + (marks * 7 + state) % 0x70));
    }
    return line;
}

// One letter under all the marks of the line: a single grapheme.
QString oneGraphemeLine(qsizetype units)
{
    QString line(QStringLiteral("Z"));
    for (qsizetype i = 1; i < units; ++i)
        line += QChar(char16_t(0x0300 + i % 0x70));
    return line;
}

// Emoji with a space now and then, too far apart to end every display block.
QString spacedEmojiLine(qsizetype units)
{
    QString line = emojiLine(units);
    for (qsizetype i = 2998; i < line.size(); i += 3000)
        line[i] = u' ', line[i + 1] = u'x';
    return line;
}

struct GraphemeShape {
    const char *name;
    QString (*make)(qsizetype units);
    // Drawn as a plain text edit draws it, pixel for pixel: not where marks pile up into the
    // rows around, nor where a fallback font makes a row taller than the grapheme drawn at a
    // break (whose selection is then a pixel or two short of the row's).
    bool drawnAlike = true;
    bool oneGrapheme = false; // breaks fall inside it, at units drawn as nothing
};

const GraphemeShape graphemeShapes[] = {{"emoji", emojiLine},
                                        {"flags", flagsLine},
                                        {"skin_tones", skinToneLine},
                                        {"zwj_sequences", familyLine, false},
                                        {"decomposed", decomposedLine},
                                        {"hangul_jamo", jamoLine},
                                        {"devanagari", devanagariLine, false},
                                        {"zalgo", zalgoLine, false},
                                        {"one_grapheme", oneGraphemeLine, false, true},
                                        {"spaced_emoji", spacedEmojiLine}};

std::string graphemeShapeName(const ::testing::TestParamInfo<GraphemeShape> &shape)
{
    return shape.param.name;
}

class GraphemeLine : public ::testing::TestWithParam<GraphemeShape> {};

// A line of any content is broken within a bound; a break in a line without a character of
// its own stands in for the first unit of a grapheme, drawn whole at the end of the block before
// it. Long enough to come into the document in slices, whose ends part graphemes.
TEST_P(GraphemeLine, BreaksFallBetweenGraphemesAndTheTextReadsBackExactly)
{
    const QString text =
        QStringLiteral("# A note\n") + GetParam().make(100000) + QStringLiteral("\nend");
    TextView view;
    view.setString(text);
    expectExactText(view, text);
    const QTextDocument &document = *view.document();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int breaks = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        ASSERT_LE(block.length(), ExactText::DisplayBlockLongest + ExactText::DrawnGraphemeLength)
            << block.blockNumber();
        if (!ExactText::followsDisplayBreak(block))
            continue;
        ++breaks;
        const int replaced = block.position() - 1;
        const QString drawn = ExactText::graphemeDrawnAfter(block.previous());
        graphemes.setPosition(replaced);
        if (GetParam().oneGrapheme) {
            EXPECT_FALSE(graphemes.isAtBoundary()) << replaced;
            EXPECT_TRUE(drawn.isEmpty() || drawn == text.mid(replaced, 2)) << replaced;
            continue;
        }
        ASSERT_TRUE(graphemes.isAtBoundary()) << replaced;
        if (text[replaced] == u' ')
            EXPECT_EQ(drawn, QString()) << replaced;
        else
            ASSERT_EQ(drawn, graphemeAt(text, replaced)) << replaced;
    }
    EXPECT_GT(breaks, 40);
    for (qsizetype i = 0; i + 7 < text.size(); i += 331)
        ASSERT_EQ(ExactText::read(document, i, 7), text.mid(i, 7)) << "position " << i;
}

INSTANTIATE_TEST_SUITE_P(Shapes, GraphemeLine, ::testing::ValuesIn(graphemeShapes),
                         graphemeShapeName);

struct ShownGraphemeLine : ShownLine<GraphemeShape> {
    // The block before a break in the middle of the line after which a grapheme is drawn.
    QTextBlock blockBeforeDrawnGrapheme() const
    {
        QTextBlock block = view.document()->findBlock(20000);
        while (block.isValid() && ExactText::graphemeDrawnAfter(block).isEmpty())
            block = block.next();
        return block;
    }
    void type(const QString &keys)
    {
        QTest::keyClicks(&view, keys);
        QApplication::processEvents();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(&view, key, modifiers);
        QApplication::processEvents();
    }
    // Shows the caret's row and paints it.
    void paintAtCaret()
    {
        QApplication::processEvents();
        view.centerCursor();
        QApplication::processEvents();
        view.viewport()->repaint();
    }
};

// Edits before, after and inside a grapheme drawn at a break, over its break, and undone,
// keep the text exact; a tail parted from its break reads back as before.
TEST_P(ShownGraphemeLine, EditsAroundADrawnGraphemeKeepTheExactText)
{
    if (GetParam().oneGrapheme)
        GTEST_SKIP() << "nothing is drawn at its breaks";
    QTextBlock block = blockBeforeDrawnGrapheme();
    ASSERT_TRUE(block.isValid());
    const QString drawn = ExactText::graphemeDrawnAfter(block);
    qsizetype at = block.position() + block.length() - 1;
    QString expected = text;

    view.setSelectedRange({at, 0});
    type(QStringLiteral("ab"));
    expected.insert(at, QStringLiteral("ab"));
    at += 2;
    expectExactText(view, expected);
    paintAtCaret();
    block = view.document()->findBlock(int(at));
    EXPECT_EQ(ExactText::graphemeDrawnAfter(block), drawn) << "typed before the break";

    view.setSelectedRange({at + drawn.size(), 0});
    type(QStringLiteral("cd"));
    expected.insert(at + drawn.size(), QStringLiteral("cd"));
    expectExactText(view, expected);
    paintAtCaret();
    EXPECT_EQ(ExactText::graphemeDrawnAfter(block), drawn) << "typed after the grapheme";

    if (drawn.size() > 1) {
        // Typed between the break and its tail: the tail stays text, drawn as nothing.
        view.setSelectedRange({at + 1, 0});
        view.insertText(QStringLiteral("x"));
        expectExactText(view, QString(expected).insert(at + 1, u'x'));
        paintAtCaret();
        const QString parted = ExactText::graphemeDrawnAfter(block);
        EXPECT_TRUE(parted.isEmpty() || parted == drawn.left(1)) << qPrintable(parted);
        view.undo();
        expectExactText(view, expected);
        EXPECT_EQ(ExactText::graphemeDrawnAfter(block), drawn);
    }

    // Backspace after the grapheme takes its last code point.
    view.setSelectedRange({at + drawn.size(), 0});
    press(Qt::Key_Backspace);
    const qsizetype last = drawn.size() > 1 && drawn.back().isLowSurrogate() ? 2 : 1;
    expected.remove(at + drawn.size() - last, last);
    expectExactText(view, expected);
    paintAtCaret();

    // Delete before the break takes what is left of the grapheme, as in an unbroken line.
    const qsizetype left = drawn.size() - last;
    if (left > 0) {
        view.setSelectedRange({at, 0});
        press(Qt::Key_Delete);
        expected.remove(at, graphemeAt(expected, at).size());
        expectExactText(view, expected);
        paintAtCaret();
    }

    // A new line right after the grapheme at the next break.
    block = view.document()->findBlock(int(at + 3000));
    while (block.isValid() && ExactText::graphemeDrawnAfter(block).isEmpty())
        block = block.next();
    ASSERT_TRUE(block.isValid());
    const qsizetype next = block.position() + block.length() - 1;
    const qsizetype nextEnd = next + ExactText::graphemeDrawnAfter(block).size();
    view.setSelectedRange({nextEnd, 0});
    press(Qt::Key_Return);
    expected.insert(nextEnd, u'\n');
    expectExactText(view, expected);
    EXPECT_EQ(ExactText::graphemeDrawnAfter(block), graphemeAt(expected, next));

    for (int i = 0; i < 20 && view.document()->isUndoAvailable(); ++i)
        view.undo();
    expectExactText(view, text);
    for (int i = 0; i < 20 && view.document()->isRedoAvailable(); ++i)
        view.redo();
    expectExactText(view, expected);
}

// The caret steps over a drawn grapheme as over a character; the end of the row before its
// break lies after it; a click on its left half goes before it, on its right half after it.
TEST_P(ShownGraphemeLine, TheCaretAndTheMouseFindTheDrawnGrapheme)
{
    if (GetParam().oneGrapheme)
        GTEST_SKIP() << "nothing is drawn at its breaks";
    const QTextBlock block = blockBeforeDrawnGrapheme();
    ASSERT_TRUE(block.isValid());
    const QString drawn = ExactText::graphemeDrawnAfter(block);
    const qsizetype at = block.position() + block.length() - 1;
    const qsizetype after = at + drawn.size();

    view.setSelectedRange({at, 0});
    press(Qt::Key_Right);
    EXPECT_EQ(view.selectedRange(), (TextRange{after, 0}));
    press(Qt::Key_Left);
    EXPECT_EQ(view.selectedRange(), (TextRange{at, 0}));
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedRange(), (TextRange{at, drawn.size()}));

    view.setSelectedRange({at, 0});
    press(Qt::Key_Home);
    const qsizetype rowStart = view.selectedRange().location;
    ASSERT_LT(rowStart, at);
    press(Qt::Key_End);
    EXPECT_EQ(view.selectedRange(), (TextRange{after, 0}));
    type(QStringLiteral("z"));
    expectExactText(view, QString(text).insert(after, u'z'));
    view.undo();
    view.setSelectedRange({rowStart, 0});
    press(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedRange(), (TextRange{rowStart, after - rowStart}));

    view.setSelectedRange({at, 0});
    paintAtCaret();
    const QRect before = view.cursorRect();
    const auto *layout = static_cast<const DocumentLayout *>(view.document()->documentLayout());
    QTextLayout unit;
    ASSERT_TRUE(layout->layOutUnitAfter(block, unit));
    EXPECT_EQ(unit.text(), drawn);
    const qreal width = unit.lineAt(0).naturalTextWidth();
    ASSERT_GT(width, 2);
    const auto clickAt = [&](qreal fraction) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          QPoint(qRound(before.x() + width * fraction), before.center().y()));
        return view.selectedRange();
    };
    EXPECT_EQ(clickAt(0.2), (TextRange{at, 0}));
    EXPECT_EQ(clickAt(0.8), (TextRange{after, 0}));
    EXPECT_EQ(clickAt(3), (TextRange{after, 0})) << "past the grapheme, at the end of the row";
}

// A double click on the grapheme drawn at a break, or on either side of it, selects the word
// there as in the unbroken line.
TEST_P(ShownGraphemeLine, ADoubleClickSelectsAWordAsInTheUnbrokenLine)
{
    if (GetParam().oneGrapheme)
        GTEST_SKIP() << "nothing is drawn at its breaks";
    QTextDocument unbroken;
    unbroken.setPlainText(text);
    const auto wordAt = [&](qsizetype position) {
        QTextCursor word(&unbroken);
        word.setPosition(int(position));
        word.select(QTextCursor::WordUnderCursor);
        return TextRange{word.selectionStart(), word.selectionEnd() - word.selectionStart()};
    };
    const QTextBlock block = blockBeforeDrawnGrapheme();
    ASSERT_TRUE(block.isValid());
    const qsizetype at = block.position() + block.length() - 1;
    const qsizetype after = at + ExactText::graphemeDrawnAfter(block).size();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(at);
    const qsizetype previous = graphemes.toPreviousBoundary();
    for (const qsizetype clicked : {previous, at, after}) {
        SCOPED_TRACE(clicked);
        view.setSelectedRange({clicked, 0});
        paintAtCaret();
        const QRect caret = view.cursorRect();
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {},
                           QPoint(caret.x() + 2, caret.center().y()));
        EXPECT_EQ(view.selectedRange(), wordAt(clicked + 1));
    }
}

TEST_P(ShownGraphemeLine, DrawsTheDisplayBlocksAsAPlainTextEditDrawsLines)
{
    if (!GetParam().drawnAlike)
        GTEST_SKIP() << "drawn apart from a plain text edit's lines";
    expectDrawnAsAPlainTextEditDrawsLines(view, text);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShownGraphemeLine, ::testing::ValuesIn(graphemeShapes),
                         graphemeShapeName);

} // namespace
