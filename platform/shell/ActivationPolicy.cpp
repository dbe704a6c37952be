/*
 * Keeps the task bar entries of managed windows in step with one process-wide policy, which an
 * event filter evaluates anew at each show.
 */
#include "platform/shell/ActivationPolicy.h"

#include "platform/shell/StatusItem.h"
#include "platform/shell/TaskbarEntry.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace ActivationPolicy {

namespace {

Policy g_policy = Policy::Regular;

class ShowWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            TaskbarEntry::setSkipsTaskbar(static_cast<QWidget *>(watched), windowSkipsTaskbar());
        return false;
    }
};

} // namespace

void setActivationPolicy(Policy policy)
{
    // Only stores the value: a window already on screen follows it at its next show.
    g_policy = policy;
}

Policy activationPolicy()
{
    return g_policy;
}

bool windowSkipsTaskbar()
{
    return g_policy == Policy::Accessory && StatusItem::sharedInstance().hasTrayIcon();
}

void manageWindow(QWidget *window)
{
    // The window owns its watcher, which is deleted with it. A visible window has had its show
    // event already, hence the direct call.
    window->installEventFilter(new ShowWatcher(window));
    if (window->isVisible())
        TaskbarEntry::setSkipsTaskbar(window, windowSkipsTaskbar());
}

} // namespace ActivationPolicy
