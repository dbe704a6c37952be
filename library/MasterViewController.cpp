// The pane's life cycle, its outlets and the notifications it observes.
#include "library/MasterViewController.h"

#include "editor/CTextView.h"
#include "library/MyColorButton.h"
#include "library/NotesListDelegate.h"
#include "library/NotesListModel.h"
#include "library/NotesListView.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Binding.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/ui/BindingControls.h"
#include "platform/ui/ImageNamed.h"
#include "store/Note.h"
#include "store/RecordBindingAccessor.h"
#include "store/ValueTransformerRegistration.h"
#include "ui_MasterViewController.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace {

// Hands keys that reach the pane unhandled, and commands of the search field, to the
// controller.
class KeyForwarder : public QObject {
public:
    // The filter goes with its Qt parent. The controller is only borrowed, so this class must not
    // delete it.
    KeyForwarder(MasterViewController *controller, QObject *parent)
        : QObject(parent), m_controller(controller)
    {}

protected:
    // One filter serves two widgets. On the search field it sees keys before the field does and
    // takes only those that map to a command. On the pane it sees keys that the child widgets
    // ignored and Qt passed up. Returning true ends the event there, and false lets Qt go on with
    // it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        QLineEdit *search = m_controller->searchField();
        // Releases and unmapped keys return false, so typing still reaches the field. A key the
        // field then ignores travels up to the pane and comes through here again, this time to
        // keyDown() or keyUp().
        if (watched == search) {
            if (event->type() != QEvent::KeyPress)
                return false;
            const QString command = commandForKey(*key);
            return !command.isEmpty() && m_controller->control(search, search, command);
        }
        return event->type() == QEvent::KeyPress ? m_controller->keyDown(key)
                                                 : m_controller->keyUp(key);
    }

private:
    static QString commandForKey(const QKeyEvent &key)
    {
        // The keypad modifier is let through because Enter on the number pad carries it. Any other
        // modifier makes the key no command: Down gives "moveDown:", while Shift+Down gives an
        // empty string and stays with the field.
        if (key.modifiers() & ~(Qt::KeypadModifier))
            return {};
        switch (key.key()) {
        case Qt::Key_Down:
            return QStringLiteral("moveDown:");
        case Qt::Key_Escape:
            return QStringLiteral("cancelOperation:");
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return QStringLiteral("insertNewline:");
        default:
            return {};
        }
    }

    MasterViewController *m_controller;
};

} // namespace

void registerTextViewBinding()
{
    // Both functions cast without a check, so this access may only be used for objects that really
    // are a TextView.
    BindingControls::registerValueAccess(
        QStringLiteral("TextView"),
        {[](const QObject *control) {
             return QVariant(static_cast<const TextView *>(control)->string());
         },
         [](QObject *control, const QVariant &value) {
             auto *view = static_cast<TextView *>(control);
             const auto text = value.value<AttributedString>();
             // The font counts only when one value covers the whole text. Otherwise the attribute
             // is invalid and the editor keeps the font it has.
             const QVariant font =
                 text.attributeOverWholeString(AttributedString::FontAttributeName);
             if (font.isValid() && view->font() != font.value<QFont>())
                 view->setFont(font.value<QFont>());
             // Text that the editor already shows is not set again, so a value that comes back
             // unchanged after typing does not replace the contents under the user's cursor.
             if (view->string() != text.string())
                 view->setString(text.string());
         }});
}

MasterViewController::MasterViewController(QObject *parent) : QObject(parent)
{
    m_resources = &ResourceBundle::main();
}

MasterViewController::~MasterViewController()
{
    // The alert's parent is the window, not this controller, so it has to be deleted here. The
    // pointer is a QPointer and reads null once the alert has closed and deleted itself.
    if (m_deleteAlert)
        delete m_deleteAlert;
    // The view goes with its parent once placed; before that it is ours.
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget *MasterViewController::view()
{
    // m_view is set before setupUi() and viewDidLoad() run, so a call to view() made during
    // loading returns the pane instead of loading it a second time.
    if (!m_view) {
        m_ui = std::make_unique<Ui::MasterViewController>();
        m_view = new QWidget;
        m_ui->setupUi(m_view);
        viewDidLoad();
    }
    return m_view;
}

void MasterViewController::viewDidLoad()
{
    // These three registrations come before bindEditor() below, so that the editor's binding finds
    // its transformers and its access to the text view in place.
    registerValueTransformers();
    registerRecordBindings();
    registerTextViewBinding();

    m_defaults = &Defaults::standard();

    m_model = new NotesListModel(this);
    m_starredImage = imageNamed(QStringLiteral("icon-star-selected"));
    m_unStarredImage = imageNamed(QStringLiteral("icon-star-blank"));
    NotesListView *table = notesTableView();
    auto *rowDelegate = new NotesListDelegate(m_starredImage, table);
    table->setItemDelegate(rowDelegate);
    table->setModel(m_model);
    table->verticalHeader()->setDefaultSectionSize(NotesListDelegate::rowHeight(table->font()));
    table->setContextMenuDelegate(this);
    // This must follow setModel(): the view makes a new selection model with each model it is
    // given, and a connection to an earlier one would hear nothing.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });

    // A plain widget paints its palette's Window colour only with auto-fill on. The table draws
    // its background with Base, hence both roles are white.
    leftView()->setAutoFillBackground(true);
    QPalette left = leftView()->palette();
    left.setColor(QPalette::Window, Qt::white);
    left.setColor(QPalette::Base, Qt::white);
    leftView()->setPalette(left);
    table->setPalette(left);

    // The editor is transparent so that the colour setNoteColor() gives the pane shows through it.
    noteTextView()->setBackgroundColor(Qt::transparent);
    setNoteColor(QColor(Qt::white));
    noteTextView()->setDelegate(this);

    observeNotifications();

    connect(table, &QAbstractItemView::doubleClicked, this, [this] { editNote(); });
    // textChanged also fires when code sets or clears the field, so the filter follows those
    // changes as well as typing.
    connect(searchField(), &QLineEdit::textChanged, this, [this] { updateFilter(searchField()); });
    connect(starNoteButton(), &QAbstractButton::clicked, this,
            [this] { starButtonAction(starNoteButton()); });
    connect(colorPicker(), &QAbstractButton::clicked, this,
            [this] { setNoteColorButton(colorPicker()); });
    connect(shareButton(), &QAbstractButton::clicked, this,
            [this] { shareNoteAction(shareButton()); });
    connect(deleteButton(), &QAbstractButton::clicked, this,
            [this] { deleteNoteAction(deleteButton()); });
    // The search field needs the filter installed on itself too, because the pane's own filter
    // sees only keys that the field has ignored.
    auto *keys = new KeyForwarder(this, m_view);
    m_view->installEventFilter(keys);
    searchField()->installEventFilter(keys);

    bindEditor();
    activateMarkdownIfEnabled();
    setNotesButtonState();
    // Set after setNotesButtonState(), so the delete button starts disabled whatever that call did
    // to it.
    deleteButton()->setEnabled(false);
}

void MasterViewController::observeNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The handlers capture nothing and are given the controller as an argument. The wrapper built
    // here holds `this`, and the tokens are kept in m_observers.
    const auto observe = [&](const char *name, auto handler) {
        m_observers.append(center.addObserver(
            QString::fromLatin1(name), nullptr, this,
            [this, handler](const Notification &notification) { handler(this, notification); }));
    };
    observe("JMSourceListSelectionDidChange",
            [](MasterViewController *c, const Notification &n) { c->changeCurrentFolderID(n); });
    observe("CurrentFolderDidChange",
            [](MasterViewController *c, const Notification &n) { c->changeCurrentFolder(n); });
    observe("kiCloudDataChanged",
            [](MasterViewController *c, const Notification &n) { c->refreshFromiCloud(n); });
    observe("ChangeNoteSortOrder",
            [](MasterViewController *c, const Notification &) { c->changeNotesSortOrder(); });
    observe("changeNoteFont",
            [](MasterViewController *c, const Notification &) { c->changesNotesFont(); });
    observe("changeMarkDownEnabled",
            [](MasterViewController *c, const Notification &) { c->changesMarkDownEnabled(); });
    observe("changeMarkdownStyle",
            [](MasterViewController *c, const Notification &n) { c->changeMarkDownStyle(n); });
}

void MasterViewController::viewWillAppear()
{
    // The setting is read at each appearance, so a change to it counts from the next time the pane
    // is shown.
    if (!m_editingMode && Defaults::standard().boolForKey(QStringLiteral("nvAltModeEnabledKey")))
        beginSearchNote(this);
}

void MasterViewController::setManagedObjectContext(ManagedObjectContext *context)
{
    // The context is not owned. The member is a QPointer that turns null when the context is
    // destroyed, which is why the actions test it before use.
    m_managedObjectContext = context;
}

const QList<Note *> &MasterViewController::notesArray() const
{
    // A reference is returned, so there must be a list to refer to even before the model exists. A
    // caller that needs the rows as they were takes a copy, as moveNotes() does.
    static const QList<Note *> none;
    return m_model ? m_model->notes() : none;
}

// Null until view() has loaded the pane. The same holds for the other outlet getters below.
NotesListView *MasterViewController::notesTableView() const
{
    return m_ui ? m_ui->notesTableView : nullptr;
}

CTextView *MasterViewController::noteTextView() const
{
    return m_ui ? m_ui->noteTextView : nullptr;
}

QLineEdit *MasterViewController::searchField() const
{
    return m_ui ? m_ui->searchField : nullptr;
}

QAbstractButton *MasterViewController::starNoteButton() const
{
    return m_ui ? m_ui->starNoteButton : nullptr;
}

// viewDidLoad() connects the clicks of colorPicker(), not of this button.
QAbstractButton *MasterViewController::colorPickerButton() const
{
    return m_ui ? m_ui->colorPickerButton : nullptr;
}

QAbstractButton *MasterViewController::shareButton() const
{
    return m_ui ? m_ui->shareButton : nullptr;
}

QAbstractButton *MasterViewController::deleteButton() const
{
    return m_ui ? m_ui->deleteButton : nullptr;
}

QWidget *MasterViewController::shareToolbarItem() const
{
    return shareButton();
}

MyColorButton *MasterViewController::colorPicker() const
{
    return m_ui ? m_ui->colorPicker : nullptr;
}

QLabel *MasterViewController::dateLabel() const
{
    return m_ui ? m_ui->dateLabel : nullptr;
}

QWidget *MasterViewController::leftView() const
{
    return m_ui ? m_ui->leftView : nullptr;
}

QWidget *MasterViewController::rightPanelView() const
{
    return m_ui ? m_ui->rightPanelView : nullptr;
}

void MasterViewController::setPreferredLanguagesForTesting(const QStringList &languages)
{
    // An empty list counts as set too: it replaces the system's languages, and
    // copyDataOnFirstRun() then takes the English samples.
    m_preferredLanguages = languages;
}

void MasterViewController::makeFirstResponder(QWidget *widget)
{
    // Null is accepted because the outlet getters return it while the pane is not loaded.
    if (widget)
        widget->setFocus(Qt::OtherFocusReason);
}
