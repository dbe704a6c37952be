#pragma once

#include "platform/ui/PrintSettings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class QTextDocument;
class QWidget;

// Prints an HTML page to a PDF file, laid out off screen at the paper size of the print
// settings in force when it starts; the shared settings themselves stay as they are. The page
// is printed once the event loop runs again; an export started before the last one printed
// takes its place, and that one's file is not written.
class PdfExport : public QObject {
    Q_OBJECT
public:
    explicit PdfExport(QObject *parent = nullptr);
    ~PdfExport() override;

    // Lays `html` out and prints it to `path` soon after; `window` parents the progress panel.
    void start(const QString &html, const QString &path, QWidget *window);

    // The file of the export under way; empty when none is.
    QString exportPath() const { return m_exportPath; }
    // The page of the export under way, else null.
    const QTextDocument *page() const { return m_page.get(); }

signals:
    void exported(const QString &path);
    void failed(const QString &reason);

private:
    void pageDidFinishLoad();

    std::unique_ptr<QTextDocument> m_page;
    QString m_exportPath;
    PrintSettings m_settings;
    QPointer<QWidget> m_window;
    QTimer m_load;
};
