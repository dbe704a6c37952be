// Export, print and share of the selected note.
#include "library/MasterViewController.h"

#include "editor/CTextView.h"
#include "library/MarkdownConverter.h"
#include "library/NoteExporter.h"
#include "library/NotesListView.h"
#include "library/ShareItems.h"
#include "library/TextViewPrinting.h"
#include "platform/ui/SharingPicker.h"

#include <QItemSelectionModel>

NoteExporter *MasterViewController::exporter()
{
    // The exporter is a child of the controller and goes with it. The one instance is kept because
    // exportURL() reads the state of its PDF export.
    if (!m_exporter)
        m_exporter = new NoteExporter(this);
    return m_exporter;
}

QUrl MasterViewController::exportURL() const
{
    // The member is tested directly, so that asking for the target does not create an exporter.
    if (!m_exporter || m_exporter->pdfExport().exportPath().isEmpty())
        return {};
    return QUrl::fromLocalFile(m_exporter->pdfExport().exportPath());
}

std::optional<QString> MasterViewController::convertStringToHTML(const QString &string)
{
    // The call waits until the script has exited. The reason for a failure is dropped here, and
    // the caller sees only that there is no HTML.
    ExportResult<QString> html =
        MarkdownConverter::convert(string, exporter()->pageResources().converterScript);
    if (!html.ok())
        return std::nullopt;
    return std::move(html.value());
}

void MasterViewController::exportToMarkdown(QObject *)
{
    // The text comes from the editor, not the note, so typing not yet written to the note is
    // exported too.
    exporter()->exportToMarkdown(view()->window(), noteTextView()->string());
}

void MasterViewController::exportToHtml(QObject *)
{
    exporter()->exportToHtml(view()->window(), noteTextView()->string());
}

void MasterViewController::exportToPDF(QObject *)
{
    exporter()->exportToPDF(view()->window(), noteTextView()->string());
}

void MasterViewController::printNote(QObject *)
{
    if (!m_selectedNote)
        return;
    TextViewPrinting::print(*noteTextView());
}

void MasterViewController::shareNoteAction(QObject *)
{
    if (!m_selectedNote)
        return;
    QList<int> rows;
    for (const QModelIndex &index : notesTableView()->selectionModel()->selectedRows())
        rows.append(index.row());
    // The QPointer is null when the last picker is already gone, and deleting null does nothing.
    delete m_sharingPicker; // one picker at a time
    m_sharingPicker = new SharingPicker(ShareItems::forRows(rows, notesArray()), this);
    QWidget *anchor = shareToolbarItem();
    m_sharingPicker->showRelativeToRect(anchor ? anchor->rect() : QRect(), shareButton(),
                                        Qt::BottomEdge);
}
