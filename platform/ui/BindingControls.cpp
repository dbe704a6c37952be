/*
 * Joins widgets to Binding objects. A registry keyed by class name says how a control shows and
 * gives its value; bind() consults it, lets Binding::bind make the binding, and attaches a tracker
 * that reports the control's edits and focus loss to that binding. bindDeclaredBindings() reads
 * the dynamic properties of a widget tree and sends each declaration through bind(). An access has
 * to be registered before the bind() call meant to use it, because the lookup happens only then.
 */
#include "platform/ui/BindingControls.h"

#include "platform/foundation/Log.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHash>
#include <QMetaMethod>
#include <QWidget>

namespace BindingControls {

namespace {

const QString declarationPrefix = QStringLiteral("binding_");
const QString transformerSuffix = QStringLiteral("_transformer");
const QString continuousSuffix = QStringLiteral("_continuous");

QHash<QString, BindingControlAccess> &valueAccess()
{
    static QHash<QString, BindingControlAccess> registry;
    return registry;
}

// Walks from the control's own class towards QObject, so the nearest registered class wins: an
// entry for "QPlainTextEdit" also serves TextView until "TextView" gets its own. The pointer leads
// into the hash and holds only until the next registration or removal.
const BindingControlAccess *accessFor(const QObject *control)
{
    for (const QMetaObject *meta = control->metaObject(); meta; meta = meta->superClass()) {
        const auto found = valueAccess().constFind(QString::fromUtf8(meta->className()));
        if (found != valueAccess().constEnd())
            return &*found;
    }
    return nullptr;
}

// Hands a text control's edits and the end of its editing to its binding.
class EditTracker : public QObject {
    Q_OBJECT
public:
    // Being a child of the binding, the tracker is deleted with it, which also ends the event
    // filter and the signal connection.
    EditTracker(QWidget *control, Binding *binding) : QObject(binding), m_binding(binding)
    {
        control->installEventFilter(this);
    }

public slots:
    void edited() { m_binding->controlValueDidChange(); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut) {
            // A menu or another window taking the focus for a while does not end editing.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                m_binding->controlDidEndEditing();
        }
        // The event is only observed; returning true would keep the control from handling its own
        // focus loss.
        return false;
    }

private:
    Binding *m_binding;
};

void trackEdits(QWidget *control, Binding *binding)
{
    const QMetaObject *meta = control->metaObject();
    // The first match wins and ends the search, so an edit is reported once even where a control
    // has several of these signals: TextView has both textDidChange() and the inherited
    // textChanged().
    for (const char *signature : {"textDidChange()", "textEdited(QString)", "textChanged()"}) {
        const int index = meta->indexOfSignal(signature);
        if (index < 0)
            continue;
        auto *tracker = new EditTracker(control, binding);
        const QMetaMethod edited =
            tracker->metaObject()->method(tracker->metaObject()->indexOfSlot("edited()"));
        // Connected through QMetaMethod because the signal is known only by name at run time;
        // edited() may drop the QString that textEdited carries.
        QObject::connect(control, meta->method(index), tracker, edited);
        return;
    }
}

} // namespace

void registerValueAccess(const QString &className, const BindingControlAccess &access)
{
    valueAccess().insert(className, access);
}

void unregisterValueAccess(const QString &className)
{
    valueAccess().remove(className);
}

Binding *bind(QWidget *control, const QString &binding, QObject *observed, const QString &keyPath,
              const BindingOptions &options)
{
    const BindingControlAccess *access =
        binding == QLatin1String("value") ? accessFor(control) : nullptr;
    Binding *result = access ? Binding::bind(control, binding, *access, observed, keyPath, options)
                             : Binding::bind(control, binding, observed, keyPath, options);
    if (result)
        trackEdits(control, result);
    return result;
}

QList<Binding *> bindDeclaredBindings(QWidget *root, QObject *owner)
{
    QList<Binding *> bindings;
    QList<QWidget *> widgets{root};
    widgets += root->findChildren<QWidget *>();
    for (QWidget *widget : std::as_const(widgets)) {
        for (const QByteArray &property : widget->dynamicPropertyNames()) {
            const QString name = QString::fromUtf8(property);
            // Companion properties share the prefix: without this test "binding_value_transformer"
            // would be taken for a binding called "value_transformer".
            if (!name.startsWith(declarationPrefix) || name.endsWith(transformerSuffix) ||
                name.endsWith(continuousSuffix))
                continue;
            const QString binding = name.mid(declarationPrefix.size());
            BindingOptions options;
            options.valueTransformerName =
                widget->property((name + transformerSuffix).toUtf8()).toString();
            options.continuouslyUpdatesValue =
                widget->property((name + continuousSuffix).toUtf8()).toBool();
            const QString keyPath = widget->property(property).toString();
            if (Binding *bound = bind(widget, binding, owner, keyPath, options))
                bindings.append(bound);
            else
                Log::write(QStringLiteral("The binding \"%1\" declared on %2 could not be made")
                               .arg(binding, widget->objectName()));
        }
    }
    return bindings;
}

} // namespace BindingControls

#include "BindingControls.moc"
