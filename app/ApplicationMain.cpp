/*
 * Runs the application from start to exit. It sets the application's identity and reads the
 * command line, then returns early if another instance has taken over the launch. Otherwise it
 * builds the window and menus, connects them to an AppDelegate, and launches through the shared
 * Application before entering the event loop. The window, menus and delegate are locals of
 * applicationMain(), so they last exactly as long as that loop needs them.
 */
#include "app/ApplicationMain.h"

#include "app/AppDelegate.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/shell/Application.h"
#include "platform/shell/GuardedApplication.h"
#include "platform/shell/SingleInstance.h"
#include "ui_MainMenu.h"

#include <QCommandLineParser>
#include <QIcon>

namespace {

void describeApplication()
{
    // Set before the command line is read, because --version prints this name and version.
    QCoreApplication::setApplicationName(QStringLiteral("jotmark-notes"));
    QCoreApplication::setApplicationVersion(QStringLiteral(JM_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Jotmark Notes"));
    QGuiApplication::setDesktopFileName(QStringLiteral("jotmark-notes"));
    const QString icon = ResourceBundle::main().pathForResource(
        QStringLiteral("jotmark-notes"), QStringLiteral("svg"), QStringLiteral("icons"));
    if (!icon.isNull())
        QGuiApplication::setWindowIcon(QIcon(icon));
}

void readCommandLine(const QCoreApplication &application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Jotmark Notes: Markdown notes in folders, colours and stars.\n"
                       "A second launch brings the running window to the front."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(application); // --help and --version print and exit here
}

} // namespace

int applicationMain(int argc, char **argv)
{
    GuardedApplication application(argc, argv);
    describeApplication();
    readCommandLine(application);

    // Kept for the whole run, since later launches are reported through its activationRequested
    // signal.
    SingleInstance instance;
    if (instance.claim() == SingleInstance::Claim::HandedOver)
        return 0;

    // The main interface: the window, its split view and the menus, sent to the delegate.
    Window window;
    Ui::MainMenu mainMenu;
    mainMenu.setupUi(&window);
    AppDelegate delegate;
    // Both outlets are set before finishLaunching(), because the delegate's launch steps skip the
    // window's styling or the panes when these are null.
    delegate.setWindow(&window);
    delegate.setSplitView(mainMenu.splitView);
    MenuActions::connectActions(&window, &delegate, &delegate);

    Application &shared = Application::shared();
    shared.setDelegate(&delegate);
    shared.setMainWindow(&window);
    QObject::connect(&instance, &SingleInstance::activationRequested, &shared,
                     [&shared] { shared.activateIgnoringOtherApps(true); });
    shared.finishLaunching();
    const int status = QCoreApplication::exec();
    // The delegate is destroyed when this function returns, so the shared application must not
    // keep a pointer to it.
    shared.setDelegate(nullptr);
    return status;
}
