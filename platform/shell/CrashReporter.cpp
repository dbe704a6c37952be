/*
 * Turns a fatal signal or an escaped exception into one report file, then lets the process die.
 * start() prepares the folder and header as plain char arrays and only then installs the handlers,
 * because a signal handler must not allocate or call into Qt. Signals enter through handleSignal()
 * and exceptions through handleTerminate(); both meet in writeReport(), which s_reported lets
 * through once. An exception ends in abort(), whose SIGABRT also reaches handleSignal(), finds the
 * report already made and is raised again with the default action.
 */
#include "platform/shell/CrashReporter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <string>
#include <typeinfo>
#include <unistd.h>

#include <cxxabi.h>
#include <time.h>

namespace CrashReporter {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 128;

// Filled before any crash, so the signal handler only reads them.
char s_folder[4096] = {};
char s_header[512] = {};
bool s_started = false;
// True before start() as well: an exception reported that early still aborts, but no file is
// written while s_folder is empty.
bool s_crashOnExceptions = true;
volatile sig_atomic_t s_reported = 0;

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV (invalid memory access)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic error)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGABRT:
        return "SIGABRT (aborted)";
    default:
        return "fatal signal";
    }
}

// Async-signal-safe output helpers.
void put(int fd, const char *text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

void appendNumber(char *buffer, size_t size, unsigned long long value)
{
    // Digits come out lowest first and are copied back to front: 407 is stored as 7, 0, 4 and
    // appended as "407". The do loop gives zero its one digit, and 24 places hold the 20 digits of
    // the largest 64-bit value.
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 24);
    size_t at = std::strlen(buffer);
    while (count > 0 && at + 1 < size)
        buffer[at++] = digits[--count];
    buffer[at] = '\0';
}

void append(char *buffer, size_t size, const char *text)
{
    // Copying stops one short of size to keep room for the terminator; text that does not fit is
    // cut.
    size_t at = std::strlen(buffer);
    while (*text && at + 1 < size)
        buffer[at++] = *text++;
    buffer[at] = '\0';
}

// Opens a new report file; -1 when it cannot be made.
int openReport()
{
    // The 64 extra bytes cover the longest tail: 7 for "/crash-", 20 for the time, 1 for the dash,
    // 20 for the process id and 4 for ".txt" make 52, plus the terminator.
    char path[sizeof s_folder + 64] = {};
    append(path, sizeof path, s_folder);
    append(path, sizeof path, "/crash-");
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    appendNumber(path, sizeof path, static_cast<unsigned long long>(now.tv_sec));
    append(path, sizeof path, "-");
    appendNumber(path, sizeof path, static_cast<unsigned long long>(getpid()));
    append(path, sizeof path, ".txt");
    // O_EXCL refuses an existing name, so an earlier report is not overwritten, and 0600 gives
    // access to the owner only.
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

void writeReport(const char *cause, const char *detail)
{
    if (s_reported || s_folder[0] == '\0')
        return;
    // Set before the work starts, so that a second fatal signal while writing does not begin
    // another report.
    s_reported = 1;
    const int fd = openReport();
    if (fd < 0)
        return;
    put(fd, s_header);
    put(fd, "Cause: ");
    put(fd, cause);
    put(fd, "\n");
    if (detail && *detail) {
        put(fd, "Detail: ");
        put(fd, detail);
        put(fd, "\n");
    }
    put(fd, "\nBacktrace:\n");
    void *frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // Writes straight to the descriptor, unlike backtrace_symbols(), which allocates memory.
    backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
    put(STDERR_FILENO, "jotmark-notes: crashed; a report was written to ");
    put(STDERR_FILENO, s_folder);
    put(STDERR_FILENO, "\n");
}

void handleSignal(int signal)
{
    writeReport(signalName(signal), nullptr);
    // The handler was installed to run once: raising again ends the process as the signal
    // would have (a core dump where the system keeps them).
    ::raise(signal);
}

[[noreturn]] void handleTerminate()
{
    std::string detail;
    // Null when terminate was reached without an exception; detail then stays empty and the report
    // has no Detail line. Otherwise rethrowing gives access to the message, and the type name is
    // put in front, as in "std::runtime_error: disk full".
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &exception) {
            detail = exception.what();
        } catch (...) {
            detail = "an exception of an unknown type";
        }
        if (const std::type_info *type = abi::__cxa_current_exception_type()) {
            int status = 0;
            char *name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            detail = std::string(status == 0 && name ? name : type->name()) + ": " + detail;
            std::free(name);
        }
    }
    writeReport("uncaught exception", detail.c_str());
    std::abort();
}

void installSignalHandlers()
{
    // Its own stack, so that a stack overflow can still be reported.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    // The alternate stack applies to the calling thread alone.
    sigaltstack(&stack, nullptr);
    for (int signal : kFatalSignals) {
        struct sigaction action {};
        action.sa_handler = handleSignal;
        // SA_ONSTACK runs the handler on the stack set above, SA_RESETHAND restores the default
        // action on entry, and SA_NODEFER lets the raise in handleSignal() take effect at once.
        action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

} // namespace

QString defaultReportFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is treated as if it were unset.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/jotmark-notes/crashes");
}

void start(const QString &folder, bool crashOnExceptions)
{
    const QString path = folder.isEmpty() ? defaultReportFolder() : folder;
    QDir().mkpath(path);
    // append() adds to what is already there, so a repeated call must empty both buffers first.
    s_folder[0] = '\0';
    append(s_folder, sizeof s_folder, QFile::encodeName(QDir::cleanPath(path)).constData());
    s_header[0] = '\0';
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    const QByteArray version = QCoreApplication::applicationVersion().toUtf8();
    append(s_header, sizeof s_header, name.isEmpty() ? "jotmark-notes" : name.constData());
    append(s_header, sizeof s_header, " ");
    append(s_header, sizeof s_header, version.constData());
    append(s_header, sizeof s_header, "\nProcess: ");
    appendNumber(s_header, sizeof s_header, static_cast<unsigned long long>(getpid()));
    append(s_header, sizeof s_header, "\n");
    s_crashOnExceptions = crashOnExceptions;

    // backtrace() loads its unwinder on first use; do that now, not inside a signal handler.
    void *frame[1];
    backtrace(frame, 1);
    installSignalHandlers();
    std::set_terminate(handleTerminate);
    s_started = true;
}

bool isStarted()
{
    return s_started;
}
bool crashesOnExceptions()
{
    return s_crashOnExceptions;
}
QString reportFolder()
{
    return QFile::decodeName(s_folder);
}

void reportUncaughtException()
{
    handleTerminate();
}

} // namespace CrashReporter
