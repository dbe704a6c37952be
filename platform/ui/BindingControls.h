#pragma once

#include "platform/foundation/Binding.h"

#include <QList>
#include <QString>

class QWidget;

// The widget side of bindings: how a control class shows and gives its value, edits of text
// controls reaching their binding, and bindings declared in interface files.
//
// A binding is declared on a widget with dynamic properties:
//   "binding_<name>"             the key path, from the interface's owner ("selectedNote.noteText")
//   "binding_<name>_transformer" the value transformer's name (optional)
//   "binding_<name>_continuous"  true to write every edit at once (optional)
// where <name> is the binding's name, "value" for the control's value.
namespace BindingControls {

// Controls of `className` (and of classes derived from it) show and give the value of their
// "value" binding through `access` instead of their user property.
void registerValueAccess(const QString &className, const BindingControlAccess &access);
void unregisterValueAccess(const QString &className);

// Binds like Binding::bind, through the registered access when there is one. When the control
// has an edit signal (textDidChange(), textEdited(QString) or textChanged()), its edits become
// the binding's pending edit and editing ends when the control loses the focus to another
// widget of the window.
Binding *bind(QWidget *control, const QString &binding, QObject *observed, const QString &keyPath,
              const BindingOptions &options = {});

// Sets up every binding declared on `root` and on the widgets under it, observing `owner`.
QList<Binding *> bindDeclaredBindings(QWidget *root, QObject *owner);

} // namespace BindingControls
