#pragma once

#include "platform/foundation/BindingKeyValue.h"

// Lets bindings read, write and observe records by key: their stored attributes and to-one
// relationships, and the derived values of a note (noteTitle, noteDetail, noteDateString,
// noteColor, isFavorite), which change with the stored values they come from. An editor of a
// record's value registers with the record's context while it holds an edit.
class RecordBindingAccessor : public BindingKeyValueAccessor {
public:
    bool handles(const QObject *object, const QString &key) const override;
    QVariant value(const QObject *object, const QString &key) const override;
    void setValue(QObject *object, const QVariant &value, const QString &key) const override;
    QMetaObject::Connection observe(QObject *object, const QString &key, QObject *receiver,
                                    std::function<void()> changed) const override;
    void objectDidBeginEditing(QObject *object, Editor *editor) const override;
    void objectDidEndEditing(QObject *object, Editor *editor) const override;
};

// Adds the record accessor to the bindings' key-value access once; call at start-up.
void registerRecordBindings();
