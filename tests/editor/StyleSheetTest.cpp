// Style sheets applied to a highlighter and its view, and how their errors come back.
#include "editor/CTextView.h"
#include "editor/MarkdownStyler.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/text/TextStorage.h"
#include "platform/text/TextView.h"
#include "tests/editor/MarkdownStylerTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

// `reported` gains one entry for each call of the error handler, so its size tells how often the
// handler ran and its entries what each call brought. `view` is declared before `styler`, so the
// styler, which was given a pointer to it, is destroyed first.
struct SheetFixture : ::testing::Test {
    TextView view;
    std::unique_ptr<MarkdownStyler> styler;
    QList<QStringList> reported;

    void SetUp() override
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        // The base for relative sizes: StylesAreBuiltOnTheViewsFont relies on it.
        font.setPointSizeF(14);
        view.setFont(font);
        styler = std::make_unique<MarkdownStyler>(&view, 0.2);
    }

    void apply(const QString &sheet)
    {
        styler->applyStylesFromStylesheet(
            sheet, [this](const QStringList &errors) { reported << errors; });
    }
};

TEST_F(SheetFixture, NoSheetChangesNothing)
{
    // Starts from the built-in set of 21 styles, so the count below shows that the call left it in
    // place.
    styler->setStyles(std::nullopt);
    // An unusual colour, so that a reset to some default would show.
    view.setTextColor(QColor(1, 2, 3));
    apply(QString());
    EXPECT_EQ(styler->styles()->size(), 21);
    EXPECT_EQ(view.textColor(), QColor(1, 2, 3));
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(SheetFixture, ErrorsComeBackOnceWithTheirLineNumbersInOrder)
{
    apply(QStringLiteral("EMPH\n"
                         "    color: 12345\n" // line 2: wrong length
                         "\r\n"               // line 3
                         "emph\n"             // line 4: not an element name
                         "    color: zz\n"
                         "\n"
                         "STRONG\n" // line 7
                         "    font-style: bold, wavy\n"));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(
        reported[0],
        QStringList({QStringLiteral("(Line 2): Value '12345' is not a valid color value: it "
                                    "should be a hexadecimal number, 6 or 8 characters long."),
                     QStringLiteral("(Line 4): Style rule 'emph' is not a language element "
                                    "type name or one of the following: 'editor', "
                                    "'editor-current-line', 'editor-selection'"),
                     QStringLiteral("(Line 8): Value 'wavy' is invalid for attribute "
                                    "'font-style'")}));
    EXPECT_EQ(styler->styleParsingErrors(), reported[0]);
    // What parsed is used: STRONG keeps bold; EMPH lost its only attribute.
    ASSERT_EQ(styler->styles()->size(), 1);
    EXPECT_EQ(styler->styles()->at(0).elementType(), pmh_STRONG);
    EXPECT_EQ(styler->styles()->at(0).fontTraitsToAdd(), FontTrait::Bold);
}

TEST_F(SheetFixture, AMessageThatIsNotUtf8IsListedAsBroken)
{
    // Has to exist before the sheet is applied, to catch what is logged meanwhile.
    Log::Capture capture;
    // Six bytes of "ééé": the right length, and the first bad character is half of an 'é'.
    apply(QStringLiteral("CODE\n    color: \u00e9\u00e9\u00e9\n"));
    ASSERT_EQ(reported.size(), 1);
    // The message quotes the byte 0xC3 without the 0xA9 that completes the 'é', which is not valid
    // UTF-8. A placeholder takes its place in the list, so the handler still learns that something
    // failed.
    EXPECT_EQ(reported[0], QStringList{QStringLiteral("<broken error message>")});
    EXPECT_TRUE(capture.contains(QStringLiteral("Cannot interpret error message as UTF-8: '")));
}

TEST_F(SheetFixture, WithoutAHandlerNothingIsCollected)
{
    // The colour is one digit long, which is an error, yet with an empty handler the list of
    // errors stays empty.
    styler->applyStylesFromStylesheet(QStringLiteral("EMPH\n    color: 1\n"), {});
    EXPECT_TRUE(styler->styleParsingErrors().isEmpty());
}

TEST_F(SheetFixture, AnEmptySheetLeavesTheTextUnstyled)
{
    apply(QStringLiteral(""));
    // The list exists but holds nothing: none of the built-in styles stay behind.
    ASSERT_TRUE(styler->styles());
    EXPECT_TRUE(styler->styles()->isEmpty());
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(SheetFixture, TwoRulesForOneTypeMakeTwoStylesTheLaterWinning)
{
    apply(QStringLiteral("EMPH\n    color: 111111\n    background: 222222\n\n"
                         "EMPH\n    color: 333333\n"));
    // The rules are not merged. Both styles are applied in sheet order, so 333333 replaces 111111,
    // while the background 222222 survives because the second rule sets none.
    ASSERT_EQ(styler->styles()->size(), 2);
    view.setString(QStringLiteral("*a*"));
    auto log = StylerTest::recordParses(*styler);
    // Set before the parse starts, since the worker thread reads `lists` without a lock. The span
    // 0 to 3 covers all of "*a*", so index 1, read below, lies inside it.
    log->lists = [](const QString &) { return StylerTest::makeLists({{pmh_EMPH, 0, 3}}); };
    int results = 0;
    styler->setParseAndHighlightCallback([&] { ++results; });
    styler->parseAndHighlightAll();
    // Parsing happens on a worker thread; the attributes are in the storage only once the callback
    // has run.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return results == 1; }));
    const TextStorage &storage = view.textStorage();
    EXPECT_EQ(storage.attributeAtIndex(NSForegroundColorAttributeName, 1).value<QColor>(),
              QColor(0x33, 0x33, 0x33));
    EXPECT_EQ(storage.attributeAtIndex(NSBackgroundColorAttributeName, 1).value<QColor>(),
              QColor(0x22, 0x22, 0x22));
}

TEST_F(SheetFixture, EditorRulesSetTheViewsColoursAndPlainStyle)
{
    apply(QStringLiteral(
        "editor\n    foreground: 101010\n    background: f0f0e0\n"
        "    caret: ff0000\n\n"
        "editor-selection\n    background: 80aaccee\n    font-style: underlined, bold\n\n"
        "editor-current-line\n    background: eeeeee\n"));
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(view.textColor(), QColor(0x10, 0x10, 0x10));
    EXPECT_EQ(view.backgroundColor(), QColor(0xf0, 0xf0, 0xe0));
    EXPECT_EQ(view.insertionPointColor(), QColor(0xff, 0, 0));
    const TextAttributes selected = view.selectedTextAttributes();
    // Eight digits put alpha first, while QColor takes it last: 80aaccee is red aa, green cc, blue
    // ee with alpha 80.
    EXPECT_EQ(selected.value(NSBackgroundColorAttributeName).value<QColor>(),
              QColor(0xaa, 0xcc, 0xee, 0x80));
    // One font-style value can list several styles; the underline becomes an attribute of its own.
    EXPECT_EQ(selected.value(NSUnderlineStyleAttributeName).toInt(), UnderlineStyleSingle);
    ASSERT_TRUE(styler->currentLineStyle());
    EXPECT_EQ(styler->currentLineStyle()
                  ->attributesToAdd()
                  .value(NSBackgroundColorAttributeName)
                  .value<QColor>(),
              QColor(0xee, 0xee, 0xee));
    // The plain style now carries the sheet's colours.
    EXPECT_EQ(styler->defaultTextColor(), QColor(0x10, 0x10, 0x10));
    EXPECT_EQ(
        styler->defaultTypingAttributes().value(NSBackgroundColorAttributeName).value<QColor>(),
        QColor(0xf0, 0xf0, 0xe0));

    // A later sheet without those rules: the selection goes back to a fresh view's, and
    // there is no current-line style.
    apply(QStringLiteral("EMPH\n    font-style: italic\n"));
    // Selection attributes do not pile up from sheet to sheet: the background and underline set by
    // the first sheet are gone.
    EXPECT_EQ(view.selectedTextAttributes(), MarkdownStyler::getDefaultSelectedTextAttributes());
    EXPECT_FALSE(styler->currentLineStyle());
    EXPECT_EQ(view.textColor(), QColor(0x10, 0x10, 0x10)); // kept without an "editor" rule
}

TEST_F(SheetFixture, StylesAreBuiltOnTheViewsFont)
{
    apply(QStringLiteral("H1\n    font-size: +6\n"));
    const QFont h1 =
        styler->styles()->at(0).attributesToAdd().value(NSFontAttributeName).value<QFont>();
    // "+6" is added to the view's 14 points; without the sign's relative meaning the size would be
    // 6.
    EXPECT_DOUBLE_EQ(h1.pointSizeF(), 20.0);
}

TEST(BasicStyleSheet, ParsesWithoutErrorsOnALightPage)
{
    // Reads the sheet from the application's resources, so this test also fails when the file is
    // not found there.
    QFile file(
        ResourceBundle::main().pathForResource(QStringLiteral("Basic"), QStringLiteral("style")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    TextView view;
    MarkdownStyler styler(&view);
    QStringList errors;
    styler.applyStylesFromStylesheet(QString::fromUtf8(file.readAll()),
                                     [&](const QStringList &e) { errors = e; });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Lightness runs from 0 to 1, so these two bounds ask for dark text on a nearly white page
    // without fixing exact colours.
    EXPECT_GT(view.backgroundColor().lightnessF(), 0.9);
    EXPECT_LT(view.textColor().lightnessF(), 0.3);
    ASSERT_TRUE(styler.styles());
    bool hasLink = false;
    for (const ElementStyle &style : *styler.styles())
        hasLink = hasLink || style.elementType() == pmh_LINK;
    EXPECT_TRUE(hasLink);
}

// The modal alert is found and dismissed from a timer while exec() runs.
struct SeenAlert {
    // What the alert showed, copied out while it was open, so the test can check it after the box
    // is gone.
    int count = 0;
    QString text;
    QString informative;
    QStringList buttons;
};

// Returns at once; the look for an alert happens when an event loop next runs, which includes the
// one inside exec(). While no message box is up it sets the timer again, up to `attempts` more
// times, so a missing alert ends the search. One call dismisses one alert. `seen` is held by
// reference and must outlive the timers.
void dismissAlertsInto(SeenAlert &seen, int attempts = 1000)
{
    QTimer::singleShot(0, [&seen, attempts] {
        // The cast gives null both when nothing modal is open and when the modal widget is
        // something else.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (attempts > 0)
                dismissAlertsInto(seen, attempts - 1);
            return;
        }
        ++seen.count;
        seen.text = box->text();
        seen.informative = box->informativeText();
        for (QAbstractButton *button : box->buttons())
            seen.buttons << button->text();
        // Closes the box and lets exec() return, so everything is read from it before this.
        box->buttons().first()->click();
    });
}

TEST(StyleSheetErrorAlert, ShowsEveryMessageInOneAlert)
{
    TextView view;
    MarkdownStyler styler(&view);
    SeenAlert seen;
    // Must come before the sheet is applied: the handler opens the alert inside that call, which
    // does not return until the box is closed.
    dismissAlertsInto(seen);
    styler.applyStylesFromStylesheet(
        QStringLiteral("EMPH\n    color: 1\n\nSTRONG\n    color: 2\n"),
        [&](const QStringList &messages) { CTextView::styleSheetErrorAlert(messages, &view); });

    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.text, QStringLiteral("There were some errors when parsing the stylesheet:"));
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("Ok")});
    const QStringList lines = seen.informative.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3); // two lines, each ending with a line feed
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("\u2022 (Line 2): ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\u2022 (Line 5): ")));
    EXPECT_EQ(lines[2], QString());
}

} // namespace
