#pragma once

#include <functional>

// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C in a terminal) as a request to
// quit, handled on the main thread's event loop instead of ending the process on the spot.
namespace TerminationSignals {

// From now on each such signal runs `onSignal` on the main thread. Call once, from it.
void install(std::function<void()> onSignal);

} // namespace TerminationSignals
