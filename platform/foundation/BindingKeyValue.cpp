/*
 * Reads, writes and observes a value of a QObject by its name. Three routes are tried in a fixed
 * order: an accessor that handles the object and key, then a declared property, then a dynamic
 * property. Functions for a key path walk from object to object with the single-key functions and
 * act on the last key. Accessors sit in one list shared by the whole process, so adding or
 * removing one affects later lookups everywhere.
 */
#include "platform/foundation/BindingKeyValue.h"

#include "platform/foundation/Log.h"

#include <QEvent>
#include <QList>
#include <QMetaProperty>

// Empty defaults, so an accessor that keeps no track of editors need not override them.
void BindingKeyValueAccessor::objectDidBeginEditing(QObject *, Editor *) const
{}
void BindingKeyValueAccessor::objectDidEndEditing(QObject *, Editor *) const
{}

namespace {

// Built on first use, so an accessor can be registered while other static objects are still being
// initialised.
QList<std::shared_ptr<const BindingKeyValueAccessor>> &accessors()
{
    static QList<std::shared_ptr<const BindingKeyValueAccessor>> list;
    return list;
}

// Relays a change signal, a dynamic-property change or the object's end to a callback, and
// ends every connection it has when deleted.
class KeyObservation : public QObject {
    Q_OBJECT
public:
    KeyObservation(QObject *object, QByteArray key, std::function<void()> changed)
        : m_object(object), m_key(std::move(key)), m_changed(std::move(changed))
    {
        // The object's end counts as a change. QPointers to it are already null when this signal
        // arrives, so the callback sees it as gone.
        connect(object, &QObject::destroyed, this, &KeyObservation::fire);
    }
    ~KeyObservation() override
    {
        if (m_filtering && m_object)
            m_object->removeEventFilter(this);
    }

    // Used for dynamic properties only: they have no notify signal, and Qt announces their changes
    // with an event to the object.
    void filterDynamicProperty()
    {
        m_filtering = true;
        m_object->installEventFilter(this);
    }
    const std::function<void()> &callback() const { return m_changed; }

public slots:
    // Has to stay a slot without arguments, because observe looks it up as "fire()" in the
    // meta-object.
    void fire() { m_changed(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_object && event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == m_key)
            m_changed();
        // The event is only watched, so it still goes on to the object.
        return false;
    }

private:
    QObject *m_object;
    QByteArray m_key;
    std::function<void()> m_changed;
    bool m_filtering = false;
};

QMetaProperty declaredProperty(const QObject *object, const QString &key)
{
    const QMetaObject *meta = object->metaObject();
    const int index = meta->indexOfProperty(key.toUtf8().constData());
    return index >= 0 ? meta->property(index) : QMetaProperty();
}

} // namespace

namespace KeyValueCoding {

void addAccessor(std::shared_ptr<const BindingKeyValueAccessor> accessor)
{
    // Put in front, so where two accessors handle the same key, the one added last is used.
    accessors().prepend(std::move(accessor));
}

void removeAccessor(const BindingKeyValueAccessor *accessor)
{
    accessors().removeIf([&](const auto &entry) { return entry.get() == accessor; });
}

const BindingKeyValueAccessor *accessorFor(const QObject *object, const QString &key)
{
    if (!object)
        return nullptr;
    // The list keeps ownership; the pointer returned should not be held beyond removeAccessor.
    for (const auto &accessor : accessors()) {
        if (accessor->handles(object, key))
            return accessor.get();
    }
    return nullptr;
}

QObject *objectValue(const QVariant &value)
{
    // The flag also holds for pointers to QObject subclasses. A number or string in the middle of
    // a path fails the test and ends the walk.
    if (!value.isValid() || !(value.metaType().flags() & QMetaType::PointerToQObject))
        return nullptr;
    return value.value<QObject *>();
}

QVariant valueForKey(const QObject *object, const QString &key)
{
    if (!object)
        return {};
    if (const BindingKeyValueAccessor *accessor = accessorFor(object, key))
        return accessor->value(object, key);
    if (const QMetaProperty property = declaredProperty(object, key); property.isValid())
        return property.read(object);
    // A name that was never set gives an invalid QVariant.
    return object->property(key.toUtf8().constData());
}

QVariant valueForKeyPath(const QObject *object, const QString &keyPath)
{
    const QStringList keys = keyPath.split(u'.');
    // For a.b.c the loop follows a and b, and c is read after it. A path without dots skips the
    // loop, and an empty one still has a single, empty key, so last() has an element.
    for (qsizetype i = 0; i + 1 < keys.size(); ++i) {
        object = objectValue(valueForKey(object, keys[i]));
        if (!object)
            return {};
    }
    return valueForKey(object, keys.last());
}

bool setValueForKey(QObject *object, const QVariant &value, const QString &key)
{
    if (!object)
        return false;
    if (const BindingKeyValueAccessor *accessor = accessorFor(object, key)) {
        accessor->setValue(object, value, key);
        return true;
    }
    if (const QMetaProperty property = declaredProperty(object, key); property.isValid()) {
        // A refused write stops here, as setProperty below would only try the same declared
        // property again.
        if (property.write(object, value))
            return true;
        Log::write(QStringLiteral("Cannot set the value of \"%1\" on %2")
                       .arg(key, QString::fromUtf8(object->metaObject()->className())));
        return false;
    }
    // The result is ignored because setProperty returns false for dynamic properties even when it
    // stores the value. An invalid value removes the property.
    object->setProperty(key.toUtf8().constData(), value);
    return true;
}

bool setValueForKeyPath(QObject *object, const QVariant &value, const QString &keyPath)
{
    const QStringList keys = keyPath.split(u'.');
    for (qsizetype i = 0; i + 1 < keys.size(); ++i) {
        object = objectValue(valueForKey(object, keys[i]));
        if (!object)
            return false;
    }
    return setValueForKey(object, value, keys.last());
}

// The caller owns the result, and deleting it ends the observation. Null means that changes cannot
// be followed: there is no object, or the declared property has no notify signal.
std::unique_ptr<QObject> observe(QObject *object, const QString &key, std::function<void()> changed)
{
    if (!object)
        return nullptr;
    auto observation = std::make_unique<KeyObservation>(object, key.toUtf8(), std::move(changed));
    if (const BindingKeyValueAccessor *accessor = accessorFor(object, key)) {
        accessor->observe(object, key, observation.get(), observation->callback());
        return observation;
    }
    if (const QMetaProperty property = declaredProperty(object, key); property.isValid()) {
        if (!property.hasNotifySignal())
            return nullptr;
        // The notify signal is known only at run time, as a QMetaMethod, so the slot is needed in
        // the same form. Arguments the signal carries are dropped.
        const QMetaMethod fire =
            observation->metaObject()->method(observation->metaObject()->indexOfSlot("fire()"));
        QObject::connect(object, property.notifySignal(), observation.get(), fire);
        return observation;
    }
    // Works before the property exists too, since Qt sends the same event when a dynamic property
    // is added.
    observation->filterDynamicProperty();
    return observation;
}

} // namespace KeyValueCoding

#include "BindingKeyValue.moc"
