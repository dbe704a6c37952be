#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>

class Note;

// What one row of the notes list shows, filled from a note's derived values: the title, the
// detail lines, the date, the star mark and the colour mark. The list's row delegate paints
// it; no widget exists per row.
struct NoteCell {
    QString textField;
    QString detailTextField;
    QString dateTextField;
    bool imageViewHidden = true;
    bool colorViewHidden = true;
    // The colour mark's background, also kept when the mark is hidden.
    QColor colorViewColor;

    friend bool operator==(const NoteCell &, const NoteCell &) = default;
};

Q_DECLARE_METATYPE(NoteCell)

// Fills `cell` from the note: title, detail, date; the star mark shown only for a favourite;
// the colour mark hidden when the note has no colour or its colour string is exactly
// "#ffffff".
void displayNoteCell(const Note &note, NoteCell &cell);
