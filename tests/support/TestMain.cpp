// Shared main of every test binary: an offscreen QApplication and a private home folder.
#include "platform/foundation/SoftAssert.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    SoftAssert::setFatal(true); // a broken invariant fails the test run
    TestSupport::TempHome home;
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("jotmark-notes");
    return RUN_ALL_TESTS();
}
