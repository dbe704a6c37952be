#pragma once

#include <QByteArray>
#include <QKeyCombination>
#include <QString>

#include <optional>

// One recorded global shortcut: a virtual key code (the key's position, independent of the
// keyboard layout and the display server) and the device-independent modifier flags. Stored in
// the user defaults as a keyed archive with the integer fields "KeyCode" and "ModifierFlags".
struct ShortcutRecord {
    enum ModifierFlag : qint64 {
        Shift = 0x20000,
        Control = 0x40000,
        Option = 0x80000,   // Alt
        Command = 0x100000, // Super
    };
    // The flags a record keeps; every other bit is dropped when a record is made.
    static constexpr qint64 DeviceIndependentModifierFlagsMask = 0x1E0000;

    // A negative key code means no key.
    qint64 keyCode = -1;
    qint64 modifierFlags = 0;

    ShortcutRecord() = default;
    ShortcutRecord(qint64 code, qint64 flags);

    bool hasKey() const { return keyCode >= 0; }

    QByteArray archivedData() const;
    // The record in a stored value; nothing when the bytes are not a shortcut record.
    static std::optional<ShortcutRecord> fromArchive(const QByteArray &data);

    // The record for a key typed in Qt (the keypad flag picks the keypad's keys); nothing for a
    // key without a virtual key code (a lone modifier, an unknown key).
    static std::optional<ShortcutRecord> fromQt(QKeyCombination combination);
    // The Qt key and modifiers, or nothing when the record has no key or an unknown one.
    std::optional<QKeyCombination> toQt() const;

    static qint64 flagsFromQtModifiers(Qt::KeyboardModifiers modifiers);
    static Qt::KeyboardModifiers qtModifiersFromFlags(qint64 flags);

    // As the user reads it on this desktop ("Ctrl+Alt+J"); empty without a key.
    QString displayText() const;

    friend bool operator==(const ShortcutRecord &, const ShortcutRecord &) = default;
};
