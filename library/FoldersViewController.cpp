/*
 * Builds the sidebar's tree of groups and rows and answers the source list's questions about it.
 * The first call of view() loads the widgets, connects buttons and notifications and builds the
 * tree, so the record context has to be set by then for the folders to appear. Rows refer to
 * Folder records or to menu entries held by the controller, and a rebuild replaces all the items
 * and entries at once, which ends the life of any item pointer kept elsewhere. Showing the view
 * selects the Inbox.
 */
#include "library/FoldersViewController.h"

#include "library/LeftMenuItem.h"
#include "library/MasterViewController.h"
#include "library/NoteDragPayload.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/ui/SaveErrorSheet.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/SourceList.h"
#include "platform/ui/SourceListItem.h"
#include "store/Folder.h"

#include "ui_FoldersViewController.h"

#include <QEvent>

#include <climits>

namespace {

struct Entry {
    const char *title;
    // Posted as the selection's identifier and compared by name when counting notes and checking
    // drops, so a changed value has to be changed there too.
    const char *identifier;
    const char *image; // none for "More..."
    bool isTemplate;
};

const Entry libraryEntries[] = {
    {"Inbox", "inbox", "icon-inbox", true},
    {"All Notes", "allnotes", "icon-box", true},
    {"Favorites", "favorites", "icon-favorites", true},
};

const Entry colorEntries[] = {
    {"White", "#ffffff", "White", false}, {"Yellow", "#feea3d", "Yellow", false},
    {"Blue", "#8af0fc", "Blue", false},   {"Green", "#7df283", "Green", false},
    {"Pink", "#f5b1b1", "Pink", false},   {"Purple", "#9bb5fc", "Purple", false},
    {"Gray", "#dadada", "Gray", false},   {"More...", "more", nullptr, false},
};

// The themes whose sidebar draws dark; every other one draws light.
bool themeDrawsDark(qint64 theme)
{
    return theme == 1002 || theme == 1006 || theme == 1008 || theme == 1010;
}

// A template image is drawn in the colour of the text beside it.
QIcon loadImage(const char *name, bool isTemplate)
{
    // "More..." has no image and gets a null icon.
    if (!name)
        return {};
    QIcon image = imageNamed(QString::fromLatin1(name));
    image.setIsMask(isTemplate);
    return image;
}

} // namespace

FoldersViewController::FoldersViewController(QObject *parent) : QObject(parent)
{}

FoldersViewController::~FoldersViewController()
{
    // The alert may be a child of the window and so would not go with the controller. The pointer
    // is null when no alert is open, and deleting null does nothing.
    delete m_deleteAlert;
    // Null if the window has already destroyed the view; the list pointer inside m_ui would then
    // dangle, so it must not be used.
    if (m_view) {
        // The placed view may outlive the controller: it must not ask it anything more.
        sourceList()->setDelegate(nullptr);
        sourceList()->setDataSource(nullptr);
        if (!m_view->parent())
            delete m_view;
    }
}

QWidget *FoldersViewController::view()
{
    if (!m_view) {
        m_ui = std::make_unique<Ui::FoldersViewController>();
        m_view = new QWidget;
        m_ui->setupUi(m_view);
        // Comes after setupUi, because sourceList() and the buttons are read from m_ui.
        viewDidLoad();
    }
    return m_view;
}

void FoldersViewController::viewDidLoad()
{
    SourceList *list = sourceList();
    list->setDataSource(this);
    list->setDelegate(this);
    list->registerForDraggedTypes({NoteDragPayload::FolderListNoteDraggingType});
    list->setIndentationPerLevel(5.0);
    list->setBackgroundColor(Qt::transparent);

    connect(m_ui->addFolderButton, &QAbstractButton::clicked, this,
            [this] { addFolderAction(m_ui->addFolderButton); });
    connect(m_ui->removeBtn, &QAbstractButton::clicked, this,
            [this] { deleteButtonAction(m_ui->removeBtn); });
    connect(m_ui->settingsButton, &QAbstractButton::clicked, this,
            [this] { showSettings(m_ui->settingsButton); });

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(QStringLiteral("kiCloudDataChanged"), nullptr, this,
                       [this](const Notification &n) { refreshFromiCloud(n); });
    center.addObserver(QStringLiteral("RefreshNotesCount"), nullptr, this,
                       [this](const Notification &) { externalSetNotesCount(); });
    // Show events reach viewDidAppear only through this filter.
    m_view->installEventFilter(this);
    // Reads the context as it is now; without one the FOLDERS group stays empty until a later
    // rebuild.
    setUpDataModel();
}

bool FoldersViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Ignoring them keeps the user's selection in that case.
    if (watched == m_view && event->type() == QEvent::Show && !event->spontaneous())
        viewDidAppear();
    return QObject::eventFilter(watched, event);
}

void FoldersViewController::viewDidAppear()
{
    // The null sender makes selectInbox move the selection to the Inbox instead of announcing the
    // current one.
    selectInbox(nullptr);
}

void FoldersViewController::setManagedObjectContext(ManagedObjectContext *context)
{
    // Stores the context only; the tree is not rebuilt for it.
    m_managedObjectContext = context;
}

void FoldersViewController::setMasterView(MasterViewController *masterView)
{
    m_masterView = masterView;
}

SourceList *FoldersViewController::sourceList() const
{
    // Null until view() has run, so code that can be reached earlier has to check the result.
    return m_ui ? m_ui->sourceList : nullptr;
}

QAbstractButton *FoldersViewController::removeBtn() const
{
    return m_ui ? m_ui->removeBtn : nullptr;
}

QList<SourceListItem *> FoldersViewController::sourceListItems() const
{
    QList<SourceListItem *> items;
    for (const auto &item : m_sourceListItems)
        items.append(item.get());
    return items;
}

QList<LeftMenuItem *> FoldersViewController::menuObjects() const
{
    QList<LeftMenuItem *> entries;
    for (const auto &entry : m_menuObjects)
        entries.append(entry.get());
    return entries;
}

QString FoldersViewController::getIdentifierForFolder(const Folder *folder)
{
    // A null folder is read as an empty URI and gives "0".
    return identifierForURI(folder ? folder->objectID().URIRepresentation() : QString());
}

QString FoldersViewController::identifierForURI(const QString &uri)
{
    // Splitting an empty string still yields one empty piece, so constLast() has something to
    // return. A URI ending in "/Folder/p12" leaves "12".
    const QString piece = uri.split(QStringLiteral("/p")).constLast();
    qsizetype i = 0;
    while (i < piece.size() && piece[i].isSpace())
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == QLatin1Char('+') || piece[i] == QLatin1Char('-')))
        negative = piece[i++] == QLatin1Char('-');
    qint64 value = 0;
    for (; i < piece.size() && piece[i] >= QLatin1Char('0') && piece[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (piece[i].unicode() - '0');
        if (value > qint64(INT_MAX) + 1) // beyond either limit; further digits change nothing
            value = qint64(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    // The cap of 2147483648 in the loop is one above INT_MAX so that INT_MIN stays reachable.
    // "9999999999" is capped there and becomes 2147483647 here, while "-9999999999" becomes
    // -2147483648.
    value = std::clamp<qint64>(value, INT_MIN, INT_MAX);
    return QString::number(value);
}

void FoldersViewController::setUpDataModel()
{
    SourceList *list = sourceList();
    if (!list)
        return;
    // The menu's items name rows of the tree that goes now.
    if (m_contextMenu)
        m_contextMenu->close();
    list->beginUpdates();

    // The items go before the entries they refer to: m_menuObjects keeps the old entries alive
    // until the new ones replace them at the end.
    m_sourceListItems.clear();
    m_fetchedFoldersList.clear();
    m_folderImage = loadImage("icon-folder", true);
    // Each entry lives on the heap behind its own pointer, so the addresses given to the items
    // stay valid when this vector grows and when it is moved into m_menuObjects.
    std::vector<std::unique_ptr<LeftMenuItem>> entries;
    const auto makeGroup = [&](const char *title, const char *identifier, const auto &table) {
        auto group = std::make_unique<SourceListItem>(QString::fromLatin1(title),
                                                      QString::fromLatin1(identifier));
        for (const Entry &e : table) {
            entries.push_back(LeftMenuItem::leftMenuItemWithTitle(
                QString::fromLatin1(e.title), QString::fromLatin1(e.identifier), 0));
            group->appendChild(SourceListItem::itemWithRepresentedObject(
                entries.back().get(), loadImage(e.image, e.isTemplate)));
        }
        return group;
    };

    m_sourceListItems.push_back(makeGroup("LIBRARY", "library", libraryEntries));

    auto folders =
        std::make_unique<SourceListItem>(QStringLiteral("FOLDERS"), QStringLiteral("folders"));
    // Taken before the group is moved into the list; moving the unique_ptr leaves the group itself
    // at the same address.
    m_foldersLibrary = folders.get();
    if (m_managedObjectContext) {
        FetchRequest request(QStringLiteral("Folder"));
        request.sortDescriptors = {{QStringLiteral("folderName"), false}};
        // A failed fetch leaves the group empty.
        const auto fetched = m_managedObjectContext->executeFetchRequest(request);
        for (ManagedObject *record : fetched.value_or(QList<ManagedObject *>())) {
            // Keeps m_fetchedFoldersList and the rows in step: a record that is not a Folder
            // enters neither.
            if (auto *folder = qobject_cast<Folder *>(record)) {
                m_fetchedFoldersList.append(folder);
                folders->appendChild(
                    SourceListItem::itemWithRepresentedObject(folder, m_folderImage));
            }
        }
    }
    m_sourceListItems.push_back(std::move(folders));

    m_sourceListItems.push_back(makeGroup("COLORS", "colors", colorEntries));
    m_menuObjects = std::move(entries);

    list->endUpdates();
    // The list has to read the tree again here, since the items it was given before no longer
    // exist.
    list->reloadData();
}

qsizetype FoldersViewController::numberOfChildrenOfItem(SourceList *, SourceListItem *item)
{
    // A null item stands for the root, whose children are the three groups.
    return item ? item->numberOfChildren() : qsizetype(m_sourceListItems.size());
}

SourceListItem *FoldersViewController::childOfItem(SourceList *, qsizetype index,
                                                   SourceListItem *item)
{
    // Only the root's index is checked here; for other items the check is left to childAtIndex.
    if (item)
        return item->childAtIndex(index);
    return index >= 0 && index < qsizetype(m_sourceListItems.size())
               ? m_sourceListItems[size_t(index)].get()
               : nullptr;
}

bool FoldersViewController::isItemExpandable(SourceList *, SourceListItem *item)
{
    return item->hasChildren();
}

bool FoldersViewController::itemHasIcon(SourceList *, SourceListItem *item)
{
    return item->hasIcon();
}

QIcon FoldersViewController::iconForItem(SourceList *, SourceListItem *item)
{
    return item->icon();
}

bool FoldersViewController::itemHasBadge(SourceList *, SourceListItem *item)
{
    return item->hasBadge();
}

qint64 FoldersViewController::badgeValueForItem(SourceList *, SourceListItem *item)
{
    // A badge value that does not convert to a number gives 0.
    return item->badgeValue().toLongLong();
}

bool FoldersViewController::isGroupAlwaysExpanded(SourceList *, SourceListItem *)
{
    return true;
}

std::unique_ptr<SourceListTableCellView> FoldersViewController::viewForItem(SourceList *list,
                                                                            SourceListItem *item)
{
    // Read for every row made, so a reload after a theme change redraws every row.
    const qint64 theme =
        Defaults::standard().integerForKey(QStringLiteral("CurrentThemeDefaultsKey"));
    // Level 0 holds the group headings, which use a different cell from the rows below them.
    const bool group = list->levelForItem(item) == 0;
    auto view = list->makeViewWithIdentifier(group ? QStringLiteral("HeaderCell")
                                                   : QStringLiteral("MainCell"));
    if (themeDrawsDark(theme)) {
        view->appearance = SourceListAppearance::VibrantDark;
    } else {
        view->appearance = SourceListAppearance::LightContent;
        view->backgroundStyle = SourceListBackgroundStyle::Light;
    }
    // Called for each row made, but it returns at once unless the look has changed. Asking the
    // view itself keeps the buttons matched to the rows.
    applyButtonAppearance(view->drawsDark());

    auto *folder = qobject_cast<Folder *>(item->representedObject());
    QString title;
    if (folder)
        title = folder->folderName();
    else if (!item->title().isEmpty())
        title = item->title();
    else if (auto *entry = qobject_cast<LeftMenuItem *>(item->representedObject()))
        title = entry->title();
    // controlTextDidChange ignores fields with any other tag, so both places must use the same
    // number.
    view->textField.tag = 100;
    view->textField.delegate = this;
    // Turns a null title into an empty, non-null string.
    view->textField.stringValue = title.isNull() ? QString(QLatin1String("")) : title;
    view->imageView.image = item->icon();
    view->badgeView.hidden = true;
    // Only folder rows can be edited in place; headings and fixed entries keep their names.
    view->textField.editable = folder != nullptr;
    view->textField.selectable = folder != nullptr;
    return view;
}

void FoldersViewController::applyButtonAppearance(bool drawsDark)
{
    // An empty optional equals neither true nor false, so the first row made always sets the
    // palette.
    if (m_buttonsDrawDark == drawsDark)
        return;
    m_buttonsDrawDark = drawsDark;
    QPalette palette = m_ui->buttonBar->palette();
    const QColor text = drawsDark ? QColor(236, 239, 242) : QColor(28, 28, 30);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::WindowText, text);
    m_ui->buttonBar->setPalette(palette);
}

void FoldersViewController::commitAndSave(const QString &method)
{
    if (!m_managedObjectContext)
        return;
    // A failed commit is only logged and the save still goes ahead; a failed save is shown to the
    // user. The method name serves the log line alone.
    if (!m_managedObjectContext->commitEditing())
        Log::write(QStringLiteral("%1:%2 unable to commit editing before saving")
                       .arg(QString::fromLatin1(metaObject()->className()), method));
    StoreError error;
    if (!m_managedObjectContext->save(&error))
        presentSaveError(m_view ? m_view->window() : nullptr, error.description());
}
