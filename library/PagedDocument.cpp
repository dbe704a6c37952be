#include "library/PagedDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextDocument>

namespace PagedDocument {

bool print(QTextDocument &document, QPagedPaintDevice &device, const Options &options)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // Laid out for the device, so that point sizes and the page's width are the device's; the
    // painter's origin is the top left of the page's margins.
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    layout->setPaintDevice(&device);
    const QRectF page(QPointF(0, 0),
                      device.pageLayout().paintRectPixels(device.logicalDpiX()).size());
    document.setDocumentMargin(0);
    document.setPageSize(page.size());

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, options.textColor);
    const int pages = document.pageCount();
    for (int index = 0; index < pages; ++index) {
        if (index > 0 && !device.newPage())
            return false;
        painter.save();
        painter.translate(0, -index * page.height());
        context.clip = page.translated(0, index * page.height());
        painter.setClipRect(context.clip);
        layout->draw(&painter, context);
        painter.restore();
        if (options.progress && !options.progress(index + 1, pages))
            return false;
    }
    return painter.end();
}

} // namespace PagedDocument
