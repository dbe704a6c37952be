#pragma once

#include <QColor>

#include <functional>

class QPagedPaintDevice;
class QTextDocument;

// Lays a text document out on the pages of a printer or PDF writer and draws it there, page
// by page, inside each page's margins.
namespace PagedDocument {

struct Options {
    // Drawn where the document's text has no colour of its own.
    QColor textColor = Qt::black;
    // Told after each page (1-based) with the number of pages; false stops the printing.
    std::function<bool(int page, int pages)> progress;
};

// The document is laid out again for the device; false when the device could not be drawn on
// or the progress callback stopped it.
bool print(QTextDocument &document, QPagedPaintDevice &device, const Options &options = {});

} // namespace PagedDocument
