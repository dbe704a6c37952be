#include "library/PdfExport.h"

#include "library/PagedDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QPdfWriter>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTextDocument>

namespace {

// Laid out at the resolution of CSS pixels, so that lengths in px measure as in a browser;
// the PDF keeps text and shapes as vectors whatever this is.
constexpr int kPageResolution = 96;

// A browser draws no line for the line break that ends a preformatted block; the document's
// layout draws an empty one.
QString withoutClosingCodeLineBreaks(QString html)
{
    html.replace(QLatin1String("\n</code></pre>"), QLatin1String("</code></pre>"));
    html.replace(QLatin1String("\n</pre>"), QLatin1String("</pre>"));
    return html;
}

} // namespace

PdfExport::PdfExport(QObject *parent) : QObject(parent), m_settings(PrintSettings::shared())
{
    m_load.setSingleShot(true);
    m_load.setInterval(0);
    connect(&m_load, &QTimer::timeout, this, &PdfExport::pageDidFinishLoad);
}

PdfExport::~PdfExport() = default;

void PdfExport::start(const QString &html, const QString &path, QWidget *window)
{
    // A copy: whatever happens to it, a later print starts from the shared settings as
    // they are.
    m_settings = PrintSettings::shared();
    m_exportPath = path;
    m_window = window;
    m_page = std::make_unique<QTextDocument>();
    m_page->setMetaInformation(QTextDocument::CssMedia, QStringLiteral("print"));
    m_page->setHtml(withoutClosingCodeLineBreaks(html));
    m_load.start();
}

void PdfExport::pageDidFinishLoad()
{
    if (!m_page)
        return;
    const std::unique_ptr<QTextDocument> page = std::move(m_page);
    const QString path = std::exchange(m_exportPath, QString());

    QSaveFile file(path);
    const auto fail = [&](const QString &why) {
        file.cancelWriting();
        emit failed(tr("“%1” could not be written: %2.").arg(QDir::toNativeSeparators(path), why));
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());

    QPdfWriter writer(&file);
    writer.setResolution(kPageResolution);
    writer.setTitle(page->metaInformation(QTextDocument::DocumentTitle));
    writer.setCreator(QCoreApplication::applicationName());
    m_settings.applyTo(writer);

    QProgressDialog progress(tr("Exporting PDF…"), tr("Cancel"), 0, 0, m_window);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    PagedDocument::Options options;
    bool cancelled = false;
    options.progress = [&](int done, int pages) {
        progress.setMaximum(pages);
        progress.setValue(done);
        cancelled = progress.wasCanceled();
        return !cancelled;
    };
    if (!PagedDocument::print(*page, writer, options)) {
        if (cancelled)
            file.cancelWriting();
        else
            fail(tr("the page could not be printed"));
        return;
    }
    if (!file.commit())
        return fail(file.errorString());
    emit exported(path);
}
