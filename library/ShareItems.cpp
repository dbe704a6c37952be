/*
 * Flattens the selected notes into one list of strings, working on its own copy of the row
 * numbers.
 */
#include "library/ShareItems.h"

#include "platform/foundation/Log.h"
#include "store/Note.h"

#include <algorithm>

namespace ShareItems {

QStringList forRows(QList<int> selectedRows, const QList<Note *> &notes)
{
    std::sort(selectedRows.begin(), selectedRows.end());
    // unique() drops only equal neighbours, so it relies on the sort: 4, 1, 4 becomes 1, 4.
    selectedRows.erase(std::unique(selectedRows.begin(), selectedRows.end()), selectedRows.end());
    QStringList items;
    for (const int row : selectedRows) {
        Log::write(QString::number(row));
        if (row < 0 || row >= notes.size() || !notes.at(row))
            continue;
        items.append(notes.at(row)->noteText());
        items.append(kSeparator);
    }
    return items;
}

} // namespace ShareItems
