/*
 * Classifies single code units by comparing them with the tab, the shared newline set and the ICU
 * general category; the boundary test builds on the newline test.
 */
#include "editor/CharacterSets.h"

#include "platform/foundation/NewlineCharacters.h"

#include <unicode/uchar.h>

bool IsWhitespaceCharacter(char16_t c)
{
    return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

bool IsNewlineCharacter(char16_t c)
{
    return NewlineCharacters::contains(c);
}

bool IsSingleNewlineString(const QString &string)
{
    return string.size() == 1 && IsNewlineCharacter(string.at(0).unicode());
}

bool IsBoundaryCharacter(char16_t c)
{
    // Tab and line feed are control characters to ICU, so the category switch below would miss
    // them.
    if (c == u'\t' || IsNewlineCharacter(c))
        return true;
    switch (u_charType(c)) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_CONNECTOR_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
        return true;
    default:
        return false;
    }
}
