/*
 * Overwrites all six fields of the cell from the note's getters, so a cell can be refilled without
 * leftovers from another note.
 */
#include "library/NoteCell.h"

#include "store/Note.h"

void displayNoteCell(const Note &note, NoteCell &cell)
{
    cell.textField = note.noteTitle();
    cell.detailTextField = note.noteDetail();
    cell.dateTextField = note.noteDateString();
    cell.imageViewHidden = !note.isFavorite();
    cell.colorViewHidden =
        !note.hasColor().toBool() || note.noteColorString() == QLatin1String("#ffffff");
    cell.colorViewColor = note.noteColor();
}
