/*
 * Turns termination signals into a callback on the event loop: the handler writes a byte to one
 * end of a socket pair, and a notifier on the other end drains it and calls onSignal.
 */
#include "platform/shell/TerminationSignals.h"

#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace TerminationSignals {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int s_pipe[2] = {-1, -1};

void handleSignal(int signal)
{
    // Only async-signal-safe work here: the event loop reads the byte.
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
}

} // namespace

void install(std::function<void()> onSignal)
{
    if (s_pipe[0] >= 0)
        return;
    // Non-blocking ends let the drain loop stop on an empty socket and keep the handler from
    // hanging on a full one.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_pipe) != 0) {
        Log::write(QStringLiteral("cannot watch termination signals"));
        return;
    }
    auto *notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [onSignal = std::move(onSignal)] {
        char bytes[16];
        // Draining first folds a burst into one call: three waiting bytes run onSignal once.
        while (::read(s_pipe[0], bytes, sizeof bytes) > 0) {
        }
        onSignal();
    });
    // The handlers go in last, once the descriptor they write to is valid.
    for (int signal : kSignals) {
        struct sigaction action {};
        action.sa_handler = handleSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

} // namespace TerminationSignals
