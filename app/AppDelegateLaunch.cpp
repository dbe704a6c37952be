// Start-up: the launch sequence, in its order.
#include "app/AppDelegate.h"

#include "library/MasterViewController.h"
#include "platform/foundation/Defaults.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/shell/CrashReporter.h"
#include "store/PersistentStack.h"
#include "store/RecordBindingAccessor.h"
#include "store/ValueTransformerRegistration.h"

namespace {

const QString kHideDocIconKey = QStringLiteral("hideDocIconKey");
const QString kCrashOnExceptionsKey = QStringLiteral("NSApplicationCrashOnExceptions");

} // namespace

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{
    // The interfaces loaded from here on bind through these.
    registerValueTransformers();
    registerRecordBindings();
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    styleMainWindow();
    registerShellDefaults();
    setActivationPolicyFromDefaults();
    if (m_window)
        m_window->setDelegate(this);
    setUpPersistentStack();
    buildPanes();
    startCrashReporter();
    createStatusItemWithImage();
    focusToFolders(this);
    applyTheme();
    if (m_masterViewController)
        m_masterViewController->copyDataOnFirstRun();
}

void AppDelegate::styleMainWindow()
{
    // The window manager draws the title bar on X11; the content fills the whole window
    // inside it, without margins, on the theme's background.
    if (!m_window)
        return;
    m_window->setContentsMargins(0, 0, 0, 0);
    m_window->setAutoFillBackground(true);
}

void AppDelegate::registerShellDefaults()
{
    Defaults::standard().registerDefaults(
        {{QStringLiteral("markdownEnabled"), true},
         {QStringLiteral("editorFontName"), QStringLiteral("Avenir")},
         {QStringLiteral("editorFontSize"), 14},
         {kHideDocIconKey, false}});
}

void AppDelegate::setActivationPolicyFromDefaults()
{
    // Read here only, so a change of the preference shows at the next launch.
    Application::shared().setActivationPolicy(Defaults::standard().boolForKey(kHideDocIconKey)
                                                  ? Application::ActivationPolicy::Accessory
                                                  : Application::ActivationPolicy::Regular);
}

void AppDelegate::setUpPersistentStack()
{
    m_persistentStack = PersistentStack::sharedInstance();
    m_managedObjectContext = m_persistentStack->managedObjectContext();
}

void AppDelegate::buildPanes()
{
    if (!m_splitView)
        return;
    m_splitView->setVertical(true);
    // Each controller has the context before its view first loads.
    m_masterViewController = new MasterViewController(this);
    m_masterViewController->setManagedObjectContext(m_managedObjectContext);
    QWidget *notesPane = m_masterViewController->view();
    notesPane->installEventFilter(this);
    m_splitView->addSubview(notesPane);
    m_splitView->adjustSubviews();
    m_splitDelegateON = true;
    m_splitView->setDelegate(this);
}

void AppDelegate::startCrashReporter()
{
    Defaults::standard().registerDefaults({{kCrashOnExceptionsKey, true}});
    CrashReporter::start({}, Defaults::standard().boolForKey(kCrashOnExceptionsKey));
}

void AppDelegate::createStatusItemWithImage()
{}
