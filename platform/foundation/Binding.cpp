/*
 * Ties a value of a control to the value at a dotted key path, in both directions. Changes of the
 * model come in through the observations to keyPathChanged, which shows them by way of refresh and
 * showValue; edits come in through controlValueDidChange and go out through writeBack. m_showing
 * and m_writing keep each direction from setting off the other, and m_shownValue is the reference
 * by which an edit is recognised. observeKeyPath must have run before anything is shown or
 * written, because it finds the object that holds the last key.
 */
#include "platform/foundation/Binding.h"

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/BindingKeyValue.h"
#include "platform/foundation/Log.h"

#include <QFont>

namespace {

const QString valueBindingName = QStringLiteral("value");

// The name "value" goes straight to the user property, even when the class also declares another
// property called value. An unknown name gives an invalid property, which bind reports.
QMetaProperty propertyForBinding(const QObject *target, const QString &binding)
{
    const QMetaObject *meta = target->metaObject();
    if (binding == valueBindingName)
        return meta->userProperty();
    const int index = meta->indexOfProperty(binding.toUtf8().constData());
    return index >= 0 ? meta->property(index) : QMetaProperty();
}

// Equal values, and none over none, are not written again.
bool needsWrite(const QVariant &current, const QVariant &value)
{
    // None is settled before the values are compared, so two forms of none that differ under !=
    // still count as equal: none over none gives false, none over "a" gives true.
    const bool currentNone = ValueTransformer::isNone(current);
    const bool valueNone = ValueTransformer::isNone(value);
    if (currentNone || valueNone)
        return currentNone != valueNone;
    return current != value;
}

} // namespace

// Being a child of the target is also what lets find locate the binding.
Binding::Binding(QObject *target, const QString &name, const QMetaProperty &property,
                 const BindingControlAccess &access)
    : QObject(target), m_target(target), m_name(name), m_property(property), m_access(access)
{}

// Also runs through unbind and when the same name is bound again, so an edit still pending then is
// not written.
Binding::~Binding()
{
    // The target is already going away here, so a pending edit cannot be read any more.
    endEditing();
}

Binding *Binding::bind(QObject *target, const QString &binding, QObject *observed,
                       const QString &keyPath, const BindingOptions &options)
{
    const QMetaProperty property = propertyForBinding(target, binding);
    if (!property.isValid() || !property.isWritable()) {
        Log::write(QStringLiteral("Cannot bind \"%1\": %2 has no writable property for it")
                       .arg(binding, QString::fromUtf8(target->metaObject()->className())));
        return nullptr;
    }
    return create(target, binding, property, {}, observed, keyPath, options);
}

Binding *Binding::bind(QObject *target, const QString &binding, const BindingControlAccess &access,
                       QObject *observed, const QString &keyPath, const BindingOptions &options)
{
    return create(target, binding, {}, access, observed, keyPath, options);
}

Binding *Binding::create(QObject *target, const QString &binding, const QMetaProperty &property,
                         const BindingControlAccess &access, QObject *observed,
                         const QString &keyPath, const BindingOptions &options)
{
    // The earlier binding has to go first: find returns the first child with the name, and two of
    // them would both drive the control.
    unbind(target, binding);
    auto *result = new Binding(target, binding, property, access);
    result->m_info = {observed, keyPath, options};
    // "document.title" gives two keys. Splitting an empty path would give one empty key, so it is
    // turned into no keys, which the users of m_keys.last() test for.
    result->m_keys = keyPath.isEmpty() ? QStringList() : keyPath.split(u'.');
    // Binding goes on without the transformer. The name is looked up again at each use, so values
    // pass unchanged until one is registered under it.
    if (!options.valueTransformer && !options.valueTransformerName.isEmpty() &&
        !ValueTransformerRegistry::valueTransformerForName(options.valueTransformerName))
        Log::write(QStringLiteral("No value transformer named \"%1\" for binding \"%2\"")
                       .arg(options.valueTransformerName, binding));
    // Sets m_leafOwner, from which refresh reads.
    result->observeKeyPath();
    result->refresh();
    return result;
}

void Binding::unbind(QObject *target, const QString &binding)
{
    delete find(target, binding);
}

Binding *Binding::find(const QObject *target, const QString &binding)
{
    if (!target)
        return nullptr;
    // Direct children only, so a binding of the same name on a nested control is not taken for
    // this one.
    for (Binding *candidate : target->findChildren<Binding *>(Qt::FindDirectChildrenOnly)) {
        if (candidate->m_name == binding)
            return candidate;
    }
    return nullptr;
}

std::optional<BindingInfo> Binding::infoForBinding(const QObject *target, const QString &binding)
{
    if (const Binding *found = find(target, binding))
        return found->m_info;
    return std::nullopt;
}

QVariant Binding::reverseTransformed(const QVariant &value, const QString &method) const
{
    const auto transformer = valueTransformer();
    if (!transformer)
        return value;
    if (transformer->allowsReverseTransformation())
        return transformer->reverseTransformedValue(value);
    Log::write(QStringLiteral("WARNING: binding \"%1\" has value transformer, but it doesn't "
                              "allow reverse transformations in %2")
                   .arg(m_name, method));
    return value;
}

std::shared_ptr<const ValueTransformer> Binding::valueTransformer() const
{
    if (m_info.options.valueTransformer)
        return m_info.options.valueTransformer;
    if (m_info.options.valueTransformerName.isEmpty())
        return nullptr;
    return ValueTransformerRegistry::valueTransformerForName(m_info.options.valueTransformerName);
}

// Writes the value passed in, not the one the control holds, and follows the full key path from
// the observed object instead of using m_leafOwner.
void Binding::propagateValue(QObject *control, const QVariant &value, const QString &binding,
                             const QString &method)
{
    Binding *bound = find(control, binding);
    if (!bound)
        return;
    const QVariant newValue = bound->reverseTransformed(value, method);
    QObject *observed = bound->m_info.observedObject;
    if (!observed) {
        Log::write(QStringLiteral("ERROR: NSObservedObjectKey was nil for binding \"%1\" in %2")
                       .arg(binding, method));
        return;
    }
    const QString &keyPath = bound->m_info.observedKeyPath;
    if (keyPath.isEmpty()) {
        Log::write(QStringLiteral("ERROR: NSObservedKeyPathKey was nil for binding \"%1\" in %2")
                       .arg(binding, method));
        return;
    }
    if (!needsWrite(KeyValueCoding::valueForKeyPath(observed, keyPath), newValue))
        return;
    // The control already shows what is written; showing it again would only disturb it.
    bound->m_writing = true;
    KeyValueCoding::setValueForKeyPath(observed, newValue, keyPath);
    bound->m_writing = false;
    bound->m_pending = false;
    // The control's present value becomes the reference, so hasPendingEdit does not take it for an
    // edit.
    bound->m_shownValue = bound->controlValue();
}

// For a path a.b.c this observes a on the observed object, b on the object that a gives and c on
// the object that b gives. A null object on the way ends the walk with no leaf owner; the keys
// before it stay observed, so the path is followed again when an object appears there.
void Binding::observeKeyPath()
{
    m_observations.clear();
    QObject *object = m_info.observedObject;
    for (qsizetype i = 0; object && i < m_keys.size(); ++i) {
        // A key that cannot be observed gives null and is left out. The walk continues past it,
        // but its own changes go unnoticed.
        if (auto observation =
                KeyValueCoding::observe(object, m_keys[i], [this] { keyPathChanged(); }))
            m_observations.push_back(std::move(observation));
        if (i + 1 == m_keys.size())
            break;
        object = KeyValueCoding::objectValue(KeyValueCoding::valueForKey(object, m_keys[i]));
    }
    m_leafOwner = object;
    // A QPointer becomes null when its object is destroyed. This flag still tells a lost owner
    // from one that was never there.
    m_hadLeafOwner = object != nullptr;
}

// Follows the path again without touching the observations or m_leafOwner, so that keyPathChanged
// can compare the new owner with the old.
QObject *Binding::leafOwner() const
{
    QObject *object = m_info.observedObject;
    for (qsizetype i = 0; object && i + 1 < m_keys.size(); ++i)
        object = KeyValueCoding::objectValue(KeyValueCoding::valueForKey(object, m_keys[i]));
    return m_keys.isEmpty() ? nullptr : object;
}

void Binding::keyPathChanged()
{
    if (m_writing)
        return;
    QObject *oldOwner = m_leafOwner;
    const bool hadOwner = m_hadLeafOwner;
    QObject *newOwner = leafOwner();
    // The second test catches a destroyed owner: the old pointer is then null and may equal a null
    // new owner, while hadOwner is still true.
    if (newOwner != oldOwner || hadOwner != (oldOwner != nullptr)) {
        // Asked before anything else changes, as writeBack and showValue both reset what the
        // answer rests on.
        const bool pending = hasPendingEdit();
        // An edit belongs to the object it was made on (and is lost with it); one made while
        // there was none goes to the object that now appears.
        if (pending && oldOwner)
            writeBack(oldOwner);
        endEditing();
        observeKeyPath();
        // Testing hadOwner keeps an edit made on a destroyed object from landing on its successor.
        // Returning here leaves the edit in the control instead of showing the new object's value.
        if (pending && !hadOwner && newOwner) {
            writeBack(newOwner);
            return;
        }
    } else if (m_pending) {
        // Changed elsewhere (a rollback, a merged import): that value replaces the edit.
        m_pending = false;
        endEditing();
    }
    refresh();
}

void Binding::refresh()
{
    // Without an owner an invalid value is shown, which still passes through the transformer.
    QObject *owner = m_leafOwner;
    showValue(owner && !m_keys.isEmpty() ? KeyValueCoding::valueForKey(owner, m_keys.last())
                                         : QVariant());
}

void Binding::showValue(const QVariant &modelValue)
{
    QVariant value = modelValue;
    if (const auto transformer = valueTransformer())
        value = transformer->transformedValue(value);
    m_showsAttributedText = value.metaType() == QMetaType::fromType<AttributedString>();
    if (m_access.write) {
        // The control may report this write as a change; the flag makes controlValueDidChange
        // ignore it.
        m_showing = true;
        m_access.write(m_target, value);
        m_showing = false;
        m_pending = false;
        // Read back because a control may adjust what it is given. If one limited to 100 receives
        // 150, it holds 100, and keeping 150 here would look like an edit by the user.
        m_shownValue = controlValue();
        return;
    }
    const QMetaType propertyType = m_property.metaType();
    if (value.metaType() == QMetaType::fromType<AttributedString>() &&
        propertyType != QMetaType::fromType<AttributedString>()) {
        const auto text = value.value<AttributedString>();
        const QVariant font = text.attributeOverWholeString(AttributedString::FontAttributeName);
        if (font.isValid() && m_target->metaObject()->indexOfProperty("font") >= 0 &&
            m_target->property("font") != font)
            m_target->setProperty("font", font);
        value = text.string();
    }
    m_showing = true;
    // A property that already has the value is left alone. An invalid value is written regardless,
    // which resets a resettable property.
    if (m_property.read(m_target) != value || !value.isValid())
        m_property.write(m_target, value);
    m_showing = false;
    m_pending = false;
    m_shownValue = controlValue();
}

QVariant Binding::controlValue() const
{
    return m_access.read ? m_access.read(m_target) : m_property.read(m_target);
}

// The comparison also finds a change that the control did not report.
bool Binding::hasPendingEdit() const
{
    return m_pending || controlValue() != m_shownValue;
}

void Binding::controlValueDidChange()
{
    if (m_showing || m_writing)
        return;
    // Here no editor is registered, as the edit does not wait. Without an owner nothing is
    // written, but the control then differs from m_shownValue and so still counts as pending.
    if (m_info.options.continuouslyUpdatesValue) {
        writeBack(m_leafOwner);
        return;
    }
    m_pending = true;
    beginEditing();
}

void Binding::controlDidEndEditing()
{
    if (hasPendingEdit())
        writeBack(m_leafOwner);
    endEditing();
}

// Leaves the editor registration in place, unlike controlDidEndEditing, since editing may go on
// after a commit.
bool Binding::commitEditing()
{
    if (hasPendingEdit())
        writeBack(m_leafOwner);
    return true;
}

void Binding::discardEditing()
{
    m_pending = false;
    endEditing();
    refresh();
}

void Binding::writeBack(QObject *owner)
{
    // Returns before the pending state is cleared, so an edit made without an owner is kept for
    // the object that appears later.
    if (!owner || m_keys.isEmpty())
        return;
    QVariant value = controlValue();
    // A control that shows attributed text as a plain string gives it back as attributed text,
    // which is what the transformer reverses.
    const auto transformer = valueTransformer();
    const bool attributed =
        m_showsAttributedText || (transformer && transformer->transformedValueClass() ==
                                                     QMetaType::fromType<AttributedString>());
    if (attributed && value.metaType() == QMetaType::fromType<QString>())
        value = QVariant::fromValue(AttributedString(value.toString()));
    value = reverseTransformed(value, QStringLiteral("Binding::commitEditing"));
    if (needsWrite(KeyValueCoding::valueForKey(owner, m_keys.last()), value)) {
        // Keeps the model's notification of this write from reaching showValue. The control goes
        // on showing what the user entered, even if the model stores it in another form.
        m_writing = true;
        KeyValueCoding::setValueForKey(owner, value, m_keys.last());
        m_writing = false;
    }
    m_pending = false;
    m_shownValue = controlValue();
}

void Binding::beginEditing()
{
    // Registers once per edit: further changes find m_editingObject already set.
    if (m_editingObject || !m_leafOwner || m_keys.isEmpty())
        return;
    if (const auto *accessor = KeyValueCoding::accessorFor(m_leafOwner, m_keys.last())) {
        m_editingObject = m_leafOwner;
        accessor->objectDidBeginEditing(m_editingObject, this);
    }
}

void Binding::endEditing()
{
    QObject *object = m_editingObject;
    // Cleared before the accessor is called, so a nested call finds nothing to end. The object is
    // remembered apart from m_leafOwner because the path may lead elsewhere by the time editing
    // ends.
    m_editingObject = nullptr;
    if (!object)
        return;
    if (const auto *accessor = KeyValueCoding::accessorFor(object, m_keys.last()))
        accessor->objectDidEndEditing(object, this);
}
