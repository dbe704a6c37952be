#pragma once

#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;
class QPrinter;

// The print settings the application shares: the printer, the paper, its orientation and
// margins. Printing starts from them and keeps what its print panel chose; a copy may be
// changed freely without touching them.
class PrintSettings {
public:
    // The shared settings, made on first use from the default printer's paper, or from the
    // locale's (US Letter where the locale measures in US units, else A4).
    static PrintSettings &shared();

    explicit PrintSettings(const QPageLayout &pageLayout, const QString &printerName = {});

    QPageLayout pageLayout() const { return m_pageLayout; }
    void setPageLayout(const QPageLayout &pageLayout) { m_pageLayout = pageLayout; }
    QPageSize paperSize() const { return m_pageLayout.pageSize(); }

    // Empty for the system's default printer.
    QString printerName() const { return m_printerName; }
    void setPrinterName(const QString &name) { m_printerName = name; }

    // Gives a printer these settings (its printer and page layout).
    void applyTo(QPrinter &printer) const;
    // Gives a PDF writer or another paged device the page layout.
    void applyTo(QPagedPaintDevice &device) const;
    // Keeps the printer and page layout a print panel chose.
    void takeFrom(const QPrinter &printer);

    friend bool operator==(const PrintSettings &a, const PrintSettings &b)
    {
        return a.m_pageLayout.isEquivalentTo(b.m_pageLayout) &&
               a.m_pageLayout.orientation() == b.m_pageLayout.orientation() &&
               a.m_printerName == b.m_printerName;
    }

private:
    QPageLayout m_pageLayout;
    QString m_printerName;
};
