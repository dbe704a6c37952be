#include "library/NoteExporter.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/SavePanel.h"

#include <QMessageBox>

NoteExporter::NoteExporter(QObject *parent)
    : QObject(parent), m_resources(NoteExport::PageResources::of(ResourceBundle::main()))
{}

NoteExporter::~NoteExporter() = default;

void NoteExporter::exportToMarkdown(QWidget *window, const QString &text)
{
    askForTarget(window, text, QStringLiteral("md"), tr("Markdown"), [text](const QString &path) {
        return NoteExport::writeAtomically(path, NoteExport::markdownFile(text));
    });
}

void NoteExporter::exportToHtml(QWidget *window, const QString &text)
{
    askForTarget(window, text, QStringLiteral("html"), tr("HTML page"),
                 [this, text](const QString &path) {
                     const ExportResult<QString> page =
                         NoteExport::htmlPage(text, NoteExport::pageTitle(text), m_resources);
                     if (!page.ok())
                         return ExportResult<bool>::failure(page.reason());
                     return NoteExport::writeAtomically(path, page.value().toUtf8());
                 });
}

void NoteExporter::askForTarget(QWidget *window, const QString &text, const QString &extension,
                                const QString &description,
                                std::function<ExportResult<bool>(const QString &path)> write)
{
    if (m_panel)
        return; // one export at a time: its sheet is up
    auto *panel = new SavePanel(this);
    m_panel = panel;
    panel->setAllowedFileType(extension, description);
    panel->setNameFieldStringValue(NoteExport::proposedFileName(text));
    QPointer<QWidget> sheetWindow = window;
    panel->beginSheetModalForWindow(
        window, [this, panel, sheetWindow, write = std::move(write)](SavePanel::Response response) {
            panel->deleteLater();
            m_panel = nullptr;
            if (response != SavePanel::OK)
                return;
            const QString path = panel->path();
            const ExportResult<bool> written = write(path);
            if (written.ok())
                emit exported(path);
            else
                report(sheetWindow, tr("The note could not be exported."), written.reason());
        });
}

void NoteExporter::report(QWidget *window, const QString &message, const QString &reason)
{
    auto *alert = new QMessageBox(QMessageBox::Warning, tr("Export"), message, QMessageBox::Ok,
                                  window ? window->window() : nullptr);
    alert->setInformativeText(reason);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
    emit failed(reason);
}
