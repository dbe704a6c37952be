#pragma once

#include "platform/shell/HotKeyRegistrar.h"

#include <QHash>
#include <QList>

#include <cstdint>

class QSocketNotifier;
struct xcb_connection_t;
struct _XCBKeySymbols;

// Hot keys as passive key grabs on the root window, through a connection of its own so that it
// works whatever Qt platform draws the windows. Every combination is grabbed four times, with
// and without CapsLock and NumLock, or presses with a lock on would not arrive.
class X11HotKeyRegistrar : public HotKeyRegistrar {
    Q_OBJECT
public:
    explicit X11HotKeyRegistrar(const QByteArray &displayName, QObject *parent = nullptr);
    ~X11HotKeyRegistrar() override;

    bool isAvailable() const override;
    Result registerHotKey(int id, const ShortcutRecord &record) override;
    void unregisterHotKey(int id) override;

private:
    struct Grab {
        ShortcutRecord record;
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
    };

    void readModifierMapping();
    std::uint16_t x11Modifiers(qint64 flags) const;
    QList<std::uint16_t> lockVariants() const;
    // Grabs every lock variant; when one is held elsewhere, none stays grabbed.
    Result grab(std::uint8_t keycode, std::uint16_t modifiers);
    void ungrab(const Grab &grab);
    void processEvents();
    void keyboardMappingChanged();

    xcb_connection_t *m_connection = nullptr;
    _XCBKeySymbols *m_symbols = nullptr;
    std::uint32_t m_root = 0;
    QSocketNotifier *m_notifier = nullptr;
    std::uint16_t m_altMask = 0;
    std::uint16_t m_superMask = 0;
    std::uint16_t m_numLockMask = 0;
    QHash<int, Grab> m_grabs;
};
