#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// A panel that asks where to save one file of one type, shown as a sheet on a window: the
// window takes no other input while it is up, and the call that shows it returns at once.
class SavePanel : public QObject {
    Q_OBJECT
public:
    enum Response { Cancel = 0, OK = 1 };

    explicit SavePanel(QObject *parent = nullptr);
    ~SavePanel() override;

    // The only extension the saved file may have ("md"), with a description for the filter.
    void setAllowedFileType(const QString &extension, const QString &description);
    QString allowedFileType() const { return m_extension; }
    // The name proposed in the name field, without the extension.
    void setNameFieldStringValue(const QString &name) { m_proposedName = name; }

    // Shows the panel on `window`; `completion` runs once, after the panel has gone, with
    // OK or Cancel. Showing it again while it is up does nothing.
    void beginSheetModalForWindow(QWidget *window, std::function<void(Response)> completion);

    // The chosen file, with the allowed extension; empty until the panel ended with OK.
    QString path() const { return m_path; }

    // The panel while it is shown, else null.
    QFileDialog *dialog() const { return m_dialog; }

signals:
    void shown();

private:
    void ended(int result);

    QString m_extension;
    QString m_description;
    QString m_proposedName;
    QString m_path;
    QPointer<QFileDialog> m_dialog;
    std::function<void(Response)> m_completion;
};
