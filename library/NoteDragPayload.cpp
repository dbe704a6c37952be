/*
 * Carries row numbers through a drag: write widens each to 64 bits and archives the list, and read
 * checks each entry before narrowing it again. One bad entry rejects the whole payload, so a drop
 * never acts on part of a selection.
 */
#include "library/NoteDragPayload.h"

#include "platform/foundation/KeyedArchive.h"

#include <QMimeData>
#include <QVariantList>

#include <limits>

namespace NoteDragPayload {

void write(const QList<int> &rows, QMimeData *pasteboard)
{
    QVariantList numbers;
    numbers.reserve(rows.size());
    for (const int row : rows)
        numbers.append(qint64(row));
    pasteboard->setData(FolderListNoteDraggingType, KeyedArchive::archivedData(numbers));
}

std::optional<QList<int>> read(const QMimeData *pasteboard)
{
    if (!pasteboard || !pasteboard->hasFormat(FolderListNoteDraggingType))
        return std::nullopt;
    const std::optional<QVariant> root =
        KeyedArchive::unarchive(pasteboard->data(FolderListNoteDraggingType));
    if (!root || root->metaType() != QMetaType::fromType<QVariantList>())
        return std::nullopt;
    QList<int> rows;
    for (const QVariant &number : root->toList()) {
        // Checked first because toLongLong would also convert other types, such as numeric
        // strings.
        const int type = number.metaType().id();
        if (type != QMetaType::LongLong && type != QMetaType::Int)
            return std::nullopt;
        const qint64 row = number.toLongLong();
        // A row of 2147483648 would not fit an int.
        if (row < 0 || row > std::numeric_limits<int>::max())
            return std::nullopt;
        rows.append(int(row));
    }
    return rows;
}

} // namespace NoteDragPayload
