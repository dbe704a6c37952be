#pragma once

#include <QString>

class QTextBlock;
class QTextCursor;
class QTextDocument;
class QTextFormat;

// The exact text in a QTextDocument. The document's block break is "\n". Every code unit
// that the document would turn into a break or draw as a box (C0 and C1 controls but TAB and
// LF, DEL, U+2029, U+FFFC, U+FFFE, U+FFFF, U+FDD0 to U+FDEF, lone surrogates) is stored as a
// stand-in character whose format remembers the original unit: U+2028, a line break on
// screen, for CR not followed by LF and for U+2029; U+200B, drawn as nothing, for the rest
// (U+2060, drawn as nothing too, in the tail of a grapheme after a display break).
// Document positions are therefore the UTF-16 indexes of the text.
//
// A line far longer than a screen's worth of text would be laid out whole on every edit. Such
// a line is broken for display into blocks of about a thousand units: the block break stands in
// for a unit of the line, and the block after it remembers that unit. The unit is a space or
// tab where the line has one; in a line without (base64 data, a long URL, text in a script
// written without spaces) it is any unit that is a character of its own, which the layout
// draws at the end of the block before the break (graphemeDrawnAfter()). In a line without
// such a character either (emoji, letters with combining marks, Hangul jamo) the break stands
// in for the first unit of a grapheme, and the rest of the grapheme, its tail, begins the block
// after the break as stand-ins marked as belonging to the break: the layout draws the whole
// grapheme there. A line of none of these (a grapheme of thousands of marks, a run of control
// characters) is broken at any unit but a half of a surrogate pair, drawn as nothing where it
// could not be drawn alone. The breaks are made as text is inserted, never reach the exact
// text, and a block edited afterwards keeps whatever length the edits give it; a tail that an
// edit parts from its break reads back as before and is drawn as nothing.
namespace ExactText {

// A line of inserted text longer than this is broken for display.
constexpr qsizetype DisplayBreakLineLength = 4000;
// Its display blocks end at the first space or tab past this many units...
constexpr qsizetype DisplayBlockLength = 1000;
// ... or, when none comes in this many more, at the first unit that is a character of its own,
constexpr qsizetype DisplayBlockSpaceSearch = 100;
// ... or, when none comes in this many more, at the first grapheme of at most
// DrawnGraphemeLength units that can be drawn,
constexpr qsizetype DisplayBlockCharacterSearch = 100;
constexpr qsizetype DrawnGraphemeLength = 256;
// ... or, at this many units, at any unit but a half of a surrogate pair.
constexpr qsizetype DisplayBlockLongest = 2000;

// Inserts `text` at the cursor, replacing its selection, in plain formats.
void insert(QTextCursor &cursor, const QString &text);
// The exact text of `length` units from `position`.
QString read(const QTextDocument &document, qsizetype position, qsizetype length);
// The exact text of the whole document.
QString readAll(const QTextDocument &document);
// Whether the format of a document character marks a stand-in.
bool isStandInFormat(const QTextFormat &format);
// Whether the block break before `block` stands in for a unit of a long line.
bool followsDisplayBreak(const QTextBlock &block);
// The text drawn at the end of `block`'s last line for the block break after it: the grapheme
// that begins with the unit the break stands in for, with the units of its tail. Empty after a
// line break, after the last block, for a break that stands in for a space or tab, and for a
// unit that cannot be drawn alone. Its units after the first are the first of the next block.
QString graphemeDrawnAfter(const QTextBlock &block);

} // namespace ExactText
