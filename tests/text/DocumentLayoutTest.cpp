#include "platform/text/TextView.h"

#include <QApplication>

#include <QPlainTextEdit>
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
