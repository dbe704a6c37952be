#include "library/TextViewPrinting.h"

#include "library/PagedDocument.h"
#include "platform/text/TextView.h"
#include "platform/ui/PrintSettings.h"

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace TextViewPrinting {

std::unique_ptr<QTextDocument> printableCopy(const TextView &view)
{
    const QTextDocument *source = view.document();
    std::unique_ptr<QTextDocument> copy(source->clone());
    copy->setDefaultFont(source->defaultFont());
    copy->setDefaultTextOption(source->defaultTextOption());
    // The view draws its attribute runs as formats of each block's layout, which a clone does
    // not carry: hand them over block by block.
    QTextBlock to = copy->begin();
    for (QTextBlock from = source->begin(); from.isValid() && to.isValid();
         from = from.next(), to = to.next()) {
        const QList<QTextLayout::FormatRange> formats = from.layout()->formats();
        if (!formats.isEmpty())
            to.layout()->setFormats(formats);
    }
    copy->markContentsDirty(0, copy->characterCount());
    return copy;
}

bool printTo(const TextView &view, QPagedPaintDevice &device)
{
    const std::unique_ptr<QTextDocument> copy = printableCopy(view);
    PagedDocument::Options options;
    // The view's own text colour, unless it is as pale as paper.
    const QColor textColor = view.textColor();
    if (textColor.isValid() && textColor.lightness() < 200)
        options.textColor = textColor;
    return PagedDocument::print(*copy, device, options);
}

void print(TextView &view)
{
    auto printer = std::make_shared<QPrinter>();
    PrintSettings::shared().applyTo(*printer);
    auto *dialog = new QPrintDialog(printer.get(), view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<TextView> target = &view;
    QObject::connect(dialog, &QDialog::accepted, dialog, [printer, target] {
        PrintSettings::shared().takeFrom(*printer);
        if (target)
            printTo(*target, *printer);
    });
    dialog->open();
}

} // namespace TextViewPrinting
