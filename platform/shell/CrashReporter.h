#pragma once

#include <QString>

// Writes a crash report with a backtrace when the process dies of a fatal signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) or of an uncaught exception, then lets it die as it would
// have. One report per crash, a text file "crash-<time>-<pid>.txt" in the report folder.
namespace CrashReporter {

// $XDG_STATE_HOME/jotmark-notes/crashes (~/.local/state/... when unset).
QString defaultReportFolder();

// Installs the handlers; `reportFolder` empty: the default folder, made when missing. With
// `crashOnExceptions` off, an exception that escapes an event handler is logged and the run
// goes on; with it on, it is reported and the process ends. Call again to change either.
void start(const QString &reportFolder = {}, bool crashOnExceptions = true);
bool isStarted();
bool crashesOnExceptions();
QString reportFolder();

// Reports the exception being handled (call inside a catch block) and aborts.
[[noreturn]] void reportUncaughtException();

} // namespace CrashReporter
