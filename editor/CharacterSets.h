#pragma once

#include <QString>

// Character classes of the editor, tested one UTF-16 code unit at a time (a lone surrogate
// belongs to none of them).

// Space separators (Unicode Zs) and the tab; no line terminators.
bool IsWhitespaceCharacter(char16_t c);
// U+000A to U+000D, U+0085, U+2028 and U+2029.
bool IsNewlineCharacter(char16_t c);
// Exactly one code unit long, and that unit a newline character (so CR LF is not).
bool IsSingleNewlineString(const QString &string);
// White space, line terminators and punctuation (Unicode P*): where a typed pair may open.
bool IsBoundaryCharacter(char16_t c);
