#include "platform/text/DocumentLayout.h"

#include <algorithm>

void DocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    Q_UNUSED(charsRemoved);
    // After the change the changed characters are [from, from + charsAdded); a removal leaves
    // the block at `from`.
    QPlainTextDocumentLayout::documentChanged(from, 0, std::max(charsAdded, 1));
}
