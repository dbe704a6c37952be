#pragma once

#include <functional>

// Running work on the main (GUI) thread, as performSelectorOnMainThread does.
namespace MainThread {

bool isCurrent();
// Queues `work` for the main thread's event loop; returns at once.
void post(std::function<void()> work);
// Runs `work` on the main thread and returns when it has run (directly when already there).
void performAndWait(const std::function<void()> &work);

} // namespace MainThread
