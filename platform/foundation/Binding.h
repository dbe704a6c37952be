#pragma once

#include "platform/foundation/Editor.h"
#include "platform/foundation/ValueTransformer.h"

#include <QList>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

struct BindingOptions {
    // The transformer to use; when null, the one registered under `valueTransformerName`.
    std::shared_ptr<const ValueTransformer> valueTransformer;
    QString valueTransformerName;
    // Every change of the control's value is written at once, not when editing ends or the
    // owner commits pending edits.
    bool continuouslyUpdatesValue = false;

    static BindingOptions transformer(std::shared_ptr<const ValueTransformer> transformer)
    {
        BindingOptions options;
        options.valueTransformer = std::move(transformer);
        return options;
    }
    static BindingOptions transformerNamed(const QString &name)
    {
        BindingOptions options;
        options.valueTransformerName = name;
        return options;
    }
};

// How a control whose value is not a property shows and gives its value. `write` receives
// the value as the transformer gives it (attributed text included).
struct BindingControlAccess {
    std::function<QVariant(const QObject *control)> read;
    std::function<void(QObject *control, const QVariant &value)> write;
};

// What a binding is bound to.
struct BindingInfo {
    QPointer<QObject> observedObject;
    QString observedKeyPath;
    BindingOptions options;
};

// Keeps one property of a control (the target) showing the value at a key path of an
// observed object, through an optional value transformer, and writes the control's edits
// back. The binding named "value" drives the control's user property; any other name drives
// the property of that name. An attributed text shown in a property that is not attributed
// shows as its plain string, and a font set over the whole text becomes the control's font.
//
// Edits reach the binding from the control's side (controlValueDidChange); they are kept as
// a pending edit until editing ends, the owner commits pending edits (the binding is an
// Editor and registers with the edited object's context while it holds one), or the object
// at the key path changes (the edit then goes to the object it was made on). A binding is a
// child of its target and goes away with it.
class Binding : public QObject, public Editor {
    Q_OBJECT
public:
    // Binds `binding` of `target`, replacing an earlier binding of that name. Null (and a log
    // line) when the target has no such property.
    static Binding *bind(QObject *target, const QString &binding, QObject *observed,
                         const QString &keyPath, const BindingOptions &options = {});
    // The same for a control whose value is reached through `access`.
    static Binding *bind(QObject *target, const QString &binding,
                         const BindingControlAccess &access, QObject *observed,
                         const QString &keyPath, const BindingOptions &options = {});
    static void unbind(QObject *target, const QString &binding);
    static Binding *find(const QObject *target, const QString &binding);
    // The information of a bound binding, nothing when it is not bound.
    static std::optional<BindingInfo> infoForBinding(const QObject *target, const QString &binding);

    // Writes `value` back through `binding` of `control`: reversed through the binding's
    // transformer when it allows that (else a warning and the value as it is), then set at
    // the observed key path unless the value there is equal (none over none included).
    // `method` names the caller in the log lines.
    static void propagateValue(QObject *control, const QVariant &value, const QString &binding,
                               const QString &method);

    ~Binding() override;

    QString name() const { return m_name; }
    QObject *target() const { return m_target; }
    const BindingInfo &info() const { return m_info; }
    // Invalid for a binding made with a control access.
    QMetaProperty targetProperty() const { return m_property; }
    // The options' transformer, else the one registered under their name; null without.
    std::shared_ptr<const ValueTransformer> valueTransformer() const;

    // The control's side: the user changed the control's value / stopped editing it.
    void controlValueDidChange();
    void controlDidEndEditing();
    // Whether the control holds a value not yet written back.
    bool hasPendingEdit() const;

    bool commitEditing() override;
    void discardEditing() override;

    // Shows the value at the key path in the control again.
    void refresh();

private:
    Binding(QObject *target, const QString &name, const QMetaProperty &property,
            const BindingControlAccess &access);
    static Binding *create(QObject *target, const QString &binding, const QMetaProperty &property,
                           const BindingControlAccess &access, QObject *observed,
                           const QString &keyPath, const BindingOptions &options);

    void observeKeyPath();
    void keyPathChanged();
    void showValue(const QVariant &modelValue);
    QVariant controlValue() const;
    void writeBack(QObject *leafOwner);
    QVariant reverseTransformed(const QVariant &value, const QString &method) const;
    void beginEditing();
    void endEditing();
    QObject *leafOwner() const;

    QObject *m_target;
    QString m_name;
    QMetaProperty m_property;
    BindingControlAccess m_access;
    BindingInfo m_info;
    QStringList m_keys;
    // The observations along the key path, one per key; rebuilt when a step changes.
    std::vector<std::unique_ptr<QObject>> m_observations;
    // The object that holds the last key, as of the last time the path was followed.
    QPointer<QObject> m_leafOwner;
    bool m_hadLeafOwner = false;
    // What the binding last put into the control, to tell the user's edits from it.
    QVariant m_shownValue;
    // The transformer last gave attributed text.
    bool m_showsAttributedText = false;
    bool m_pending = false;
    bool m_showing = false;
    bool m_writing = false;
    // The object whose context this binding is registered with as an editor.
    QPointer<QObject> m_editingObject;
};
