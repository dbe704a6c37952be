/*
 * Keeps a window out of the task bar under X11 and remembers the wish on the widget.
 * setSkipsTaskBar stores the flag first, then picks one of two ways by visibility: a hidden window
 * has its state property edited directly, a visible one sends a request to the window manager. On
 * other platforms only the stored flag changes.
 */
#include "platform/shell/TaskBarEntry.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char kSkipsProperty[] = "jm_skipsTaskBar";

// Null when the application does not run on X11; the caller then stops after storing the flag.
xcb_connection_t *x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's reply. The 0 lets the server create an unknown name, so XCB_ATOM_NONE is
// left for a failed request.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A window not yet mapped carries its state as a property, which the window manager reads
// when it maps the window (Qt keeps atoms it did not set itself).
void setStateProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t state,
                      xcb_atom_t skip, bool on)
{
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024),
        nullptr);
    // A window without the property fails this test, and the list starts empty.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // The length is in bytes: 8 bytes hold two atoms.
        atoms.assign(data, data + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
    }
    std::free(reply);
    // Removing first keeps the atom from being listed twice when the flag is set again, and is all
    // that switching it off needs. The other states go back unchanged.
    std::erase(atoms, skip);
    if (on)
        atoms.push_back(skip);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        atoms.size(), atoms.data());
}

// A mapped window asks the window manager through the root window.
void sendStateMessage(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t state,
                      xcb_atom_t skip, bool on)
{
    // Zeroed, so data32[2] says that there is no second state to change.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = state;
    event.data.data32[0] = on ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
    event.data.data32[1] = skip;
    event.data.data32[3] = 1; // from a normal application
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // The window manager listens on the root window with these masks; a message sent without them
    // would not reach it.
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

} // namespace

namespace TaskBarEntry {

void setSkipsTaskBar(QWidget *window, bool skip)
{
    if (!window)
        return;
    // Stored before any early return, so skipsTaskBar gives the same answer on every platform. It
    // reads this same widget, not its top-level window.
    window->setProperty(kSkipsProperty, skip);
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    // winId creates the native window if there is none yet, so a window never shown can already
    // carry the property.
    const auto id = static_cast<xcb_window_t>(window->window()->winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipAtom = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skipAtom == XCB_ATOM_NONE)
        return;
    if (window->isVisible())
        sendStateMessage(connection, id, state, skipAtom, skip);
    else
        setStateProperty(connection, id, state, skipAtom, skip);
    // xcb buffers requests; without this the change could wait for some later traffic.
    xcb_flush(connection);
}

bool skipsTaskBar(const QWidget *window)
{
    return window && window->property(kSkipsProperty).toBool();
}

} // namespace TaskBarEntry
