#pragma once

#include "platform/foundation/Observer.h"
#include "platform/recordstore/FetchRequest.h"
#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/text/TextView.h"
#include "platform/ui/ContextMenu.h"
#include "platform/ui/SharingPicker.h"
#include "store/Folder.h"
#include "store/Note.h"

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class Binding;
class CTextView;
class Defaults;
class MyColorButton;
class NoteExporter;
class NotesListModel;
class NotesListView;
class QLabel;
class QLineEdit;
class QTimer;
class ResourceBundle;
struct Notification;

namespace Ui {
class MasterViewController;
}

// How bindings reach the editor: it shows and gives its exact text (every line terminator
// kept) and takes the font the transformer sets over the whole text. Registered with every
// pane that loads (the same access each time).
void registerTextViewBinding();

// The notes pane of the main window: the notes list (filtered by the sidebar's selection,
// searched, sorted) with its search field, and the editor bound to the selected note with
// the note's buttons. Created once by the shell, which sets the context before the view
// loads and keeps the controller for the whole run.
class MasterViewController : public QObject, public TextViewDelegate, public ContextMenuDelegate {
    Q_OBJECT
    Q_PROPERTY(
        Note *selectedNote READ selectedNote WRITE setSelectedNote NOTIFY selectedNoteChanged)

public:
    explicit MasterViewController(QObject *parent = nullptr);
    ~MasterViewController() override;

    // --- Life cycle

    // The pane, loaded from the interface file "MasterViewController" on the first call. The
    // caller places it (the widget then belongs to its new parent); until then the controller
    // owns it.
    QWidget *view();
    bool isViewLoaded() const { return m_view != nullptr; }
    // Each time the view is about to appear: starts a search when "nvAltModeEnabledKey" is set
    // and no note is being edited.
    void viewWillAppear();

    // --- State

    ManagedObjectContext *managedObjectContext() const { return m_managedObjectContext; }
    void setManagedObjectContext(ManagedObjectContext *context);
    // The list's rows in display order.
    const QList<Note *> &notesArray() const;
    Note *selectedNote() const { return m_selectedNote; }
    // Every assignment, also of the same note or of none, runs the selected-note handling.
    void setSelectedNote(Note *note);
    Folder *currentFolder() const { return m_currentFolder; }
    QString folderIdentifier() const { return m_folderIdentifier; }
    bool editingMode() const { return m_editingMode; }
    bool searchingMode() const { return m_searchingMode; }
    // The list's order from "SortModeDefaultsKey"; none for a sort mode of no known order.
    std::optional<SortDescriptor> sortDescriptor() const;

    // --- Outlets

    NotesListView *notesTableView() const;
    NotesListModel *notesListModel() const { return m_model; }
    CTextView *noteTextView() const;
    QLineEdit *searchField() const;
    QAbstractButton *starNoteButton() const;
    QAbstractButton *colorPickerButton() const;
    QAbstractButton *shareButton() const;
    QAbstractButton *deleteButton() const;
    // The share button's view anchors the sharing picker.
    QWidget *shareToolbarItem() const;
    MyColorButton *colorPicker() const;
    QLabel *dateLabel() const;
    QWidget *leftView() const;
    QWidget *rightPanelView() const;
    QIcon starredImage() const { return m_starredImage; }
    QIcon unStarredImage() const { return m_unStarredImage; }
    // The editor pane's background colour; none before the first setNoteColor.
    std::optional<QColor> rightViewLayer() const { return m_rightViewLayer; }
    // The delete confirmation while it is shown, else null.
    QMessageBox *deleteAlert() const { return m_deleteAlert; }
    // The refresh that waits for the user to stop editing or searching, when one waits.
    const QTimer *retryTimer() const { return m_timer; }

    // --- List filling

    // Every note, sorted; row 0 selected.
    void refreshData();
    // The filter of a selection identifier: none for "allnotes".
    std::optional<Predicate> getFilterPredicateByFolderIdentifier(const QString &identifier);
    // The matching notes in the list's order, unsaved changes included; none on failure.
    std::optional<QList<Note *>> fetchNotesWithPredicate(const std::optional<Predicate> &predicate);

    // --- Notification handlers

    void changeCurrentFolder(const Notification &notification);
    void changeCurrentFolderID(const Notification &notification);
    void refreshFromiCloud(const Notification &notification);
    void changeNotesSortOrder();
    void changesNotesFont();
    void changesMarkDownEnabled();
    void changeMarkDownStyle(const Notification &notification);
    void loadDataOnTimer();

    // --- Table

    // The row menu: "New Note", "Delete Note", a separator and "Share...".
    QMenu *tableView(QAbstractItemView *table, const QList<int> &rows) override;
    void tableViewSelectionDidChange();
    // The live refill: the selected row's shown values are read again from the selected note
    // while the user edits it.
    void textDidChange();

    // --- Search field and keys

    // A command of a control's field editor ("moveDown:", "cancelOperation:",
    // "insertNewline:"); true when handled.
    bool control(QWidget *control, QWidget *fieldEditor, const QString &command);
    // Keys that reach the pane unhandled; true when they go no further.
    bool keyDown(QKeyEvent *event);
    bool keyUp(QKeyEvent *event);
    void editNote();

    // --- Selected note and editor

    void observeValueForKeyPath(const QString &keyPath);
    void activateMarkdownIfEnabled();
    void setNotesButtonState();
    void setStarButtonState();
    // Colours the pane; a colour other than the selected note's own is given to the note.
    void setNoteColor(const std::optional<QColor> &color);

    // --- Note actions

    void copyDataOnFirstRun();
    void noteFromFile(const QString &name);
    void addNote(const QString &text);
    // Moves the notes of the rows (rows of notesArray now; others are skipped) to the folder,
    // none meaning the Inbox.
    void moveNotes(const QList<int> &rows, Folder *folder);
    void moveNote(int row, Folder *folder);
    void internallSave();

    // The editor's begin and end of editing and its edits.
    void textDidBeginEditing(const Notification &notification) override;
    void textDidChange(const Notification &notification) override;
    void textDidEndEditing(const Notification &notification) override;

    // --- Export, print and share (MasterViewControllerExport.cpp)

    // The editor's text as HTML from the converter script; none when the converter failed.
    std::optional<QString> convertStringToHTML(const QString &string);
    // Made on first use.
    NoteExporter *exporter();
    // The target of the PDF export under way; empty when none is.
    QUrl exportURL() const;
    // The sharing picker shown last, while it lives.
    SharingPicker *sharingPicker() const { return m_sharingPicker; }

    // --- Test seams

    // The retry interval of a refresh that waits (20 seconds).
    void setRetryIntervalForTesting(int milliseconds) { m_retryIntervalMs = milliseconds; }
    // The user's preferred languages; the system's unless set.
    void setPreferredLanguagesForTesting(const QStringList &languages);
    // Where the sample notes are read from; the application's resources unless set.
    void setResourceBundleForTesting(const ResourceBundle *bundle) { m_resources = bundle; }
    // How long the editor's typing may run ahead of the note before it is written.
    void setTextWriteDelayForTesting(int milliseconds);

public slots:
    void updateFilter(QObject *sender);
    void beginSearchNote(QObject *sender);
    void addNoteAction(QObject *sender);
    void deleteNoteAction(QObject *sender);
    void starButtonAction(QObject *sender);
    void setNoteColorButton(QObject *sender);
    void saveAction(QObject *sender);
    // Rolls the shared context back: every unsaved change of every component goes.
    void cancelEditing();
    // Export, print and share live in MasterViewControllerExport.cpp. The exports write the
    // editor's whole text; print and share do nothing without a selected note.
    void exportToMarkdown(QObject *sender);
    void exportToHtml(QObject *sender);
    void exportToPDF(QObject *sender);
    void printNote(QObject *sender);
    // The selected rows' texts, each followed by "==========", offered below the share button.
    void shareNoteAction(QObject *sender);

signals:
    void selectedNoteChanged();

private:
    // Requests to switch the editor's highlighting made while one operation on the list runs
    // (each selection change asks for it more than once) are carried out once, when it ends.
    // So is the news that the selected note changed, which the editor's binding follows: none
    // when the operation ends on the note it began with (a list refetched around it), so the
    // editor is neither loaded nor highlighted again with the text it shows.
    class HighlightBatch {
    public:
        explicit HighlightBatch(MasterViewController *controller);
        ~HighlightBatch();
        HighlightBatch(const HighlightBatch &) = delete;
        HighlightBatch &operator=(const HighlightBatch &) = delete;

    private:
        MasterViewController *m_controller;
    };

    void viewDidLoad();
    void applyEditorHighlighting();
    void observeNotifications();
    void bindEditor();
    void setNotesArray(std::optional<QList<Note *>> notes);
    void fetchWithFolderFilter();
    void selectFirstRow();
    void refillSelectedRow();
    void finishDelete(int row, bool confirmed);
    void makeFirstResponder(QWidget *widget);
    QStringList preferredLanguages() const;
    // Hands the editor's pending edit to the note it shows, outside the context's undo
    // history (the editor keeps its own).
    void writeEditorText();

    std::unique_ptr<Ui::MasterViewController> m_ui;
    QPointer<QWidget> m_view;
    NotesListModel *m_model = nullptr;
    Binding *m_editorBinding = nullptr;
    QTimer *m_textWriteTimer = nullptr;

    QPointer<ManagedObjectContext> m_managedObjectContext;
    QPointer<Folder> m_currentFolder;
    QString m_folderIdentifier;
    QIcon m_starredImage;
    QIcon m_unStarredImage;
    QTimer *m_timer = nullptr;
    std::optional<QColor> m_rightViewLayer;
    Defaults *m_defaults = nullptr;
    QUrl m_lastFilename;
    NoteExporter *m_exporter = nullptr;
    QPointer<SharingPicker> m_sharingPicker;
    bool m_editingMode = false;
    bool m_searchingMode = false;
    int m_highlightBatchDepth = 0;
    bool m_highlightPending = false;
    bool m_selectionChangePending = false;
    QPointer<Note> m_batchStartNote;
    // setNoteColor is painting the selected note's own colour, not giving it a new one.
    bool m_paintingOwnColor = false;
    QPointer<Note> m_selectedNote;
    QPointer<QMessageBox> m_deleteAlert;
    QList<ObserverToken> m_observers;

    int m_retryIntervalMs = 20000;
    std::optional<QStringList> m_preferredLanguages;
    const ResourceBundle *m_resources = nullptr;
};
