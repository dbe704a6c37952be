#pragma once

#include "platform/recordstore/ManagedObjectContext.h"
#include "platform/text/TextView.h"
#include "platform/ui/ViewController.h"
#include "store/Note.h"

#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class CTextView;
class QKeyEvent;
struct StoreError;

namespace Ui {
class DraftsPadViewController;
}

// The quick-note pad: the content of the status item's window. It writes its editor's text
// into one note of the shared context when the window goes, keeps the text for the next
// opening, and offers a new note, a save, the notes window and the preferences.
class DraftsPadViewController : public ViewController, public TextViewDelegate {
    Q_OBJECT
public:
    using ErrorPresenter = std::function<void(const StoreError &)>;

    // A new pad loaded from its interface file "DraftsPadViewController".
    static std::unique_ptr<DraftsPadViewController> viewController();

    DraftsPadViewController();
    ~DraftsPadViewController() override;

    // Applies the editor font and switches Markdown highlighting from the user defaults.
    void activateMarkdownIfEnabled();

    // The buttons' actions.
    void showNotesList(QObject *sender);
    void showSettings(QObject *sender);
    void createNewNote(QObject *sender);
    void saveCreate(QObject *sender);

    void viewDidLoad();
    void viewWillAppear() override;
    void viewWillDisappear() override;
    // Commits pending edits and saves the context; a failed save goes to the error presenter.
    void internallSave();
    // The pad's view size (the window's size); empty when the view is not loaded.
    QSize preferredContentSize() const;
    // Escape dismisses the status item's window.
    void keyUp(QKeyEvent *event);

    CTextView *noteTextView() const;
    ManagedObjectContext *managedObjectContext() const { return m_context; }
    void setManagedObjectContext(ManagedObjectContext *context) { m_context = context; }
    // The note the pad writes into; none once it has been deleted anywhere.
    Note *selectedNote() const;
    void setSelectedNote(Note *note);

    // The window the notes-list button brings forward (else the first main window found).
    void setMainWindow(QWidget *window) { m_mainWindow = window; }
    // Where a failed save is shown; by default an alert on the pad.
    void setErrorPresenter(ErrorPresenter presenter) { m_presentError = std::move(presenter); }

signals:
    // The settings button: the application delegate shows the preferences.
    void showPreferences(QObject *sender);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Writes the editor's text into the held note (inserting one when none is held), with the
    // time stamp now, and saves.
    void writeNote();
    void rememberWrittenText();

    std::unique_ptr<Ui::DraftsPadViewController> m_ui;
    std::unique_ptr<QWidget> m_view;
    QPointer<ManagedObjectContext> m_context;
    QPointer<Note> m_selectedNote;
    // The note's text as the pad last wrote or took it. When the note's text differs at the
    // next opening, another editor changed it, and the pad takes that text in rather than
    // overwriting it at the next close.
    QString m_writtenText;
    QPointer<QWidget> m_mainWindow;
    ErrorPresenter m_presentError;
};
