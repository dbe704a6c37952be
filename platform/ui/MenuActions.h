#pragma once

#include <QList>

class QAction;
class QMenu;
class QObject;
class QWidget;

// Enables and check-marks menu items each time their menu opens.
class MenuItemValidation {
public:
    virtual ~MenuItemValidation() = default;
    // Sets the item's state; false disables it.
    virtual bool validateMenuItem(QAction *item) = 0;
};

// Menu items from an interface file, sent to their target by name: an item named "addNote"
// (or whose "selector" property is "addNote") calls the target's slot addNote(QObject *sender)
// with the item as sender. An item whose
// "firstResponder" property is true calls the slot of that name, without arguments, on the
// widget with the keyboard focus (cut, copy, paste, selectAll) when it has one.
namespace MenuActions {

// The item's "tag" property; 0 when it has none.
int tag(const QAction *item);

// Connects every action among `owner`'s children whose target slot exists, and validates the
// items of every menu below `owner` when that menu is about to show.
void connectActions(QWidget *owner, QObject *target, MenuItemValidation *validation);

// Validates the items of `menu` (and of its submenus) now.
void validate(QMenu *menu, QObject *target, MenuItemValidation *validation);

// Whether `target` has the slot an item of that name calls.
bool targetHandles(const QObject *target, const QAction *item);

} // namespace MenuActions
