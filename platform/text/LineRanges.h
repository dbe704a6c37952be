#pragma once

#include "platform/text/TextRange.h"

#include <QString>

// Lines of a string. A line ends at LF, CR, CR LF (one terminator), U+2028 or U+2029; the
// line range includes the terminator, the contents end excludes it. Ranges are clamped to
// the string.
namespace LineRanges {

bool isLineTerminator(QChar c);

// From the start of the line holding range.location to the end of the line holding the
// range's last character (the line of location for an empty range), terminator included.
TextRange lineRangeForRange(const QString &string, TextRange range);

// The same bounds one by one; each pointer may be null. `end` is past the terminator,
// `contentsEnd` at it.
void getLineStart(const QString &string, qsizetype *start, qsizetype *end, qsizetype *contentsEnd,
                  TextRange range);

} // namespace LineRanges
