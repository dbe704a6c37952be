// The highlighter on a real text view: default styles, scheduling, parse requests, offsets,
// ranges, links and the plain style.
#include "editor/MarkdownStyler.h"
#include "editor/CodePointOffsets.h"
#include "platform/foundation/Log.h"
#include "platform/text/TextStorage.h"
#include "platform/text/TextView.h"
#include "tests/editor/MarkdownStylerTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <memory>

using StylerTest::Span;

namespace {

// Drives the highlighter on a real text view and reads the result back from the attributes stored
// on the characters. Most tests feed it element lists of their own through a recording parser,
// whose gate can hold a parse while the text changes, more requests come in or the styler goes
// away. The later tests use the real parser and mostly compare the view with a second one styled
// from scratch. Results arrive after the request returns, so tests wait on the count of finished
// highlights, usually together with the styler's own state, before they look at the text.
const QString clef = QString::fromUcs4(U"\U0001D11E");

QColor rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

// The styler is given a bare pointer to the view, so the view is declared first and destroyed
// last. Tests read results to tell a result that was applied from one that was dropped, since a
// dropped one does not raise it.
struct StylerFixture : ::testing::Test {
    std::unique_ptr<TextView> view = std::make_unique<TextView>();
    std::unique_ptr<MarkdownStyler> styler;
    std::shared_ptr<StylerTest::ParseLog> log;
    int results = 0;

    void SetUp() override
    {
        view->resize(420, 300);
        view->show();
        styler = std::make_unique<MarkdownStyler>(view.get(), 0.2);
        styler->setStyles(std::nullopt); // the defaults
        log = StylerTest::recordParses(*styler);
        styler->setParseAndHighlightCallback([this] { ++results; });
    }
    void TearDown() override
    {
        // Uses the styler without a null check, so a test that destroys it has to put another in
        // its place before it ends.
        styler->deactivate();
        styler.reset();
    }

    // Parses with the given lists (in code points) and waits until they are applied.
    void highlightWith(std::vector<Span> spans, bool whole = true)
    {
        // The spans are captured by value because this function stays installed after the helper
        // returns: later parses of the same test call it again and get the same lists.
        log->lists = [spans](const QString &) { return StylerTest::makeLists(spans); };
        const int before = results;
        if (whole)
            styler->parseAndHighlightAll();
        else
            styler->parseAndHighlightNow();
        // Both conditions are needed: the count shows that a result was applied after this
        // request, and isParsing that no further parse is still under way. A failure here leaves
        // only the helper, so the calling test goes on to its own checks.
        ASSERT_TRUE(
            TestSupport::waitUntil([&] { return results > before && !styler->isParsing(); }));
    }

    QVariant attribute(const QString &name, qsizetype index) const
    {
        return view->textStorage().attributeAtIndex(name, index);
    }
    QColor foreground(qsizetype index) const
    {
        // Where the attribute is missing, the empty variant turns into an invalid colour, which
        // equals none of the colours the tests expect.
        return attribute(NSForegroundColorAttributeName, index).value<QColor>();
    }
    QFont font(qsizetype index) const { return view->textStorage().fontAtIndex(index); }
};

// --- Default styles

struct DefaultRow {
    int type;
    QColor foreground;
    QColor background; // invalid: none
    FontTraitMask traits;
};

TEST(MarkdownStylerDefaults, TwentyOneStylesInOrderWithTheirColours)
{
    const QColor plum = rgb(102, 0, 80), teal = rgb(0, 102, 102), tealPaper = rgb(204, 255, 255);
    const QColor green = rgb(0, 102, 4), greenPaper = rgb(204, 255, 206), grey = rgb(128, 128, 128);
    std::vector<DefaultRow> rows;
    // Relies on the six header types being consecutive values. They give 6 rows and the list below
    // 15 more, which makes the 21 checked further down; rows and styles are compared by index, so
    // the order counts too.
    for (int h = pmh_H1; h <= pmh_H6; ++h)
        rows.push_back({h, rgb(2, 0, 102), rgb(205, 204, 255), FontTrait::Bold});
    rows.insert(rows.end(), {
                                {pmh_HRULE, rgb(51, 51, 51), rgb(230, 230, 230), 0},
                                {pmh_LIST_BULLET, plum, {}, 0},
                                {pmh_LIST_ENUMERATOR, plum, {}, 0},
                                {pmh_LINK, teal, tealPaper, 0},
                                {pmh_AUTO_LINK_URL, teal, tealPaper, 0},
                                {pmh_AUTO_LINK_EMAIL, teal, tealPaper, 0},
                                {pmh_IMAGE, plum, rgb(255, 204, 244), 0},
                                {pmh_REFERENCE, rgb(128, 102, 102), {}, 0},
                                {pmh_CODE, green, greenPaper, 0},
                                {pmh_EMPH, rgb(102, 92, 0), {}, FontTrait::Italic},
                                {pmh_STRONG, plum, {}, FontTrait::Bold},
                                {pmh_HTML_ENTITY, grey, {}, 0},
                                {pmh_COMMENT, grey, {}, 0},
                                {pmh_VERBATIM, green, greenPaper, 0},
                                {pmh_BLOCKQUOTE, plum, {}, FontTrait::Unbold},
                            });

    const MarkdownStyler::Styles &styles = MarkdownStyler::getDefaultStyles();
    // Both sizes must hold before the loop, which uses one index for the two lists.
    ASSERT_EQ(styles.size(), 21);
    ASSERT_EQ(rows.size(), 21u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ElementStyle &style = styles[qsizetype(i)];
        SCOPED_TRACE(pmh_element_type_name(rows[i].type));
        EXPECT_EQ(style.elementType(), rows[i].type);
        const QColor fg =
            style.attributesToAdd().value(NSForegroundColorAttributeName).value<QColor>();
        // Compared as 8-bit RGBA because QColor's own equality also takes in the colour model: the
        // same colour given in another model would count as different.
        EXPECT_EQ(fg.toRgb().rgba(), rows[i].foreground.rgba());
        if (rows[i].background.isValid()) {
            const QColor bg =
                style.attributesToAdd().value(NSBackgroundColorAttributeName).value<QColor>();
            EXPECT_EQ(bg.toRgb().rgba(), rows[i].background.rgba());
        } else {
            EXPECT_FALSE(style.attributesToAdd().contains(NSBackgroundColorAttributeName));
        }
        EXPECT_EQ(style.fontTraitsToAdd(), rows[i].traits);
        if (rows[i].type == pmh_BLOCKQUOTE)
            EXPECT_EQ(style.attributesToRemove(), QStringList{NSBackgroundColorAttributeName});
        else
            EXPECT_TRUE(style.attributesToRemove().isEmpty());
    }
}

struct MaskCase {
    const char *name;
    FontTraitMask traits;
    FontTraitMask expected;
};

// The mask holds the opposite of each trait the font lacks. For an italic font, Unitalic is absent
// and brings in Italic, while Italic is present and so keeps Unitalic out; the other four are
// absent and bring in one another. The result is all six without Unitalic. A font with no traits
// lacks all six and gets all six.
class ClearFontTraitMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(ClearFontTraitMask, AddsThePartnerOfEachAbsentTrait)
{
    EXPECT_EQ(MarkdownStyler::getClearFontTraitMask(GetParam().traits), GetParam().expected);
}

constexpr FontTraitMask allSix = FontTrait::Italic | FontTrait::Unitalic | FontTrait::Bold |
                                 FontTrait::Unbold | FontTrait::Expanded | FontTrait::Condensed;

INSTANTIATE_TEST_SUITE_P(
    Cases, ClearFontTraitMask,
    ::testing::Values(MaskCase{"plain_font_gives_all_six", 0, allSix},
                      MaskCase{"italic_font_gives_all_but_unitalic", FontTrait::Italic,
                               allSix & ~FontTrait::Unitalic},
                      MaskCase{"bold_font_gives_all_but_unbold", FontTrait::Bold,
                               allSix & ~FontTrait::Unbold},
                      MaskCase{"bold_condensed_font", FontTrait::Bold | FontTrait::Condensed,
                               allSix & ~FontTrait::Unbold & ~FontTrait::Expanded}),
    [](const ::testing::TestParamInfo<MaskCase> &row) { return std::string(row.param.name); });

// --- Styles and activation

TEST_F(StylerFixture, SettingNoStylesInstallsTheDefaults)
{
    styler->setStyles(std::nullopt);
    ASSERT_TRUE(styler->styles());
    EXPECT_EQ(styler->styles()->size(), 21);
}

// An empty list is not the same as std::nullopt: it means no styles at all, where nullopt installs
// the defaults. The parse still reports an emphasis, which must then change nothing, while the red
// background on "plain" (units 4 to 8) has to go because restyling clears before it styles.
TEST_F(StylerFixture, EmptyStylesStyleNothingButRestylingStillClears)
{
    view->setString(QStringLiteral("*a* plain"));
    view->textStorage().addAttribute(NSBackgroundColorAttributeName, QColor(Qt::red), {4, 5});
    styler->setStyles(MarkdownStyler::Styles{});
    highlightWith({{pmh_EMPH, 0, 3}});
    EXPECT_FALSE(font(1).italic());
    EXPECT_FALSE(attribute(NSBackgroundColorAttributeName, 5).isValid());
}

// No parse is asked for explicitly: the one logged parse comes from activate() alone, although the
// text was set before it. In the text, unit 1 is the "a", unit 5 lies in "and" and unit 10 is the
// "b".
TEST_F(StylerFixture, ActivationRequestsAParseAndStylesTheVisibleText)
{
    view->setString(QStringLiteral("*a* and **b**"));
    log->lists = [](const QString &) {
        return StylerTest::makeLists({{pmh_EMPH, 0, 3}, {pmh_STRONG, 8, 13}});
    };
    styler->activate();
    EXPECT_TRUE(styler->isActive());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return results == 1; }));
    EXPECT_EQ(log->count(), 1u);
    EXPECT_TRUE(font(1).italic());
    EXPECT_TRUE(font(10).bold());
    EXPECT_FALSE(font(5).bold());
    EXPECT_EQ(foreground(1), rgb(102, 92, 0));
}

// The runs keep what a result styled; the result itself is let go once applied. Restyling
// without a parse then parses again, so what shows is the same.
TEST_F(StylerFixture, AnAppliedResultIsLetGoAndHighlightNowParsesAgain)
{
    view->setString(QStringLiteral("*a* and **b**"));
    styler->activate();
    highlightWith({{pmh_EMPH, 0, 3}, {pmh_STRONG, 8, 13}}, false);
    EXPECT_FALSE(styler->cachedElements());
    EXPECT_TRUE(font(1).italic());

    // Clearing takes the styling off without asking for a parse. As no result is kept either,
    // highlightNow has nothing to style from and must request one; the lists function set by
    // highlightWith is still installed and answers it.
    styler->clearHighlighting();
    ASSERT_FALSE(font(1).italic());
    const int before = results;
    styler->highlightNow();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return results > before && !styler->isParsing(); }));
    EXPECT_TRUE(font(1).italic());
    EXPECT_TRUE(font(10).bold());

    styler->clearHighlighting();
    styler->highlightAll();
    // Counts on from the same starting value: highlightNow accounted for one result, so
    // highlightAll must bring a second.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return results > before + 1; }));
    EXPECT_TRUE(font(10).bold());
    EXPECT_FALSE(styler->cachedElements());

    // Switched off, it restyles nothing on its own.
    styler->deactivate();
    styler->clearHighlighting();
    // Taken after deactivation, so that a parse started by either of the next two calls would show
    // up as a higher count.
    const std::size_t parses = log->count();
    styler->highlightNow();
    styler->highlightAll();
    EXPECT_FALSE(styler->isParsing());
    EXPECT_EQ(log->count(), parses);
    EXPECT_FALSE(font(1).italic());
}

TEST_F(StylerFixture, TypingAttributesAreResetAfterEachRestyling)
{
    view->setString(QStringLiteral("**b**"));
    view->setTypingAttributes({{NSForegroundColorAttributeName, QColor(Qt::red)}});
    // The caret's own attributes were set to red before this, so the check fails if restyling
    // touches only the text and leaves them as they were.
    highlightWith({{pmh_STRONG, 0, 5}});
    EXPECT_EQ(view->typingAttributes(), styler->defaultTypingAttributes());
}

TEST_F(StylerFixture, DeactivatingAnInactiveStylerDoesNothingAndClearingEmptyTextIsHarmless)
{
    styler->deactivate();
    EXPECT_FALSE(styler->isActive());
    styler->clearHighlighting();
    EXPECT_EQ(view->string(), QString());
}

// Sets up the three things that could still restyle the text after switching off: a kept result, a
// timer started by a keystroke, and a parse held at the gate. Two parses are logged, the one from
// activation and the held one, but results stays at 1 because the second is discarded without a
// callback.
TEST_F(StylerFixture, DeactivateDropsTheCacheThePendingTimerAndARunningParse)
{
    view->setString(QStringLiteral("*a*"));
    log->lists = [](const QString &) { return StylerTest::makeLists({{pmh_EMPH, 0, 3}}); };
    styler->activate();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return results == 1; }));
    styler->clearHighlighting();

    // A parse runs and a keystroke is pending when highlighting is switched off.
    log->gated = true;
    styler->parseAndHighlightAll();
    // Blocks until the worker is inside the parser, so that the steps below surely happen during a
    // parse and not before it.
    log->entered.acquire();
    view->setSelectedRange({3, 0});
    view->insertText(QStringLiteral(" "));
    ASSERT_TRUE(styler->updateTimer());
    styler->deactivate();
    // Cleared after switching off, so any italic found at the end could only have come from the
    // held parse or the pending timer.
    styler->clearHighlighting();
    EXPECT_FALSE(styler->updateTimer());
    EXPECT_FALSE(styler->cachedElements());
    // The gate is opened before the held parse is released; in the other order a following parse
    // could be stopped at it with nobody left to release it.
    log->gated = false;
    log->release.release();

    ASSERT_TRUE(TestSupport::waitUntil([&] { return !styler->isParsing(); }));
    // Gives a result that may already be queued the chance to be delivered, without which the
    // checks below could pass too early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(font(1).italic()); // nothing came back to restyle the text
    EXPECT_FALSE(styler->cachedElements());
    EXPECT_EQ(results, 1);
    EXPECT_EQ(log->count(), 2u);
}

// --- Requests while a parse runs

TEST_F(StylerFixture, RequestsDuringAParseLeadToOneMoreParseOfTheNewestText)
{
    view->setString(QStringLiteral("*old*"));
    log->lists = [](const QString &snapshot) {
        // Emphasis over the whole snapshot.
        return StylerTest::makeLists({{pmh_EMPH, 0, std::size_t(snapshot.size())}});
    };
    log->gated = true;
    styler->parseAndHighlightNow();
    log->entered.acquire();
    // Both requests arrive while "*old*" is held, and they merge into one. The log therefore has
    // two entries, "*old*" and "*newest text*", and "*newer*" is not parsed at all.
    for (const char *text : {"*newer*", "*newest text*"}) {
        view->setString(QString::fromLatin1(text));
        styler->parseAndHighlightNow();
    }
    log->gated = false;
    log->release.release();

    ASSERT_TRUE(TestSupport::waitUntil([&] { return results == 1 && !styler->isParsing(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(log->count(), 2u);
    EXPECT_EQ(log->last(), QStringLiteral("*newest text*"));
    // The newest text has 13 units, so index 12 is its last asterisk. A result for the 5 units of
    // "*old*" could not have reached it.
    EXPECT_TRUE(font(12).italic()); // styled from the newest text, not the old one
    EXPECT_EQ(results, 1);          // the stale result was dropped without a callback
}

TEST_F(StylerFixture, WholeTextRestylingSurvivesAReRequest)
{
    QString text;
    for (int line = 0; line < 400; ++line)
        text += QStringLiteral("line %1\n").arg(line);
    text += QStringLiteral("*far*");
    view->setString(text);
    // The emphasis is the last 5 units of the text, hundreds of lines below a view 300 pixels
    // high. Had the second parse gone back to restyling the visible part only, this span would
    // stay plain.
    const std::size_t far = std::size_t(text.size() - 5);
    log->lists = [far](const QString &) {
        return StylerTest::makeLists({{pmh_EMPH, far, far + 5}});
    };
    log->gated = true;
    styler->parseAndHighlightAll();
    log->entered.acquire();
    styler->requestParsing(); // a re-request keeps the whole-text flag
    log->gated = false;
    log->release.release();

    ASSERT_TRUE(TestSupport::waitUntil([&] { return results == 1 && !styler->isParsing(); }));
    EXPECT_EQ(log->count(), 2u);
    EXPECT_TRUE(font(qsizetype(far) + 1).italic()); // far outside the visible lines
}

TEST_F(StylerFixture, DestroyingTheStylerWhileItParsesNeitherWaitsNorCrashes)
{
    view->setString(QStringLiteral("*a*"));
    log->lists = [](const QString &) { return StylerTest::makeLists({{pmh_EMPH, 0, 3}}); };
    log->gated = true;
    styler->parseAndHighlightAll();
    log->entered.acquire();
    // The held parse is released only after this line, so a destructor that waited for the worker
    // would hang the test here. The view is still alive, which allows checking below that the late
    // result did not style it.
    styler.reset();
    log->gated = false;
    log->release.release();
    // The worker ends on its own and never touches the view.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return log->returned == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(font(1).italic());
    styler = std::make_unique<MarkdownStyler>(view.get(), 0.2); // for TearDown
}

// --- Offsets and ranges

TEST_F(StylerFixture, AstralCharactersMoveElementsByOneUnitEach)
{
    // U+1D11E before the emphasis moves both ends; one inside the strong text moves its end.
    const QString text = clef + QStringLiteral(" *a* **b") + clef + QStringLiteral("**");
    // In units the clef takes 0 and 1, the space 2, "*a*" 3 to 5, the next space 6, "**b" 7 to 9,
    // the second clef 10 and 11, and the last "**" 12 and 13. So emphasis 2 to 5 becomes 3 to 6,
    // and strong 6 to 12 becomes 7 to 14: its start has one pair before it, its end two. The
    // probes sit on both sides of these edges.
    view->setString(text);
    // Code points: clef 0, ' ' 1, "*a*" 2-4, ' ' 5, "**b" 6-8, clef 9, "**" 10-11.
    highlightWith({{pmh_EMPH, 2, 5}, {pmh_STRONG, 6, 12}});
    EXPECT_FALSE(font(2).italic());
    EXPECT_TRUE(font(3).italic());
    EXPECT_TRUE(font(5).italic());
    EXPECT_FALSE(font(6).italic());
    EXPECT_FALSE(font(6).bold());
    EXPECT_TRUE(font(7).bold());
    EXPECT_TRUE(font(text.size() - 1).bold());
}

TEST_F(StylerFixture, PositionsPastTheEndAreClamped)
{
    view->setString(QStringLiteral("*a*"));
    // The text is 3 units long. The emphasis is cut to 0 to 3 and still styles the last asterisk,
    // while the strong span starts at the end and so covers nothing.
    highlightWith({{pmh_EMPH, 0, 5}, {pmh_STRONG, 3, 5}});
    EXPECT_TRUE(font(2).italic());
    EXPECT_EQ(view->string(), QStringLiteral("*a*"));
}

TEST_F(StylerFixture, VisibleRestylingStylesElementsReachingInWholeAndLeavesTheRestAlone)
{
    QString text;
    for (int line = 0; line < 300; ++line)
        text += QStringLiteral("line number %1\n").arg(line, 3, 10, QLatin1Char('0'));
    view->setString(text);
    view->verticalScrollBar()->setValue(150);
    QCoreApplication::processEvents();
    const TextRange visible = view->visibleCharacterRange();
    // The positions below are worked out from the visible range by adding and subtracting. These
    // checks keep the start of the block, and the unit before it, from falling below 0, and the
    // emphasis after the visible part inside the text.
    ASSERT_GT(visible.location, 100);
    ASSERT_LT(visible.end(), text.size() - 100);

    // A block that begins well above the visible lines and ends inside them; an emphasis
    // below them; a marker of earlier styling below them.
    const std::size_t blockStart = std::size_t(visible.location - 100);
    const std::size_t blockEnd = std::size_t(visible.location + 10);
    const std::size_t below = std::size_t(visible.end() + 50);
    view->textStorage().addAttribute(NSBackgroundColorAttributeName, QColor(Qt::red),
                                     {qsizetype(below), 4});
    highlightWith({{pmh_VERBATIM, blockStart, blockEnd}, {pmh_EMPH, below, below + 4}},
                  /*whole=*/false);

    // The block is coloured from its own first unit, 100 above the visible range, and not from
    // where the visible range starts. The unit before it stays as it was.
    EXPECT_EQ(foreground(qsizetype(blockStart)), rgb(0, 102, 4));
    EXPECT_EQ(foreground(qsizetype(blockEnd) - 1), rgb(0, 102, 4));
    EXPECT_NE(foreground(qsizetype(blockStart) - 1), rgb(0, 102, 4));
    EXPECT_FALSE(font(qsizetype(below) + 1).italic());
    // The red marker shows that clearing keeps to the same limits as styling: a whole restyle
    // would have removed it, as it does in the test with empty styles.
    EXPECT_EQ(attribute(NSBackgroundColorAttributeName, qsizetype(below)).value<QColor>(),
              QColor(Qt::red));
}

TEST_F(StylerFixture, ClearingReplacesEveryAttributeByThePlainStyle)
{
    view->setString(QStringLiteral("styled"));
    TextStorage &storage = view->textStorage();
    QFont bold = view->font();
    bold.setBold(true);
    storage.addAttributes({{NSFontAttributeName, bold},
                           {NSBackgroundColorAttributeName, QColor(Qt::yellow)},
                           {NSLinkAttributeName, QStringLiteral("https://example.org")},
                           {NSUnderlineStyleAttributeName, UnderlineStyleSingle},
                           {NSForegroundColorAttributeName, QColor(Qt::red)}},
                          {0, 6});
    // The text is given each kind of attribute first, because clearing has to do two things: drop
    // those the plain style lacks, such as link and underline, and put back the plain value of
    // those it has, font and text colour.
    styler->clearHighlighting();
    for (const QString &name :
         {NSBackgroundColorAttributeName, NSLinkAttributeName, NSUnderlineStyleAttributeName})
        EXPECT_FALSE(attribute(name, 2).isValid()) << name.toStdString();
    EXPECT_FALSE(font(2).bold());
    EXPECT_EQ(foreground(2), styler->defaultTextColor());
}

// --- Links

struct LinkCase {
    const char *name;
    int type;
    // Raw bytes, as the parser hands over an address, so that a row can hold a sequence that is
    // not valid UTF-8.
    const char *address;
    bool clickable;
    QString expected; // null: no link
};

class StylerLinks : public StylerFixture, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(StylerLinks, LinkValueOfAnElement)
{
    const LinkCase &c = GetParam();
    view->setString(QStringLiteral("0123456789"));
    styler->setMakeLinksClickable(c.clickable);
    // The element covers units 2 to 7 of the ten digits. Unit 4 is probed as inside it and unit 1
    // as outside.
    highlightWith({{c.type, 2, 8, c.address}});
    const QVariant link = attribute(NSLinkAttributeName, 4);
    if (c.expected.isNull()) {
        EXPECT_FALSE(link.isValid());
    } else {
        EXPECT_EQ(link.toString(), c.expected);
        EXPECT_FALSE(attribute(NSLinkAttributeName, 1).isValid());
    }
    // Its other styling applies either way.
    EXPECT_EQ(foreground(4), rgb(0, 102, 102));
}

// The byte FF cannot occur in UTF-8, so that row expects no link at all rather than an address
// with a replacement character in it. The non-ASCII row is its counterpart: C3 A9 is valid and
// must arrive as one character.
INSTANTIATE_TEST_SUITE_P(
    Cases, StylerLinks,
    ::testing::Values(LinkCase{"email_gets_mailto", pmh_AUTO_LINK_EMAIL, "me@example.org", true,
                               QStringLiteral("mailto:me@example.org")},
                      LinkCase{"email_with_mailto_kept", pmh_AUTO_LINK_EMAIL,
                               "mailto:me@example.org", true,
                               QStringLiteral("mailto:me@example.org")},
                      LinkCase{"url_unchanged", pmh_AUTO_LINK_URL, "https://example.org/a?b", true,
                               QStringLiteral("https://example.org/a?b")},
                      LinkCase{"link_target_unchanged", pmh_LINK, "notes/today.md", true,
                               QStringLiteral("notes/today.md")},
                      LinkCase{"non_ascii_address", pmh_LINK, "https://example.org/caf\xc3\xa9",
                               true, QStringLiteral("https://example.org/caf\u00e9")},
                      LinkCase{"invalid_utf8_gives_no_link", pmh_LINK, "https://example.org/\xff",
                               true, QString()},
                      LinkCase{"not_clickable_gives_no_link", pmh_AUTO_LINK_URL,
                               "https://example.org", false, QString()}),
    [](const ::testing::TestParamInfo<LinkCase> &row) { return std::string(row.param.name); });

// A link style's own changes to the link attribute come after the element's link.
struct LinkStyleCase {
    const char *name;
    TextAttributes add;
    QStringList remove;
    QString expected; // null: no link
};

class StylerLinkStyles : public StylerFixture,
                         public ::testing::WithParamInterface<LinkStyleCase> {};

TEST_P(StylerLinkStyles, StyleChangesToTheLinkWinOverTheElementsLink)
{
    const LinkStyleCase &c = GetParam();
    view->setString(QStringLiteral("0123456789"));
    styler->setMakeLinksClickable(true);
    // Replaces the default styles by a single one, so the row's add and remove lists alone decide
    // what happens to the element's link.
    styler->setStyles(MarkdownStyler::Styles{ElementStyle(pmh_LINK, c.add, c.remove, 0)});
    highlightWith({{pmh_LINK, 2, 8, "https://example.org/element"}});
    const QVariant link = attribute(NSLinkAttributeName, 4);
    if (c.expected.isNull())
        EXPECT_FALSE(link.isValid());
    else
        EXPECT_EQ(link.toString(), c.expected);
    EXPECT_FALSE(attribute(NSLinkAttributeName, 1).isValid());
}

// Each row starts from the link of the element itself. A style that does not mention the link
// leaves it, one that removes it leaves none, and one that adds its own replaces the address;
// applied in the other order, the element's link would win in the last two rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, StylerLinkStyles,
    ::testing::Values(
        LinkStyleCase{"plain_style_keeps_the_element_link",
                      {{NSForegroundColorAttributeName, QColor(Qt::blue)}},
                      {},
                      QStringLiteral("https://example.org/element")},
        LinkStyleCase{"style_removing_the_link", {}, {NSLinkAttributeName}, QString()},
        LinkStyleCase{"style_adding_its_own_link",
                      {{NSLinkAttributeName, QStringLiteral("https://example.org/style")}},
                      {},
                      QStringLiteral("https://example.org/style")}),
    [](const ::testing::TestParamInfo<LinkStyleCase> &row) { return std::string(row.param.name); });

TEST_F(StylerFixture, TheFirstLinkStyleSetsTheLinkTextAttributesWithAPointingHand)
{
    const TextAttributes first{{NSForegroundColorAttributeName, QColor(Qt::blue)}};
    const TextAttributes second{{NSForegroundColorAttributeName, QColor(Qt::green)}};
    // The two link styles differ in colour, so the blue read below shows that the first one is
    // used. Neither contains a cursor, which means that the pointing hand is added by the styler.
    styler->setStyles(MarkdownStyler::Styles{ElementStyle(pmh_EMPH, {}, {}, FontTrait::Italic),
                                             ElementStyle(pmh_LINK, first, {}, 0),
                                             ElementStyle(pmh_LINK, second, {}, 0)});
    const TextAttributes link = view->linkTextAttributes();
    EXPECT_EQ(link.value(NSForegroundColorAttributeName).value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(link.value(NSCursorAttributeName).value<QCursor>().shape(), Qt::PointingHandCursor);

    // Without a link style the view's own stay.
    styler->setStyles(MarkdownStyler::Styles{ElementStyle(pmh_EMPH, {}, {}, FontTrait::Italic)});
    // Blue is what the previous call left on the view: a list without a link style does not reset
    // these attributes.
    EXPECT_EQ(view->linkTextAttributes().value(NSForegroundColorAttributeName).value<QColor>(),
              QColor(Qt::blue));
}

TEST(MarkdownStylerWithoutView, StyleDependenciesWaitForAView)
{
    TextView view;
    MarkdownStyler styler;
    const TextAttributes red{{NSForegroundColorAttributeName, QColor(Qt::red)}};
    styler.setStyles(MarkdownStyler::Styles{ElementStyle(pmh_LINK, red, {}, 0)});
    styler.setTargetTextView(&view);
    // Giving the styler a view does not yet touch the view. The colour set while there was none is
    // carried over by activate().
    EXPECT_NE(view.linkTextAttributes().value(NSForegroundColorAttributeName).value<QColor>(),
              QColor(Qt::red));
    styler.activate();
    EXPECT_EQ(view.linkTextAttributes().value(NSForegroundColorAttributeName).value<QColor>(),
              QColor(Qt::red));
    styler.deactivate();
}

// --- The view's plain style

TEST_F(StylerFixture, ReadsThePlainStyleOfTheView)
{
    QFont italic(QStringLiteral("DejaVu Sans"));
    italic.setPointSizeF(13);
    italic.setItalic(true);
    view->setFont(italic);
    view->setTextColor(QColor(10, 20, 30));
    view->setBackgroundColor(QColor(250, 250, 240));
    // The view was changed after SetUp built the styler, so the plain style is read again before
    // it is checked.
    styler->readClearTextStylesFromTextView();

    EXPECT_EQ(styler->defaultTextColor(), QColor(10, 20, 30));
    const TextAttributes &typing = styler->defaultTypingAttributes();
    EXPECT_EQ(typing.value(NSForegroundColorAttributeName).value<QColor>(), QColor(10, 20, 30));
    EXPECT_EQ(typing.value(NSBackgroundColorAttributeName).value<QColor>(), QColor(250, 250, 240));
    EXPECT_EQ(typing.value(NSFontAttributeName).value<QFont>(), italic);
    EXPECT_FALSE(typing.contains(NSParagraphStyleAttributeName));

    // Clearing keeps the view's own italic while it drops a styled bold.
    view->setString(QStringLiteral("**b**"));
    // Strong adds bold on top of the italic that belongs to the plain font. Clearing must take
    // away the first and keep the second, so it has to go back to the view's font and not to an
    // upright one.
    highlightWith({{pmh_STRONG, 0, 5}});
    EXPECT_TRUE(font(2).bold());
    styler->clearHighlighting();
    EXPECT_FALSE(font(2).bold());
    EXPECT_TRUE(font(2).italic());
}

// --- With the real parser

struct RealParseFixture : ::testing::Test {
    TextView view;
    MarkdownStyler styler{&view, 0.2};
    int results = 0;

    void SetUp() override
    {
        view.resize(420, 300);
        view.show();
        styler.setMakeLinksClickable(true);
        styler.setParseAndHighlightCallback([this] { ++results; });
    }
    void highlight(const QString &text)
    {
        view.setString(text);
        styler.activate();
        styler.parseAndHighlightAll();
        // activate() and parseAndHighlightAll() may end in one result or in several, hence "at
        // least 1". As the count is not noted beforehand, this wait means something for the first
        // highlight of a test only.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return results >= 1 && !styler.isParsing(); }));
    }
    void TearDown() override { styler.deactivate(); }
    QVariant link(qsizetype index) const
    {
        return view.textStorage().attributeAtIndex(NSLinkAttributeName, index);
    }
    // Waits until no parse, typing pause or restyle is pending.
    void waitUntilIdle()
    {
        // A key starts the timer, the pause after it leads to a parse, and a long result is then
        // applied in slices. All three are asked in the same check, because the end of one stage
        // can be the start of the next.
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return !styler.isParsing() && !styler.updateTimer() && !styler.isRestyling(); }));
    }
    // Every character carries what a fresh parse and whole restyle of the final text give it.
    void expectStyledAsAFreshParse()
    {
        TextView fresh;
        // The size and the clickable links are copied from the fixture's setup; with links off,
        // for example, the fresh view would carry no link attributes and differ at each link.
        fresh.resize(view.size());
        fresh.show();
        MarkdownStyler freshStyler(&fresh, 0.2);
        freshStyler.setMakeLinksClickable(true);
        int freshResults = 0;
        freshStyler.setParseAndHighlightCallback([&] { ++freshResults; });
        fresh.setString(view.string());
        freshStyler.activate();
        freshStyler.parseAndHighlightAll();
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return freshResults >= 1 && !freshStyler.isParsing() && !freshStyler.isRestyling();
        }));
        int wrong = 0;
        // Stops after five differences, as one shifted element in a large text could otherwise
        // print thousands of lines.
        for (qsizetype i = 0; i < view.length() && wrong < 5; ++i) {
            const bool same =
                view.textStorage().attributesAtIndex(i) == fresh.textStorage().attributesAtIndex(i);
            EXPECT_TRUE(same) << "styled unlike a fresh parse at " << i;
            wrong += !same;
        }
        // Needed before the function ends: locals go in reverse order, so freshResults, which the
        // callback holds by reference, is destroyed before freshStyler.
        freshStyler.deactivate();
    }
};

TEST_F(RealParseFixture, LinksOfEveryKindBecomeClickable)
{
    const QString text = QStringLiteral("Mail <me@example.org>, see <https://example.org/a> "
                                        "or [docs](https://example.org/docs).\n");
    highlight(text);
    EXPECT_EQ(link(text.indexOf("me@")).toString(), QStringLiteral("mailto:me@example.org"));
    EXPECT_EQ(link(text.indexOf("https://example.org/a")).toString(),
              QStringLiteral("https://example.org/a"));
    // "docs]" occurs in the label alone, since the address ends in "docs)". The probe thus checks
    // that the visible label carries the link, and not just the address behind it.
    EXPECT_EQ(link(text.indexOf("docs]")).toString(), QStringLiteral("https://example.org/docs"));
    EXPECT_FALSE(link(text.indexOf("see")).isValid());
}

TEST_F(RealParseFixture, EmphasisAfterAnAstralCharacterLandsOnItsLetters)
{
    const QString text = clef + QStringLiteral(" *a* and ") + clef + QStringLiteral("**b**\n");
    highlight(text);
    const TextStorage &storage = view.textStorage();
    EXPECT_FALSE(storage.fontAtIndex(2).italic());
    for (qsizetype i = 3; i < 6; ++i)
        EXPECT_TRUE(storage.fontAtIndex(i).italic()) << i;
    EXPECT_FALSE(storage.fontAtIndex(6).italic());
    // The strong text starts at code point 11, with two pairs before it, so at unit 13. The probe
    // before it, unit 12, is the second half of the clef, which would be bold if a pair had been
    // left out of the count.
    const qsizetype strong = text.indexOf(QStringLiteral("**b**"));
    EXPECT_FALSE(storage.fontAtIndex(strong - 1).bold());
    EXPECT_TRUE(storage.fontAtIndex(strong).bold());
    EXPECT_TRUE(storage.fontAtIndex(strong + 4).bold());
}

// Keys typed while the first whole-text parse runs: its result belongs to an older text and
// must not be applied to the new one; once typing stops, every element sits where a parse of
// the final text puts it, also far outside the visible lines.
TEST_F(RealParseFixture, KeysTypedDuringTheFirstParseLeaveTheTextStyledAsParsedAtTheEnd)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("Line %1 with *emphasis*, `code` and **strong** words.\n").arg(i);
    view.setString(text);
    std::shared_ptr<StylerTest::ParseLog> log = StylerTest::recordParses(styler);
    log->gated = true;
    styler.activate();
    styler.parseAndHighlightAll();
    log->entered.acquire();
    // Typing at the very start moves each element by the 6 units of "typed ", so the held result
    // would be wrong for the whole text if it were applied.
    view.setSelectedRange({0, 0});
    for (const QChar key : QStringLiteral("typed "))
        QTest::keyClicks(&view, QString(key));
    log->gated = false;
    log->release.release();
    waitUntilIdle();
    // The held parse and at least one of the final text; how many run in between depends on
    // timing.
    EXPECT_GE(log->count(), 2u);
    expectStyledAsAFreshParse();
}

// A key typed while a parse's snapshot of a large text is made, or while it is parsed, must
// not copy the view's whole text (tens of milliseconds on the main thread in a large note):
// the view's buffer stays the one it was. The parse after the last key reads the final text.
TEST_F(RealParseFixture, KeysTypedDuringAParseNeverCopyTheText)
{
    QString text;
    for (int i = 0; text.size() < 2'000'000; ++i)
        text += QStringLiteral("Line %1 with *emphasis*, `code` and **strong** words.\n").arg(i);
    // Moved, so that the test does not keep a second reference: QString shares its characters, and
    // writing to a shared string copies them, which would make the test fail through its own
    // fault.
    view.setString(std::move(text));
    std::shared_ptr<StylerTest::ParseLog> log = StylerTest::recordParses(styler);
    styler.activate();
    waitUntilIdle();
    view.setSelectedRange({view.length() / 2, 0});
    // constData() does not detach, so asking for the address cannot itself cause the copy it is
    // meant to detect. An unchanged address then means that the key was inserted in the same
    // buffer.
    const auto buffer = [&] { return view.string().constData(); };
    const QChar *const before = buffer();

    styler.parseAndHighlightNow();
    ASSERT_TRUE(styler.isParsing());
    QTest::keyClicks(&view, QStringLiteral("a"));
    EXPECT_EQ(buffer(), before) << "a key as the parse starts copied the text";
    for (const QChar key : QStringLiteral("bcd")) {
        // Lets the snapshot move on between keys, so that they fall at different stages of it.
        QCoreApplication::processEvents();
        QTest::keyClicks(&view, QString(key));
        EXPECT_EQ(buffer(), before) << "a key while the snapshot is made copied the text";
    }

    log->gated = true;
    const std::size_t parsesBefore = log->count();
    // First makes sure that a parse has begun; the acquire after it blocks this thread and could
    // not return if none were on its way.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return log->count() > parsesBefore; }));
    log->entered.acquire();
    QTest::keyClicks(&view, QStringLiteral("e"));
    EXPECT_EQ(buffer(), before) << "a key during the parse copied the text";
    log->gated = false;
    log->release.release();
    // The log's last text equals the view's once the keys have all been parsed, including the "e"
    // typed during the held parse.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return log->last() == view.string(); }));
    waitUntilIdle();
    EXPECT_EQ(buffer(), before);
    EXPECT_TRUE(view.string().contains(QStringLiteral("abcde")));
}

// A whole text longer than one slice is restyled a slice at a time; the end result is the
// same as a restyle in one go, and typing in between starts it again on the new text.
TEST_F(RealParseFixture, AWholeRestyleInSlicesStylesLikeOneInOneGo)
{
    // Over 240,000 characters, so that the first result is still being applied when the checks
    // below look. The fenced block and the quote at the end put block elements into the last
    // slice.
    QString text;
    for (int i = 0; i < 4000; ++i)
        text += QStringLiteral("- item %1 with *emphasis* and a [link](https://example.org/%1)\n")
                    .arg(i);
    text += QStringLiteral("```\nfenced\n```\n> a quote *at the end*\n");
    view.setString(text);
    styler.activate();
    styler.parseAndHighlightAll();
    // The callback already comes while slices are outstanding, so a count of 1 does not mean that
    // the whole text is styled. This is where the test can step in.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return results >= 1; }));
    EXPECT_TRUE(styler.isRestyling()) << "a text this long is restyled in slices";
    EXPECT_TRUE(styler.cachedElements()) << "the slices still to come need the result";
    view.setSelectedRange({view.length() / 2, 0});
    // The asterisk in the middle makes the kept result outdated while part of it is applied. If
    // the remaining slices went on with it, the text after the caret would be styled one unit off.
    QTest::keyClicks(&view, QStringLiteral("*"));
    waitUntilIdle();
    expectStyledAsAFreshParse();
    EXPECT_FALSE(styler.cachedElements()) << "let go once the last slice is styled";
}

// A line of 60,000 characters is broken for display into many blocks; every element on it is
// styled at the parser's offsets, in the text and in what each display block draws.
TEST_F(RealParseFixture, ElementsOnAVeryLongLineLandAtTheParsersOffsets)
{
    QString text = QStringLiteral("# Title\n");
    for (int i = 0; text.size() < 60000; ++i) {
        text += QStringLiteral("words *emph%1* and `code %1` then ").arg(i);
        // Puts a pair in the middle of the long line: elements up to number 700 need no shift, and
        // those after it need one unit.
        if (i == 700)
            text += clef + QLatin1Char(' ');
    }
    text += QStringLiteral("\nlast *line*\n");
    highlight(text);
    waitUntilIdle();
    // The text has just three lines of its own, so more than ten blocks can only come from
    // breaking the long one.
    ASSERT_GT(view.document()->blockCount(), 10) << "the long line is broken for display";

    const QByteArray utf8 = text.toUtf8();
    // Works out the expected positions apart from the styler, by running the same parser on the
    // same bytes and turning its code points into units.
    pmh_ElementListsPtr lists = MarkdownStylerWorker::defaultParser(utf8, 0);
    CodePointOffsets(utf8).convert(*lists);
    const TextStorage &storage = view.textStorage();
    int emphases = 0;
    for (const pmh_Element *e = lists->head(pmh_EMPH); e; e = e->next, ++emphases) {
        const auto start = qsizetype(e->pos);
        const auto end = qsizetype(e->end);
        // Checks the expected positions themselves first: a converted start that is not on an
        // asterisk would make the font checks below meaningless. The end is exclusive, so end - 1
        // is the closing asterisk and end the first plain unit.
        ASSERT_EQ(text[start], u'*');
        ASSERT_TRUE(storage.fontAtIndex(start).italic()) << start;
        ASSERT_TRUE(storage.fontAtIndex(end - 1).italic()) << end;
        ASSERT_FALSE(storage.fontAtIndex(end).italic()) << end;
        // The block holding the element draws it italic over the same characters.
        const QTextBlock block = view.document()->findBlock(int(start));
        // An element broken across two blocks has been checked in the text but is left out of the
        // drawing check, which looks at one block's layout. It still counts, as the loop header
        // raises emphases.
        if (block != view.document()->findBlock(int(end - 1)))
            continue;
        // The rectangle is not used; the call is there so that the block has been laid out before
        // its formats are read.
        view.document()->documentLayout()->blockBoundingRect(block);
        const auto drawnItalic = [&](qsizetype index) {
            // Formats count from the start of their block, so the position is made relative to it.
            // Units outside the block, such as start - 1 for an element that opens one, fall in no
            // range and count as not italic.
            const int offset = int(index) - block.position();
            for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
                if (range.start <= offset && offset < range.start + range.length)
                    return range.format.fontItalic();
            }
            return false;
        };
        EXPECT_TRUE(drawnItalic(start) && drawnItalic(end - 1)) << "element at " << start;
        EXPECT_FALSE(drawnItalic(start - 1) || drawnItalic(end)) << "element at " << start;
    }
    EXPECT_GT(emphases, 1000);
    // Breaking the line is a matter of display: the text handed back must be the one that was set.
    EXPECT_EQ(view.string(), text);
}

// The parser reads NUL-terminated UTF-8; a U+0000 in the middle of a note must not switch
// the highlighting off for the rest of it.
TEST_F(RealParseFixture, ANulInTheMiddleKeepsLaterElementsStyled)
{
    const QString text =
        QStringLiteral("*a* and ") + QChar(u'\0') + QStringLiteral(" then *b* and **c**\n");
    highlight(text);
    const TextStorage &storage = view.textStorage();
    EXPECT_TRUE(storage.fontAtIndex(1).italic());
    // The other words contain no "b" or "c", so these searches find the marked letters. The "b" is
    // at unit 16 and its closing asterisk at 17, which makes 18 the first unit after the emphasis.
    EXPECT_TRUE(storage.fontAtIndex(text.indexOf(u'b')).italic());
    EXPECT_FALSE(storage.fontAtIndex(text.indexOf(u'b') + 2).italic());
    EXPECT_TRUE(storage.fontAtIndex(text.indexOf(u'c')).bold());
}

// Characters outside the BMP (an emoji, one of plane 16) before block elements: headers,
// code blocks and quotes start and end on their own characters.
TEST_F(RealParseFixture, BlocksAfterAstralCharactersLandOnTheirLines)
{
    const QString emoji = QString::fromUcs4(U"\U0001F389");
    const QString plane16 = QString::fromUcs4(U"\U00100001");
    const QString text = emoji + plane16 +
                         QStringLiteral(" intro\n\n# Header\n\n    code line\n\n") + emoji +
                         QStringLiteral(" text\n\n> quoted\n");
    highlight(text);
    expectStyledAsAFreshParse();
    const TextStorage &storage = view.textStorage();
    // The header starts at code point 10 and, with two pairs before it, at unit 12. Left
    // unconverted, the bold would begin two units early, on the line breaks that the next check
    // looks at.
    const qsizetype header = text.indexOf(QStringLiteral("# Header"));
    EXPECT_FALSE(storage.fontAtIndex(header - 1).bold());
    EXPECT_TRUE(storage.fontAtIndex(header).bold());
    EXPECT_TRUE(storage.fontAtIndex(header + 7).bold());
    const auto background = [&](qsizetype i) {
        return storage.attributeAtIndex(NSBackgroundColorAttributeName, i).value<QColor>();
    };
    const auto foreground = [&](qsizetype i) {
        return storage.attributeAtIndex(NSForegroundColorAttributeName, i).value<QColor>();
    };
    const qsizetype code = text.indexOf(QStringLiteral("code line"));
    EXPECT_EQ(background(code).toRgb().rgba(), rgb(204, 255, 206).rgba());
    EXPECT_FALSE(background(header - 2).isValid());
    const qsizetype quote = text.indexOf(QStringLiteral("quoted"));
    EXPECT_EQ(foreground(quote).toRgb().rgba(), rgb(102, 0, 80).rgba());
    // Three units before "quoted" is the line break of the empty line, just ahead of the ">". It
    // must not take the quote's colour, although a third pair comes before this block.
    EXPECT_NE(foreground(quote - 3).toRgb().rgba(), rgb(102, 0, 80).rgba());
}

} // namespace
