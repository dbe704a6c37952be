#include "platform/text/ExactText.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace ExactText {
namespace {

constexpr int OriginalUnitProperty = QTextFormat::UserProperty + 0x7e1;
// Marks the stand-ins of a grapheme's tail, drawn with the unit a display break stands in for.
constexpr int DrawnAtBreakProperty = QTextFormat::UserProperty + 0x7e2;
constexpr char16_t ZeroWidthSpace = 0x200B;
constexpr char16_t LineSeparator = 0x2028;
// Drawn as nothing as well, and no place to wrap a line: a grapheme's tail after a display
// break is not a row of its own.
constexpr char16_t WordJoiner = 0x2060;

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

// Whether text[i] begins a surrogate pair.
bool startsPair(const QString &text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
}

// Whether the code point at text[i] is a mark, which drawn alone would stand on a dotted
// circle.
bool isMarkAt(const QString &text, qsizetype i)
{
    return QChar::isMark(startsPair(text, i) ? QChar::surrogateToUcs4(text[i], text[i + 1])
                                             : char32_t(text[i].unicode()));
}

// Whether text[from, end), a grapheme, may give its first unit to a display break and be drawn
// there whole: not too long, followed by more of the line, and made of units that need no
// stand-in, the first of them drawable alone as the start of a cluster.
bool mayBeDrawnAsGrapheme(const QString &text, qsizetype from, qsizetype end)
{
    if (end - from > DrawnGraphemeLength || end >= text.size() || text[end] == u'\n' ||
        text[end] == u'\r' || isMarkAt(text, from) || text[from] == QChar(LineSeparator))
        return false;
    for (qsizetype i = from; i < end; ++i) {
        if (needsStandIn(text, i))
            return false;
    }
    return true;
}

// Grapheme boundaries in a stretch of the line being inserted, found from a place where a
// grapheme is known to start (regional indicators pair up counting from there).
class GraphemeStretch {
public:
    // Finds them in text[from, to), `before` being the units of the line just before `from`
    // back to such a place.
    void find(const QString &text, const QString &before, qsizetype from, qsizetype to)
    {
        m_start = from - before.size();
        m_units = before + text.mid(from, to - from);
        m_finder = QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, m_units);
        m_found = true;
    }
    void forget() { m_found = false; }
    bool holds(qsizetype i) const
    {
        return m_found && i >= m_start && i < m_start + m_units.size();
    }
    // The end of the grapheme that starts at text[i]; -1 when one starts before `i` and goes
    // on past it, or when it goes on to the end of the stretch, where the text found ends.
    qsizetype graphemeEnd(qsizetype i)
    {
        m_finder.setPosition(i - m_start);
        if (!m_finder.isAtBoundary())
            return -1;
        const qsizetype end = m_finder.toNextBoundary();
        return end < 0 || end >= m_units.size() ? -1 : m_start + end;
    }

private:
    QString m_units;
    qsizetype m_start = 0; // the text index of m_units[0]; negative for units before the text
    QTextBoundaryFinder m_finder;
    bool m_found = false;
};

QTextCharFormat standInFormat(char16_t unit)
{
    QTextCharFormat format;
    format.setProperty(OriginalUnitProperty, int(unit));
    return format;
}

QTextCharFormat tailFormat(char16_t unit)
{
    QTextCharFormat format = standInFormat(unit);
    format.setProperty(DrawnAtBreakProperty, true);
    return format;
}

// The original units of the stand-ins that begin `block` as the tail of the grapheme drawn at
// the break before it, at most `limit`.
QString tailUnits(const QTextBlock &block, qsizetype limit)
{
    QString units;
    for (auto it = block.begin(); !it.atEnd() && units.size() < limit; ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (!format.boolProperty(DrawnAtBreakProperty))
            break;
        const QChar unit(char16_t(format.intProperty(OriginalUnitProperty)));
        const QString stored = fragment.text();
        for (const QChar c : stored) {
            // Text typed into the tail may have inherited its format.
            if (c != QChar(WordJoiner) || units.size() >= limit)
                return units;
            units += unit;
        }
    }
    return units;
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

QString graphemeDrawnAfter(const QTextBlock &block)
{
    const QTextBlock next = block.next();
    if (!next.isValid() || !followsDisplayBreak(next))
        return {};
    const QChar first(char16_t(next.blockFormat().intProperty(OriginalUnitProperty)));
    if (first == u' ' || first == u'\t' || first == QChar(LineSeparator))
        return {};
    QString drawn = first + tailUnits(next, DrawnGraphemeLength - 1);
    if (isMarkAt(drawn, 0))
        return {};
    if (drawn.size() > 1) {
        // A tail that edits left after the break of another grapheme is not drawn with it.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, drawn);
        drawn.truncate(graphemes.toNextBoundary());
    }
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        if (needsStandIn(drawn, i))
            return {}; // as the stand-ins for such units, drawn as nothing
    }
    return drawn;
}

void insert(QTextCursor &cursor, const QString &text)
{
    const QTextCharFormat plain;
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    const QTextBlock block = cursor.block();
    // A block break inserted by QTextCursor takes the format of the block it splits, so after a
    // display break every line break is inserted here, as a plain block.
    bool afterDisplayBreak = followsDisplayBreak(block);
    qsizetype column = cursor.positionInBlock();
    // The first line inserted joins the text before the cursor, the last the text after it.
    const qsizetype prefix = column;
    const qsizetype suffix = block.length() - 1 - column;
    const bool nextFollowsDisplayBreak =
        block.next().isValid() && followsDisplayBreak(block.next());
    // Graphemes of the first line are found from the start of the block's text, past the tail
    // of a grapheme drawn at the break before it (or, in a block that edits made long, from
    // not too far before the cursor).
    const int insertedAt = cursor.position();
    const int graphemesKnownFrom =
        std::max(block.position() + int(afterDisplayBreak ? tailUnits(block, prefix).size() : 0),
                 insertedAt - int(2 * DisplayBlockLongest));
    GraphemeStretch graphemes;
    qsizetype graphemesFrom = 0; // where a grapheme of the text is known to start
    bool longLine = false;
    qsizetype lineEnd = 0;
    qsizetype runStart = 0;
    const auto insertRun = [&](qsizetype end) {
        if (end > runStart)
            cursor.insertText(
                runStart == 0 && end == text.size() ? text : text.mid(runStart, end - runStart),
                plain);
        runStart = end + 1;
    };
    // The end of the units that a display break at text[i] takes in; -1 for no break there.
    const auto displayBreakEnd = [&](qsizetype i) -> qsizetype {
        const QChar u = text[i];
        if (u == u' ' || u == u'\t')
            return i + 1;
        if (column < DisplayBlockLength + DisplayBlockSpaceSearch)
            return -1;
        if (mayBeDrawnAtBreak(text, i))
            return i + 1;
        if (column < DisplayBlockLength + DisplayBlockSpaceSearch + DisplayBlockCharacterSearch)
            return -1;
        if (!graphemes.holds(i)) {
            const qsizetype to =
                std::min(lineEnd, i + std::max<qsizetype>(0, DisplayBlockLongest - column) +
                                      DrawnGraphemeLength + 1);
            graphemes.find(text,
                           graphemesFrom == 0 ? read(*cursor.document(), graphemesKnownFrom,
                                                     insertedAt - graphemesKnownFrom)
                                              : QString(),
                           graphemesFrom, to);
        }
        const qsizetype end = graphemes.graphemeEnd(i);
        if (end > i && mayBeDrawnAsGrapheme(text, i, end))
            return end;
        // Between any two code points at last, a pair's low half as a tail.
        if (column < DisplayBlockLongest || (i > 0 && startsPair(text, i - 1)))
            return -1;
        if (!startsPair(text, i))
            return i + 1;
        return lineGoesOnAfter(text, i + 1, suffix) ? i + 2 : -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (i == 0 || u == u'\n') {
            const qsizetype lineStart = u == u'\n' ? i + 1 : 0;
            lineEnd = text.indexOf(u'\n', lineStart);
            const bool lastLine = lineEnd < 0;
            if (lastLine)
                lineEnd = text.size();
            const qsizetype joined = (lineStart == 0 ? prefix : 0) + (lastLine ? suffix : 0);
            // A line that joins a display block of a long line (as the slices of a long line
            // do, one after another) is broken where that block would grow too long.
            const bool joinsDisplayBlock =
                (lineStart == 0 && afterDisplayBreak) || (lastLine && nextFollowsDisplayBreak);
            longLine = joined + lineEnd - lineStart >
                       (joinsDisplayBlock ? DisplayBlockLongest : DisplayBreakLineLength);
            graphemes.forget();
            graphemesFrom = lineStart;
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
        const qsizetype breakEnd =
            longLine && column >= DisplayBlockLength && lineGoesOnAfter(text, i, suffix)
                ? displayBreakEnd(i)
                : -1;
        if (breakEnd > i) {
            insertRun(i);
            cursor.insertBlock(standInBlockFormat(u), plain);
            for (qsizetype k = i + 1; k < breakEnd; ++k)
                cursor.insertText(QString(QChar(WordJoiner)), tailFormat(text[k].unicode()));
            runStart = breakEnd;
            afterDisplayBreak = true;
            column = breakEnd - i - 1;
            i = breakEnd - 1;
            graphemes.forget();
            graphemesFrom = breakEnd;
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
                    if (c == QChar(ZeroWidthSpace) || c == QChar(LineSeparator) ||
                        c == QChar(WordJoiner))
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
