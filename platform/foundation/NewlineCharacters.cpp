/*
 * Tests UTF-16 units against the newline set; the search returns -1 for empty text or a start past
 * the end.
 */
#include "platform/foundation/NewlineCharacters.h"

namespace NewlineCharacters {

bool contains(char16_t c)
{
    return (c >= 0x000A && c <= 0x000D) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

qsizetype indexOfFirst(QStringView text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (contains(text[i].unicode()))
            return i;
    }
    return -1;
}

} // namespace NewlineCharacters
