#pragma once

#include "library/NoteCell.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>

class ManagedObjectContext;
class Note;

// The rows of the notes list: one note per row, in display order. A row's cell values are
// read from its note only when a view asks for them (the rows on screen) and kept by note,
// also across a new list (a search keystroke, another sort order, a sidebar entry shows many
// of the same notes): until a record of the notes' context changes, a minute passes (the date
// of a recent note turns from a time into a day), the row is refilled, or the cache outgrows
// a few screens.
class NotesListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NoteCellRole = Qt::UserRole + 1 };

    explicit NotesListModel(QObject *parent = nullptr);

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
    struct Cell {
        NoteCell values;
        quint64 generation = 0; // of the records' values it was read from
        qint64 readAtMs = 0;
    };

    const NoteCell &cell(const Note *note) const;
    void fill(const Note &note, Cell &cell) const;
    // Follows the changes of the note's context, the one every listed note belongs to.
    void watchContextOf(const Note *note);
    void recordsChanged() { ++m_generation; }

    QList<Note *> m_notes;
    mutable QHash<const Note *, Cell> m_cells;
    QPointer<ManagedObjectContext> m_context;
    QMetaObject::Connection m_changes;
    QMetaObject::Connection m_contextGone;
    quint64 m_generation = 0;
    QElapsedTimer m_clock;
};
