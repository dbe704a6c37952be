#include "editor/Autocomplete.h"

#include "editor/CharacterSets.h"
#include "editor/IcuRegex.h"

#include "platform/text/LineRanges.h"
#include "platform/text/TextView.h"

#include <QStringList>

#include <algorithm>

namespace Autocomplete {

namespace {

// The lines a line command works on: the line range of the selection and its text.
struct SelectedLines {
    TextRange selection;
    TextRange lineRange;
    QString text;
};

SelectedLines selectedLines(const TextView &view)
{
    const QString string = view.string();
    const TextRange selection = view.selectedRange();
    const TextRange lineRange = LineRanges::lineRangeForRange(string, selection);
    return {selection, lineRange, string.mid(lineRange.location, lineRange.length)};
}

// Lines are split at line feeds only; other terminators stay inside their piece.
QStringList splitPieces(const QString &text)
{
    return text.split(u'\n');
}

void replaceLines(TextView &view, TextRange lineRange, const QStringList &pieces)
{
    view.insertText(pieces.join(u'\n'), lineRange);
}

// A selection whose start moved before the start of its lines is cut back to that start.
TextRange keptInLines(qsizetype start, qsizetype length, qsizetype lineStart)
{
    length = std::max<qsizetype>(length, 0);
    if (start < lineStart) {
        length = std::max<qsizetype>(length - (lineStart - start), 0);
        start = lineStart;
    }
    return {start, length};
}

bool isBlank(const QString &piece)
{
    return std::all_of(piece.cbegin(), piece.cend(), [](QChar c) {
        return IsWhitespaceCharacter(c.unicode()) || LineRanges::isLineTerminator(c);
    });
}

// The indentation unindent removes from the start of a piece: up to four spaces, or the
// spaces before a tab together with that tab.
qsizetype removableIndentation(const QString &piece)
{
    qsizetype count = 0;
    while (count < 4 && count < piece.size()) {
        const QChar c = piece.at(count);
        if (c == u' ') {
            ++count;
        } else {
            if (c == u'\t')
                ++count;
            break;
        }
    }
    return count;
}

// The run of header markers at the start of a piece: groups of one or more '#' each followed
// by one space, as "^(#+ )*" matches them.
qsizetype headerMarkerRun(const QString &piece)
{
    qsizetype run = 0;
    for (;;) {
        qsizetype i = run;
        while (i < piece.size() && piece.at(i) == u'#')
            ++i;
        if (i == run || i >= piece.size() || piece.at(i) != u' ')
            return run;
        run = i + 1;
    }
}

bool surrounds(const QString &string, TextRange range, const QString &prefix, const QString &suffix)
{
    if (string.size() < range.end() + suffix.size() || prefix.size() > range.location)
        return false;
    return QStringView(string).mid(range.end()).startsWith(suffix) &&
           QStringView(string).left(range.location).endsWith(prefix);
}

} // namespace

bool substringInRange(const TextView &view, TextRange range, const QString &prefix,
                      const QString &suffix)
{
    const QString string = view.string();
    if (!surrounds(string, range, prefix, suffix))
        return false;
    if (prefix == u"*" && suffix == u"*") {
        // Emphasis: "*" inside "***" is markup, "*" as half of "**" is not.
        if (surrounds(string, range, QStringLiteral("***"), QStringLiteral("***")))
            return true;
        return !surrounds(string, range, QStringLiteral("**"), QStringLiteral("**"));
    }
    return true;
}

bool toggleForMarkupPrefix(TextView &view, const QString &prefix, const QString &suffix)
{
    const TextRange selection = view.selectedRange();
    const QString selected = view.string().mid(selection.location, selection.length);
    const qsizetype p = prefix.size();
    if (substringInRange(view, selection, prefix, suffix)) {
        view.insertText(selected, {selection.location - p, p + selection.length + suffix.size()});
        view.setSelectedRange({selection.location - p, selection.length});
        return false;
    }
    view.insertText(prefix + selected + suffix, selection);
    view.setSelectedRange({selection.location + p, selection.length});
    return true;
}

void toggleBlockWithPattern(TextView &view, const QString &pattern, const QString &prefix)
{
    const SelectedLines lines = selectedLines(view);
    const qsizetype p = prefix.size();
    QString text = lines.text;
    const bool endsWithLineFeed = text.endsWith(u'\n');
    if (endsWithLineFeed)
        text.chop(1);
    QStringList pieces = splitPieces(text);

    const IcuRegex regex(pattern);
    const bool removing = std::all_of(pieces.cbegin(), pieces.cend(), [&](const QString &piece) {
        return regex.matchesAnywhere(piece);
    });
    const qsizetype nonEmpty = std::count_if(pieces.cbegin(), pieces.cend(),
                                             [](const QString &piece) { return !piece.isEmpty(); });
    for (QString &piece : pieces)
        piece = removing ? piece.mid(p) : prefix + piece;
    if (endsWithLineFeed)
        pieces.last() += u'\n';
    replaceLines(view, lines.lineRange, pieces);

    const TextRange s = lines.selection;
    if (removing) {
        // The start is not clamped at 0 before it is kept in the lines: at the start of the
        // text the first prefix lies inside the selection and must shorten it too.
        const qsizetype removed = p * nonEmpty;
        view.setSelectedRange(
            keptInLines(s.location - p, s.length - (removed - p), lines.lineRange.location));
    } else {
        // Every piece, empty ones too, got the prefix; all of it lies inside the selection
        // except the first line's, which moves the start.
        const qsizetype added = p * pieces.size();
        view.setSelectedRange({s.location + p, std::max<qsizetype>(s.length + added - p, 0)});
    }
}

void indentSelectedLinesWithPadding(TextView &view, const QString &padding)
{
    const SelectedLines lines = selectedLines(view);
    if (lines.lineRange.isEmpty())
        return; // an empty last line: nothing to indent
    QStringList pieces = splitPieces(lines.text);
    qsizetype indented = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // The empty piece after a final line feed stays empty.
        if (i == pieces.size() - 1 && pieces.at(i).isEmpty())
            continue;
        pieces[i].prepend(padding);
        ++indented;
    }
    replaceLines(view, lines.lineRange, pieces);

    const qsizetype p = padding.size();
    const TextRange s = lines.selection;
    view.setSelectedRange({s.location + p, s.length + std::max<qsizetype>(p * indented - p, 0)});
}

void unindentSelectedLines(TextView &view)
{
    const SelectedLines lines = selectedLines(view);
    QStringList pieces = splitPieces(lines.text);
    qsizetype firstLost = 0;
    qsizetype otherLost = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const qsizetype k = removableIndentation(pieces.at(i));
        // A piece made only of indentation stays, and so moves nothing.
        if (k == 0 || k == pieces.at(i).size())
            continue;
        pieces[i].remove(0, k);
        (i == 0 ? firstLost : otherLost) += k;
    }
    replaceLines(view, lines.lineRange, pieces);

    const TextRange s = lines.selection;
    view.setSelectedRange(
        keptInLines(s.location - firstLost, s.length - otherLost, lines.lineRange.location));
}

void makeHeaderForSelectedLinesWithLevel(TextView &view, unsigned level)
{
    // "# " to "###### " for levels 1 to 6; nothing for level 0.
    const QString marker =
        level == 0 ? QString() : QStringLiteral("###### ").right(std::min(level, 6u) + 1);
    const SelectedLines lines = selectedLines(view);
    QStringList pieces = splitPieces(lines.text);
    qsizetype firstChange = 0;
    qsizetype otherChange = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Blank lines of a multi-line selection are judged by their whole content, so a line
        // ending in CR (CR LF text) is blank only when nothing but the CR stands on it.
        if (pieces.size() > 1 && isBlank(pieces.at(i)))
            continue;
        const qsizetype run = headerMarkerRun(pieces.at(i));
        pieces[i] = marker + pieces.at(i).mid(run);
        (i == 0 ? firstChange : otherChange) += marker.size() - run;
    }
    replaceLines(view, lines.lineRange, pieces);

    const TextRange s = lines.selection;
    view.setSelectedRange(
        keptInLines(s.location + firstChange, s.length + otherChange, lines.lineRange.location));
}

} // namespace Autocomplete
