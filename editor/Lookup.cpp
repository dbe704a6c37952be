/*
 * Answers questions about lines by capping the position to the string and asking LineRanges for
 * the line around it, and questions about content through IcuRegex.
 */
#include "editor/Lookup.h"

#include "editor/CharacterSets.h"
#include "editor/IcuRegex.h"
#include "editor/PathComponents.h"

#include "platform/text/LineRanges.h"

namespace Lookup {

namespace {

qsizetype lineStart(const QString &string, qsizetype position)
{
    qsizetype start = 0;
    LineRanges::getLineStart(string, &start, nullptr, nullptr, TextRange{position, 0});
    return start;
}

qsizetype lineContentsEnd(const QString &string, qsizetype position)
{
    qsizetype contentsEnd = 0;
    LineRanges::getLineStart(string, nullptr, nullptr, &contentsEnd, TextRange{position, 0});
    return contentsEnd;
}

// Compared as unsigned before narrowing, so a huge position becomes the length and not a negative
// index.
qsizetype capped(const QString &string, quint64 position)
{
    return position < quint64(string.size()) ? qsizetype(position) : string.size();
}

} // namespace

qint64 locationOfFirstNewlineBefore(const QString &string, quint64 position)
{
    // In "ab\ncd", position 4 is on the line starting at 3 and gives 2; position 1 gives -1.
    return lineStart(string, capped(string, position)) - 1;
}

quint64 locationOfFirstNewlineAfter(const QString &string, quint64 position)
{
    // Unsigned arithmetic: the largest position wraps around to 0.
    return lineContentsEnd(string, capped(string, position + 1));
}

quint64 locationOfFirstNonWhitespaceCharacterInLineBefore(const QString &string, quint64 position)
{
    const qsizetype limit = capped(string, position);
    // Adding 1 undoes the subtraction and gives the line's start. For "  x", position 3 gives 2,
    // while position 1 stops at the cap and gives 1.
    qsizetype i = locationOfFirstNewlineBefore(string, position) + 1;
    while (i < limit && IsWhitespaceCharacter(string.at(i).unicode()))
        ++i;
    return i;
}

std::optional<QList<PatternMatch>> matchesForPattern(const QString &string, const QString &pattern)
{
    const IcuRegex regex(pattern);
    if (!regex.isValid())
        return std::nullopt;
    return regex.allMatches(string);
}

std::optional<QString> titleString(const QString &string)
{
    // The whole string is searched for one level before the next, so "## A\n# B" gives "B".
    for (int level = 1; level <= 6; ++level) {
        // White space must follow the signs, so the level 1 pattern does not match "## A".
        const IcuRegex header(u'^' + QString(level, u'#') + QStringLiteral("\\s+(\\S.*)$"),
                              IcuRegex::AnchorsMatchLines);
        if (const std::optional<PatternMatch> match = header.firstMatch(string))
            return match->captured(string, 1);
    }
    return std::nullopt;
}

bool hasExtension(const QString &string, const QString &extension)
{
    return PathComponents::pathExtension(string) == extension;
}

} // namespace Lookup
