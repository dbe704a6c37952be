#pragma once

class QWidget;

// A top-level window's entry in the task bar and pager: on X11 the window's EWMH state
// "_NET_WM_STATE_SKIP_TASKBAR" and "_NET_WM_STATE_SKIP_PAGER"; elsewhere nothing.
namespace TaskbarEntry {

void setSkipsTaskbar(QWidget *window, bool skip);

} // namespace TaskbarEntry
