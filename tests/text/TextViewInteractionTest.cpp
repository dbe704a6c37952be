/*
 * Exercises TextView as someone at the screen would, with mouse moves and clicks, scrolling, input
 * method events and drops, and reads the outcome from cursor shapes, grabbed pixels, geometry or
 * recorded calls. ShownView provides an exposed view of fixed size and middleOf(), which turns a
 * character index into a point of the viewport for the mouse to aim at or for a pixel scan to
 * start from. Several drawing tests run processEvents() before they measure, so that pending
 * updates are done. The .moc include at the end is needed because a Q_OBJECT class is declared in
 * this source file.
 */
#include "platform/text/TextStorage.h"
#include "platform/text/TextView.h"
#include "tests/support/TestSupport.h"

#include <QDesktopServices>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Receives the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // URL handlers are global to the process and call the slot by its name, so "open" must match
    // the slot below. Only these two schemes are caught; a link of another scheme would go to the
    // real desktop.
    UrlCatcher()
    {
        for (const char *scheme : {"https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // Takes the handlers back, or a later test could call into a destroyed object.
    ~UrlCatcher() override
    {
        for (const char *scheme : {"https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// A shown view of a fixed size, and the middle of a character on screen.
class ShownView : public ::testing::Test {
protected:
    ShownView()
    {
        view.resize(300, 200);
        view.show();
        // An EXPECT, because GoogleTest's ASSERT macros return from the function and can't be used
        // in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Averages the caret positions before and after the character: carets at x 40 and 48 give 44.
    // Both must be on the same line on screen, so this does not work for a line's newline, whose
    // second caret is on the next line.
    QPoint middleOf(qsizetype index)
    {
        QTextCursor cursor(view.document());
        cursor.setPosition(int(index));
        const QRect left = view.cursorRect(cursor);
        cursor.setPosition(int(index + 1));
        const QRect right = view.cursorRect(cursor);
        return {(left.x() + right.x()) / 2, left.center().y()};
    }

    TextView view;
};

class Links : public ShownView {
protected:
    Links()
    {
        // "here" is units 4 to 7, "mail me" is 13 to 19, and the second line starts at 21. The
        // tests below choose their indexes by these numbers.
        view.setString(QStringLiteral("see here and mail me\nplain"));
        view.textStorage().addAttribute(NSLinkAttributeName, QStringLiteral("https://a.example/x"),
                                        {4, 4});
        view.textStorage().addAttribute(NSLinkAttributeName, QStringLiteral("mailto:me@b.example"),
                                        {13, 7});
    }
    UrlCatcher catcher;
};

TEST_F(Links, PointingHandOverALinkAndTheTextCursorElsewhere)
{
    // Index 5 is inside "here"; index 1 is in "see", which has no link.
    QTest::mouseMove(view.viewport(), middleOf(5));
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(view.viewport(), middleOf(1));
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(Links, ACursorAttributeOutsideLinksSetsTheMouseCursor)
{
    // Covers "lai" in "plain", so index 23 is its middle letter.
    view.textStorage().addAttribute(NSCursorAttributeName, int(Qt::CrossCursor), {22, 3});
    QTest::mouseMove(view.viewport(), middleOf(23));
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::CrossCursor);
}

TEST_F(Links, AClickOpensTheLinkWithTheDesktopHandler)
{
    // One click in each link: 6 is in "here" and 15 in "mail me". The handlers must get them in
    // this order.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, middleOf(6));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, middleOf(15));
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl(QStringLiteral("https://a.example/x")),
                                           QUrl(QStringLiteral("mailto:me@b.example"))}));
}

TEST_F(Links, NoLinkIsOpenedByAClickBesideItOrByADrag)
{
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, middleOf(1));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, middleOf(23));
    // Pressed on the link's first letter and released in "and", so this selects text and is no
    // click.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, middleOf(4));
    QTest::mouseMove(view.viewport(), middleOf(10));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, middleOf(10));
    // A point past the end of a line is no character.
    const QPoint pastEnd(view.viewport()->width() - 5, middleOf(15).y());
    // The first line ends with the mail link. A hit test that took the nearest character would
    // open it from here.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pastEnd);
    EXPECT_TRUE(catcher.opened.isEmpty());
}

// The leftmost column of the first line drawn in pure red, or -1.
int firstRedColumn(QWidget *viewport, int y)
{
    const QImage image = viewport->grab().toImage();
    for (int x = 0; x < image.width(); ++x) {
        // The limits leave some slack, because antialiasing blends the edges of a glyph with the
        // background. Only the pixel row y is read, so a glyph must cross it to be found.
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
            return x;
    }
    return -1;
}

TEST_F(ShownView, AnEditedStyledLineIsDrawnWithItsRunsMoved)
{
    view.setString(QStringLiteral("hello world"));
    view.textStorage().addAttribute(NSForegroundColorAttributeName, QColor(Qt::red), {6, 5});
    QApplication::processEvents();
    const int y = middleOf(6).y();
    // The first solid column of a glyph lies left of its middle, hence a tolerance of 6 pixels
    // instead of an exact match.
    EXPECT_NEAR(firstRedColumn(view.viewport(), y), middleOf(6).x(), 6);
    view.insertText(QStringLiteral("XXXX"), {0, 0});
    QApplication::processEvents();
    // Four units were put in front, so the red run that began at 6 must now be drawn from 10.
    EXPECT_NEAR(firstRedColumn(view.viewport(), y), middleOf(10).x(), 6);
}

// Blocks styled before they were ever shown get their formats when scrolled into view.
TEST_F(ShownView, AStyledLineNeverShownBeforeIsDrawnStyledWhenScrolledTo)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("line %1 of the text\n").arg(i, 3, 10, QChar(u'0'));
    view.setString(text);
    QApplication::processEvents();
    // The numbers are padded to three digits, so this finds the last written line, of which all
    // eight units are coloured below.
    const qsizetype last = text.lastIndexOf(QStringLiteral("line 299"));
    // Coloured while the line is far below the visible part, so its format has to be applied when
    // the scrolling brings it up.
    view.textStorage().addAttribute(NSForegroundColorAttributeName, QColor(Qt::red), {last, 8});
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QApplication::processEvents();
    const QPoint at = middleOf(int(last) + 2);
    EXPECT_GE(firstRedColumn(view.viewport(), at.y()), 0);
}

TEST_F(ShownView, ALargerFontPushesTheFollowingLinesDown)
{
    view.setString(QStringLiteral("title\nbody"));
    QApplication::processEvents();
    QTextCursor body(view.document());
    // "title" and its newline take units 0 to 5, so 6 is the start of the second line.
    body.setPosition(6);
    const int before = view.cursorRect(body).top();
    QFont large = view.font();
    large.setPointSize(large.pointSize() * 3);
    // Only the first line gets the larger font. The second can move down only because the line
    // above it grew.
    view.textStorage().addAttribute(NSFontAttributeName, large, {0, 5});
    QApplication::processEvents();
    EXPECT_GT(view.cursorRect(body).top(), before + 10);
}

TEST_F(ShownView, VisibleRangeFollowsScrolling)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("line %1\n").arg(i, 3, 10, QChar(u'0'));
    view.setString(text);
    QApplication::processEvents();
    const TextRange top = view.visibleCharacterRange();
    EXPECT_EQ(top.location, 0);
    EXPECT_GT(top.length, 0);
    // The text has 2700 units, 9 for each of 300 lines, so the visible part must end before 1350.
    // A range covering the whole document would fail here.
    EXPECT_LT(top.end(), text.size() / 2);

    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QApplication::processEvents();
    const TextRange bottom = view.visibleCharacterRange();
    // The end must be reached exactly, with the last newline counted in.
    EXPECT_EQ(bottom.end(), text.size());
    EXPECT_GT(bottom.location, top.end());
    EXPECT_EQ(text[bottom.location - 1], u'\n') << "starts at a line start";
}

TEST_F(ShownView, VisibleRangeOfAnEmptyTextIsEmpty)
{
    view.setString(QString());
    // Even an empty document has one block, and that block must not add to the length.
    EXPECT_EQ(view.visibleCharacterRange(), (TextRange{0, 0}));
}

TEST_F(ShownView, InsertionPointIsDrawnInItsColour)
{
    QApplication::setActiveWindow(&view);
    view.setFocus();
    // The caret is drawn only while the view has the focus, so the grab below depends on this
    // wait.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.hasFocus(); }));
    view.setString(QStringLiteral("abc"));
    view.setSelectedRange({1, 0});
    view.setInsertionPointColor(QColor(255, 0, 255));
    // The caret stands between a and b, and its colour is one that neither the text nor the
    // background is given here.
    const QImage image = view.viewport()->grab().toImage();
    const QRect caret = view.cursorRect();
    EXPECT_EQ(image.pixelColor(caret.x(), caret.center().y()), QColor(255, 0, 255));
    EXPECT_EQ(view.insertionPointColor(), QColor(255, 0, 255));
}

// Rows of pure green pixels under the selected characters: the selection's underline.
int greenRowsBelow(QWidget *viewport, const QRect &caretBefore, const QRect &caretAfter)
{
    const QImage image = viewport->grab().toImage();
    int rows = 0;
    for (int y = caretBefore.top(); y <= caretBefore.bottom() + 2; ++y) {
        int green = 0;
        // Leaves out a pixel at each end, so carets at x 40 and 100 give columns 41 to 98. Both
        // carets must be on the same line.
        for (int x = caretBefore.x() + 1; x < caretAfter.x() - 1; ++x) {
            const QColor c = image.pixelColor(x, y);
            green += c.green() > 200 && c.red() < 60 && c.blue() < 60;
        }
        // The selected letters are green as well, but their strokes fill only part of a row, while
        // an underline fills nearly all of it. With a width of 60, a row counts from 31 green
        // pixels on.
        rows += green > (caretAfter.x() - caretBefore.x()) / 2;
    }
    return rows;
}

TEST_F(ShownView, SelectedTextIsUnderlinedWhenItsAttributesSaySo)
{
    view.setString(QStringLiteral("some selected words"));
    QTextCursor from(view.document());
    from.setPosition(5);
    QTextCursor to(view.document());
    to.setPosition(13);
    view.setSelectedRange({5, 8});
    // Repaints first and asks for the caret rectangles anew each time, so that pixels and geometry
    // belong to the same state.
    const auto underlinedRows = [&] {
        QApplication::processEvents();
        return greenRowsBelow(view.viewport(), view.cursorRect(from), view.cursorRect(to));
    };
    view.setSelectedTextAttributes({{NSBackgroundColorAttributeName, QColor(Qt::white)},
                                    {NSForegroundColorAttributeName, QColor(Qt::green)}});
    // Proves that the green letters alone are not counted as a line, which gives the later check
    // its meaning.
    EXPECT_EQ(underlinedRows(), 0);
    view.setSelectedTextAttributes({{NSBackgroundColorAttributeName, QColor(Qt::white)},
                                    {NSForegroundColorAttributeName, QColor(Qt::green)},
                                    {NSUnderlineStyleAttributeName, UnderlineStyleSingle}});
    EXPECT_GE(underlinedRows(), 1);
    // With an empty selection the line must vanish, since it belongs to the selection and not to
    // the text.
    view.setSelectedRange({5, 0});
    EXPECT_EQ(underlinedRows(), 0);
}

TEST(TextViewMarkedText, ComposingTextIsMarkedUntilCommitted)
{
    TextView view;
    view.setString(QStringLiteral("x"));
    QInputMethodEvent compose(QStringLiteral("ka"), {});
    QApplication::sendEvent(&view, &compose);
    EXPECT_TRUE(view.hasMarkedText());
    EXPECT_EQ(view.string(), QStringLiteral("x")) << "marked text is not part of the string";
    // Built with an empty composing text, so the event ends the composition in the same step that
    // commits the character.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf16(u"\u304b"));
    QApplication::sendEvent(&view, &commit);
    // The caret was at 0, so the committed character comes before the x.
    EXPECT_FALSE(view.hasMarkedText());
    EXPECT_EQ(view.string(), QString::fromUtf16(u"\u304bx"));
}

// Records the drops that reach it instead of inserting them.
class DropTarget : public TextView {
public:
    // Stores a copy, as the reference is only good for the call, and returns true to report the
    // drop as handled. The base method is not called, so the text stays empty.
    bool performDragOperation(const DraggingInfo &info) override
    {
        drops.push_back(info);
        return true;
    }
    std::vector<DraggingInfo> drops;
};

// Sends the enter event before the drop, in the order of a real drag. Both are delivered
// synchronously, so the caller's data may live on the stack. Returns whether the drop was
// accepted.
bool drop(QWidget *viewport, QMimeData *mime, QPoint at)
{
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDropEvent dropEvent(at, Qt::CopyAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &dropEvent);
    return dropEvent.isAccepted();
}

TEST(TextViewDrop, DropsReachPerformDragOperationWithFileNamesAndString)
{
    DropTarget view;
    view.resize(200, 100);
    view.show();
    QMimeData mime;
    // The third URL is not a local file, so it must be missing from the file names checked below.
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/one.md")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/two.txt")),
                  QUrl(QStringLiteral("https://remote.example/not-a-file"))});
    mime.setText(QStringLiteral("dropped"));
    EXPECT_TRUE(drop(view.viewport(), &mime, {10, 10}));
    // An ASSERT, because the lines after it read the first element.
    ASSERT_EQ(view.drops.size(), 1u);
    const DraggingPasteboard &pasteboard = view.drops[0].draggingPasteboard();
    EXPECT_TRUE(pasteboard.types.contains(NSFilenamesPboardType));
    EXPECT_TRUE(pasteboard.types.contains(NSPasteboardTypeString));
    EXPECT_EQ(pasteboard.propertyListForType(NSFilenamesPboardType).toStringList(),
              (QStringList{QStringLiteral("/tmp/one.md"), QStringLiteral("/tmp/two.txt")}));
    EXPECT_EQ(pasteboard.stringForType(NSPasteboardTypeString), QStringLiteral("dropped"));
    EXPECT_EQ(view.drops[0].location, QPoint(10, 10));
    EXPECT_TRUE(view.string().isEmpty()) << "the base drop handling never runs";
}

TEST(TextViewDrop, ReadOnlyViewsRefuseDrops)
{
    DropTarget view;
    view.setReadOnly(true);
    view.show();
    QMimeData mime;
    mime.setText(QStringLiteral("dropped"));
    EXPECT_FALSE(drop(view.viewport(), &mime, {5, 5}));
    // Refusing has to happen before performDragOperation(); an unaccepted event alone would not
    // show that.
    EXPECT_TRUE(view.drops.empty());
}

TEST(TextViewDrop, TheBaseViewInsertsADroppedStringWhereItLands)
{
    TextView view;
    view.resize(300, 100);
    view.show();
    view.setString(QStringLiteral("abcdef"));
    // The caret is put at the end, away from the drop point, so inserting at the caret would give
    // "abcdefXY" and fail.
    view.setSelectedRange({6, 0});
    QTextCursor at(view.document());
    at.setPosition(2);
    QMimeData mime;
    mime.setText(QStringLiteral("XY"));
    EXPECT_TRUE(drop(view.viewport(), &mime, view.cursorRect(at).center()));
    EXPECT_EQ(view.string(), QStringLiteral("abXYcdef"));
    // Dropped at 2 with two units, which leaves the caret at 4.
    EXPECT_EQ(view.selectedRange(), (TextRange{4, 0}));
}

TEST(TextViewDrop, RegisteredTypesAddToTheDefaultOnes)
{
    TextView view;
    EXPECT_EQ(view.registeredDraggedTypes(),
              (QStringList{NSPasteboardTypeString, NSFilenamesPboardType}));
    // The string type is already registered; it must neither appear twice nor change its place.
    view.registerForDraggedTypes({NSPasteboardTypeString, QStringLiteral("custom")});
    EXPECT_EQ(
        view.registeredDraggedTypes(),
        (QStringList{NSPasteboardTypeString, NSFilenamesPboardType, QStringLiteral("custom")}));
}

TEST(DraggingPasteboard, TypesItDoesNotHoldGiveNothing)
{
    QMimeData mime;
    mime.setText(QStringLiteral("s"));
    const DraggingPasteboard pasteboard = DraggingPasteboard::fromMimeData(mime);
    EXPECT_EQ(pasteboard.types, QStringList{NSPasteboardTypeString});
    // Absent data is told apart from empty data: an invalid QVariant here and a null string below.
    EXPECT_FALSE(pasteboard.propertyListForType(NSFilenamesPboardType).isValid());
    EXPECT_TRUE(pasteboard.stringForType(NSFilenamesPboardType).isNull());
}

} // namespace

#include "TextViewInteractionTest.moc"
