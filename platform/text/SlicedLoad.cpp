#include "platform/text/SlicedLoad.h"

#include "platform/text/ExactText.h"

#include <QTextCursor>
#include <QTextDocument>

namespace SlicedLoad {

qsizetype sliceEnd(const QString &text, qsizetype from, qsizetype length)
{
    qsizetype end = from + length;
    if (end >= text.size())
        return text.size();
    // Looked for within the slice alone: in a long line, a search back from its end would read
    // the whole text before it, at every slice.
    const qsizetype lineEnd = QStringView(text).sliced(from, end - from).lastIndexOf(u'\n');
    if (lineEnd >= 0)
        return from + lineEnd + 1;
    // Within one long line: a cut between CR and LF or inside a surrogate pair would change the
    // characters the document is given; one before a mark would part it from its letter, unless
    // the marks go on for longer than a grapheme drawn at a display break.
    const qsizetype earliestBeforeMark = end - ExactText::DrawnGraphemeLength;
    while (end > from + 1 &&
           (text[end - 1] == u'\r' || text[end - 1].isHighSurrogate() ||
            text[end].isLowSurrogate() || (text[end].isMark() && end > earliestBeforeMark)))
        --end;
    return end;
}

namespace {

void replace(QTextDocument &document, qsizetype position, qsizetype length, const QString &text)
{
    QTextCursor cursor(&document);
    cursor.setPosition(int(position));
    cursor.setPosition(int(position + length), QTextCursor::KeepAnchor);
    ExactText::insert(cursor, text);
}

} // namespace

void makeAsUndoSteps(QTextDocument &document, const std::vector<Edit> &edits)
{
    document.setUndoRedoEnabled(true);
    // Without edit blocks, as keys are typed: the document merges the insertions of a run of
    // keys into one step.
    for (const Edit &edit : edits)
        replace(document, edit.position, edit.removed.size(), edit.inserted);
}

} // namespace SlicedLoad
