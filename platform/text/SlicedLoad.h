#pragma once

#include <QString>

#include <vector>

class QTextDocument;

// A large text comes into a view's document a slice at a time between events: inserting ten
// megabytes at once takes hundreds of milliseconds. The view holds the whole exact text from
// the start; the document holds a leading part of it, which grows slice by slice at its end.
// Edits made to that part meanwhile are made with undo off (an undo step recorded while slices
// are still appended would take one of them back) and recorded, to become undo steps once the
// text is in whole.
namespace SlicedLoad {

// A text of more than this many units is loaded in slices.
constexpr qsizetype SlicedLength = 64 * 1024;
// The first slice, inserted at once: more than a screenful of lines.
constexpr qsizetype FirstSliceLength = 16 * 1024;
// Slices are appended this many units at a time, until the time for the step is used: short,
// so that a key typed meanwhile waits little behind a step.
constexpr qsizetype SliceLength = 8 * 1024;
constexpr int SliceBudgetMs = 1;
// The view is told the document grew at most this often.
constexpr int SizeAnnouncedEveryMs = 100;

// The end of a slice of `text` from `from` of about `length` units: just after the last line
// end within it, else where no CR LF or surrogate pair is cut in two, nor a mark parted from
// its letter (unless a grapheme of hundreds of marks goes on); the end of the text when it comes
// first.
qsizetype sliceEnd(const QString &text, qsizetype from, qsizetype length);

// An edit of the loaded part: at `position`, `removed` became `inserted`.
struct Edit {
    qsizetype position = 0;
    QString removed;
    QString inserted;
};

// Takes back `edits`, made in this order to `document` with undo off, then turns undo on and
// makes them again, so that they are its undo steps. The text ends as it was.
void redoAsUndoSteps(QTextDocument &document, const std::vector<Edit> &edits);

} // namespace SlicedLoad
