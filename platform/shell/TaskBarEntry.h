#pragma once

class QWidget;

// Whether a top-level window has an entry in the desktop's task bar (X11: the window state
// _NET_WM_STATE_SKIP_TASKBAR). Elsewhere the call does nothing.
namespace TaskBarEntry {

void setSkipsTaskBar(QWidget *window, bool skip);
bool skipsTaskBar(const QWidget *window);

} // namespace TaskBarEntry
