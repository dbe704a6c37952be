#include "platform/text/LineRanges.h"

namespace LineRanges {

bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

namespace {

// The start of the line holding `index`: just past the terminator before it. The LF of a
// CR LF pair is not a terminator of its own, so an index between CR and LF stays on the line
// that the pair ends.
qsizetype lineStart(const QString &s, qsizetype index)
{
    qsizetype i = index;
    if (i > 0 && i < s.size() && s[i - 1] == u'\r' && s[i] == u'\n')
        --i; // between CR and LF: search from before the CR
    while (i > 0 && !isLineTerminator(s[i - 1]))
        --i;
    return i;
}

// The terminator ending the line that holds `index`: sets the contents end and the end past
// the terminator.
void lineEnd(const QString &s, qsizetype index, qsizetype *contentsEnd, qsizetype *end)
{
    const qsizetype n = s.size();
    if (index > 0 && index < n && s[index] == u'\n' && s[index - 1] == u'\r') {
        *contentsEnd = index - 1; // the LF of a CR LF pair
        *end = index + 1;
        return;
    }
    qsizetype i = index;
    while (i < n && !isLineTerminator(s[i]))
        ++i;
    *contentsEnd = i;
    if (i == n)
        *end = n;
    else if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n')
        *end = i + 2;
    else
        *end = i + 1;
}

} // namespace

void getLineStart(const QString &string, qsizetype *start, qsizetype *end, qsizetype *contentsEnd,
                  TextRange range)
{
    const TextRange r = clampedRange(range, string.size());
    if (start)
        *start = lineStart(string, r.location);
    qsizetype e = 0;
    qsizetype ce = 0;
    lineEnd(string, r.length > 0 ? r.end() - 1 : r.location, &ce, &e);
    if (end)
        *end = e;
    if (contentsEnd)
        *contentsEnd = ce;
}

TextRange lineRangeForRange(const QString &string, TextRange range)
{
    qsizetype start = 0;
    qsizetype end = 0;
    getLineStart(string, &start, &end, nullptr, range);
    return {start, end - start};
}

} // namespace LineRanges
