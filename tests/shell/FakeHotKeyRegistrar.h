#pragma once

#include "platform/shell/HotKeyRegistrar.h"

#include <QHash>
#include <QList>

// Hot keys without a display server: records what is registered and lets a test press it.
// (No Q_OBJECT: it adds no signals, so other test binaries can include it as it is.)
class FakeHotKeyRegistrar : public HotKeyRegistrar {
public:
    bool available = true;
    // Combinations another program holds.
    QList<ShortcutRecord> heldElsewhere;
    QHash<int, ShortcutRecord> registered;

    bool isAvailable() const override { return available; }
    Result registerHotKey(int id, const ShortcutRecord &record) override
    {
        registered.remove(id);
        if (!available)
            return Result::Unavailable;
        if (heldElsewhere.contains(record))
            return Result::HeldByAnotherProgram;
        registered.insert(id, record);
        return Result::Registered;
    }
    void unregisterHotKey(int id) override { registered.remove(id); }

    bool isRegistered(const ShortcutRecord &record) const
    {
        return registered.values().contains(record);
    }
    // Presses a registered combination; false when nothing holds it.
    bool press(const ShortcutRecord &record)
    {
        for (auto it = registered.constBegin(); it != registered.constEnd(); ++it) {
            if (it.value() == record) {
                emit hotKeyPressed(it.key());
                return true;
            }
        }
        return false;
    }
};
