#pragma once

#include "editor/PatternMatch.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// Lookups on strings: line positions, pattern matches, front matter, titles and extensions.
// Positions count UTF-16 code units; a line ends at LF, CR, CR LF, U+2028 or U+2029.
namespace Lookup {

// The start of the line holding min(position, length), minus one: the last unit of the
// previous line's terminator, or -1 on the first line.
qint64 locationOfFirstNewlineBefore(const QString &string, quint64 position);
// The end of the contents of the line holding min(position + 1, length) (position + 1 wraps
// to 0): that line's terminator, or the length on the last line.
quint64 locationOfFirstNewlineAfter(const QString &string, quint64 position);
// The first unit that is not white space between the start of the position's line and the
// position (capped at the length); that cap when everything before it is white space.
quint64 locationOfFirstNonWhitespaceCharacterInLineBefore(const QString &string, quint64 position);

// Every match of the ICU pattern over the whole string, in order; nothing when the pattern
// does not compile (or the search runs out of time).
std::optional<QList<PatternMatch>> matchesForPattern(const QString &string, const QString &pattern);

// The first YAML document of the front matter that opens the string ("---" and a line feed,
// then the block up to a line feed followed by "---" or "..."), every scalar read as a string:
// mappings as QVariantMap, sequences as QVariantList, scalars as QString. `length`, when
// given, receives the length of the front matter up to the end of its closing delimiter, or 0
// when there is none.
std::optional<QVariant> frontMatter(const QString &string, quint64 *length = nullptr);

// The text of the first header of the most important level (1 to 6) found in the string.
std::optional<QString> titleString(const QString &string);

// Whether the path extension of the string's last path component is exactly `extension`
// (case-sensitive; the empty string matches a name without a period).
bool hasExtension(const QString &string, const QString &extension);

} // namespace Lookup
