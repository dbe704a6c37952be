/*
 * Takes a window out of an X11 desktop's task bar and pager, or puts it back, by editing its
 * _NET_WM_STATE. setSkipsTaskbar borrows Qt's own X connection, looks up the atoms, rewrites the
 * state property and then sends the same change as a message to the root windows. Both routes run
 * on each call, so the caller need not know whether the window is mapped. On a Qt platform other
 * than xcb nothing happens.
 */
#include "platform/shell/TaskbarEntry.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace TaskbarEntry {

namespace {

constexpr std::uint32_t kNetWmStateRemove = 0;
constexpr std::uint32_t kNetWmStateAdd = 1;

// Waits for the server's answer, so a call costs a round trip. The 0 has the server create a name
// it does not know yet, which leaves XCB_ATOM_NONE for a failed request.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// The connection belongs to Qt, so callers must not disconnect it.
xcb_connection_t *qtConnection()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

void setSkipsTaskbar(QWidget *window, bool skip)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection || !window)
        return;
    // winId() creates the native window if there is none yet, so this also works before the first
    // show.
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skips[] = {internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};

    // On an unmapped window the state is the property itself, which the window manager reads
    // when the window is mapped (Qt adds its own states to what is there).
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    // A window without the property gives a reply of format 0, and the list stays empty. The
    // length is in bytes: 12 bytes are 3 atoms.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    // Erasing first keeps a repeated call from listing an atom twice; the other states in the list
    // survive.
    for (xcb_atom_t skipAtom : skips) {
        std::erase(atoms, skipAtom);
        if (skip)
            atoms.push_back(skipAtom);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        std::uint32_t(atoms.size()), atoms.data());

    // A mapped window's state belongs to the window manager: ask it.
    const xcb_setup_t *setup = xcb_get_setup(connection);
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = state;
        message.data.data32[0] = skip ? kNetWmStateAdd : kNetWmStateRemove;
        message.data.data32[1] = skips[0];
        message.data.data32[2] = skips[1];
        message.data.data32[3] = 1; // from a normal application
        xcb_send_event(connection, 0, it.data->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    }
    // Nothing waits for a reply to these last requests, so without the flush they could stay in
    // xcb's buffer.
    xcb_flush(connection);
}

} // namespace TaskbarEntry
