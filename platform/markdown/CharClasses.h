/*
 * Classifies single bytes by comparing them with ASCII ranges, so the result does not depend on
 * the locale. Bytes from 0x80 up fall outside each range whether char is signed or not, and
 * asciiLower returns them unchanged.
 */
#pragma once

// Character tests of the Markdown parser. ASCII only: bytes of multi-byte UTF-8 sequences are
// never syntax.

namespace markdown {

inline bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

inline bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

inline bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A named function because InlineParser passes it as a template argument to a finder.
inline bool isNotWhiteSpace(char c)
{
    return !isWhiteSpace(c);
}

inline bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool isAsciiAlnum(char c)
{
    return isAsciiDigit(c) || isAsciiLetter(c);
}

inline bool isHexDigit(char c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline bool isAsciiPunctuation(char c)
{
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

inline char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace markdown
