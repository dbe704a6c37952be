/*
 * Runs the three exports along one path: askForTarget shows the save sheet, and its callback
 * builds the content once a path is chosen. Markdown and HTML are written straight away by write,
 * while a PDF is handed to m_pdf, whose signals bring the outcome back. Success ends in exported
 * and failure in report, which shows an alert and emits failed; a cancelled sheet emits nothing.
 */
#include "library/NoteExporter.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/SavePanel.h"

#include <QMessageBox>

NoteExporter::NoteExporter(QObject *parent)
    : QObject(parent), m_resources(NoteExport::PageResources::of(ResourceBundle::main()))
{
    // The PDF's outcome arrives by signal, so the window for its alert has to be remembered in
    // m_pdfWindow.
    connect(&m_pdf, &PdfExport::exported, this, &NoteExporter::exported);
    connect(&m_pdf, &PdfExport::failed, this,
            [this](const QString &reason) { report(m_pdfWindow, reason); });
}

NoteExporter::~NoteExporter() = default;

void NoteExporter::exportToMarkdown(QWidget *window, const QString &text)
{
    // The text is captured by value, so the export holds what the note said when it was asked for,
    // even if the note changes while the sheet is up.
    askForTarget(window, text, QStringLiteral("md"), tr("Markdown"),
                 [this, text](QWidget *sheetWindow, const QString &path) {
                     write(sheetWindow, path, NoteExport::markdownFile(text));
                 });
}

void NoteExporter::exportToHtml(QWidget *window, const QString &text)
{
    askForTarget(window, text, QStringLiteral("html"), tr("HTML page"),
                 [this, text](QWidget *sheetWindow, const QString &path) {
                     const ExportResult<QString> html = page(text);
                     if (html.ok())
                         write(sheetWindow, path, html.value().toUtf8());
                     else
                         report(sheetWindow, html.reason());
                 });
}

void NoteExporter::exportToPDF(QWidget *window, const QString &text)
{
    askForTarget(window, text, QStringLiteral("pdf"), tr("PDF"),
                 [this, text](QWidget *sheetWindow, const QString &path) {
                     const ExportResult<QString> html = page(text);
                     if (!html.ok()) {
                         report(sheetWindow, html.reason());
                         return;
                     }
                     // Set before the start, so a failure reported during the call already finds
                     // its window.
                     m_pdfWindow = sheetWindow;
                     m_pdf.start(html.value(), path, sheetWindow);
                 });
}

ExportResult<QString> NoteExporter::page(const QString &text) const
{
    return NoteExport::htmlPage(text, NoteExport::pageTitle(text), m_resources);
}

void NoteExporter::askForTarget(QWidget *window, const QString &text, const QString &extension,
                                const QString &description, ChosenTarget chosen)
{
    if (m_panel)
        return; // one export at a time: its sheet is up
    auto *panel = new SavePanel(this);
    m_panel = panel;
    panel->setAllowedFileType(extension, description);
    panel->setNameFieldStringValue(NoteExport::proposedFileName(text));
    // The window may be destroyed while the sheet is up; the pointer then turns null and report
    // shows its alert without a parent.
    QPointer<QWidget> sheetWindow = window;
    panel->beginSheetModalForWindow(window, [this, panel, sheetWindow, chosen = std::move(chosen)](
                                                SavePanel::Response response) {
        // Deletion waits for the event loop, so the panel outlives its own callback and its path
        // can still be read below.
        panel->deleteLater();
        m_panel = nullptr;
        if (response == SavePanel::OK)
            chosen(sheetWindow, panel->path());
    });
}

void NoteExporter::write(QWidget *window, const QString &path, const QByteArray &bytes)
{
    const ExportResult<bool> written = NoteExport::writeAtomically(path, bytes);
    if (written.ok())
        emit exported(path);
    else
        report(window, written.reason());
}

void NoteExporter::report(QWidget *window, const QString &reason)
{
    auto *alert =
        new QMessageBox(QMessageBox::Warning, tr("Export"), tr("The note could not be exported."),
                        QMessageBox::Ok, window ? window->window() : nullptr);
    alert->setInformativeText(reason);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    // Returns without waiting for an answer, so failed is emitted while the alert is still
    // showing; the alert deletes itself when closed.
    alert->open();
    emit failed(reason);
}
