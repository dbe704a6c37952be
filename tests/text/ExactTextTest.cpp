/*
 * Puts UTF-16 strings into a TextView and checks that they come back unit for unit, from the view
 * and, through ExactText, from its document. The document itself has to be free of the characters
 * Qt would draw or split on its own account, so the tests compare what ExactText reads and also
 * look at the raw blocks. Fixed cases take one kind of character at a time, and a long random text
 * mixes them and is then edited and undone. The last tests follow the same text to the laid out
 * lines and to the clipboard.
 */
#include "platform/text/ExactText.h"
#include "platform/text/TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "tests/text/Utf16.h"

#include <random>

namespace {

// Characters the document would draw as a box or turn into a block break.
bool documentHoldsRawSpecials(const QTextDocument &document)
{
    // QTextBlock::text() leaves out the separator that ends the block, so a U+2029 met here is a
    // raw one within the text.
    for (QTextBlock b = document.firstBlock(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        for (qsizetype i = 0; i < t.size(); ++i) {
            const char16_t u = t[i].unicode();
            // A tab is the one control character allowed through. U+2028 is not looked for, so a
            // document may hold it.
            if ((u < 0x20 && u != u'\t') || (u >= 0x7F && u <= 0x9F) || u == 0x2029 ||
                u == 0xFFFE || u == 0xFFFF || u == 0xFFFC || (u >= 0xFDD0 && u <= 0xFDEF))
                return true;
            // The last character of a block has no partner after it, so a high surrogate there
            // counts as lone. In a proper pair neither this check nor the next one fires.
            if (t[i].isHighSurrogate() && (i + 1 == t.size() || !t[i + 1].isLowSurrogate()))
                return true;
            if (t[i].isLowSurrogate() && (i == 0 || !t[i - 1].isHighSurrogate()))
                return true;
        }
    }
    return false;
}

struct TextCase {
    const char *name;
    QString text;
};

class ExactRoundTrip : public ::testing::TestWithParam<TextCase> {};

TEST_P(ExactRoundTrip, TextAndPositionsComeBackUnchanged)
{
    const QString &text = GetParam().text;
    TextView view;
    view.setString(text);
    EXPECT_EQ(view.string(), text);
    EXPECT_EQ(ExactText::readAll(*view.document()), text) << "the document itself holds it";
    // characterCount() includes the separator of the last block, so an empty document counts 1 and
    // gives 0 here. Equal sizes mean that CR LF keeps two positions, and that the loop below reads
    // within the document.
    ASSERT_EQ(view.document()->characterCount() - 1, text.size());
    // Reading one unit at a time finds a shift that a comparison of the whole would not place, and
    // reads each half of a surrogate pair alone.
    for (qsizetype i = 0; i < text.size(); ++i)
        ASSERT_EQ(ExactText::read(*view.document(), i, 1), text.mid(i, 1)) << "position " << i;
    EXPECT_FALSE(documentHoldsRawSpecials(*view.document()));
}

INSTANTIATE_TEST_SUITE_P(
    Characters, ExactRoundTrip,
    ::testing::Values(TextCase{"lf", QStringLiteral("a\nb\n")},
                      TextCase{"cr", QStringLiteral("a\rb\r")},
                      TextCase{"crlf", QStringLiteral("a\r\nb\r\n")},
                      TextCase{"cr_cr_lf", QStringLiteral("a\r\r\nb")},
                      TextCase{"line_separator", utf16(u"a\u2028b"sv)},
                      TextCase{"paragraph_separator", utf16(u"a\u2029b\u2029"sv)},
                      TextCase{"nul", utf16(u"a\u0000b\u0000\u0000"sv)},
                      TextCase{"c0_c1_del", utf16(u"\u0001\u001f\u007f\u0085\u009f\t"sv)},
                      TextCase{"noncharacters", utf16(u"\ufffe\uffff\ufdd0\ufdef\ufffc"sv)},
                      TextCase{"surrogate_pair", utf16(u"\U0001F600x\U0001D11E"sv)},
                      TextCase{"lone_high_surrogate", QString(QChar(0xD83D)) + QChar(u'x')},
                      TextCase{"lone_low_surrogate", QString(QChar(u'x')) + QChar(0xDE00)},
                      TextCase{"reversed_pair", QString(QChar(0xDE00)) + QChar(0xD83D)},
                      TextCase{"nbsp_and_zero_width_space", utf16(u"a\u00a0b\u200bc"sv)},
                      TextCase{"empty", QString()},
                      TextCase{"only_newlines", QStringLiteral("\n\n")},
                      TextCase{"mixed", utf16(u"# T\r\n\r\n*a*\u2028b\u2029\rc\u0000\n"sv)}),
    [](const ::testing::TestParamInfo<TextCase> &p) { return std::string(p.param.name); });

QString randomText(qsizetype size, unsigned seed)
{
    // The two surrogate halves are drawn separately, so the text gets lone, reversed and paired
    // ones; CR and LF meet by chance in the same way.
    static const char16_t pool[] = {u'a',   u'b',   u' ',   u'\n',  u'\r',  u'\t',
                                    0x0000, 0x2028, 0x2029, 0x00e9, 0x200b, 0xD83D,
                                    0xDE00, 0xFFFE, 0x0085, u'*',   u'#',   u'z'};
    // mt19937 gives the same numbers for a seed on every platform, so a failure can be repeated.
    std::mt19937 random(seed);
    QString text;
    text.reserve(size);
    while (text.size() < size)
        text += QChar(pool[random() % (sizeof pool / sizeof pool[0])]);
    return text;
}

TEST(ExactText, OneMegabyteOfEveryKindRoundTripsAndSurvivesEdits)
{
    const QString text = randomText(1 << 20, 7);
    TextView view;
    view.setString(text);
    // The view answers with the whole text at once; the document is compared only after loading
    // ends.
    ASSERT_EQ(view.string(), text);
    // A text this long comes into the document in slices: a few seconds of them under the
    // sanitizers on a busy machine.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view.isLoading(); }, 60000));
    ASSERT_EQ(ExactText::readAll(*view.document()), text);

    QString expected = text;
    const QString insert = utf16(u"\r\n\u0000\u2029x"sv);
    // The range is a location and a length: three units go out and five come in, so the text grows
    // by two. QString::replace counts in the same units.
    view.insertText(insert, {500000, 3});
    expected.replace(500000, 3, insert);
    EXPECT_EQ(view.string(), expected);
    EXPECT_EQ(ExactText::readAll(*view.document()), expected);
    // One undo has to take back both the removal and the insertion.
    view.undo();
    EXPECT_EQ(view.string(), text);
    EXPECT_EQ(ExactText::readAll(*view.document()), text);
}

TEST(ExactText, LoneCrAndParagraphSeparatorBreakTheLineOnScreenCrLfOnce)
{
    TextView view;
    // Wide enough that no line wraps, so the line count below comes from the separators alone.
    view.resize(400, 300);
    view.setString(utf16(u"a\rb\u2029c\r\nd"sv));
    view.show();
    QApplication::processEvents();
    const QTextBlock first = view.document()->firstBlock();
    ASSERT_TRUE(first.isValid());
    // CR LF ends the block, while the lone CR and U+2029 break lines inside the first one.
    EXPECT_EQ(view.document()->blockCount(), 2);
    EXPECT_EQ(first.layout()->lineCount(), 3) << "a, b and c each on a line of their own";
    EXPECT_EQ(first.next().text(), QStringLiteral("d"));
}

TEST(ExactText, CopyAndPasteCarryTheExactText)
{
    TextView view;
    const QString text = utf16(u"a\r\nb\u0000c\u2029d"sv);
    view.setString(text);
    view.setSelectedRange({1, 6}); // "\r\nb\0c\u2029"
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), text.mid(1, 6));
    // An empty range at the end is a caret, so the paste adds its six units after the eight
    // already there.
    view.setSelectedRange({view.length(), 0});
    view.paste();
    EXPECT_EQ(view.string(), text + text.mid(1, 6));
    EXPECT_EQ(ExactText::readAll(*view.document()), view.string());
}

} // namespace
