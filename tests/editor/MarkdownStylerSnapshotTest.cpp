// The parser's input made a slice at a time: the same UTF-8 however the text is sliced, one
// code point for each character, U+0000 and lone surrogate of the text.
#include "editor/MarkdownStylerSnapshot.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace {

// Checks that a text encoded slice by slice gives the same UTF-8 as the whole text encoded in one
// call. The expected bytes come from a separate route, which replaces characters first and then
// uses Qt's own conversion. Each snapshot follows one order of calls: it is made for the text's
// length, waited on until ready, fed the same text until encodeSlice returns true, and then
// emptied with takeUtf8.
const QString emoji = QString::fromUcs4(U"\U0001F389");

// The text as the parser must read it: every U+0000 and lone surrogate as U+FFFD.
QByteArray expectedUtf8(const QString &text)
{
    QString clean = text;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const QChar c = clean[i];
        const bool pairStart =
            c.isHighSurrogate() && i + 1 < clean.size() && clean[i + 1].isLowSurrogate();
        // Steps over both halves of a pair: for D83C DF89 the low half must not be looked at by
        // itself, or it would count as lone and be replaced.
        if (pairStart) {
            ++i;
            continue;
        }
        if (c.isNull() || c.isSurrogate())
            clean[i] = QChar(QChar::ReplacementCharacter);
    }
    return clean.toUtf8();
}

struct SnapshotCase {
    const char *name;
    QString text;
};

class SnapshotSlices : public ::testing::TestWithParam<SnapshotCase> {};

TEST_P(SnapshotSlices, EverySlicingGivesTheWholeTextsUtf8)
{
    const QString &text = GetParam().text;
    const QByteArray expected = expectedUtf8(text);
    EXPECT_EQ(MarkdownStylerSnapshot::encode(text), expected);
    for (const qsizetype sliceLength : {2, 3, 4, 5, 7, 64}) {
        SCOPED_TRACE(sliceLength);
        MarkdownStylerSnapshot snapshot(7, text.size(), sliceLength);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return snapshot.isReady(); }));
        int slices = 1;
        while (!snapshot.encodeSlice(text))
            ++slices;
        // A slice may stop one unit short rather than split a pair, so it moves on by at least
        // sliceLength - 1 units. The 16 units of pairs_at_every_offset in slices of 3 may take at
        // most 16 / 2 + 1 = 9 calls. For the empty text the bound is 1, so its first call must
        // already finish.
        EXPECT_LE(slices, text.size() / (sliceLength - 1) + 1);
        const QByteArray utf8 = snapshot.takeUtf8();
        EXPECT_EQ(utf8, expected);
        EXPECT_EQ(utf8.constData()[utf8.size()], '\0') << "NUL-terminated";
        // U+FFFD is one UTF-16 unit, like the U+0000 or lone surrogate it replaces, so decoding
        // must give back the original length.
        EXPECT_EQ(QString::fromUtf8(utf8).size(), text.size()) << "every position in place";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SnapshotSlices,
    ::testing::Values(
        SnapshotCase{"empty", QString()},
        SnapshotCase{"ascii", QStringLiteral("# Title\n\nSome *emphasis* and `code`.\n")},
        SnapshotCase{"pairs_at_every_offset", emoji + QStringLiteral("a") + emoji +
                                                  QStringLiteral("bc") + emoji + emoji +
                                                  QStringLiteral("def") + emoji},
        SnapshotCase{"nul_at_slice_edges", QStringLiteral("a") + QChar(u'\0') + QChar(u'\0') +
                                               QStringLiteral("bc") + QChar(u'\0') +
                                               QStringLiteral(" *d*") + QChar(u'\0')},
        SnapshotCase{"lone_surrogates", QString(QChar(0xDC00)) + QStringLiteral("ab") +
                                            QChar(0xD800) + QStringLiteral("c") + emoji +
                                            QChar(0xD83D)},
        // The most UTF-8 a unit can take, the room a snapshot makes before its first slice.
        SnapshotCase{"three_bytes_every_unit", QStringLiteral("日本語") + QChar(u'\0') +
                                                   QChar(0xDC00) + QStringLiteral("テキスト") +
                                                   QChar(0xD800)},
        SnapshotCase{"cjk_and_marks", QStringLiteral("日本語のテキスト e\u0301 ") + emoji +
                                          QStringLiteral("終わり")}),
    [](const ::testing::TestParamInfo<SnapshotCase> &row) { return std::string(row.param.name); });

} // namespace
