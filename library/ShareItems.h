#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Note;

// What the notes pane hands to the sharing picker.
namespace ShareItems {

// Ten equals signs, after each note's text.
inline const QString kSeparator = QStringLiteral("==========");

// For each selected row in ascending order, whatever order the rows were selected in: the
// note's text, then the separator. Each row is logged as it is taken; rows that show no note
// are skipped.
QStringList forRows(QList<int> selectedRows, const QList<Note *> &notes);

} // namespace ShareItems
