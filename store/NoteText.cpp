#include "store/NoteText.h"

namespace NoteText {

namespace {

// The index of the first newline at or after `from`, or -1. Only the first three lines are
// ever needed, so a long note is not split as a whole.
qsizetype nextNewline(const QString &text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (isNewline(text[i]))
            return i;
    }
    return -1;
}

} // namespace

bool isNewline(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QString title(const QString &text)
{
    if (text.isNull())
        return QStringLiteral("");
    const qsizetype end = nextNewline(text, 0);
    const qsizetype length = end < 0 ? text.size() : end;
    return text.left(std::min<qsizetype>(length, 80));
}

QString detail(const QString &text)
{
    const qsizetype first = text.isNull() ? -1 : nextNewline(text, 0);
    if (first < 0)
        return QStringLiteral("");
    const qsizetype second = nextNewline(text, first + 1);
    if (second < 0)
        return text.mid(first + 1);
    const qsizetype third = nextNewline(text, second + 1);
    const QString thirdLine = text.mid(second + 1, third < 0 ? -1 : third - second - 1);
    return text.mid(first + 1, second - first - 1) + QLatin1Char('\n') + thirdLine;
}

} // namespace NoteText
