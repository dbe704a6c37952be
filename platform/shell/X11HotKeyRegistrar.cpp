/*
 * Turns shortcut records into key grabs on the root window, and the key presses that follow into
 * hotKeyPressed with the record's id. registerHotKey goes from virtual key code to Qt key, keysym
 * and keycode, translates the modifier flags with the masks found by readModifierMapping, and
 * grabs the result; m_grabs holds what was granted, by id. Presses reach processEvents through a
 * socket notifier and are matched against m_grabs. When the keyboard map changes, the grabs are
 * released under the old masks and taken again under the new ones.
 */
#include "platform/shell/X11HotKeyRegistrar.h"

#include "platform/foundation/Log.h"
#include "platform/shell/VirtualKeyCode.h"

#include <QSocketNotifier>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <optional>

namespace {

// The X protocol's error code for a grab of a combination that another client holds.
constexpr std::uint8_t kBadAccess = 10;

struct SpecialKey {
    int qtKey;
    xcb_keysym_t keysym;
};

constexpr SpecialKey kSpecialKeys[] = {
    {Qt::Key_Return, XK_Return},
    {Qt::Key_Tab, XK_Tab},
    {Qt::Key_Space, XK_space},
    {Qt::Key_Backspace, XK_BackSpace},
    {Qt::Key_Escape, XK_Escape},
    {Qt::Key_Delete, XK_Delete},
    {Qt::Key_Insert, XK_Insert},
    {Qt::Key_Home, XK_Home},
    {Qt::Key_End, XK_End},
    {Qt::Key_PageUp, XK_Page_Up},
    {Qt::Key_PageDown, XK_Page_Down},
    {Qt::Key_Left, XK_Left},
    {Qt::Key_Right, XK_Right},
    {Qt::Key_Up, XK_Up},
    {Qt::Key_Down, XK_Down},
    {Qt::Key_QuoteLeft, XK_grave},
};

// Kept apart from the main keys because the same Qt key has another keysym here: Key_Period is the
// character '.' there and XK_KP_Decimal on the keypad.
constexpr SpecialKey kKeypadKeys[] = {
    {Qt::Key_Period, XK_KP_Decimal}, {Qt::Key_Asterisk, XK_KP_Multiply},
    {Qt::Key_Plus, XK_KP_Add},       {Qt::Key_Clear, XK_Clear},
    {Qt::Key_Slash, XK_KP_Divide},   {Qt::Key_Enter, XK_KP_Enter},
    {Qt::Key_Minus, XK_KP_Subtract}, {Qt::Key_Equal, XK_KP_Equal},
};

// The keysym typed on a key without modifiers, for a virtual key code.
std::optional<xcb_keysym_t> keysymForVirtualKey(qint64 virtualKey)
{
    const std::optional<VirtualKeyCode::QtKey> key = VirtualKeyCode::toQtKey(virtualKey);
    if (!key)
        return std::nullopt;
    if (key->keypad) {
        // Key_7 on the keypad gives XK_KP_0 + 7, which is XK_KP_7.
        if (key->key >= Qt::Key_0 && key->key <= Qt::Key_9)
            return xcb_keysym_t(XK_KP_0 + (key->key - Qt::Key_0));
        for (const SpecialKey &special : kKeypadKeys) {
            if (special.qtKey == key->key)
                return special.keysym;
        }
        return std::nullopt;
    }
    // Both numberings run without gaps, so the distance carries over: Key_F5 gives XK_F1 + 4.
    if (key->key >= Qt::Key_F1 && key->key <= Qt::Key_F35)
        return xcb_keysym_t(XK_F1 + (key->key - Qt::Key_F1));
    // Lower case, since the keysym is the one typed without Shift: Key_C gives XK_a + 2, which is
    // XK_c.
    if (key->key >= Qt::Key_A && key->key <= Qt::Key_Z)
        return xcb_keysym_t(XK_a + (key->key - Qt::Key_A));
    for (const SpecialKey &special : kSpecialKeys) {
        if (special.qtKey == key->key)
            return special.keysym;
    }
    // Digits and the remaining ASCII punctuation: Latin-1 keysyms equal their characters.
    if (key->key > 0x20 && key->key < 0x7f)
        return xcb_keysym_t(key->key);
    return std::nullopt;
}

} // namespace

X11HotKeyRegistrar::X11HotKeyRegistrar(const QByteArray &displayName, QObject *parent)
    : HotKeyRegistrar(parent)
{
    if (displayName.isEmpty())
        return;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(displayName.constData(), &screenNumber);
    // xcb_connect returns an object even when it fails, and that object still has to be
    // disconnected. m_connection is set after this check, so a null there means that no display
    // was opened.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        Log::write(QStringLiteral("cannot open the display %1 for global shortcuts")
                       .arg(QString::fromLocal8Bit(displayName)));
        return;
    }
    m_connection = connection;
    // A display name such as ":0.1" sets screenNumber to 1, so one screen is skipped and the grabs
    // go to the root of the second.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    // Has to exist before readModifierMapping, which looks up keycodes in it.
    m_symbols = xcb_key_symbols_alloc(m_connection);
    readModifierMapping();
    m_notifier =
        new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { processEvents(); });
}

X11HotKeyRegistrar::~X11HotKeyRegistrar()
{
    if (!m_connection)
        return;
    for (const Grab &grab : std::as_const(m_grabs))
        ungrab(grab);
    xcb_flush(m_connection);
    // The notifier watches the connection's descriptor, so it goes before xcb_disconnect closes
    // that, although it is also a child of this object.
    delete m_notifier;
    xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_connection);
}

bool X11HotKeyRegistrar::isAvailable() const
{
    return m_connection != nullptr;
}

// Finds the modifier bits that carry Alt, Super and NumLock by comparing the keycodes of those
// keys with the server's modifier map. m_symbols has to be up to date, or the comparison uses old
// keycodes.
void X11HotKeyRegistrar::readModifierMapping()
{
    m_altMask = m_superMask = m_numLockMask = 0;
    xcb_get_modifier_mapping_reply_t *reply = xcb_get_modifier_mapping_reply(
        m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (!reply)
        return;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    // The list from xcb ends with XCB_NO_SYMBOL and is ours to free; a keysym that is on no key
    // gives an empty result.
    auto keycodesOf = [this](xcb_keysym_t keysym) {
        QList<xcb_keycode_t> result;
        if (xcb_keycode_t *found = xcb_key_symbols_get_keycode(m_symbols, keysym)) {
            for (xcb_keycode_t *code = found; *code != XCB_NO_SYMBOL; ++code)
                result.append(*code);
            std::free(found);
        }
        return result;
    };
    const QList<xcb_keycode_t> alt = keycodesOf(XK_Alt_L) + keycodesOf(XK_Alt_R);
    const QList<xcb_keycode_t> super = keycodesOf(XK_Super_L) + keycodesOf(XK_Super_R);
    const QList<xcb_keycode_t> numLock = keycodesOf(XK_Num_Lock);
    // Shift, Lock and Control are fixed; Mod1 to Mod5 (indexes 3 to 7) are assigned by the map.
    for (int modifier = 3; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            // The map is eight rows of perModifier keycodes, with 0 for an unused slot. With 4 to
            // a row, Mod4 (index 6) fills codes[24] to codes[27], and its mask is 1 << 6, or 0x40.
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (code == 0)
                continue;
            const std::uint16_t mask = std::uint16_t(1u << modifier);
            if (alt.contains(code))
                m_altMask |= mask;
            if (super.contains(code))
                m_superMask |= mask;
            if (numLock.contains(code))
                m_numLockMask |= mask;
        }
    }
    std::free(reply);
    // The usual assignment when the map names no key for them.
    if (!m_altMask)
        m_altMask = XCB_MOD_MASK_1;
    if (!m_superMask)
        m_superMask = XCB_MOD_MASK_4;
    if (!m_numLockMask)
        m_numLockMask = XCB_MOD_MASK_2;
}

std::uint16_t X11HotKeyRegistrar::x11Modifiers(qint64 flags) const
{
    std::uint16_t modifiers = 0;
    if (flags & ShortcutRecord::Shift)
        modifiers |= XCB_MOD_MASK_SHIFT;
    if (flags & ShortcutRecord::Control)
        modifiers |= XCB_MOD_MASK_CONTROL;
    if (flags & ShortcutRecord::Option)
        modifiers |= m_altMask;
    if (flags & ShortcutRecord::Command)
        modifiers |= m_superMask;
    return modifiers;
}

QList<std::uint16_t> X11HotKeyRegistrar::lockVariants() const
{
    // With NumLock on Mod2 the four variants are 0, 0x02, 0x10 and 0x12.
    const std::uint16_t capsLock = XCB_MOD_MASK_LOCK;
    return {0, capsLock, m_numLockMask, std::uint16_t(capsLock | m_numLockMask)};
}

HotKeyRegistrar::Result X11HotKeyRegistrar::grab(std::uint8_t keycode, std::uint16_t modifiers)
{
    // The four requests go out before the first check waits for the server, instead of one wait
    // after each.
    QList<xcb_void_cookie_t> cookies;
    for (std::uint16_t variant : lockVariants()) {
        cookies.append(xcb_grab_key_checked(m_connection, 1, m_root, modifiers | variant, keycode,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool held = false;
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            held = held || error->error_code == kBadAccess;
            std::free(error);
        }
    }
    if (!held)
        return Result::Registered;
    // Some variants may have been ours; let go of them so the program that holds the
    // combination keeps it whole.
    for (std::uint16_t variant : lockVariants())
        xcb_ungrab_key(m_connection, keycode, m_root, modifiers | variant);
    xcb_flush(m_connection);
    return Result::HeldByAnotherProgram;
}

// Builds the variants from the current m_numLockMask, so it has to run before that mask is read
// anew. Flushing is left to the caller.
void X11HotKeyRegistrar::ungrab(const Grab &grab)
{
    for (std::uint16_t variant : lockVariants())
        xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers | variant);
}

HotKeyRegistrar::Result X11HotKeyRegistrar::registerHotKey(int id, const ShortcutRecord &record)
{
    // Done first so that the id's old grab does not count as a conflict below. If the new
    // registration is then refused, the id holds nothing.
    unregisterHotKey(id);
    if (!m_connection)
        return Result::Unavailable;
    const std::optional<xcb_keysym_t> keysym = keysymForVirtualKey(record.keyCode);
    xcb_keycode_t *codes = keysym ? xcb_key_symbols_get_keycode(m_symbols, *keysym) : nullptr;
    if (!codes || codes[0] == XCB_NO_SYMBOL) {
        std::free(codes);
        return Result::UnknownKey;
    }
    // The record is kept with the keycode, as keyboardMappingChanged needs it to work out a new
    // one.
    Grab entry{record, codes[0], x11Modifiers(record.modifierFlags)};
    std::free(codes);
    // Another of our own ids holding the same combination keeps it; X11 would let this one
    // take the grab over silently, so the second one is the one refused.
    for (const Grab &other : std::as_const(m_grabs)) {
        if (other.keycode == entry.keycode && other.modifiers == entry.modifiers)
            return Result::HeldByAnotherProgram;
    }
    const Result result = grab(entry.keycode, entry.modifiers);
    // A refused combination is not stored, so unregistering its id later does not release a grab
    // that belongs to another id.
    if (result == Result::Registered)
        m_grabs.insert(id, entry);
    return result;
}

void X11HotKeyRegistrar::unregisterHotKey(int id)
{
    const auto it = m_grabs.constFind(id);
    if (it == m_grabs.constEnd())
        return;
    ungrab(*it);
    xcb_flush(m_connection);
    m_grabs.erase(it);
}

void X11HotKeyRegistrar::keyboardMappingChanged()
{
    // Keycodes and modifier bits may have moved: grab every record again on the new map.
    const QHash<int, Grab> grabs = m_grabs;
    // The loops run over a copy because the calls in them change m_grabs.
    for (auto it = grabs.constBegin(); it != grabs.constEnd(); ++it)
        unregisterHotKey(it.key());
    readModifierMapping();
    for (auto it = grabs.constBegin(); it != grabs.constEnd(); ++it)
        registerHotKey(it.key(), it->record);
}

void X11HotKeyRegistrar::processEvents()
{
    bool mappingChanged = false;
    // One activation of the notifier can stand for several events, so the queue is emptied.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit marks an event made with SendEvent and is not part of the type.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
            // Drops the lock bits, and with 0xff the pointer buttons above the modifiers.
            // Control+Alt with NumLock on, Alt on Mod1 and NumLock on Mod2, arrives as 0x1c and
            // becomes 0x0c, the value stored in the grab.
            const std::uint16_t state = press->state & ~(XCB_MOD_MASK_LOCK | m_numLockMask) & 0xff;
            for (auto it = m_grabs.constBegin(); it != m_grabs.constEnd(); ++it) {
                if (it->keycode == press->detail && it->modifiers == state) {
                    emit hotKeyPressed(it.key());
                    // A slot may register or unregister hot keys, so the iterator is not used
                    // again after the signal.
                    break;
                }
            }
        } else if (type == XCB_MAPPING_NOTIFY) {
            // m_symbols is a cached copy, so it is refreshed before any keycode is looked up
            // again. The grabs themselves wait until the queue is empty, and several notices in a
            // row cost one round of grabbing.
            xcb_refresh_keyboard_mapping(m_symbols,
                                         reinterpret_cast<xcb_mapping_notify_event_t *>(event));
            mappingChanged = true;
        }
        std::free(event);
    }
    // xcb_poll_for_event also returns null when the connection breaks. A closed socket stays
    // readable, so the notifier would keep firing if it were left on.
    if (xcb_connection_has_error(m_connection)) {
        Log::write(QStringLiteral("the display connection for global shortcuts was lost"));
        m_notifier->setEnabled(false);
        return;
    }
    if (mappingChanged)
        keyboardMappingChanged();
}
