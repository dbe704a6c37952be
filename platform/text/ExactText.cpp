#include "platform/text/ExactText.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace ExactText {
namespace {

constexpr int OriginalUnitProperty = QTextFormat::UserProperty + 0x7e1;
constexpr char16_t ZeroWidthSpace = 0x200B;
constexpr char16_t LineSeparator = 0x2028;

bool needsStandIn(const QString &text, qsizetype i)
{
    const char16_t u = text[i].unicode();
    if (u < 0x20)
        return u != u'\t' && u != u'\n';
    if (u >= 0x7F && u <= 0x9F)
        return true;
    if (u == 0x2029 || u == 0xFFFC || u == 0xFFFE || u == 0xFFFF || (u >= 0xFDD0 && u <= 0xFDEF))
        return true;
    if (QChar::isHighSurrogate(u))
        return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
    if (QChar::isLowSurrogate(u))
        return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

// Whether the line goes on after the unit at `i` (`suffix`: the units after the inserted text,
// up to the line end), so that a display break there leaves no empty block.
bool lineGoesOnAfter(const QString &text, qsizetype i, qsizetype suffix)
{
    return i + 1 < text.size() ? text[i + 1] != u'\n' && text[i + 1] != u'\r' : suffix > 0;
}

// Whether the unit at `i` may give its place to a display break and be drawn: a character of
// its own (no stand-in, no half of a surrogate pair, no mark joined to a neighbour).
bool mayBeDrawnAtBreak(const QString &text, qsizetype i)
{
    const char16_t u = text[i].unicode();
    if (QChar::isSurrogate(u) || QChar::isMark(u) || u == 0x2028 || needsStandIn(text, i) ||
        (i + 1 < text.size() && text[i + 1].isMark()))
        return false;
    // A few units of context either side tell grapheme boundaries apart.
    constexpr qsizetype context = 4;
    const qsizetype from = std::max<qsizetype>(0, i - context);
    const qsizetype to = std::min(text.size(), i + 1 + context);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.constData() + from,
                                  to - from);
    graphemes.setPosition(i - from);
    if (!graphemes.isAtBoundary())
        return false;
    graphemes.setPosition(i + 1 - from);
    return graphemes.isAtBoundary();
}

QTextCharFormat standInFormat(char16_t unit)
{
    QTextCharFormat format;
    format.setProperty(OriginalUnitProperty, int(unit));
    return format;
}

QTextBlockFormat standInBlockFormat(char16_t unit)
{
    QTextBlockFormat format;
    format.setProperty(OriginalUnitProperty, int(unit));
    return format;
}

} // namespace

bool isStandInFormat(const QTextFormat &format)
{
    return format.hasProperty(OriginalUnitProperty);
}

bool followsDisplayBreak(const QTextBlock &block)
{
    return block.blockFormat().hasProperty(OriginalUnitProperty);
}

QChar unitDrawnAfter(const QTextBlock &block)
{
    const QTextBlock next = block.next();
    if (!next.isValid())
        return {};
    const QTextBlockFormat format = next.blockFormat();
    if (!format.hasProperty(OriginalUnitProperty))
        return {};
    const QChar unit(char16_t(format.intProperty(OriginalUnitProperty)));
    return unit == u' ' || unit == u'\t' ? QChar() : unit;
}

void insert(QTextCursor &cursor, const QString &text)
{
    const QTextCharFormat plain;
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    // A block break inserted by QTextCursor takes the format of the block it splits, so after a
    // display break every line break is inserted here, as a plain block.
    bool afterDisplayBreak = followsDisplayBreak(cursor.block());
    qsizetype column = cursor.positionInBlock();
    // The first line inserted joins the text before the cursor, the last the text after it.
    const qsizetype prefix = column;
    const qsizetype suffix = cursor.block().length() - 1 - column;
    bool longLine = false;
    qsizetype runStart = 0;
    const auto insertRun = [&](qsizetype end) {
        if (end > runStart)
            cursor.insertText(
                runStart == 0 && end == text.size() ? text : text.mid(runStart, end - runStart),
                plain);
        runStart = end + 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (i == 0 || u == u'\n') {
            const qsizetype lineStart = u == u'\n' ? i + 1 : 0;
            qsizetype lineEnd = text.indexOf(u'\n', lineStart);
            const bool lastLine = lineEnd < 0;
            if (lastLine)
                lineEnd = text.size();
            const qsizetype joined = (lineStart == 0 ? prefix : 0) + (lastLine ? suffix : 0);
            longLine = joined + lineEnd - lineStart > DisplayBreakLineLength;
        }
        if (u == u'\n') {
            column = 0;
            if (afterDisplayBreak) {
                insertRun(i);
                cursor.insertBlock(QTextBlockFormat(), plain);
                afterDisplayBreak = false;
            }
            continue;
        }
        if (longLine && column >= DisplayBlockLength && lineGoesOnAfter(text, i, suffix) &&
            (u == u' ' || u == u'\t' ||
             (column >= DisplayBlockLength + DisplayBlockSpaceSearch &&
              mayBeDrawnAtBreak(text, i)))) {
            insertRun(i);
            cursor.insertBlock(standInBlockFormat(u), plain);
            afterDisplayBreak = true;
            column = 0;
            continue;
        }
        ++column;
        if (!needsStandIn(text, i))
            continue;
        insertRun(i);
        const bool lineBreak =
            (u == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')) || u == 0x2029;
        cursor.insertText(QString(QChar(lineBreak ? LineSeparator : ZeroWidthSpace)),
                          standInFormat(u));
    }
    insertRun(text.size());
}

QString read(const QTextDocument &document, qsizetype position, qsizetype length)
{
    QString out;
    const qsizetype end = position + length;
    if (length <= 0)
        return out;
    out.reserve(length);
    for (QTextBlock block = document.findBlock(int(position));
         block.isValid() && block.position() < end; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const qsizetype fs = fragment.position();
            const qsizetype fe = fs + fragment.length();
            if (fe <= position)
                continue;
            if (fs >= end)
                break;
            const qsizetype from = std::max(fs, position);
            const qsizetype to = std::min(fe, end);
            QString piece = fragment.text().mid(from - fs, to - from);
            const QTextCharFormat format = fragment.charFormat();
            if (isStandInFormat(format)) {
                // Only stand-in characters take the original unit: text typed next to a
                // stand-in may have inherited its format.
                const QChar unit(char16_t(format.intProperty(OriginalUnitProperty)));
                for (QChar &c : piece) {
                    if (c == QChar(ZeroWidthSpace) || c == QChar(LineSeparator))
                        c = unit;
                }
            }
            out += piece;
        }
        const qsizetype separator = block.position() + block.length() - 1;
        const QTextBlock next = block.next();
        if (separator >= position && separator < end && next.isValid())
            out += followsDisplayBreak(next)
                       ? QChar(char16_t(next.blockFormat().intProperty(OriginalUnitProperty)))
                       : QChar(u'\n');
    }
    return out;
}

QString readAll(const QTextDocument &document)
{
    return read(document, 0, document.characterCount() - 1);
}

} // namespace ExactText
