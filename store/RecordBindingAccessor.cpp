/*
 * Answers key-value access for records: stored keys go to the record's own valueForKey() and
 * setValue(), while the computed values of a note go to its getters. One table ties each computed
 * key to the stored keys behind it, and it decides both which way value() takes and which changes
 * observe() passes on. handles() must have accepted an object before the other methods get it,
 * since they cast without a check. The accessor holds no state, so one shared instance serves
 * every record.
 */
#include "store/RecordBindingAccessor.h"

#include "platform/recordstore/ManagedObjectContext.h"
#include "store/Note.h"

#include <QHash>
#include <QStringList>

namespace {

// The stored keys each derived value of a note is computed from.
const QHash<QString, QStringList> &noteDerivedKeys()
{
    static const QHash<QString, QStringList> keys{
        {QStringLiteral("noteTitle"), {QStringLiteral("noteText")}},
        {QStringLiteral("noteDetail"), {QStringLiteral("noteText")}},
        {QStringLiteral("noteDateString"), {QStringLiteral("timeStamp")}},
        {QStringLiteral("noteColor"),
         {QStringLiteral("hasColor"), QStringLiteral("noteColorString")}},
        {QStringLiteral("isFavorite"), {QStringLiteral("favorite")}},
    };
    return keys;
}

// Null means the key is treated as a stored one, because the object is no Note or the key is not
// in the table.
const Note *derivedValueOwner(const QObject *object, const QString &key)
{
    const Note *note = qobject_cast<const Note *>(object);
    return note && noteDerivedKeys().contains(key) ? note : nullptr;
}

} // namespace

bool RecordBindingAccessor::handles(const QObject *object, const QString &) const
{
    return qobject_cast<const ManagedObject *>(object) != nullptr;
}

QVariant RecordBindingAccessor::value(const QObject *object, const QString &key) const
{
    if (const Note *note = derivedValueOwner(object, key)) {
        if (key == QLatin1String("noteTitle"))
            return note->noteTitle();
        if (key == QLatin1String("noteDetail"))
            return note->noteDetail();
        if (key == QLatin1String("noteDateString"))
            return note->noteDateString();
        if (key == QLatin1String("noteColor"))
            return note->noteColor();
        // Only isFavorite is left here; a key added to the table needs its own branch above, or it
        // would return the favourite flag.
        return note->isFavorite();
    }
    return static_cast<const ManagedObject *>(object)->valueForKey(key);
}

void RecordBindingAccessor::setValue(QObject *object, const QVariant &value,
                                     const QString &key) const
{
    if (key == QLatin1String("noteColor")) {
        if (auto *note = qobject_cast<Note *>(object)) {
            // None (or anything that is no colour) clears the note's colour.
            const QColor color = value.value<QColor>();
            note->setNoteColor(color.isValid() ? std::optional<QColor>(color) : std::nullopt);
            return;
        }
    }
    static_cast<ManagedObject *>(object)->setValue(value, key);
}

QMetaObject::Connection RecordBindingAccessor::observe(QObject *object, const QString &key,
                                                       QObject *receiver,
                                                       std::function<void()> changed) const
{
    // For noteColor this gives hasColor and noteColorString, so a change of either one calls back;
    // a stored key watches just itself.
    const QStringList sources =
        derivedValueOwner(object, key) ? noteDerivedKeys().value(key) : QStringList{key};
    // With the receiver as context, the connection ends when either object is destroyed.
    return QObject::connect(static_cast<ManagedObject *>(object), &ManagedObject::valueChanged,
                            receiver, [sources, changed](const QString &changedKey) {
                                if (sources.contains(changedKey))
                                    changed();
                            });
}

void RecordBindingAccessor::objectDidBeginEditing(QObject *object, Editor *editor) const
{
    // A record without a context has nowhere to register the editor, so the call is skipped.
    if (ManagedObjectContext *context =
            static_cast<ManagedObject *>(object)->managedObjectContext())
        context->objectDidBeginEditing(editor);
}

void RecordBindingAccessor::objectDidEndEditing(QObject *object, Editor *editor) const
{
    if (ManagedObjectContext *context =
            static_cast<ManagedObject *>(object)->managedObjectContext())
        context->objectDidEndEditing(editor);
}

void registerRecordBindings()
{
    // The static's initialiser runs once, so repeated calls add no second accessor.
    static const bool registered = [] {
        KeyValueCoding::addAccessor(std::make_shared<RecordBindingAccessor>());
        return true;
    }();
    (void)registered;
}
