#pragma once

#include "platform/shell/Application.h"
#include "platform/ui/MenuActions.h"
#include "platform/ui/SplitView.h"
#include "platform/ui/Window.h"

#include <QObject>
#include <QPointer>

#include <memory>

class CTextView;
class FoldersViewController;
class ManagedObjectContext;
class MasterViewController;
class ShortCutSettings;
class PersistentStack;
class UndoManager;

// The application's delegate: starts the application and builds the main window's two panes,
// keeps the sidebar's divider in its limits, sends the menu's commands to the pane or editor
// they are for, applies themes and sort modes, and saves before the application quits.
class AppDelegate : public QObject,
                    public ApplicationDelegate,
                    public WindowDelegate,
                    public SplitViewDelegate,
                    public MenuItemValidation {
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // Outlets from the main interface file.
    Window *window() const { return m_window; }
    void setWindow(Window *window) { m_window = window; }
    SplitView *splitView() const { return m_splitView; }
    void setSplitView(SplitView *splitView) { m_splitView = splitView; }

    PersistentStack *persistentStack() const { return m_persistentStack; }
    void setPersistentStack(PersistentStack *stack) { m_persistentStack = stack; }
    ManagedObjectContext *managedObjectContext() const { return m_managedObjectContext; }
    void setManagedObjectContext(ManagedObjectContext *context)
    {
        m_managedObjectContext = context;
    }
    bool splitDelegateON() const { return m_splitDelegateON; }
    MasterViewController *masterViewController() const { return m_masterViewController; }
    FoldersViewController *foldersViewController() const { return m_foldersViewController; }
    ShortCutSettings *shortCutSettings() const { return m_shortCutSettings.get(); }

    // --- Launch and quitting
    void applicationDidFinishLaunching() override;
    void createStatusItemWithImage();
    TerminateReply applicationShouldTerminate(Application &application) override;
    void applicationWillTerminate() override;
    bool applicationShouldTerminateAfterLastWindowClosed(Application &) override { return true; }

    // --- The main window and its split view
    bool windowShouldClose(Window &window) override;
    void windowWillClose(Window &window) override;
    UndoManager *windowWillReturnUndoManager(Window &window) const;
    qreal constrainMinCoordinate(SplitView &, qreal proposedMinimum, int dividerIndex) override;
    qreal constrainMaxCoordinate(SplitView &, qreal proposedMaximum, int dividerIndex) override;
    void resizeSubviewsWithOldSize(SplitView &splitView, QSize oldSize) override;

    // --- Menus, themes and sort modes
    bool validateMenuItem(QAction *item) override;
    void applyTheme();

public slots:
    void saveAction(QObject *sender);

    // Sent to the notes list.
    void addNote(QObject *sender);
    void saveNoteAction(QObject *sender);
    void cancelEditing(QObject *sender);
    void deleteNoteAction(QObject *sender);
    void beginSearchNote(QObject *sender);
    void shareAction(QObject *sender);
    void printNote(QObject *sender);
    void exportToMarkdown(QObject *sender);
    void exportToPDF(QObject *sender);
    void exportToHtml(QObject *sender);

    // Sent to the sidebar.
    void addFolder(QObject *sender);
    void refreshAction(QObject *sender);

    // Formatting commands on the notes window's editor.
    void convertToH1(QObject *sender);
    void convertToH2(QObject *sender);
    void convertToH3(QObject *sender);
    void convertToH4(QObject *sender);
    void convertToH5(QObject *sender);
    void convertToH6(QObject *sender);
    void convertToParagraph(QObject *sender);
    void toggleStrong(QObject *sender);
    void toggleEmphasis(QObject *sender);
    void toggleUnderline(QObject *sender);
    void toggleStrikethrough(QObject *sender);
    void toggleHighlight(QObject *sender);
    void toggleInlineCode(QObject *sender);
    void toggleComment(QObject *sender);
    void toggleLink(QObject *sender);
    void toggleImage(QObject *sender);
    void toggleOrderedList(QObject *sender);
    void toggleUnorderedList(QObject *sender);
    void toggleBlockquote(QObject *sender);
    void indent(QObject *sender);
    void unindent(QObject *sender);
    void insertNewParagraph(QObject *sender);

    // Keyboard focus.
    void focusToFolders(QObject *sender);
    void focusToNotesList(QObject *sender);
    void focusToNote(QObject *sender);

    void setTheme(QObject *sender);
    void setNotesSorting(QObject *sender);
    void showPreferences(QObject *sender);
    void showQuickNote(QObject *sender);
    void contactSupport(QObject *sender);
    void helpSupport(QObject *sender);

    // The window's and the application's own commands.
    void undo(QObject *sender);
    void redo(QObject *sender);
    void performClose(QObject *sender);
    void terminate(QObject *sender);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Where the commands go; null while the receiver does not exist.
    virtual QObject *notesCommandReceiver() const;
    virtual QObject *foldersCommandReceiver() const;
    virtual CTextView *noteTextView() const;
    virtual QWidget *notesTableView() const;
    virtual QWidget *sourceList() const;
    // Draws the sidebar's rows again (in the appearance of the stored theme).
    virtual void reloadSidebar();

private:
    void styleMainWindow();
    void registerShellDefaults();
    void setActivationPolicyFromDefaults();
    void createShortCutSettings();
    void setUpPersistentStack();
    void buildPanes();
    void startCrashReporter();

    void makeHeader(unsigned level);
    void toggleMarkup(const QString &prefix, const QString &suffix);
    void toggleLinkMarkup(const QString &prefix);

    QPointer<Window> m_window;
    QPointer<SplitView> m_splitView;
    PersistentStack *m_persistentStack = nullptr;
    ManagedObjectContext *m_managedObjectContext = nullptr;
    FoldersViewController *m_foldersViewController = nullptr; // owned (QObject child)
    MasterViewController *m_masterViewController = nullptr;   // owned (QObject child)
    std::unique_ptr<ShortCutSettings> m_shortCutSettings;
    bool m_splitDelegateON = false;
};
