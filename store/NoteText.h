#pragma once

#include <QString>

// The list texts of a note: its first line as title, the next one or two lines as detail.
// Lines end at every newline character (LF, VT, FF, CR, U+0085, U+2028, U+2029), each a
// separator of its own ("\r\n" gives an empty line between the two).
namespace NoteText {

// The first line, at most 80 UTF-16 code units; empty for a null text.
QString title(const QString &text);
// The second line, or the second and third joined by "\n"; empty with fewer than two lines.
QString detail(const QString &text);

} // namespace NoteText
