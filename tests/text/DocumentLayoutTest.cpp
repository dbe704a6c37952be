#include "platform/text/DocumentLayout.h"
#include "platform/text/TextStorage.h"
#include "platform/text/TextView.h"
#include "tests/support/TestSupport.h"

#include <QApplication>

#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// How a document is laid out: per block, per line, where it starts, how long it is and where
// it lies.
QStringList describeLayout(QPlainTextEdit &edit)
{
    QStringList lines;
    QAbstractTextDocumentLayout *layout = edit.document()->documentLayout();
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
        const QRectF bounds = layout->blockBoundingRect(block);
        lines << QStringLiteral("block %1 lines %2 height %3")
                     .arg(block.blockNumber())
                     .arg(block.lineCount())
                     .arg(bounds.height());
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            lines << QStringLiteral("  %1+%2 at %3,%4 width %5")
                         .arg(line.textStart())
                         .arg(line.textLength())
                         .arg(line.position().x())
                         .arg(line.position().y())
                         .arg(line.naturalTextWidth());
        }
    }
    lines << QStringLiteral("document lines %1").arg(edit.document()->lineCount());
    return lines;
}

struct LayoutCase {
    const char *name;
    QString text;
    int caret;
    QString keys;
    int backspaces;
    QPlainTextEdit::LineWrapMode lineWrap;
    QTextOption::WrapMode wordWrap;
};

void PrintTo(const LayoutCase &c, std::ostream *os)
{
    *os << c.name;
}

const QString prose = QStringLiteral("A first line.\nsome words in a paragraph that goes on and on "
                                     "until it wraps at the edge of the view\n\nlast");

class LayoutAfterEdit : public ::testing::TestWithParam<LayoutCase> {};

// The view lays out edited blocks itself while lines wrap; it must agree with a plain
// QPlainTextEdit on every line, the document's line count and the caret.
TEST_P(LayoutAfterEdit, MatchesAPlainTextEdit)
{
    const LayoutCase &c = GetParam();
    TextView view;
    QPlainTextEdit plain;
    for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&view), &plain}) {
        edit->setLineWrapMode(c.lineWrap);
        edit->setWordWrapMode(c.wordWrap);
        edit->resize(260, 300);
        edit->show();
    }
    view.setString(c.text);
    plain.setPlainText(c.text);
    view.setSelectedRange({c.caret, 0});
    QTextCursor cursor = plain.textCursor();
    cursor.setPosition(c.caret);
    plain.setTextCursor(cursor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));

    for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&view), &plain}) {
        // Key by key, each followed by its repaint, as typed.
        for (const QChar key : c.keys) {
            QTest::keyClicks(edit, QString(key));
            QApplication::processEvents();
        }
        for (int i = 0; i < c.backspaces; ++i) {
            QTest::keyClick(edit, Qt::Key_Backspace);
            QApplication::processEvents();
        }
    }
    ASSERT_EQ(view.string(), plain.toPlainText());
    EXPECT_EQ(describeLayout(view), describeLayout(plain));
    EXPECT_EQ(view.cursorRect(), plain.cursorRect());
    EXPECT_EQ(view.verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), plain.horizontalScrollBar()->maximum());
}

constexpr auto widget = QPlainTextEdit::WidgetWidth;
constexpr auto anywhere = QTextOption::WrapAtWordBoundaryOrAnywhere;

INSTANTIATE_TEST_SUITE_P(
    Edits, LayoutAfterEdit,
    ::testing::Values(
        LayoutCase{"TypingAtALineEndWrapsWords", prose, 13, QStringLiteral(" more words typed in"),
                   0, widget, anywhere},
        LayoutCase{"TypingInsideAParagraphRewrapsIt", prose, 30, QStringLiteral("inserted words "),
                   0, widget, anywhere},
        LayoutCase{"BackspacesUnwrapALine", prose, 60, QString(), 12, widget, anywhere},
        LayoutCase{"AnOverlongWordIsBroken", prose, 14,
                   QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdefghijklmnop"), 0, widget,
                   anywhere},
        LayoutCase{"TypingInAnEmptyLine", prose, int(prose.indexOf(u"\n\n")) + 1,
                   QStringLiteral("new words in the empty line here"), 0, widget, anywhere},
        LayoutCase{"WrapAnywhere", prose, 30, QStringLiteral("typed text"), 0, widget,
                   QTextOption::WrapAnywhere},
        LayoutCase{"WordWrapLetsLongWordsOverflow", prose, 14,
                   QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdefghijklmnop"), 0, widget,
                   QTextOption::WordWrap},
        LayoutCase{"NoWrapWidensTheDocument", prose, 13, QStringLiteral(" and a long tail typed"),
                   3, QPlainTextEdit::NoWrap, anywhere}),
    [](const ::testing::TestParamInfo<LayoutCase> &row) { return std::string(row.param.name); });

} // namespace

namespace {

// What the window of `edit` shows now: the offscreen screen hands out its backing store, so
// this is what the last repaints left, not a fresh rendering.
QImage shown(QPlainTextEdit &edit)
{
    return edit.screen()->grabWindow(edit.winId()).toImage();
}

// Scrolls through the whole text a few rows at a time, as a user paging down does, so that
// every block is laid out on the way and the far ones are given back.
void scrollToTheEndStepByStep(QScrollBar &bar)
{
    for (int value = 0; value < bar.maximum(); value += 10) {
        bar.setValue(value);
        QApplication::processEvents();
    }
    bar.setValue(bar.maximum());
    QApplication::processEvents();
}

// Typing that gives a paragraph one more wrapped row moves every line below it down; the
// screen must show them moved, key by key, as a plain QPlainTextEdit does.
TEST(DocumentLayoutRepaint, AWrappedRowGrowthRepaintsTheLinesBelow)
{
    const QString text = QStringLiteral("A title\nsome words in a paragraph that wraps\nthe line "
                                        "below\nand one more line\nlast line");
    TextView view;
    QPlainTextEdit plain;
    for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&view), &plain}) {
        edit->setCursorWidth(0);
        edit->resize(220, 240);
        edit->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
    }
    view.setString(text);
    plain.setPlainText(text);
    // Attributes over the text, drawn alike: every edited block gets layout formats again.
    view.setFont(view.font());
    const int caret = int(text.indexOf(u"\nthe line"));
    view.setSelectedRange({caret, 0});
    QTextCursor cursor = plain.textCursor();
    cursor.setPosition(caret);
    plain.setTextCursor(cursor);
    QApplication::processEvents();
    const int linesBefore = view.document()->findBlockByNumber(1).lineCount();
    for (const QChar key : QStringLiteral(" and more words typed in to make it wrap once more")) {
        for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(&view), &plain})
            QTest::keyClicks(edit, QString(key));
        QApplication::processEvents();
        ASSERT_EQ(shown(view), shown(plain)) << "after typing up to " << key.toLatin1();
    }
    EXPECT_GT(view.document()->findBlockByNumber(1).lineCount(), linesBefore);
}

// A change of width drops the lines of the blocks laid out so far, and the view lays them out
// again when they are shown: the screen, the scroll ranges and the caret must be a plain
// QPlainTextEdit's at every width.
TEST(DocumentLayoutWidth, LinesAreLaidOutAgainAtEveryNewWidth)
{
    QString text;
    for (int i = 0; i < 80; ++i)
        text += QStringLiteral("Paragraph %1 has words enough to wrap in a narrow view.\n").arg(i);
    TextView view;
    QPlainTextEdit plain;
    const QList<QPlainTextEdit *> edits{&view, &plain};
    for (QPlainTextEdit *edit : edits) {
        edit->setCursorWidth(0);
        edit->resize(300, 240);
    }
    // Loaded before they are shown, as a note is.
    view.setString(text);
    view.setFont(view.font());
    plain.setPlainText(text);
    const int caret = int(text.indexOf(QStringLiteral("Paragraph 40")));
    view.setSelectedRange({caret, 0});
    QTextCursor cursor = plain.textCursor();
    cursor.setPosition(caret);
    plain.setTextCursor(cursor);
    for (QPlainTextEdit *edit : edits) {
        edit->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
        edit->ensureCursorVisible();
    }
    const auto expectAlike = [&](const char *step) {
        QApplication::processEvents();
        EXPECT_EQ(shown(view), shown(plain)) << step;
        EXPECT_EQ(view.verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum())
            << step;
        EXPECT_EQ(view.verticalScrollBar()->value(), plain.verticalScrollBar()->value()) << step;
        EXPECT_EQ(view.horizontalScrollBar()->maximum(), plain.horizontalScrollBar()->maximum())
            << step;
        EXPECT_EQ(view.cursorRect(), plain.cursorRect()) << step;
    };
    expectAlike("opened");
    for (QPlainTextEdit *edit : edits)
        edit->resize(200, 240);
    expectAlike("narrower");
    for (QPlainTextEdit *edit : edits)
        edit->resize(380, 240);
    expectAlike("wider");
    for (QPlainTextEdit *edit : edits)
        edit->verticalScrollBar()->setValue(0);
    expectAlike("scrolled back to lines laid out at another width");
    EXPECT_EQ(describeLayout(view), describeLayout(plain));
}

// Scrolling through a long text lays out every block it shows; the blocks far behind give
// their lines and formats back, and get both again, drawn alike, when scrolled back to.
TEST(DocumentLayoutRelease, BlocksFarFromTheScreenAreLaidOutAgainWhenScrolledBack)
{
    QString text;
    for (int i = 0; i < 6000; ++i)
        text += QStringLiteral("line %1 with a few words\n").arg(i);
    // Styled in a block on the first screen, away from the caret (whose block is laid out
    // again wherever it is).
    const int styled = int(text.indexOf(QStringLiteral("line 5 ")));
    const auto open = [&](TextView &view) {
        view.setCursorWidth(0);
        view.resize(300, 240);
        view.setString(text);
        view.textStorage().addAttribute(NSForegroundColorAttributeName, QColor(Qt::red),
                                        {styled, 4});
        view.textStorage().addAttribute(NSBackgroundColorAttributeName, QColor(Qt::yellow),
                                        {styled + 5, 1});
        view.show();
        return QTest::qWaitForWindowExposed(&view) &&
               TestSupport::waitUntil([&] { return !view.isLoading(); });
    };
    TextView view;
    ASSERT_TRUE(open(view));
    const QTextBlock first = view.document()->findBlock(styled);
    ASSERT_GT(first.layout()->lineCount(), 0);
    ASSERT_EQ(first.layout()->formats().size(), 2);

    QScrollBar *bar = view.verticalScrollBar();
    scrollToTheEndStepByStep(*bar);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return first.layout()->lineCount() == 0; }));
    EXPECT_TRUE(first.layout()->formats().isEmpty());
    const QTextBlock last = view.document()->lastBlock();
    EXPECT_GT(last.layout()->lineCount(), 0) << "the blocks on screen keep their lines";

    bar->setValue(0);
    QApplication::processEvents();
    TextView fresh;
    ASSERT_TRUE(open(fresh));
    EXPECT_EQ(shown(view), shown(fresh));
    EXPECT_EQ(first.layout()->formats().size(), 2);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), fresh.verticalScrollBar()->maximum());
}

// Each paint would shape the lines on screen again: the blocks laid out last keep their
// glyphs, the block being typed into among them, and blocks scrolled far away give theirs back
// so that the glyphs of a large note never pile up. What the screen shows stays a fresh view's.
TEST(DocumentLayoutGlyphs, TheBlocksLaidOutLastKeepTheirGlyphsWithinABudget)
{
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("line %1 with words enough to wrap once or twice in a narrow "
                               "view, drawn from the glyphs kept\n")
                    .arg(i);
    const auto open = [&](TextView &view) {
        view.setCursorWidth(0);
        view.resize(300, 240);
        view.setString(text);
        view.show();
        return QTest::qWaitForWindowExposed(&view) &&
               TestSupport::waitUntil([&] { return !view.isLoading(); });
    };
    TextView view;
    ASSERT_TRUE(open(view));
    const QTextBlock first = view.document()->firstBlock();
    // Away from the caret, whose block is laid out again wherever it is.
    const QTextBlock early = view.document()->findBlockByNumber(3);
    EXPECT_TRUE(early.layout()->cacheEnabled());

    scrollToTheEndStepByStep(*view.verticalScrollBar());
    EXPECT_FALSE(early.layout()->cacheEnabled());
    EXPECT_EQ(early.layout()->lineCount(), 0) << "laid out again when shown";
    std::size_t keeping = 0;
    qsizetype keptUnits = 0;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (block.layout()->cacheEnabled()) {
            ++keeping;
            keptUnits += block.length();
        }
    }
    EXPECT_LE(keeping, DocumentLayout::glyphKeptBlocks);
    EXPECT_LE(keptUnits, DocumentLayout::glyphKeptUnits);
    const QTextBlock last = view.document()->lastBlock().previous();
    EXPECT_TRUE(last.layout()->cacheEnabled()) << "a block on screen keeps its glyphs";

    view.setSelectedRange({first.position() + 4, 0});
    view.ensureCursorVisible();
    QTest::keyClicks(&view, QStringLiteral("x"));
    QApplication::processEvents();
    EXPECT_TRUE(view.document()->firstBlock().layout()->cacheEnabled()) << "the block typed into";
    text.insert(4, u'x');
    TextView fresh;
    ASSERT_TRUE(open(fresh));
    fresh.setSelectedRange({first.position() + 5, 0});
    fresh.ensureCursorVisible();
    QApplication::processEvents();
    EXPECT_EQ(view.verticalScrollBar()->value(), fresh.verticalScrollBar()->value());
    EXPECT_EQ(shown(view), shown(fresh));
}

} // namespace

namespace {

// A note is loaded before its view is shown; the view opens at the note's first line.
TEST(TextViewOpening, ATextSetBeforeShowOpensAtItsFirstLine)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1 of a note that is longer than its view\n").arg(i);
    // A child view not yet shown keeps the small default size.
    QWidget window;
    auto *view = new TextView(&window);
    view->setTextContainerInset(QSizeF(20, 20));
    view->setString(text);
    window.resize(400, 300);
    view->resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_EQ(view->visibleCharacterRange().location, 0);
    EXPECT_EQ(view->selectedRange(), (TextRange{0, 0}));
}

// Giving the far blocks back changes their formats, not their text: the next key's change, as
// the document reports it, is that key alone.
TEST(DocumentLayoutRelease, TheKeyAfterAReleaseChangesOnlyItsCharacter)
{
    QString text;
    for (int i = 0; i < 6000; ++i)
        text += QStringLiteral("line %1 with a few words\n").arg(i);
    TextView view;
    view.resize(300, 240);
    view.setString(text);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view.isLoading(); }));
    // Away from the caret, whose block is laid out again wherever it is.
    const QTextBlock early = view.document()->findBlockByNumber(5);
    scrollToTheEndStepByStep(*view.verticalScrollBar());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return early.layout()->lineCount() == 0; }));

    int changed = -1;
    QObject::connect(view.document(), &QTextDocument::contentsChange,
                     [&](int, int removed, int added) { changed = std::max(removed, added); });
    view.setSelectedRange({view.length(), 0});
    QTest::keyClicks(&view, QStringLiteral("x"));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(view.string(), text + QStringLiteral("x"));
}

} // namespace
