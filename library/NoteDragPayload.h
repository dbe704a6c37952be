#pragma once

#include <QList>
#include <QString>

#include <optional>

class QMimeData;

// The drag payload of notes: the one type "FolderListNoteDraggingType" holding a keyed
// archive of the dragged rows' numbers in the notes list, in the order the table gave them.
// The rows name positions in the list at the moment of the drop, not notes.
namespace NoteDragPayload {

inline const QString FolderListNoteDraggingType = QStringLiteral("FolderListNoteDraggingType");

void write(const QList<int> &rows, QMimeData *pasteboard);
// The row numbers, or nothing when the payload is missing or is not a list of non-negative
// integers.
std::optional<QList<int>> read(const QMimeData *pasteboard);

} // namespace NoteDragPayload
