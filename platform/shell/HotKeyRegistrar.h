#pragma once

#include "platform/shell/ShortcutRecord.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// The display server's system-wide hot keys: registers key combinations so that pressing them
// anywhere reaches this program. The one place that knows how a desktop grabs keys.
class HotKeyRegistrar : public QObject {
    Q_OBJECT
public:
    enum class Result {
        Registered,
        HeldByAnotherProgram, // the combination is grabbed by another client
        UnknownKey,           // the keyboard has no key for the record
        Unavailable,          // this desktop offers no global hot keys
    };

    using QObject::QObject;

    // Whether this desktop lets a program register global hot keys at all.
    virtual bool isAvailable() const = 0;
    // Registers `record` under `id`, replacing what `id` held before.
    virtual Result registerHotKey(int id, const ShortcutRecord &record) = 0;
    virtual void unregisterHotKey(int id) = 0;

    // The registrar of this session: X11 key grabs on the display named by $DISPLAY, or one
    // that is not available (Wayland without X11, no display).
    static std::unique_ptr<HotKeyRegistrar> createForSession();
    // X11 key grabs on the named display; not available when it cannot be opened.
    static std::unique_ptr<HotKeyRegistrar> createForX11Display(const QByteArray &displayName);

signals:
    // A registered combination was pressed (delivered from the event loop).
    void hotKeyPressed(int id);
};
