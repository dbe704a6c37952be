// The note editor: set-up, font changes, typing pauses, drops and the untouched text.
#include "editor/CTextView.h"
#include "editor/MarkdownStyler.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/text/TextStorage.h"
#include "tests/editor/MarkdownStylerTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

// Gives each test its own shown editor whose first parse has ended, so that parses counted or
// awaited in a test body come from what the test does.
struct EditorFixture : ::testing::Test {
    std::unique_ptr<CTextView> view = std::make_unique<CTextView>();

    void SetUp() override
    {
        view->resize(500, 400);
        view->show();
        // Let the parse that activation asked for end.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !view->hl()->isParsing(); }));
        // Delivers events still queued when the parse ended, before a test installs its own
        // callback.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // Runs before the view member is destroyed, so the highlighter is stopped while its view
        // still exists. The check covers a view without a highlighter, which the set-up test
        // reports as a failure.
        if (view->hl())
            view->hl()->deactivate();
    }
};

TEST_F(EditorFixture, SetUpGivesAnActiveHighlighterWithTheStyleSheet)
{
    EXPECT_EQ(view->textContainerInset(), QSizeF(20, 20));
    EXPECT_DOUBLE_EQ(view->font().pointSizeF(), 12.0);
    MarkdownStyler *hl = view->hl();
    ASSERT_TRUE(hl);
    EXPECT_TRUE(hl->isActive());
    EXPECT_TRUE(hl->makeLinksClickable());
    // In seconds; the typing test below sees the same wait as 200 milliseconds on the timer.
    EXPECT_DOUBLE_EQ(hl->waitInterval(), 0.2);
    EXPECT_TRUE(hl->styleParsingErrors().isEmpty());
    ASSERT_TRUE(hl->styles());
    EXPECT_FALSE(hl->styles()->isEmpty());
    // The sheet's page colour, not cleared.
    EXPECT_EQ(view->backgroundColor().alpha(), 255);
    EXPECT_GT(view->backgroundColor().lightnessF(), 0.9);
}

TEST_F(EditorFixture, ChangeFontTwiceLeavesOneActiveHighlighterObservingTheView)
{
    // A QPointer turns null when its object is deleted, which is how the test sees that each font
    // change destroys the former highlighter. Plain pointers would dangle here.
    QPointer<MarkdownStyler> first = view->hl();
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(15);
    view->changeFont1(font);
    QPointer<MarkdownStyler> second = view->hl();
    // The same font again still replaces the highlighter, as the null second pointer shows.
    view->changeFont1(font);
    MarkdownStyler *third = view->hl();

    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->isActive());
    EXPECT_EQ(view->font(), font);
    EXPECT_EQ(third->defaultTypingAttributes().value(NSFontAttributeName).value<QFont>(), font);
    EXPECT_EQ(view->backgroundColor().alpha(), 0);
    // Typed text does not carry the sheet's page colour onto the clear view.
    EXPECT_EQ(third->defaultTypingAttributes()
                  .value(NSBackgroundColorAttributeName)
                  .value<QColor>()
                  .alpha(),
              0);

    // The parse started by the font change has to end first, so that the timer checked below
    // belongs to the typed character. A running timer then shows that the newest highlighter is
    // listening to the view.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !third->isParsing(); }));
    view->insertText(QStringLiteral("x"));
    EXPECT_TRUE(third->updateTimer());
}

TEST_F(EditorFixture, TypingWithoutPauseParsesNothingThenOneParseAfterTheWait)
{
    MarkdownStyler *hl = view->hl();
    auto log = StylerTest::recordParses(*hl);
    int results = 0;
    hl->setParseAndHighlightCallback([&] { ++results; });
    view->setFocus();

    QElapsedTimer sinceLastKey;
    for (const char *key : {"*", "h", "e", "l", "l", "o", "*"}) {
        sinceLastKey.start(); // before the key, so the wait is measured from no later than it
        QTest::keyClicks(view.get(), QString::fromLatin1(key));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(view->string(), QStringLiteral("*hello*"));
    // Holds while the seven keys follow each other faster than the 200 ms wait, because each key
    // starts that wait afresh.
    EXPECT_EQ(log->count(), 0u);
    ASSERT_TRUE(hl->updateTimer());
    EXPECT_EQ(hl->updateTimer()->interval(), 200);

    ASSERT_TRUE(TestSupport::waitUntil([&] { return results == 1; }));
    EXPECT_GE(sinceLastKey.elapsed(), 200);
    // Seven edits lead to one parse, and it sees the finished text, not a state in between.
    EXPECT_EQ(log->count(), 1u);
    EXPECT_EQ(log->last(), QStringLiteral("*hello*"));
}

// Files to drop, written into a temporary folder.
struct DropFixture : EditorFixture {
    QTemporaryDir dir;

    // Returns the full path. The file is closed when the function returns, so its contents are on
    // disk before a drop reads them.
    QString write(const QString &name, const QByteArray &contents)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return file.fileName();
    }
    // A null string means that no string type is offered at all; an empty string that is not null
    // would still be put on the pasteboard.
    bool drop(const QStringList &files, const QString &string = QString())
    {
        DraggingInfo info;
        if (!files.isEmpty()) {
            info.pasteboard.types << NSFilenamesPboardType;
            info.pasteboard.fileNames = files;
        }
        if (!string.isNull()) {
            info.pasteboard.types << NSPasteboardTypeString;
            info.pasteboard.string = string;
        }
        info.location = QPoint(5, 5); // far from the caret
        return view->performDragOperation(info);
    }
};

TEST_F(DropFixture, TwoUtf8FilesGoToTheCaretInOrderWithNothingBetween)
{
    // The bar is ordinary text here, not a caret mark as in the autocomplete tests. Position 5
    // lies just after it.
    view->setString(QStringLiteral("head|tail"));
    view->setSelectedRange({5, 0});
    const QString first = write("first.md", "# T\xC3\xADtulo\n");
    const QString second = write("second.txt", "two \xF0\x9F\x8E\x89");
    EXPECT_TRUE(drop({first, second}));
    const QString inserted = QString::fromUtf8("# T\xC3\xADtulo\ntwo \xF0\x9F\x8E\x89");
    EXPECT_EQ(view->string(), QStringLiteral("head|") + inserted + QStringLiteral("tail"));
    // Lengths count UTF-16 units. The first file gives 9 and the second 6, since the emoji takes
    // two, so the caret ends at 5 + 15 = 20.
    EXPECT_EQ(view->selectedRange(), TextRange(5 + inserted.size(), 0));
}

TEST_F(DropFixture, FilesDroppedOnTheWindowGoToTheCaret)
{
    view->setString(QStringLiteral("start\nmiddle\nend"));
    view->setSelectedRange({6, 0});
    const QString first = write("a.md", "A");
    const QString second = write("b.md", "B");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    mime.setText(first + "\n" + second); // file managers send the paths as text too
    QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The events go to the viewport because a Qt scroll area receives its drags there. They point
    // at (30, 30), yet the text must land at position 6, the start of "middle".
    QApplication::sendEvent(view->viewport(), &enter);
    QDropEvent event(QPointF(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
    EXPECT_TRUE(event.isAccepted());
    EXPECT_EQ(view->string(), QStringLiteral("start\nABmiddle\nend"));
}

TEST_F(DropFixture, FilesWinOverAStringThatCameWithThem)
{
    const QString file = write("note.txt", "from the file");
    EXPECT_TRUE(drop({file}, QStringLiteral("the string")));
    EXPECT_EQ(view->string(), QStringLiteral("from the file"));
}

struct SkippedCase {
    const char *name;
    const char *fileName;
    QByteArray contents;
};

// DropFixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DroppedFileSkipped : public DropFixture, public ::testing::WithParamInterface<SkippedCase> {};

TEST_P(DroppedFileSkipped, InsertsNothingAndStillSucceeds)
{
    view->setString(QStringLiteral("kept"));
    const QString path = write(QString::fromLatin1(GetParam().fileName), GetParam().contents);
    EXPECT_TRUE(drop({path}));
    EXPECT_EQ(view->string(), QStringLiteral("kept"));
}

// README holds good text and is refused for its name alone. In latin1.txt the byte E9 opens a
// three-byte UTF-8 sequence that never continues, so decoding fails. The gone.txt row writes an
// empty file; a path that does not exist is tried in the next test. These names go to GoogleTest
// unaltered, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedFileSkipped,
    ::testing::Values(SkippedCase{"image", "picture.png", QByteArray("\x89PNG\r\n\x1a\n", 8)},
                      SkippedCase{"no_extension", "README", "plain words"},
                      SkippedCase{"not_utf8", "latin1.txt", "caf\xe9"},
                      SkippedCase{"missing_file", "gone.txt", QByteArray()}),
    [](const ::testing::TestParamInfo<SkippedCase> &row) { return std::string(row.param.name); });

TEST_F(DropFixture, MissingFileIsSkippedAndTheNextOneStillInserted)
{
    const QString present = write("present.txt", "here");
    // The absent path comes first, to show that a file that cannot be read does not end the loop
    // over the rest.
    EXPECT_TRUE(drop({dir.filePath("absent.txt"), present}));
    EXPECT_EQ(view->string(), QStringLiteral("here"));
}

TEST_F(DropFixture, AStringReplacesTheSelectionNotTheDropPoint)
{
    view->setString(QStringLiteral("one two three"));
    // Selects "two". The one-character string replaces it, which puts the caret at 4 + 1 = 5.
    view->setSelectedRange({4, 3});
    EXPECT_TRUE(drop({}, QStringLiteral("2")));
    EXPECT_EQ(view->string(), QStringLiteral("one 2 three"));
    EXPECT_EQ(view->selectedRange(), TextRange(5, 0));
}

TEST_F(DropFixture, ADropOfNothingKnownIsIgnored)
{
    view->setString(QStringLiteral("same"));
    DraggingInfo info;
    info.pasteboard.types << QStringLiteral("com.example.private");
    // True even though nothing was inserted, the same answer as for skipped files.
    EXPECT_TRUE(view->performDragOperation(info));
    EXPECT_EQ(view->string(), QStringLiteral("same"));
    EXPECT_TRUE(view->registeredDraggedTypes().contains(NSPasteboardTypeString));
}

TEST_F(EditorFixture, HighlightingNeverChangesTheCharacters)
{
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    // Mixes what a text layer tends to normalise: CRLF, a lone CR, the Unicode line and paragraph
    // separators, a character outside the basic plane and half a surrogate pair. QTextDocument's
    // own plain text, for one, gives both separators back as line feeds, so an exact match needs
    // the view to keep the originals.
    const QString text = QStringLiteral("# Title\r\n*a*\rb\u2028**c**\u2029") + clef +
                         QStringLiteral(" `d`\n> q\r\n\r\n") + QChar(0xD800) +
                         QStringLiteral(" <me@example.org>\n");
    view->setString(text);
    int results = 0;
    view->hl()->setParseAndHighlightCallback([&] { ++results; });
    view->hl()->parseAndHighlightAll();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return results == 1; }));
    EXPECT_EQ(view->string(), text);
    EXPECT_EQ(view->length(), text.size());
}

} // namespace

namespace {

// A note is loaded into an editor whose window is not shown yet, styled whole, and then shown:
// the window opens at the note's first line.
TEST(EditorOpening, ANoteLoadedBeforeShowOpensAtItsFirstLine)
{
    QString note = QStringLiteral("# The title\n\n");
    // 300 lines are far taller than the 400-pixel window, so the view has room to open at a wrong
    // position.
    for (int i = 0; i < 300; ++i)
        note += QStringLiteral("A *line* %1 of the note, long enough to wrap in a narrow view.\n")
                    .arg(i);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *editor = new CTextView(&window);
    layout->addWidget(editor);
    window.resize(600, 400);
    editor->setString(note);
    QFont font = editor->font();
    font.setPointSizeF(14);
    editor->changeFont1(font);
    int restyles = 0;
    // Set after changeFont1, which replaces the highlighter; a callback given to the earlier one
    // would be lost with it.
    editor->hl()->setParseAndHighlightCallback([&restyles] { ++restyles; });
    editor->hl()->parseAndHighlightAll();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Accepts more than one pass, since only the position after styling matters here.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return restyles > 0; }));
    // Lets queued layout and scroll events run, so the position is read after they have had their
    // chance to move it.
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->verticalScrollBar()->value(), 0);
    EXPECT_EQ(editor->visibleCharacterRange().location, 0);
    editor->hl()->deactivate();
}

} // namespace
