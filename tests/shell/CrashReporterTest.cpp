/*
 * Crashes forked child processes on purpose and reads the reports they leave behind. EXPECT_EXIT
 * runs its block in the child, which starts the reporter on the fixture's folder and dies, and the
 * parent then opens the single report there. The last test only checks how the default folder is
 * derived from the environment.
 */
#include "platform/shell/CrashReporter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

// With no report or several, returns a text such as "2 reports", so that a failed check prints the
// count. A file that can't be opened gives an empty string.
QString onlyReport(const QString &folder)
{
    const QStringList reports = QDir(folder).entryList({"crash-*.txt"}, QDir::Files);
    if (reports.size() != 1)
        return QStringLiteral("%1 reports").arg(reports.size());
    QFile file(QDir(folder).filePath(reports[0]));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

[[noreturn]] void throwOutOfHandler()
{
    throw std::runtime_error("the disk is on fire");
}

class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Forked without exec, so that the child writes into this test's folder.
        GTEST_FLAG_SET(death_test_style, "fast");
    }
    QTemporaryDir dir;
};

TEST_F(CrashReporterTest, AFatalSignalLeavesAReportWithABacktrace)
{
    // The child must die of the signal itself, so a reporter that exits normally after writing
    // fails here. The last argument is matched against the child's stderr.
    EXPECT_EXIT(
        {
            CrashReporter::start(dir.path());
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "a report was written");
    const QString report = onlyReport(dir.path());
    EXPECT_TRUE(report.contains("Cause: SIGSEGV")) << report.toStdString();
    EXPECT_TRUE(report.contains("Backtrace:\n")) << report.toStdString();
    // Takes everything after the heading and asks for at least three line ends.
    EXPECT_GT(report.section("Backtrace:\n", 1).count('\n'), 2) << "several frames";
}

TEST_F(CrashReporterTest, AnUncaughtExceptionIsReportedWithItsTypeAndMessage)
{
    EXPECT_EXIT(
        {
            CrashReporter::start(dir.path());
            // Escaping a thread's function ends in std::terminate, as escaping main would.
            std::thread thread(throwOutOfHandler);
            thread.join();
        },
        ::testing::KilledBySignal(SIGABRT), "a report was written");
    const QString report = onlyReport(dir.path());
    EXPECT_TRUE(report.contains("Cause: uncaught exception")) << report.toStdString();
    EXPECT_TRUE(report.contains("Detail: std::runtime_error: the disk is on fire"))
        << report.toStdString();
}

TEST_F(CrashReporterTest, ReportsGoUnderTheStateFolder)
{
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", dir.path().toUtf8());
    EXPECT_EQ(CrashReporter::defaultReportFolder(), dir.path() + "/jotmark-notes/crashes");
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(CrashReporter::defaultReportFolder(),
              QDir::homePath() + "/.local/state/jotmark-notes/crashes");
    // A null value means the variable was unset, in which case it stays unset. One that was set
    // but empty is put back.
    if (!saved.isNull())
        qputenv("XDG_STATE_HOME", saved);
}

} // namespace
