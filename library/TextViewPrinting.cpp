#include "library/TextViewPrinting.h"

#include "library/PagedDocument.h"
#include "platform/text/DocumentLayout.h"
#include "platform/text/ExactText.h"
#include "platform/text/TextView.h"
#include "platform/ui/PrintSettings.h"

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace TextViewPrinting {

std::unique_ptr<QTextDocument> printableCopy(const TextView &view)
{
    const QTextDocument *source = view.document();
    std::unique_ptr<QTextDocument> copy(source->clone());
    copy->setUndoRedoEnabled(false);
    copy->setDefaultFont(source->defaultFont());
    copy->setDefaultTextOption(source->defaultTextOption());
    // A line broken for display is one line on paper: each display break gives its place back
    // to the character it stands in for, so positions stay.
    const QString text = view.string();
    QTextCursor cursor(copy.get());
    for (QTextBlock from = source->begin(); from.isValid(); from = from.next()) {
        if (!ExactText::followsDisplayBreak(from))
            continue;
        const int replaced = from.position() - 1;
        cursor.setPosition(replaced);
        cursor.setPosition(replaced + 1, QTextCursor::KeepAnchor);
        cursor.insertText(QString(text[replaced]), QTextCharFormat());
    }
    // The view draws its attribute runs as formats of each block's layout, which a clone does
    // not carry; a block not shown yet gets them now. Those of the blocks of a line broken for
    // display, and of the characters its breaks stand in for, go to the line.
    const auto *layout = dynamic_cast<const DocumentLayout *>(source->documentLayout());
    QList<QTextLayout::FormatRange> line;
    QTextBlock to = copy->begin();
    for (QTextBlock from = source->begin(); from.isValid() && to.isValid(); from = from.next()) {
        const int offset = from.position() - to.position();
        for (QTextLayout::FormatRange range :
             layout ? layout->formatsOf(from) : from.layout()->formats()) {
            range.start += offset;
            line.append(range);
        }
        const QTextBlock next = from.next();
        if (next.isValid() && ExactText::followsDisplayBreak(next)) {
            const int replaced = next.position() - 1;
            const QTextCharFormat format =
                layout ? layout->characterFormat(replaced) : QTextCharFormat();
            if (!format.isEmpty())
                line.append({replaced - to.position(), 1, format});
            continue;
        }
        if (!line.isEmpty())
            to.layout()->setFormats(line);
        line.clear();
        to = to.next();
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
