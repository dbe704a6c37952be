#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class Editor;

// Reads, writes and observes values of objects by key, for bindings. A key names a Qt
// property (declared, or dynamic); objects whose values are kept by key rather than as
// properties (records) are served by a registered accessor. A key path joins keys with ".",
// each step but the last giving a QObject.
class BindingKeyValueAccessor {
public:
    virtual ~BindingKeyValueAccessor() = default;

    // True when this accessor serves `key` of `object`.
    virtual bool handles(const QObject *object, const QString &key) const = 0;
    virtual QVariant value(const QObject *object, const QString &key) const = 0;
    virtual void setValue(QObject *object, const QVariant &value, const QString &key) const = 0;
    // Calls `changed` after each change of `key` on `object`, with `receiver` as context.
    virtual QMetaObject::Connection observe(QObject *object, const QString &key, QObject *receiver,
                                            std::function<void()> changed) const = 0;

    // Where an editor of `object`'s values registers while it holds an edit not yet written
    // (a record's context); the defaults do nothing.
    virtual void objectDidBeginEditing(QObject *object, Editor *editor) const;
    virtual void objectDidEndEditing(QObject *object, Editor *editor) const;
};

namespace KeyValueCoding {

// Accessors registered later are asked first. Main thread only.
void addAccessor(std::shared_ptr<const BindingKeyValueAccessor> accessor);
void removeAccessor(const BindingKeyValueAccessor *accessor);
// The accessor that serves `key` of `object`, or null when it is a plain property.
const BindingKeyValueAccessor *accessorFor(const QObject *object, const QString &key);

// An invalid QVariant for none, an unknown key, or a path through none.
QVariant valueForKey(const QObject *object, const QString &key);
QVariant valueForKeyPath(const QObject *object, const QString &keyPath);
// False when there is no object at the path or the key cannot be written.
bool setValueForKey(QObject *object, const QVariant &value, const QString &key);
bool setValueForKeyPath(QObject *object, const QVariant &value, const QString &keyPath);

// The QObject a value holds (a pointer to any QObject class), or null.
QObject *objectValue(const QVariant &value);

// Calls `changed` after each change of `key` on `object`, and when `object` is destroyed,
// until the returned observation is deleted. Null when the key cannot be observed (a
// declared property without a change signal).
std::unique_ptr<QObject> observe(QObject *object, const QString &key,
                                 std::function<void()> changed);

} // namespace KeyValueCoding
