/*
 * Drives a TextView through calls and synthetic key events and checks that its cached string, its
 * document, the selection, the undo stack and the posted notifications stay in step. Most tests
 * load a text, edit it, then call expectText(), which compares both copies of the text and waits
 * for loading to end before it reads the document. The buffer tests look at QString sharing and
 * data addresses, so the string copies they hold are part of what they measure. Positions count
 * UTF-16 units: a CR LF takes two, and so does a surrogate pair.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/text/ExactText.h"
#include "platform/text/TextStorage.h"
#include "platform/text/TextView.h"

#include "tests/support/TestSupport.h"

#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/text/NotificationLog.h"
#include "tests/text/Utf16.h"

namespace {

class TextViewEdit : public ::testing::Test {
protected:
    // Undo tests rely on this check: after a load, the first step to undo is the test's own edit.
    // A failed ASSERT leaves only this helper, so the calling test still runs on.
    void load(const QString &text)
    {
        view.setString(text);
        ASSERT_FALSE(view.document()->isUndoAvailable());
    }
    // The cached string and the document agree, once the document holds the whole text.
    void expectText(const QString &text)
    {
        // Compared before the wait on purpose: the string must be right at once, even while the
        // document is still being filled.
        EXPECT_EQ(view.string(), text);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !view.isLoading(); }));
        EXPECT_EQ(ExactText::readAll(*view.document()), text);
    }

    TextView view;
};

TEST_F(TextViewEdit, SetStringIsNeitherAnEditNorUndoable)
{
    NotificationLog log(view);
    view.setString(QStringLiteral("one"));
    // Both texts have three units, so position 3 would still be valid in the second one. The {0,
    // 0} expected below therefore shows a reset, not a clamp to the new length.
    view.setSelectedRange({3, 0});
    view.setString(QStringLiteral("two"));
    EXPECT_TRUE(log.names.isEmpty());
    EXPECT_FALSE(view.document()->isUndoAvailable());
    EXPECT_EQ(view.selectedRange(), (TextRange{0, 0}));
}

// A key typed into a loaded note must not copy its whole text: the view keeps the text in a
// buffer of its own, with room to type, whether the string is moved in, stays shared by its
// giver, or is read out and kept afterwards (as a save keeps it in the note). A shared buffer
// is copied off the main thread once the view has the focus, before the user's first key; the
// edits of a key that comes sooner wait for that copy, and nothing typed is lost either way.
enum class Handing { MovedIn, SharedByItsGiver, ReadOutAndKept };

struct BufferCase {
    const char *name;
    Handing handing;
};

// The TEST_F tests on this fixture run once without a parameter, so they must not call GetParam(),
// which aborts outside a TEST_P.
class TextViewBuffer : public TextViewEdit, public ::testing::WithParamInterface<BufferCase> {
protected:
    // Activation and focus arrive through the event loop, hence the wait. The window is activated
    // first because a widget holds the keyboard focus only in the active window.
    void focus()
    {
        view.show();
        QApplication::setActiveWindow(&view);
        view.setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view.hasFocus(); }));
    }
};

TEST_P(TextViewBuffer, TypingKeepsTheViewsOwnBuffer)
{
    const QString given =
        QStringLiteral("# Title\n\nA line of the note, typed into.\n").repeated(2000);
    // One repeat has 41 units, so the text has 82000 and the middle is 41000, the start of the
    // 1001st repeat.
    const qsizetype middle = given.size() / 2;
    QString own = given;
    // Without the detach, moving this string in would still hand over the buffer that the string
    // above holds, and no case would start with a buffer of a single owner.
    own.detach();
    QString kept;
    switch (GetParam().handing) {
    case Handing::MovedIn:
        view.setString(std::move(own));
        break;
    case Handing::SharedByItsGiver:
        view.setString(given);
        // A further reference to the shared buffer, which lets the wait below see when the view
        // has left it.
        kept = given;
        break;
    case Handing::ReadOutAndKept:
        view.setString(std::move(own));
        kept = view.string();
        break;
    }
    focus();
    // The address taken next must be that of the view's own buffer, so the copy has to be finished
    // first. When nothing was kept, the string compared with is null and shares nothing with the
    // view.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view.string().isSharedWith(kept); }));
    // Only the address is held. A QString kept here would share the buffer and force the very copy
    // that the test rules out.
    const QChar *buffer = view.string().constData();
    view.setSelectedRange({middle, 0});
    QTest::keyClicks(&view, QStringLiteral("abc"));
    // The same address after three keys means they were inserted in place, without a copy or a
    // reallocation.
    EXPECT_EQ(view.string().constData(), buffer);
    expectText(given.left(middle) + QStringLiteral("abc") + given.mid(middle));
    // Null only in the moved-in case, where there is no outside string that typing could have
    // altered.
    if (!kept.isNull()) {
        EXPECT_EQ(kept, given);
    }
}

// Keys typed at once after the focus, before the copy of a shared buffer comes back: the text's
// length follows each key, and the whole text holds them all once read.
TEST_F(TextViewBuffer, KeysTypedBeforeTheCopyIsMadeLandInOrder)
{
    // 20 units by 50000 is a million, large enough that the keys can arrive while the copy is
    // being made.
    const QString given = QStringLiteral("A line of the note.\n").repeated(50000);
    view.setString(given);
    focus();
    QString expected = given;
    // Types at a position and makes the same edit in the expected text. Only the length is
    // compared after the keys; the string itself is not read until all of them are in.
    const auto type = [&](QStringView keys, qsizetype at) {
        view.setSelectedRange({at, 0});
        QTest::keyClicks(&view, keys.toString());
        expected.insert(at, keys);
        EXPECT_EQ(view.length(), expected.size());
    };
    // Position 3 is just after "A l", so the caret ends at 5. Backspace then removes the b at 4,
    // and Return puts a line feed in its place.
    type(u"ab", 3);
    QTest::keyClick(&view, Qt::Key_Backspace);
    expected.remove(4, 1);
    EXPECT_EQ(view.length(), expected.size());
    QTest::keyClick(&view, Qt::Key_Return);
    expected.insert(4, u'\n');
    type(u"first", 0);
    // Position 400 is counted in the edited text, which is seven units longer by now: the a, the
    // line feed and "first".
    type(u"later", 400);
    expectText(expected);
    // Compared with a newly built string, since the giver's buffer must not have received any of
    // the keys.
    EXPECT_EQ(given, QStringLiteral("A line of the note.\n").repeated(50000));
    // The loop does not depend on how many steps the keys were grouped into, only on their ending
    // at the given text.
    while (view.document()->isUndoAvailable())
        view.undo();
    EXPECT_EQ(view.string(), given);
}

// A note only read takes no copy of its text: the view shares the note's buffer, even once a
// parse or a save has read it out, until the view gets the focus.
TEST_F(TextViewBuffer, AnUnfocusedViewSharesItsGiversBuffer)
{
    const QString given = QStringLiteral("A line of the note.\n").repeated(5000);
    view.setString(given);
    {
        // The block ends the life of this copy, so that its reference is gone before the sharing
        // is checked.
        const QString snapshot = view.string();
    }
    (void)view.string();
    // A fixed wait, because the test expects nothing to happen and so has no event to wait for. It
    // gives an unwanted copy time to show up.
    QTest::qWait(100);
    EXPECT_TRUE(view.string().isSharedWith(given));
    focus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view.string().isSharedWith(given); }));
    EXPECT_EQ(view.string(), given);
}

// The last argument names each run after its row, as in TypingKeepsTheViewsOwnBuffer/MovedIn.
// GoogleTest needs these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Handings, TextViewBuffer,
    ::testing::Values(BufferCase{"MovedIn", Handing::MovedIn},
                      BufferCase{"SharedByItsGiver", Handing::SharedByItsGiver},
                      BufferCase{"ReadOutAndKept", Handing::ReadOutAndKept}),
    [](const ::testing::TestParamInfo<BufferCase> &row) { return std::string(row.param.name); });

// Keys typed after the text was read out and kept, as a save keeps it, some at once, some
// once its copy was made or while it is made, land in order and leave every kept string as it
// was read.
TEST_F(TextViewEdit, KeysTypedAfterTheTextWasKeptAreAllKept)
{
    const QString given = QStringLiteral("A line of the note.\n").repeated(50000);
    view.setString(given);
    const qsizetype middle = given.size() / 2;
    view.setSelectedRange({middle, 0});
    QString expected = given;
    QStringList kept;
    QStringList keptExpected;
    const QString keys = QStringLiteral("saved keys");
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // Kept before each key, so that every key meets a buffer which someone else holds as well.
        kept.append(view.string());
        keptExpected.append(expected);
        // Waits 0, 12, 24 and 36 ms in turn, to place the keys at different moments relative to
        // the copy.
        QTest::qWait(int(i % 4) * 12);
        QTest::keyClicks(&view, keys.mid(i, 1));
        // The caret is set once and then follows the typing, so key i lands at middle + i.
        expected.insert(middle + i, keys[i]);
    }
    expectText(expected);
    // Each kept string must lack the key typed after it and all later ones.
    EXPECT_EQ(kept, keptExpected);
    for (const QString &string : kept)
        EXPECT_FALSE(view.string().isSharedWith(string));
}

TEST_F(TextViewEdit, InsertTextReplacesTheSelectionAsOneUndoableAnnouncedEdit)
{
    // The escape takes exactly four hex digits, so the c after U+0000 is a letter of its own. The
    // text has six units.
    const QString original = utf16(u"a\r\nb\u0000c"sv);
    load(original);
    NotificationLog log(view);
    view.setSelectedRange({1, 4}); // CR LF b NUL
    view.insertText(QStringLiteral("XY"));
    expectText(QStringLiteral("aXYc"));
    // The insertion began at 1 and is two units long, which puts the caret at 3.
    EXPECT_EQ(view.selectedRange(), (TextRange{3, 0}));
    EXPECT_EQ(log.names,
              (QStringList{NSTextDidBeginEditingNotification, NSTextDidChangeNotification}));
    EXPECT_EQ(log.texts.last(), QStringLiteral("aXYc")) << "posted after the change";

    // A single undo has to bring back all four replaced units, the CR LF and the NUL included.
    view.undo();
    expectText(original);
    view.redo();
    expectText(QStringLiteral("aXYc"));
}

TEST_F(TextViewEdit, EachInsertIsItsOwnUndoStep)
{
    load(QStringLiteral("ab"));
    view.insertText(QStringLiteral("1"), {1, 0});
    // Starts exactly where the first insert ended, the case in which two undo steps are most
    // easily merged into one.
    view.insertText(QStringLiteral("2"), {2, 0});
    expectText(QStringLiteral("a12b"));
    view.undo();
    expectText(QStringLiteral("a1b"));
    view.undo();
    expectText(QStringLiteral("ab"));
}

TEST_F(TextViewEdit, ReplacementRangeNotFoundMeansTheSelection)
{
    load(QStringLiteral("hello world"));
    view.setSelectedRange({6, 5});
    // The selection {6, 5} is "world". The word replacing it has five units too, so the caret is
    // at 11 and the newline below moves it to 12.
    view.insertText(QStringLiteral("there"), {TextRange::NotFound, 0});
    expectText(QStringLiteral("hello there"));
    view.insertNewline();
    expectText(QStringLiteral("hello there\n"));
    EXPECT_EQ(view.selectedRange(), (TextRange{12, 0}));
}

struct RefusedCase {
    const char *name;
    TextRange range;
    bool readOnly;
};

class RefusedEdit : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedEdit, ChangesNothingAndPostsNothing)
{
    TextView view;
    view.setString(QStringLiteral("abc"));
    view.setReadOnly(GetParam().readOnly);
    NotificationLog log(view);
    EXPECT_FALSE(view.shouldChangeTextInRange(GetParam().range, QStringLiteral("x")));
    // Called in spite of the refusal above, because insertText() has to make the check itself.
    view.insertText(QStringLiteral("x"), GetParam().range);
    EXPECT_EQ(view.string(), QStringLiteral("abc"));
    EXPECT_TRUE(log.names.isEmpty());
}

// The read-only row has a valid range, so only the flag can refuse it. The range {2, 5} starts
// inside "abc" but ends at 7, past its length of 3.
INSTANTIATE_TEST_SUITE_P(Checks, RefusedEdit,
                         ::testing::Values(RefusedCase{"read_only", {0, 1}, true},
                                           RefusedCase{"past_the_end", {2, 5}, false},
                                           RefusedCase{"negative_start", {-1, 1}, false}),
                         [](const ::testing::TestParamInfo<RefusedCase> &p) {
                             return std::string(p.param.name);
                         });

TEST_F(TextViewEdit, InsertedLineTerminatorsAndControlsKeepTheirPositions)
{
    load(QStringLiteral("ab"));
    // Seven units: CR, LF, CR, U+2029, NUL and the two halves of the emoji.
    const QString special = utf16(u"\r\n\r\u2029\u0000\U0001F600"sv);
    view.insertText(special, {1, 0});
    const QString expected = u'a' + special + u'b';
    expectText(expected);
    // The expected text has nine units with the b at 8. Had the document folded or dropped one of
    // them, this range would not select the b.
    view.setSelectedRange({expected.size() - 1, 1});
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("b"));
}

TEST_F(TextViewEdit, ReplaceCharactersIsAnnouncedAndTakesTheReplacedAttributes)
{
    load(QStringLiteral("abcd"));
    view.textStorage().addAttribute(NSForegroundColorAttributeName, QColor(Qt::red), {1, 2});
    NotificationLog log(view);
    ASSERT_TRUE(view.shouldChangeTextInRange({1, 2}, QStringLiteral("XYZ")));
    view.replaceCharactersInRange({1, 2}, QStringLiteral("XYZ"));
    expectText(QStringLiteral("aXYZd"));
    EXPECT_EQ(log.changes(), 1);
    TextRange effective;
    EXPECT_EQ(view.textStorage().attributeAtIndex(NSForegroundColorAttributeName, 2, &effective),
              QVariant(QColor(Qt::red)));
    // The red run covered two units and must now cover the three that replaced them.
    EXPECT_EQ(effective, (TextRange{1, 3}));
}

TEST_F(TextViewEdit, TypedKeysAreAnnouncedEachWithOneEditingSession)
{
    load(QString());
    NotificationLog log(view);
    QTest::keyClicks(&view, QStringLiteral("ab"));
    QTest::keyClick(&view, Qt::Key_Backspace);
    expectText(QStringLiteral("a"));
    EXPECT_EQ(log.names.count(NSTextDidBeginEditingNotification), 1);
    EXPECT_EQ(log.names.first(), NSTextDidBeginEditingNotification);
    // Two letters and the Backspace make three changes, all within one editing session.
    EXPECT_EQ(log.changes(), 3);
}

// Text typed right after a stand-in must not take over the unit it stands for.
TEST_F(TextViewEdit, TypingAfterAHiddenCharacterKeepsWhatIsTyped)
{
    // Each start is two units long and ends in a unit that the document can't show as itself, so
    // position 2 is right behind it.
    for (const QString &start : {utf16(u"a\u0000"sv), QStringLiteral("a\r"), utf16(u"a\u2029"sv)}) {
        load(start);
        view.setSelectedRange({2, 0});
        EXPECT_FALSE(view.document()->isUndoAvailable()) << "resetting the format is no edit";
        QKeyEvent lineBreak(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
        QApplication::sendEvent(&view, &lineBreak); // types U+2028
        // A zero width space has no key code, so it is given as the text of an unknown key.
        QKeyEvent zwsp(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x200B)));
        QApplication::sendEvent(&view, &zwsp);
        expectText(start + QChar(0x2028) + QChar(0x200B));
    }
}

TEST_F(TextViewEdit, BackspaceAndDeleteRemoveACrLfLineEndWhole)
{
    load(QStringLiteral("ab\r\ncd"));
    // Position 4 is behind the LF. Backspace has to remove units 3 and 2 together, leaving the
    // caret at 2.
    view.setSelectedRange({4, 0});
    QTest::keyClick(&view, Qt::Key_Backspace);
    expectText(QStringLiteral("abcd"));
    EXPECT_EQ(view.selectedRange(), (TextRange{2, 0}));
    view.undo();
    expectText(QStringLiteral("ab\r\ncd"));

    view.setSelectedRange({2, 0});
    QTest::keyClick(&view, Qt::Key_Delete);
    expectText(QStringLiteral("abcd"));
}

TEST_F(TextViewEdit, ArrowKeysStepOverACrLfLineEndAtOnce)
{
    load(QStringLiteral("ab\r\ncd"));
    view.setSelectedRange({2, 0});
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.selectedRange(), (TextRange{4, 0}));
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(view.selectedRange(), (TextRange{2, 0}));
    // Position 3 lies between CR and LF. Only the arrow keys skip it.
    view.setSelectedRange({3, 0});
    EXPECT_EQ(view.selectedRange(), (TextRange{3, 0})) << "a set selection is kept as given";
}

TEST_F(TextViewEdit, SurrogatePairsCountTwoPositions)
{
    load(utf16(u"\U0001F600a"sv));
    // The emoji takes units 0 and 1, so the letter is at 2.
    EXPECT_EQ(view.length(), 3);
    view.setSelectedRange({2, 1});
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("a"));
    view.insertText(QStringLiteral("b"));
    expectText(utf16(u"\U0001F600b"sv));
    view.setSelectedRange({1, 0}); // between the two halves, as a caller may ask
    EXPECT_EQ(view.selectedRange(), (TextRange{1, 0}));
}

TEST_F(TextViewEdit, AnObserverMayEditFromTheNotification)
{
    load(QStringLiteral("x"));
    bool nested = false;
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        NSTextDidChangeNotification, &view, nullptr, [&](const Notification &) {
            // The edit below posts the same notification again. Without this guard the observer
            // would call itself without end.
            if (nested)
                return;
            nested = true;
            view.replaceCharactersInRange({0, 0}, QStringLiteral(">"));
        });
    view.insertText(QStringLiteral("y"), {1, 0});
    // The observer refers to a local variable, so it must be gone before the test returns.
    NotificationCenter::defaultCenter().removeObserver(token);
    expectText(QStringLiteral(">xy"));
    EXPECT_EQ(view.textStorage().length(), 3);
}

// Notes the name of each notification in one list, so that their order can be compared as well as
// their number.
class Delegate : public TextViewDelegate {
public:
    void textDidBeginEditing(const Notification &n) override { calls << n.name; }
    void textDidChange(const Notification &n) override { calls << n.name; }
    void textDidEndEditing(const Notification &n) override { calls << n.name; }
    QStringList calls;
};

TEST(TextViewFocus, LosingFocusToAnotherWidgetEndsTheEditingSession)
{
    QWidget window;
    auto *view = new TextView(&window);
    auto *other = new TextView(&window);
    other->move(0, 200);
    Delegate delegate;
    view->setDelegate(&delegate);
    window.show();
    QApplication::setActiveWindow(&window);
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->insertText(QStringLiteral("a"));
    // Moving the focus within the window is what ends the session; nothing here calls for the end
    // directly.
    other->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return other->hasFocus(); }));
    EXPECT_EQ(delegate.calls,
              (QStringList{NSTextDidBeginEditingNotification, NSTextDidChangeNotification,
                           NSTextDidEndEditingNotification}));
}

} // namespace
