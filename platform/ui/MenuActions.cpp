/*
 * Routes menu items to slots looked up by name in Qt's meta-object system. connectActions()
 * decides once which items get connected; afterwards a trigger goes through send() and an opening
 * menu through validate(). The validation object is captured as a plain pointer, so it has to live
 * as long as the target.
 */
#include "platform/ui/MenuActions.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace MenuActions {

namespace {

bool sendsToFirstResponder(const QAction *item)
{
    return item->property("firstResponder").toBool();
}

// The item's "selector" property, else its object name.
QByteArray slotName(const QAction *item)
{
    const QString selector = item->property("selector").toString();
    return (selector.isEmpty() ? item->objectName() : selector).toLatin1();
}

// Written without spaces, as in "addNote(QObject*)", because indexOfSlot() compares with
// normalized signatures.
QByteArray slotSignature(const QAction *item)
{
    return slotName(item) + "(QObject*)";
}

void send(QAction *item, QObject *target)
{
    const QByteArray name = slotName(item);
    if (sendsToFirstResponder(item)) {
        if (QWidget *focus = QApplication::focusWidget())
            QMetaObject::invokeMethod(focus, name.constData());
        return;
    }
    QMetaObject::invokeMethod(target, name.constData(), Q_ARG(QObject *, item));
}

} // namespace

int tag(const QAction *item)
{
    return item ? item->property("tag").toInt() : 0;
}

bool targetHandles(const QObject *target, const QAction *item)
{
    return target && item && !slotName(item).isEmpty() &&
           target->metaObject()->indexOfSlot(slotSignature(item).constData()) >= 0;
}

void validate(QMenu *menu, QObject *target, MenuItemValidation *validation)
{
    // Items the target has no slot for keep the enabled state they had.
    for (QAction *item : menu->actions()) {
        if (QMenu *submenu = item->menu())
            validate(submenu, target, validation);
        else if (validation && targetHandles(target, item))
            item->setEnabled(validation->validateMenuItem(item));
    }
}

// Call this once per owner and target: lambda connections are not deduplicated, so a second call
// would make each connected item fire twice.
void connectActions(QWidget *owner, QObject *target, MenuItemValidation *validation)
{
    const QPointer<QObject> guardedTarget = target;
    for (QAction *item : owner->findChildren<QAction *>()) {
        // First-responder items skip the slot check, since the widget that receives them is known
        // only when they are triggered.
        if (item->menu() || (!sendsToFirstResponder(item) && !targetHandles(target, item)))
            continue;
        QObject::connect(item, &QAction::triggered, target, [item, guardedTarget] {
            if (guardedTarget)
                send(item, guardedTarget);
        });
    }
    for (QMenu *menu : owner->findChildren<QMenu *>()) {
        QObject::connect(menu, &QMenu::aboutToShow, target, [menu, guardedTarget, validation] {
            if (guardedTarget)
                validate(menu, guardedTarget, validation);
        });
    }
}

} // namespace MenuActions
