#pragma once

#include "library/NoteExport.h"
#include "library/PdfExport.h"
#include "platform/ui/SavePanel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// The export commands of the notes pane. Each asks for the target file with a save panel
// shown as a sheet on a window and returns at once; after OK it writes the note's Markdown,
// its HTML page, or that page printed to a PDF file. A failure writes nothing and is shown in
// an alert sheet on the same window.
class NoteExporter : public QObject {
    Q_OBJECT
public:
    explicit NoteExporter(QObject *parent = nullptr);
    ~NoteExporter() override;

    // Where the page's converter and template are; the application's resources by default.
    void setPageResources(const NoteExport::PageResources &resources) { m_resources = resources; }
    const NoteExport::PageResources &pageResources() const { return m_resources; }

    void exportToMarkdown(QWidget *window, const QString &text);
    void exportToHtml(QWidget *window, const QString &text);
    // The PDF is printed once the event loop runs again (exported() tells when).
    void exportToPDF(QWidget *window, const QString &text);

    PdfExport &pdfExport() { return m_pdf; }

    // The save panel of the export under way, else null.
    SavePanel *savePanel() const { return m_panel; }

signals:
    // A file was written.
    void exported(const QString &path);
    // An export failed; its alert is up.
    void failed(const QString &reason);

private:
    using ChosenTarget = std::function<void(QWidget *window, const QString &path)>;
    // Shows the save panel for `extension`; `chosen` runs with the chosen path after OK.
    void askForTarget(QWidget *window, const QString &text, const QString &extension,
                      const QString &description, ChosenTarget chosen);
    void write(QWidget *window, const QString &path, const QByteArray &bytes);
    void report(QWidget *window, const QString &reason);

    ExportResult<QString> page(const QString &text) const;

    NoteExport::PageResources m_resources;
    PdfExport m_pdf;
    QPointer<QWidget> m_pdfWindow;
    QPointer<SavePanel> m_panel;
};
