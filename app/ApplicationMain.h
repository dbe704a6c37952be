#pragma once

// Starts the application: reads the command line, hands over to a running instance or loads
// the main window and its menus, and runs the event loop until the application terminates.
// Returns the process's exit status.
int applicationMain(int argc, char **argv);
