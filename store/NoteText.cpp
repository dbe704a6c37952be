/*
 * Cuts a note's title and detail out of its text by searching for newline characters from the
 * start, no further than the third.
 */
#include "store/NoteText.h"

#include "platform/foundation/NewlineCharacters.h"

namespace NoteText {

QString title(const QString &text)
{
    if (text.isNull())
        return QStringLiteral("");
    const qsizetype end = NewlineCharacters::indexOfFirst(text);
    const qsizetype length = end < 0 ? text.size() : end;
    return text.left(std::min<qsizetype>(length, 80));
}

QString detail(const QString &text)
{
    const qsizetype first = text.isNull() ? -1 : NewlineCharacters::indexOfFirst(text);
    if (first < 0)
        return QStringLiteral("");
    const qsizetype second = NewlineCharacters::indexOfFirst(text, first + 1);
    if (second < 0)
        return text.mid(first + 1);
    const qsizetype third = NewlineCharacters::indexOfFirst(text, second + 1);
    // In "a\nb\nc\nd" the newlines are at 1, 3 and 5, so this takes one character from 4, "c", and
    // the result is "b\nc". Without a third newline, -1 takes the rest.
    const QString thirdLine = text.mid(second + 1, third < 0 ? -1 : third - second - 1);
    return text.mid(first + 1, second - first - 1) + QLatin1Char('\n') + thirdLine;
}

} // namespace NoteText
