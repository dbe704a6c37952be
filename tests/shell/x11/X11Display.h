#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

// The X server the X11 tests use: the display named by JM_TEST_DISPLAY (the test script starts
// an Xvfb for it); the tests skip when it is unset.
namespace X11Display {

inline QByteArray name()
{
    return qgetenv("JM_TEST_DISPLAY");
}

// Waits until the display takes connections: a server without -noreset refuses them for a
// moment while it resets after its last client left.
inline bool waitUntilReachable()
{
    return TestSupport::waitUntil(
        [] {
            xcb_connection_t *connection = xcb_connect(name().constData(), nullptr);
            const bool reachable = !xcb_connection_has_error(connection);
            xcb_disconnect(connection);
            return reachable;
        },
        5000);
}

// Runs xdotool on the test display; true when it succeeded.
inline bool xdotool(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromLocal8Bit(name()));
    process.setProcessEnvironment(environment);
    process.start("xdotool", arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Another X client: a focused window of its own that sees the keys nobody grabbed, and grabs.
class OtherClient {
public:
    OtherClient()
    {
        m_connection = xcb_connect(X11Display::name().constData(), nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    void openFocusedWindow()
    {
        m_window = xcb_generate_id(m_connection);
        const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 10, 10, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        xcb_map_window(m_connection, m_window);
        sync();
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        sync();
    }

    // Whether a press of the key typing `keysym` reached the window within a short while
    // (presses of the modifiers held with it do not count).
    bool sawKeyPress(xcb_keysym_t keysym)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        bool seen = false;
        TestSupport::waitUntil(
            [&] {
                while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                    if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
                        seen = seen ||
                               reinterpret_cast<xcb_key_press_event_t *>(event)->detail == code;
                    std::free(event);
                }
                return seen;
            },
            1500);
        return seen;
    }

    bool grabCtrlAlt(xcb_keysym_t keysym)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        xcb_generic_error_t *error = xcb_request_check(
            m_connection,
            xcb_grab_key_checked(m_connection, 1, m_root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                 codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(codes);
        std::free(error);
        return error == nullptr;
    }

private:
    // A round trip: every request before it has been handled by the server.
    void sync()
    {
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_key_symbols_t *m_symbols = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
};

} // namespace X11Display

#define JM_REQUIRE_X11_DISPLAY()                                                                   \
    do {                                                                                           \
        if (X11Display::name().isEmpty())                                                          \
            GTEST_SKIP() << "JM_TEST_DISPLAY is not set";                                          \
        ASSERT_TRUE(X11Display::waitUntilReachable())                                              \
            << "cannot open " << X11Display::name().constData();                                   \
    } while (false)
