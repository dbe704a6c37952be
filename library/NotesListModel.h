#pragma once

#include "library/NoteCell.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

class Note;

// The rows of the notes list: one note per row, in display order. A row's cell values are
// read from its note only when a view asks for them (the rows on screen) and kept until the
// list is replaced, the row is refilled, or the cache outgrows a few screens.
class NotesListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NoteCellRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    const QList<Note *> &notes() const { return m_notes; }
    Note *noteAt(int row) const;
    // Replaces every row (a reload).
    void setNotes(QList<Note *> notes);
    void insertNote(int row, Note *note);
    void removeNote(int row);
    // Reads the row's values from its note again when a view has asked for them; a row no
    // view has shown stays unread. True when the row was refilled.
    bool refillRow(int row);
    // Whether the row's values have been read (the row has been on screen).
    bool hasCell(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    // The drag payload of the rows (see NoteDragPayload).
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

private:
    const NoteCell &cell(const Note *note) const;

    QList<Note *> m_notes;
    mutable QHash<const Note *, NoteCell> m_cells;
};
