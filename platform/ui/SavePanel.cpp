/*
 * Runs one save dialog at a time and turns its end into a path and a response. The proposed name
 * is read when the sheet opens, so it has to be set before; the allowed type is read then and once
 * more when the dialog finishes.
 */
#include "platform/ui/SavePanel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

SavePanel::SavePanel(QObject *parent) : QObject(parent)
{}

SavePanel::~SavePanel()
{
    // The dialog's parent is the window, not this object. The guarded pointer is null if the
    // window deleted it first.
    delete m_dialog;
}

void SavePanel::setAllowedFileType(const QString &extension, const QString &description)
{
    m_extension = extension;
    m_description = description;
}

void SavePanel::beginSheetModalForWindow(QWidget *window, std::function<void(Response)> completion)
{
    // A completion passed while the panel is up is dropped without being called.
    if (m_dialog)
        return;
    m_path.clear();
    m_completion = std::move(completion);
    auto *dialog = new QFileDialog(window ? window->window() : nullptr);
    m_dialog = dialog;
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowModality(Qt::WindowModal);
    if (!m_extension.isEmpty()) {
        dialog->setNameFilter(QStringLiteral("%1 (*.%2)").arg(m_description, m_extension));
        dialog->setDefaultSuffix(m_extension);
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog->setDirectory(QFileInfo(folder).isDir() ? folder : QDir::homePath());
    if (!m_proposedName.isEmpty())
        dialog->selectFile(m_extension.isEmpty() ? m_proposedName
                                                 : m_proposedName + QLatin1Char('.') + m_extension);
    connect(dialog, &QFileDialog::finished, this, &SavePanel::ended);
    dialog->open();
    emit shown();
}

void SavePanel::ended(int result)
{
    const QStringList files = m_dialog ? m_dialog->selectedFiles() : QStringList();
    if (m_dialog) {
        m_dialog->hide();
        m_dialog->deleteLater();
    }
    m_dialog = nullptr;
    Response response = result == QDialog::Accepted && !files.isEmpty() ? OK : Cancel;
    if (response == OK) {
        m_path = files.constFirst();
        // With "md" allowed, "notes.txt" becomes "notes.txt.md", while "notes.MD" stays as it is.
        const QString suffix = QLatin1Char('.') + m_extension;
        // A name typed with another extension keeps it and gets the allowed one after it.
        if (!m_extension.isEmpty() && !m_path.endsWith(suffix, Qt::CaseInsensitive))
            m_path += suffix;
    }
    // Emptied before the call, so the completion may show this panel again and store a new one.
    if (auto completion = std::exchange(m_completion, nullptr))
        completion(response);
}
