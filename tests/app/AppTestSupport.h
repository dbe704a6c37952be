#pragma once

#include "app/AppDelegate.h"
#include "editor/CTextView.h"
#include "ui_MainMenu.h"

#include <QAction>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

// Stands in for the notes list and the sidebar: records every command it receives.
class CommandRecorder : public QObject {
    Q_OBJECT
public:
    struct Call {
        QString slot;
        QObject *sender;
    };
    QList<Call> calls;

public slots:
    void addNoteAction(QObject *sender) { calls.append({"addNoteAction", sender}); }
    void saveAction(QObject *sender) { calls.append({"saveAction", sender}); }
    void cancelEditing() { calls.append({"cancelEditing", nullptr}); }
    void deleteNoteAction(QObject *sender) { calls.append({"deleteNoteAction", sender}); }
    void beginSearchNote(QObject *sender) { calls.append({"beginSearchNote", sender}); }
    void shareNoteAction(QObject *sender) { calls.append({"shareNoteAction", sender}); }
    void printNote(QObject *sender) { calls.append({"printNote", sender}); }
    void exportToMarkdown(QObject *sender) { calls.append({"exportToMarkdown", sender}); }
    void exportToPDF(QObject *sender) { calls.append({"exportToPDF", sender}); }
    void exportToHtml(QObject *sender) { calls.append({"exportToHtml", sender}); }
    void addFolderAction(QObject *sender) { calls.append({"addFolderAction", sender}); }
    void refreshAction(QObject *sender) { calls.append({"refreshAction", sender}); }
};

// An outline that counts its reloads.
class RecordingOutline : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    int reloads = 0;
};

// The delegate with receivers and views the test sets in place of the real ones.
class TestAppDelegate : public AppDelegate {
public:
    QPointer<QObject> notes;
    QPointer<QObject> folders;
    QPointer<CTextView> editor;
    QPointer<QWidget> table;
    QPointer<QWidget> outline;

protected:
    QObject *notesCommandReceiver() const override
    {
        return notes ? notes.data() : AppDelegate::notesCommandReceiver();
    }
    QObject *foldersCommandReceiver() const override
    {
        return folders ? folders.data() : AppDelegate::foldersCommandReceiver();
    }
    CTextView *noteTextView() const override
    {
        return editor ? editor.data() : AppDelegate::noteTextView();
    }
    QWidget *notesTableView() const override
    {
        return table ? table.data() : AppDelegate::notesTableView();
    }
    QWidget *sourceList() const override
    {
        return outline ? outline.data() : AppDelegate::sourceList();
    }
    void reloadSidebar() override
    {
        if (auto *recording = qobject_cast<RecordingOutline *>(outline.data()))
            ++recording->reloads;
        else
            AppDelegate::reloadSidebar();
    }
};

// The main interface file loaded as the application loads it, with fresh defaults, store and
// application state.
class MainInterface {
public:
    MainInterface();
    ~MainInterface();

    QAction *action(const QString &name) const;
    QList<QAction *> actionsTagged(int tag) const;
    // Clicks the button with this text on the next modal alert that opens (or dismisses the
    // alert after a few seconds when it has no such button).
    static void answerNextAlert(const QString &buttonText, QString *message = nullptr);

    Window window;
    Ui::MainMenu menu;
    TestAppDelegate delegate;
};
