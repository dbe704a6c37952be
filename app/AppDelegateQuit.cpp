// Saving, and the decision to quit.
#include "app/AppDelegate.h"

#include "platform/foundation/Log.h"
#include "platform/recordstore/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A free function has no tr() of its own, so the translation context is named here and has to
// match the one in the translation files.
QString translated(const char *text)
{
    return QCoreApplication::translate("AppDelegate", text);
}

} // namespace

// A failed commit is only logged, and the save still goes ahead with what the context holds. A
// failed save is shown to the user but not returned, so a caller that must know the outcome has to
// check the context afterwards, as applicationShouldTerminate() does.
void AppDelegate::saveAction(QObject *)
{
    if (!m_managedObjectContext)
        return;
    if (!m_managedObjectContext->commitEditing())
        Log::write(QStringLiteral("%1:%2 unable to commit editing before saving")
                       .arg(QStringLiteral("AppDelegate"), QStringLiteral("saveAction:")));
    if (!m_managedObjectContext->hasChanges())
        return;
    StoreError error;
    if (!m_managedObjectContext->save(&error))
        Application::shared().presentError(error.description());
}

ApplicationDelegate::TerminateReply
AppDelegate::applicationShouldTerminate(Application &application)
{
    // When this save succeeds and leaves no changes, the checks below end in quitting at once. If
    // changes remain, the save is tried again, this time with its result deciding the reply.
    saveAction(this);
    if (!m_managedObjectContext)
        return TerminateReply::TerminateNow;
    // Stricter than saveAction(): an edit that cannot be committed stops the quit.
    if (!m_managedObjectContext->commitEditing()) {
        Log::write(
            QStringLiteral("%1:%2 unable to commit editing to terminate")
                .arg(QStringLiteral("AppDelegate"), QStringLiteral("applicationShouldTerminate:")));
        return TerminateReply::TerminateCancel;
    }
    if (!m_managedObjectContext->hasChanges())
        return TerminateReply::TerminateNow;
    StoreError error;
    if (m_managedObjectContext->save(&error))
        return TerminateReply::TerminateNow;
    // A true result from presentError() cancels the quit without a further question; only a false
    // one leads to the alert.
    if (application.presentError(error.description()))
        return TerminateReply::TerminateCancel;

    QMessageBox alert(QMessageBox::Warning, QCoreApplication::applicationName(),
                      translated("Could not save changes while quitting. Quit anyway?"),
                      QMessageBox::NoButton, m_window);
    alert.setInformativeText(translated(
        "Quitting now will lose any changes you have made since the last successful save"));
    QPushButton *quitAnyway = alert.addButton(translated("Quit anyway"), QMessageBox::AcceptRole);
    QPushButton *cancel = alert.addButton(translated("Cancel"), QMessageBox::RejectRole);
    // Cancel answers both Enter and Escape, so unsaved changes are given up only by choosing the
    // other button.
    alert.setDefaultButton(cancel);
    alert.setEscapeButton(cancel);
    alert.exec();
    return alert.clickedButton() == quitAnyway ? TerminateReply::TerminateNow
                                               : TerminateReply::TerminateCancel;
}

// Returns nothing, so it can try once more to save but cannot stop the quit.
void AppDelegate::applicationWillTerminate()
{
    saveAction(this);
}
