/*
 * Checks that attributes put on ranges of a view's text are stored per character run, read back
 * with the right range, and drawn as layout formats on the text blocks. Storage calls use offsets
 * into the whole text, while drawn() reads formats back with offsets into one block, so the tests
 * check both the stored runs and their translation to blocks. Further tests cover edits and undo
 * moving the runs, batches between beginEditing and endEditing, typing attributes, the look of
 * links, and fonts. Each fixture test works on its own view, which is never shown, so formats have
 * to reach the layouts without a paint.
 */
#include "platform/text/TextStorage.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/text/TextView.h"

#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

const QColor kRed(Qt::red);
const QColor kBlue(Qt::blue);

// The formats drawn in one block, as (start, length, foreground) triples.
struct Drawn {
    // Counted from the start of the block, not of the text: "second" is at 12 in the text but at 0
    // in block 1.
    int start;
    int length;
    // The colour of the format's foreground brush, which is black when a format sets no
    // foreground.
    QColor foreground;
    // Lets EXPECT_EQ compare whole vectors, so an extra, missing or split run fails a test as much
    // as a wrong colour does.
    friend bool operator==(const Drawn &, const Drawn &) = default;
};

// Reads the formats laid over the block's layout, not the character formats kept in the document.
// The block must exist: an invalid QTextBlock has no layout to read.
std::vector<Drawn> drawn(const TextView &view, int blockNumber)
{
    std::vector<Drawn> out;
    const QTextBlock block = view.document()->findBlockByNumber(blockNumber);
    for (const QTextLayout::FormatRange &r : block.layout()->formats())
        out.push_back({r.start, r.length, r.format.foreground().color()});
    return out;
}

class TextStorageTest : public ::testing::Test {
protected:
    // The offsets in the tests rest on this text of 23 characters: "hello world" takes 0 to 10,
    // the line break is 11, and "second line" takes 12 to 22.
    TextStorageTest() { view.setString(QStringLiteral("hello world\nsecond line")); }
    TextStorage &storage() { return view.textStorage(); }

    TextView view;
};

TEST_F(TextStorageTest, AttributeChangesAreNotTextChanges)
{
    int changes = 0;
    // Only changes of this view are counted. The handler holds `changes` by reference, so the
    // observer has to be removed before the test returns.
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        NSTextDidChangeNotification, &view, nullptr, [&](const Notification &) { ++changes; });
    storage().beginEditing();
    storage().addAttribute(NSForegroundColorAttributeName, kRed, {0, 5});
    storage().addAttributes({{NSBackgroundColorAttributeName, kBlue}}, {6, 5});
    storage().applyFontTraits(FontTrait::Bold, {0, 23});
    storage().endEditing();
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(changes, 0);
    // The document's own undo stack and modified flag show whether attributes were written into
    // the document as edits. The fixture's setString must leave neither set for this to hold.
    EXPECT_FALSE(view.document()->isUndoAvailable());
    EXPECT_FALSE(view.document()->isModified());
    EXPECT_EQ(view.string(), QStringLiteral("hello world\nsecond line"));
}

TEST_F(TextStorageTest, ReadsAttributesWithTheirEffectiveRange)
{
    // Red covers 2 to 7 and the link 4 to 5, which cuts the text into runs at 2, 4, 6 and 8.
    storage().addAttribute(NSForegroundColorAttributeName, kRed, {2, 6});
    storage().addAttribute(NSLinkAttributeName, QStringLiteral("https://a.example"), {4, 2});
    TextRange range;
    EXPECT_EQ(storage().attributesAtIndex(4, &range),
              (TextAttributes{{NSForegroundColorAttributeName, kRed},
                              {NSLinkAttributeName, QStringLiteral("https://a.example")}}));
    EXPECT_EQ(range, (TextRange{4, 2}));
    EXPECT_EQ(storage().attributeAtIndex(NSForegroundColorAttributeName, 7, &range),
              QVariant(kRed));
    // The range is that of the run with one whole attribute set, even when a single attribute is
    // asked for: red alone reaches from 2 to 7, but the link ends at 5, so the run holding 7
    // starts at 6.
    EXPECT_EQ(range, (TextRange{6, 2}));
    EXPECT_TRUE(storage().attributesAtIndex(0, &range).isEmpty());
    EXPECT_EQ(range, (TextRange{0, 2}));
    EXPECT_TRUE(storage().attributesAtIndex(100).isEmpty()) << "past the end: the last one's";
}

TEST_F(TextStorageTest, SetRemoveAndAddCombine)
{
    storage().setAttributes({{NSForegroundColorAttributeName, kRed},
                             {NSUnderlineStyleAttributeName, UnderlineStyleSingle}},
                            {0, 11});
    // Removing takes one attribute out of the set and leaves the colour, whereas setAttributes
    // with an empty set below clears everything on 8 to 10. Only 5 to 7 keep both attributes.
    storage().removeAttribute(NSUnderlineStyleAttributeName, {0, 5});
    storage().setAttributes({}, {8, 3});
    EXPECT_EQ(storage().attributesAtIndex(1),
              (TextAttributes{{NSForegroundColorAttributeName, kRed}}));
    EXPECT_EQ(storage().attributesAtIndex(6).size(), 2);
    EXPECT_TRUE(storage().attributesAtIndex(9).isEmpty());
}

TEST_F(TextStorageTest, RangesAreClampedToTheText)
{
    // Of the 100 characters asked for, only 20 to 22 exist, so the run is cut to a length of 3.
    storage().addAttribute(NSForegroundColorAttributeName, kRed, {20, 100});
    TextRange range;
    storage().attributesAtIndex(22, &range);
    EXPECT_EQ(range, (TextRange{20, 3}));
    // This range covers -5 and -4 and ends before the text starts. It must vanish rather than be
    // moved to 0, where it would colour "he".
    storage().addAttribute(NSForegroundColorAttributeName, kBlue, {-5, 2});
    EXPECT_TRUE(storage().attributesAtIndex(0).isEmpty());
}

TEST_F(TextStorageTest, RunsAreDrawnAsBlockFormatsAndMoveWithEdits)
{
    storage().addAttribute(NSForegroundColorAttributeName, kRed, {6, 5});   // "world"
    storage().addAttribute(NSForegroundColorAttributeName, kBlue, {12, 6}); // "second"
    EXPECT_EQ(drawn(view, 0), (std::vector<Drawn>{{6, 5, kRed}}));
    EXPECT_EQ(drawn(view, 1), (std::vector<Drawn>{{0, 6, kBlue}}));

    // Four characters go in right at the start of the red run. They stay outside it, so red moves
    // from 6 to 10 and "second" from 12 to 16.
    view.insertText(QStringLiteral("big "), {6, 0});
    EXPECT_EQ(drawn(view, 0), (std::vector<Drawn>{{10, 5, kRed}}));
    TextRange range;
    storage().attributesAtIndex(16, &range);
    EXPECT_EQ(range, (TextRange{16, 6})) << "the run after the edit moved along";

    // Block 1 now starts at 3 and holds "llo big world". Red, at 11 in the text, is thus at 8 in
    // its block, and "second" is pushed on to block 2.
    view.insertText(QStringLiteral("\n"), {2, 0}); // splits the first block
    EXPECT_TRUE(drawn(view, 0).empty());
    EXPECT_EQ(drawn(view, 1), (std::vector<Drawn>{{8, 5, kRed}}));
    EXPECT_EQ(drawn(view, 2), (std::vector<Drawn>{{0, 6, kBlue}}));

    // One undo takes back the line break and the other the word, and the runs must return to their
    // places along with the text.
    view.undo();
    view.undo();
    EXPECT_EQ(drawn(view, 0), (std::vector<Drawn>{{6, 5, kRed}}));
    EXPECT_EQ(drawn(view, 1), (std::vector<Drawn>{{0, 6, kBlue}}));
}

TEST_F(TextStorageTest, JoiningLinesDrawsTheJoinedBlockAtOnce)
{
    storage().addAttribute(NSForegroundColorAttributeName, kBlue, {12, 6}); // "second"
    // Inserting an empty string over a range deletes it. "second" then starts at 11 of the single
    // remaining block, and its format must be there without any event being processed first.
    view.insertText(QString(), {11, 1});                                    // removes "\n"
    EXPECT_EQ(drawn(view, 0), (std::vector<Drawn>{{11, 6, kBlue}}));
}

TEST_F(TextStorageTest, ABatchIsDrawnOnceAtItsOutermostEnd)
{
    storage().beginEditing();
    storage().beginEditing();
    storage().addAttribute(NSForegroundColorAttributeName, kRed, {0, 5});
    storage().endEditing();
    // Calls nest, so the inner endEditing only closes its own level. The colour is stored by then,
    // but no format reaches the layout until the outer one.
    EXPECT_TRUE(storage().isEditing());
    EXPECT_TRUE(drawn(view, 0).empty());
    storage().endEditing();
    EXPECT_FALSE(storage().isEditing());
    EXPECT_EQ(drawn(view, 0), (std::vector<Drawn>{{0, 5, kRed}}));
}

// Calls of one batch share their results per attribute set: calls that differ only in a value
// must still give their own results.
TEST_F(TextStorageTest, ABatchKeepsEveryDistinctChangeApart)
{
    QFont first = view.font();
    first.setWeight(QFont::Normal);
    QFont second(QStringLiteral("DejaVu Sans Mono"), 17);
    second.setWeight(QFont::Normal);
    view.setFont(first);
    // Setting the view's font also puts it on the text as an attribute. Clearing that makes the
    // trait changes below start from the view's font instead of a font on the run.
    storage().setAttributes({}, {0, 23});

    storage().beginEditing();
    storage().addAttribute(NSForegroundColorAttributeName, kRed, {0, 2});
    storage().addAttribute(NSForegroundColorAttributeName, kBlue, {2, 2});
    // Same value as the call before but under another key: results shared by value alone would
    // give character 4 a blue foreground.
    storage().addAttribute(NSBackgroundColorAttributeName, kBlue, {4, 1});
    storage().addAttributes({{NSForegroundColorAttributeName, kRed}}, {6, 2});
    storage().addAttributes({{NSForegroundColorAttributeName, kBlue}}, {8, 2});
    storage().applyFontTraits(FontTrait::Bold, {12, 2});
    // Has to be read before the view's font changes, since setFont puts the new font on the whole
    // text, this run included.
    const QFont boldFirst = storage().fontAtIndex(12);
    view.setFont(second);
    // Clears the font just set from 14 on, so that the same Bold call as before meets the same
    // empty set and differs only in the view's font.
    storage().setAttributes({}, {14, 9});
    storage().applyFontTraits(FontTrait::Bold, {14, 2});
    storage().endEditing();

    EXPECT_EQ(storage().attributeAtIndex(NSForegroundColorAttributeName, 1), QVariant(kRed));
    EXPECT_EQ(storage().attributeAtIndex(NSForegroundColorAttributeName, 3), QVariant(kBlue));
    EXPECT_EQ(storage().attributeAtIndex(NSBackgroundColorAttributeName, 4), QVariant(kBlue));
    EXPECT_FALSE(storage().attributeAtIndex(NSForegroundColorAttributeName, 4).isValid());
    EXPECT_EQ(storage().attributeAtIndex(NSForegroundColorAttributeName, 7), QVariant(kRed));
    EXPECT_EQ(storage().attributeAtIndex(NSForegroundColorAttributeName, 9), QVariant(kBlue));
    const QFont boldSecond = storage().fontAtIndex(14);
    EXPECT_TRUE(boldFirst.bold());
    EXPECT_TRUE(boldSecond.bold());
    EXPECT_EQ(boldSecond.family(), second.family()) << "the view's font when the change was made";
    EXPECT_EQ(boldSecond.pointSize(), 17);
    EXPECT_NE(boldFirst, boldSecond);
}

TEST_F(TextStorageTest, InsertedTextTakesTheTypingAttributes)
{
    storage().addAttribute(NSForegroundColorAttributeName, kRed, {0, 5});
    view.setSelectedRange({5, 0});
    EXPECT_EQ(view.typingAttributes(), (TextAttributes{{NSForegroundColorAttributeName, kRed}}))
        << "the character before the caret";
    view.setTypingAttributes({{NSForegroundColorAttributeName, kBlue}});
    view.insertText(QStringLiteral("!"));
    EXPECT_EQ(storage().attributeAtIndex(NSForegroundColorAttributeName, 5), QVariant(kBlue));
    // An empty set means plain text, not a fallback to the character before the caret, which is
    // the blue "!" at 5. The "?" lands at 6 without attributes.
    view.setTypingAttributes({});
    view.insertText(QStringLiteral("?"));
    EXPECT_TRUE(storage().attributesAtIndex(6).isEmpty());
}

TEST_F(TextStorageTest, LinksAreDrawnWithTheLinkTextAttributes)
{
    view.setLinkTextAttributes({{NSForegroundColorAttributeName, kBlue},
                                {NSUnderlineStyleAttributeName, UnderlineStyleSingle}});
    storage().addAttributes({{NSForegroundColorAttributeName, kRed},
                             {NSLinkAttributeName, QStringLiteral("https://a.example")}},
                            {0, 5});
    // The run's own red stays stored, but the link look is laid over it and wins. value(0) gives
    // an empty format when nothing is drawn, which the colour check would catch.
    const QTextLayout::FormatRange r = view.document()->firstBlock().layout()->formats().value(0);
    EXPECT_EQ(r.format.foreground().color(), kBlue);
    EXPECT_TRUE(r.format.fontUnderline());

    // Puts a link in the second block as well ("line", 19 to 22), so the new look has to reach
    // links in every block. The underline must go because the new look replaces the old one rather
    // than adding to it.
    storage().addAttribute(NSLinkAttributeName, QStringLiteral("https://b.example"), {19, 4});
    view.setLinkTextAttributes({{NSForegroundColorAttributeName, kRed}});
    for (int block : {0, 1}) {
        const QTextLayout::FormatRange link =
            view.document()->findBlockByNumber(block).layout()->formats().value(0);
        EXPECT_FALSE(link.format.fontUnderline()) << "changing the link look redraws the links";
        EXPECT_EQ(link.format.foreground().color(), kRed);
    }
}

// Sets that draw alike share a format; every set still gets the look of its own attributes.
TEST_F(TextStorageTest, LinksToDifferentTargetsDrawAlikeAndApartFromPlainText)
{
    view.setLinkTextAttributes({{NSUnderlineStyleAttributeName, UnderlineStyleSingle}});
    storage().beginEditing();
    storage().addAttributes({{NSForegroundColorAttributeName, kRed},
                             {NSLinkAttributeName, QStringLiteral("https://a.example")}},
                            {0, 2});
    // Differs from the first link only in its target, so both may share a format. The plain red
    // run after it has the same colour but must not pick up their underline.
    storage().addAttributes({{NSForegroundColorAttributeName, kRed},
                             {NSLinkAttributeName, QStringLiteral("https://b.example")}},
                            {3, 2});
    storage().addAttribute(NSForegroundColorAttributeName, kRed, {6, 2});
    storage().addAttributes({{NSForegroundColorAttributeName, kBlue},
                             {NSLinkAttributeName, QStringLiteral("https://c.example")}},
                            {8, 2});
    storage().endEditing();
    EXPECT_EQ(drawn(view, 0),
              (std::vector<Drawn>{{0, 2, kRed}, {3, 2, kRed}, {6, 2, kRed}, {8, 2, kBlue}}));
    // Drawn compares only colours, so the underlines are checked apart, in the same order of runs.
    std::vector<bool> underlined;
    for (const QTextLayout::FormatRange &r : view.document()->firstBlock().layout()->formats())
        underlined.push_back(r.format.fontUnderline());
    EXPECT_EQ(underlined, (std::vector<bool>{true, true, false, true}));
}

TEST_F(TextStorageTest, FontTraitsConvertTheRunFontOrTheViewFont)
{
    QFont plain = view.font();
    // Weight and slant are fixed here because the default font depends on the platform, and the
    // checks below expect exactly the traits applied.
    plain.setWeight(QFont::Normal);
    plain.setItalic(false);
    view.setFont(plain);
    storage().applyFontTraits(FontTrait::Bold | FontTrait::Italic, {0, 5});
    EXPECT_EQ(traitsOfFont(storage().fontAtIndex(2)), FontTrait::Bold | FontTrait::Italic);
    // The clearing mask of a plain font holds every trait with its opposite.
    const FontTraitMask clear = FontTrait::Bold | FontTrait::Unbold | FontTrait::Italic |
                                FontTrait::Unitalic | FontTrait::Expanded | FontTrait::Condensed;
    storage().applyFontTraits(clear, {0, 5});
    EXPECT_EQ(traitsOfFont(storage().fontAtIndex(2)), FontTraitMask(0));
    EXPECT_EQ(storage().fontAtIndex(8), plain) << "no font attribute: the view's font";
}

// A font starts out with `bold` and `italic`, has the `apply` mask converted onto it, and must
// then show exactly the `expected` traits.
struct TraitCase {
    const char *name;
    bool bold;
    bool italic;
    FontTraitMask apply;
    FontTraitMask expected;
};

class FontTraitConversion : public ::testing::TestWithParam<TraitCase> {};

TEST_P(FontTraitConversion, GivesTheExpectedTraits)
{
    QFont font;
    font.setBold(GetParam().bold);
    font.setItalic(GetParam().italic);
    EXPECT_EQ(traitsOfFont(convertFontTraits(font, GetParam().apply)), GetParam().expected);
}

using namespace FontTrait;
// When a trait and its opposite are both in the mask, the trait ends up off, and Expanded with
// Condensed gives neither. Traits the mask doesn't name stay: the clearing mask of a bold font has
// no Unbold, so Bold survives it, and an empty mask changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Traits, FontTraitConversion,
    ::testing::Values(TraitCase{"bold_on_plain", false, false, Bold, Bold},
                      TraitCase{"unbold_on_bold_italic", true, true, Unbold, Italic},
                      TraitCase{"unitalic_wins_over_italic", false, true, Italic | Unitalic, 0},
                      TraitCase{"bold_font_clear_mask", true, false,
                                Bold | Italic | Unitalic | Expanded | Condensed, Bold},
                      TraitCase{"expanded", false, false, Expanded, Expanded},
                      TraitCase{"nothing", true, false, 0, Bold}),
    [](const ::testing::TestParamInfo<TraitCase> &p) { return std::string(p.param.name); });

TEST_F(TextStorageTest, SetStringDropsEveryAttributeAndFormat)
{
    storage().addAttribute(NSForegroundColorAttributeName, kRed, {0, 23});
    view.setString(QStringLiteral("new"));
    // Index 1 was red in the old text too, so a run that outlived setString would show here.
    EXPECT_TRUE(storage().attributesAtIndex(1).isEmpty());
    EXPECT_TRUE(drawn(view, 0).empty());
    EXPECT_EQ(storage().length(), 3);
}

TEST_F(TextStorageTest, ViewFontAppliesToTheWholeTextAndTypingAttributes)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"), 17);
    view.setFont(font);
    EXPECT_EQ(view.font(), font);
    TextRange range;
    EXPECT_EQ(storage().attributeAtIndex(NSFontAttributeName, 3, &range).value<QFont>(), font);
    // One run across both lines, with the line break at 11 included.
    EXPECT_EQ(range, (TextRange{0, 23}));
    EXPECT_EQ(view.typingAttributes().value(NSFontAttributeName).value<QFont>(), font);
}

} // namespace
