/*
 * Carries a shortcut between three forms: the record's two integers, the archive bytes kept in the
 * defaults, and a Qt key combination. A typed key goes through fromQt and archivedData on its way
 * to storage; a stored one comes back through fromArchive and reaches the user through toQt and
 * displayText. The constructor and fromArchive both mask the modifier flags, so records that
 * differ only in dropped bits compare equal.
 */
#include "platform/shell/ShortcutRecord.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/shell/VirtualKeyCode.h"

#include <QKeySequence>
#include <QVariantMap>

namespace {

const QString kClassKey = QStringLiteral("$class");
const QString kClassName = QStringLiteral("ShortcutRecord");
const QString kKeyCodeKey = QStringLiteral("KeyCode");
const QString kModifierFlagsKey = QStringLiteral("ModifierFlags");

// Looks at the stored type, not at whether a conversion works, because QVariant would also turn a
// string or a double into a number. A missing field is an invalid QVariant and fails here too.
bool isInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

ShortcutRecord::ShortcutRecord(qint64 code, qint64 flags)
    : keyCode(code), modifierFlags(flags & DeviceIndependentModifierFlagsMask)
{}

QByteArray ShortcutRecord::archivedData() const
{
    // fromArchive judges a record by the two integer fields; it does not look at the class name
    // written here.
    return KeyedArchive::archivedData(QVariantMap{
        {kClassKey, kClassName}, {kKeyCodeKey, keyCode}, {kModifierFlagsKey, modifierFlags}});
}

std::optional<ShortcutRecord> ShortcutRecord::fromArchive(const QByteArray &data)
{
    const std::optional<QVariant> root = KeyedArchive::unarchive(data);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap fields = root->toMap();
    const QVariant code = fields.value(kKeyCodeKey);
    const QVariant flags = fields.value(kModifierFlagsKey);
    if (!isInteger(code) || !isInteger(flags))
        return std::nullopt;
    ShortcutRecord record;
    // Every negative code becomes -1, the default, so keyless records read from archives share one
    // key code.
    record.keyCode = code.toLongLong() < 0 ? -1 : code.toLongLong();
    // A foreign writer may have kept other bits; only the four modifiers mean anything.
    record.modifierFlags = flags.toLongLong() & DeviceIndependentModifierFlagsMask;
    return record;
}

std::optional<ShortcutRecord> ShortcutRecord::fromQt(QKeyCombination combination)
{
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // The keypad flag has no bit in modifierFlags. It survives only through the choice of key
    // code, and toQt gets it back from the key table.
    const std::optional<std::int64_t> code =
        VirtualKeyCode::fromQtKey(combination.key(), modifiers.testFlag(Qt::KeypadModifier));
    if (!code)
        return std::nullopt;
    return ShortcutRecord(*code, flagsFromQtModifiers(modifiers));
}

std::optional<QKeyCombination> ShortcutRecord::toQt() const
{
    if (!hasKey())
        return std::nullopt;
    const std::optional<VirtualKeyCode::QtKey> key = VirtualKeyCode::toQtKey(keyCode);
    if (!key)
        return std::nullopt;
    Qt::KeyboardModifiers modifiers = qtModifiersFromFlags(modifierFlags);
    if (key->keypad)
        modifiers |= Qt::KeypadModifier;
    return QKeyCombination(modifiers, Qt::Key(key->key));
}

// Ctrl+Alt, for example, gives 0x40000 | 0x80000 = 0xC0000. Qt modifiers without a flag here, such
// as the keypad's, are dropped.
qint64 ShortcutRecord::flagsFromQtModifiers(Qt::KeyboardModifiers modifiers)
{
    qint64 flags = 0;
    if (modifiers.testFlag(Qt::ShiftModifier))
        flags |= Shift;
    if (modifiers.testFlag(Qt::ControlModifier))
        flags |= Control;
    if (modifiers.testFlag(Qt::AltModifier))
        flags |= Option;
    if (modifiers.testFlag(Qt::MetaModifier))
        flags |= Command;
    return flags;
}

Qt::KeyboardModifiers ShortcutRecord::qtModifiersFromFlags(qint64 flags)
{
    Qt::KeyboardModifiers modifiers;
    if (flags & Shift)
        modifiers |= Qt::ShiftModifier;
    if (flags & Control)
        modifiers |= Qt::ControlModifier;
    if (flags & Option)
        modifiers |= Qt::AltModifier;
    if (flags & Command)
        modifiers |= Qt::MetaModifier;
    return modifiers;
}

QString ShortcutRecord::displayText() const
{
    const std::optional<QKeyCombination> combination = toQt();
    // A code of 0 or more that has no Qt key still shows as its number, so a stored shortcut does
    // not look like an empty one.
    if (!combination)
        return hasKey() ? QStringLiteral("Key %1").arg(keyCode) : QString();
    return QKeySequence(*combination).toString(QKeySequence::NativeText);
}
