/*
 * Holds a page layout and printer name shared by the whole process, which can be applied to a
 * printer and read back from one.
 */
#include "platform/ui/PrintSettings.h"

#include <QLocale>
#include <QPagedPaintDevice>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// 20 mm all round: room for a printer's unprintable border and a comfortable page.
const QMarginsF kDefaultMargins(20, 20, 20, 20);

QPageSize defaultPaper()
{
    // Without a default printer that reports a valid page size, the locale decides: US
    // measurements give Letter, others A4.
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (!printer.isNull() && printer.defaultPageSize().isValid())
        return printer.defaultPageSize();
    return QPageSize(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                : QPageSize::A4);
}

} // namespace

PrintSettings &PrintSettings::shared()
{
    static PrintSettings settings(QPageLayout(defaultPaper(), QPageLayout::Portrait,
                                              kDefaultMargins, QPageLayout::Millimeter));
    return settings;
}

PrintSettings::PrintSettings(const QPageLayout &pageLayout, const QString &printerName)
    : m_pageLayout(pageLayout), m_printerName(printerName)
{}

void PrintSettings::applyTo(QPrinter &printer) const
{
    if (!m_printerName.isEmpty())
        printer.setPrinterName(m_printerName);
    // The cast selects the QPagedPaintDevice overload; without it this function would call itself
    // endlessly. The layout follows the name so that it lands on the chosen printer.
    applyTo(static_cast<QPagedPaintDevice &>(printer));
}

void PrintSettings::applyTo(QPagedPaintDevice &device) const
{
    device.setPageLayout(m_pageLayout);
}

void PrintSettings::takeFrom(const QPrinter &printer)
{
    m_pageLayout = printer.pageLayout();
    // Output to a PDF file updates the layout but keeps the printer name remembered earlier.
    if (printer.outputFormat() == QPrinter::NativeFormat)
        m_printerName = printer.printerName();
}
