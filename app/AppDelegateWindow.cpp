// The main window's delegate and its split view's delegate.
#include "app/AppDelegate.h"

#include "library/MasterViewController.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/recordstore/ManagedObjectContext.h"

#include <QEvent>

#include <algorithm>

namespace {

constexpr qreal kSidebarMinimumWidth = 150.0;
constexpr qreal kSidebarMaximumWidth = 200.0;

} // namespace

bool AppDelegate::windowShouldClose(Window &)
{
    if (Defaults::standard().boolForKey(QStringLiteral("quitWhenClosingEnabledKey"))) {
        Application::shared().terminate(this);
        return true;
    }
    // Hidden, not closed: the window comes back when the application is activated.
    Application::shared().hide(this);
    return false;
}

void AppDelegate::windowWillClose(Window &)
{
    Log::write(QStringLiteral("cerrando"));
}

UndoManager *AppDelegate::windowWillReturnUndoManager(Window &) const
{
    return m_managedObjectContext ? m_managedObjectContext->undoManager() : nullptr;
}

qreal AppDelegate::constrainMinCoordinate(SplitView &, qreal proposedMinimum, int)
{
    return std::max(proposedMinimum, kSidebarMinimumWidth);
}

qreal AppDelegate::constrainMaxCoordinate(SplitView &, qreal proposedMaximum, int)
{
    return std::min(proposedMaximum, kSidebarMaximumWidth);
}

void AppDelegate::resizeSubviewsWithOldSize(SplitView &splitView, QSize)
{
    if (!m_splitDelegateON)
        return;
    const QList<QWidget *> subviews = splitView.subviews();
    if (subviews.size() < 2) {
        splitView.adjustSubviews();
        return;
    }
    // The sidebar keeps its width; the notes pane takes every change of the window's width.
    const int divider = splitView.dividerThickness();
    const QRect sidebar = subviews[0]->geometry();
    const QSize size = splitView.size();
    subviews[0]->setGeometry(0, 0, sidebar.width(), size.height());
    subviews[1]->setGeometry(sidebar.width() + divider, subviews[1]->y(),
                             std::max(0, size.width() - divider - sidebar.width()), size.height());
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The notes pane is told each time it is about to come on screen.
    if (event->type() == QEvent::Show && m_masterViewController &&
        watched == m_masterViewController->view())
        m_masterViewController->viewWillAppear();
    return QObject::eventFilter(watched, event);
}
