#pragma once

#include "platform/text/TextRange.h"

#include <QString>
#include <QVariantMap>

class TextView;

// Markdown formatting commands and typing aids on a text view. Every position and length
// counts UTF-16 code units; each command is one undo step and leaves the selection on the
// text it worked on.
namespace Autocomplete {

// --- Formatting commands (sent by the menu) ----------------------------------------------

// Puts prefix and suffix around the selection, or takes them away when they already surround
// it; the selected text stays selected. True when the markup was added.
bool toggleForMarkupPrefix(TextView &view, const QString &prefix, const QString &suffix);
// Whether the text just before `range` ends with the prefix and the text just after it starts
// with the suffix. For "*" on both sides a single asterisk that is half of "**" does not
// count, one that belongs to "***" does.
bool substringInRange(const TextView &view, TextRange range, const QString &prefix,
                      const QString &suffix);
// Takes the first prefix.size() characters off every selected line when every line holds a
// match of `pattern` (ICU syntax), else puts the prefix before every line.
void toggleBlockWithPattern(TextView &view, const QString &pattern, const QString &prefix);
// Puts `padding` before every selected line (not after a final line break).
void indentSelectedLinesWithPadding(TextView &view, const QString &padding);
// Takes up to four spaces, or spaces up to and including a tab, off every selected line.
void unindentSelectedLines(TextView &view);
// Replaces the header markers of every selected line by `level` (1 to 6) number signs and a
// space; level 0 removes them. Blank lines of a multi-line selection stay as they are.
void makeHeaderForSelectedLinesWithLevel(TextView &view, unsigned level);

// --- Typing aids (for a host's key handling; true when the keystroke was handled) --------

// Spaces up to the next tab stop (every 4 columns), replacing the selection.
void insertSpacesForTab(TextView &view);
// A one-character string typed over `range`: pair completion for a caret, wrapping for a
// selection.
bool completeMatchingCharactersForTextInRange(TextView &view, TextRange range,
                                              const QString &string, bool strikethroughEnabled);
// Inserts the closing character with a typed opening one, or steps over a typed closing one.
bool completeMatchingCharacterForText(TextView &view, const QString &string, quint64 location);
// Puts prefix and suffix around the range and selects the text inside them.
void wrapTextInRange(TextView &view, TextRange range, char16_t prefix, char16_t suffix);
// Wraps the range in a pair's characters, or in "*", "=", "_", "`" (and "~" with
// strikethrough) on both sides.
bool wrapMatchingCharactersOfCharacter(TextView &view, char16_t character, TextRange range,
                                       bool strikethroughEnabled);
// Deletes an empty pair around `location`.
bool deleteMatchingCharactersAround(TextView &view, quint64 location);
// Deletes the spaces before `location` back to the previous tab stop.
bool unindentForSpacesBefore(TextView &view, quint64 location);
// Replaces a whole text that is a key of the data map by an image of the key's content. Texts
// of more than twenty units are never looked up.
bool insertMappedContent(TextView &view);
// The same with the given map instead of the application's.
bool insertMappedContent(TextView &view, const QVariantMap &map);
// On Return: continues a bulleted or numbered item (counting up when `autoIncrement`), or
// ends the list on an item that holds only its marker.
bool completeNextListItem(TextView &view, bool autoIncrement);
// On Return: continues a quote with the same quote markers.
bool completeNextBlockquoteLine(TextView &view);
// On Return: starts the next line with the present line's indentation.
bool completeNextIndentedLine(TextView &view);

} // namespace Autocomplete
