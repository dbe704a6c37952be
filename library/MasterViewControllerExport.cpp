// Export, print and share of the selected note.
#include "library/MasterViewController.h"

void MasterViewController::shareNoteAction(QObject *)
{}
