/*
 * Writes a failed save to the log, then opens a warning that deletes itself once closed, so the
 * caller has nothing to keep.
 */
#include "platform/ui/SaveErrorSheet.h"

#include "platform/foundation/Log.h"

#include <QMessageBox>

void presentSaveError(QWidget *window, const QString &description)
{
    Log::write(QStringLiteral("Could not save: %1").arg(description));
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Could not save"),
                                  description, QMessageBox::Ok, window);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}
