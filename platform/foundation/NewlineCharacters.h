#pragma once

#include <QStringView>

// The newline character set: LF, VT, FF, CR, U+0085, U+2028 and U+2029, each a newline of
// its own ("\r\n" is two).
namespace NewlineCharacters {

bool contains(char16_t c);
// The index of the first newline character at or after `from`, or -1.
qsizetype indexOfFirst(QStringView text, qsizetype from = 0);

} // namespace NewlineCharacters
