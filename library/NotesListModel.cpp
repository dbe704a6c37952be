/*
 * Serves the notes list to views from a cache of cell values keyed by note. data() goes through
 * cell(), which reads a note on first request and again once its stamp is out of date; fill()
 * writes the values and the stamp together. A change in the watched context only raises
 * m_generation, so its cost does not grow with the cache, and the re-reading waits until a view
 * asks.
 */
#include "library/NotesListModel.h"

#include "library/NoteDragPayload.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "store/Note.h"

#include <QMimeData>

#include <algorithm>

namespace {

// Cell values kept at most: many screens of rows, a few hundred kilobytes.
constexpr qsizetype cellCacheLimit = 2000;
// How long a cell's values stand without a change of the records: a note's date shows its
// time for 24 hours, its day after that.
constexpr qint64 cellLifetimeMs = 60 * 1000;

} // namespace

NotesListModel::NotesListModel(QObject *parent) : QAbstractListModel(parent)
{
    // cell() and fill() measure age with this clock, and elapsed() has no defined value before
    // start().
    m_clock.start();
}

Note *NotesListModel::noteAt(int row) const
{
    return row >= 0 && row < m_notes.size() ? m_notes[row] : nullptr;
}

void NotesListModel::setNotes(QList<Note *> notes)
{
    beginResetModel();
    m_notes = std::move(notes);
    // An empty list names no context, so the one followed so far stays watched.
    if (!m_notes.isEmpty())
        watchContextOf(m_notes.front());
    endResetModel();
}

void NotesListModel::insertNote(int row, Note *note)
{
    // A row outside the list goes to the nearest end: with 3 notes, row 9 becomes 3, which
    // appends.
    row = std::clamp(row, 0, int(m_notes.size()));
    watchContextOf(note);
    beginInsertRows({}, row, row);
    m_notes.insert(row, note);
    endInsertRows();
}

void NotesListModel::removeNote(int row)
{
    if (row < 0 || row >= m_notes.size())
        return;
    beginRemoveRows({}, row, row);
    // The cell goes with the row; the note's pointer serves only as a key here and is not
    // followed.
    m_cells.remove(m_notes.takeAt(row));
    endRemoveRows();
}

bool NotesListModel::refillRow(int row)
{
    Note *note = noteAt(row);
    if (!note)
        return false;
    // Without a cell there is nothing stale to replace: the first data() call reads the note
    // anyway.
    const auto found = m_cells.find(note);
    if (found == m_cells.end())
        return false;
    fill(*note, *found);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
    return true;
}

bool NotesListModel::hasCell(int row) const
{
    const Note *note = noteAt(row);
    return note && m_cells.contains(note);
}

int NotesListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_notes.size());
}

void NotesListModel::watchContextOf(const Note *note)
{
    ManagedObjectContext *context = note ? note->managedObjectContext() : nullptr;
    if (context == m_context)
        return;
    // Records of another context: none of the kept cells is theirs.
    recordsChanged();
    disconnect(m_changes);
    disconnect(m_contextGone);
    m_context = context;
    if (!context)
        return;
    // The old connections must be cut first, or changes in a context no longer listed would keep
    // outdating the cells.
    m_changes = connect(context, &ManagedObjectContext::objectsDidChange, this,
                        &NotesListModel::recordsChanged);
    m_contextGone = connect(context, &QObject::destroyed, this, &NotesListModel::recordsChanged);
}

void NotesListModel::fill(const Note &note, Cell &cell) const
{
    displayNoteCell(note, cell.values);
    cell.generation = m_generation;
    cell.readAtMs = m_clock.elapsed();
}

// The reference points into m_cells, so it holds only until the next insertion or clearing there;
// callers copy what they need at once.
const NoteCell &NotesListModel::cell(const Note *note) const
{
    auto found = m_cells.find(note);
    if (found != m_cells.end()) {
        // Either test is enough. A cell read at 5,000 ms stands until 64,999 and is read again at
        // 65,000; one stamped with generation 4 is read again as soon as the counter is 5.
        if (found->generation != m_generation ||
            m_clock.elapsed() - found->readAtMs >= cellLifetimeMs)
            fill(*note, *found);
        return found->values;
    }
    if (m_cells.size() >= cellCacheLimit)
        m_cells.clear();
    found = m_cells.insert(note, Cell());
    fill(*note, *found);
    return found->values;
}

QVariant NotesListModel::data(const QModelIndex &index, int role) const
{
    // checkIndex also turns down an index of another model or one past the last row.
    const Note *note =
        checkIndex(index, CheckIndexOption::IndexIsValid) ? noteAt(index.row()) : nullptr;
    if (!note)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return cell(note).textField;
    case Qt::ToolTipRole:
        return cell(note).detailTextField;
    case NoteCellRole:
        return QVariant::fromValue(cell(note));
    default:
        return {};
    }
}

Qt::ItemFlags NotesListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

Qt::DropActions NotesListModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

QStringList NotesListModel::mimeTypes() const
{
    return {NoteDragPayload::FolderListNoteDraggingType};
}

QMimeData *NotesListModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && index.column() == 0)
            rows.append(index.row());
    }
    // The caller takes ownership of the returned object.
    auto *pasteboard = new QMimeData;
    NoteDragPayload::write(rows, pasteboard);
    return pasteboard;
}
