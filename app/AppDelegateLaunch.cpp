// Start-up: the launch sequence, in its order.
#include "app/AppDelegate.h"

#include "app/DraftsPadViewController.h"
#include "app/ShortCutSettings.h"
#include "library/FoldersViewController.h"
#include "library/MasterViewController.h"
#include "platform/foundation/Defaults.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/shell/ActivationPolicy.h"
#include "platform/shell/CrashReporter.h"
#include "platform/shell/StatusItem.h"
#include "platform/ui/ImageNamed.h"
#include "store/PersistentStack.h"
#include "store/RecordBindingAccessor.h"
#include "store/ValueTransformerRegistration.h"

#include <QLayout>

#include <algorithm>

namespace {

const QString kHideDocIconKey = QStringLiteral("hideDocIconKey");
const QString kCrashOnExceptionsKey = QStringLiteral("NSApplicationCrashOnExceptions");
constexpr int kSidebarWidth = 200;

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
    if (!m_shortCutSettings)
        createShortCutSettings();
    setUpPersistentStack();
    buildPanes();
    startCrashReporter();
    StatusItem::sharedInstance().setWindowTransition(StatusItem::WindowTransition::SlideAndFade);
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
    ActivationPolicy::setActivationPolicy(Defaults::standard().boolForKey(kHideDocIconKey)
                                              ? ActivationPolicy::Policy::Accessory
                                              : ActivationPolicy::Policy::Regular);
    if (m_window)
        ActivationPolicy::manageWindow(m_window);
}

void AppDelegate::createShortCutSettings()
{
    // Creating it binds the global shortcuts.
    m_shortCutSettings = std::make_unique<ShortCutSettings>();
    m_shortCutSettings->setMainWindow(m_window);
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
    m_foldersViewController = new FoldersViewController(this);
    m_foldersViewController->setManagedObjectContext(m_managedObjectContext);
    connect(m_foldersViewController, &FoldersViewController::showPreferences, this,
            &AppDelegate::showPreferences);
    QWidget *sidebar = m_foldersViewController->view();
    QRect frame = sidebar->geometry();
    frame.setWidth(kSidebarWidth);
    sidebar->setGeometry(frame);
    m_splitView->addSubview(sidebar);

    m_masterViewController = new MasterViewController(this);
    m_masterViewController->setManagedObjectContext(m_managedObjectContext);
    QWidget *notesPane = m_masterViewController->view();
    notesPane->installEventFilter(this);
    m_splitView->addSubview(notesPane);

    // The split view shares its width out in proportion; the notes pane is given the rest of
    // the window's width, so the sidebar keeps its 200.
    if (m_window && m_window->layout())
        m_window->layout()->activate();
    notesPane->resize(
        std::max(0, m_splitView->width() - kSidebarWidth - m_splitView->dividerThickness()),
        notesPane->height());
    m_splitView->adjustSubviews();
    m_splitDelegateON = true;
    m_splitView->setDelegate(this);
    m_foldersViewController->setMasterView(m_masterViewController);
}

void AppDelegate::startCrashReporter()
{
    Defaults::standard().registerDefaults({{kCrashOnExceptionsKey, true}});
    CrashReporter::start({}, Defaults::standard().boolForKey(kCrashOnExceptionsKey));
}

void AppDelegate::createStatusItemWithImage()
{
    std::unique_ptr<DraftsPadViewController> pad = DraftsPadViewController::viewController();
    pad->setManagedObjectContext(m_managedObjectContext);
    pad->setMainWindow(m_window);
    connect(pad.get(), &DraftsPadViewController::showPreferences, this,
            &AppDelegate::showPreferences);
    StatusItem::sharedInstance().presentStatusItemWithImage(
        imageNamed(QStringLiteral("statusbar-icon")), std::move(pad));
}
