#pragma once

#include <QString>

#include <vector>

class QTextDocument;

// A large text is shown at once in part: the view's document gets its first lines, and a
// document holding the whole text is filled off the main thread (DocumentBuild), to take the
// place of the first once filled. The view holds the whole exact text from the start. Edits
// made to the part shown meanwhile are made with undo off and recorded, to be made again in
// the whole document as its undo steps.
namespace SlicedLoad {

// A text of more than this many units is loaded so.
constexpr qsizetype SlicedLength = 64 * 1024;
// The part shown at once: more than a screenful of lines.
constexpr qsizetype FirstSliceLength = 16 * 1024;

// The end of a slice of `text` from `from` of about `length` units: just after the last line
// end within it, else where no CR LF or surrogate pair is cut in two, nor a mark parted from
// its letter (unless a grapheme of hundreds of marks goes on); the end of the text when it comes
// first.
qsizetype sliceEnd(const QString &text, qsizetype from, qsizetype length);

// An edit of the part shown: at `position`, `removed` became `inserted`.
struct Edit {
    qsizetype position = 0;
    QString removed;
    QString inserted;
};

// Turns undo on in `document`, which holds the text as it was before `edits`, and makes them
// in this order, as its undo steps.
void makeAsUndoSteps(QTextDocument &document, const std::vector<Edit> &edits);

} // namespace SlicedLoad
