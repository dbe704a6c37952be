/*
 * Sets up a complete notes pane for the tests of the list, the editor binding and the actions. The
 * base fixture provides the store; the controller gets its context, and its view is placed in a
 * separate window. Tests then create notes, optionally choose a sort mode, and call
 * selectSidebar(), which reaches the controller only through notifications. Focus and painting
 * need showWindow() as well.
 */
#pragma once

#include "editor/CTextView.h"
#include "library/MasterViewController.h"
#include "library/NotesListModel.h"
#include "library/NotesListView.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/library/NotesStoreFixture.h"
#include "store/Folder.h"
#include "store/Note.h"
#include "store/PersistentStack.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>

// A notes pane on a store in a temporary folder, its view shown in a window of its own, with
// defaults of its own and the list model under a model tester.
class MasterViewFixture : public NotesStoreFixture {
protected:
    void SetUp() override
    {
        NotesStoreFixture::SetUp();
        m_controller = std::make_unique<MasterViewController>();
        m_controller->setManagedObjectContext(context());
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 600);
        QWidget *pane = m_controller->view();
        pane->setParent(m_window.get());
        // No layout manages the window, so the pane gets its size by hand.
        pane->resize(900, 600);
        // In Fatal mode a broken model contract aborts the test program at the faulty change.
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_controller->notesListModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Takes things down in reverse order of use: the tester watches the controller's model, the
    // window deletes the pane as its child, and the controller works on the store's context, which
    // goes last.
    void TearDown() override
    {
        m_tester.reset();
        m_window.reset();
        m_controller.reset();
        NotesStoreFixture::TearDown();
    }

    MasterViewController &controller() const { return *m_controller; }
    NotesListView *table() const { return m_controller->notesTableView(); }
    CTextView *editor() const { return m_controller->noteTextView(); }

    // Activates the window too, because a widget has the keyboard focus only in the active window.
    void showWindow()
    {
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        ASSERT_TRUE(TestSupport::waitUntil([this] { return m_window->isVisible(); }));
    }

    // Notes "Note 0" ... with time stamps a minute apart, oldest first, saved.
    QList<Note *> newNotes(int count)
    {
        QList<Note *> notes;
        const QDateTime start(QDate(2024, 3, 1), QTime(9, 0));
        // With count 3 the stamps are 9:00, 9:01 and 9:02, so ordering by time is unambiguous.
        for (int i = 0; i < count; ++i)
            notes.append(newNote(QStringLiteral("Note %1").arg(i), start.addSecs(60 * i)));
        // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(context()->save());
        return notes;
    }

    // What the sidebar posts for a selection.
    static void selectSidebar(const QString &identifier, Folder *folder = nullptr)
    {
        NotificationCenter &center = NotificationCenter::defaultCenter();
        // Posted every time, with an invalid QVariant when there is no folder, so the folder of an
        // earlier call does not remain in force.
        center.post("CurrentFolderDidChange",
                    folder ? QVariant::fromValue(static_cast<QObject *>(folder)) : QVariant());
        center.post("JMSourceListSelectionDidChange", identifier);
    }
    // Only writes the setting. A list already shown changes with the next selection or a
    // "ChangeNoteSortOrder" notification.
    static void setSortMode(qint64 mode)
    {
        Defaults::standard().setInteger(mode, "SortModeDefaultsKey");
    }

    // In the order of the controller's list, so tests can check sorting with it.
    QStringList titles() const
    {
        QStringList result;
        for (const Note *note : m_controller->notesArray())
            result.append(note->noteTitle());
        return result;
    }
    int selectedRow() const { return table()->selectedRow(); }

private:
    std::unique_ptr<MasterViewController> m_controller;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};
