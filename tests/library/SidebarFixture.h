#pragma once

#include "library/FoldersViewController.h"
#include "library/MasterViewController.h"
#include "library/NotesListModel.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/library/NotesStoreFixture.h"
#include "platform/ui/SourceList.h"
#include "platform/ui/SourceListCellView.h"
#include "platform/ui/SourceListItem.h"
#include "platform/ui/SourceListModel.h"
#include "store/Folder.h"
#include "store/Note.h"
#include "store/PersistentStack.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

// Names a table's rows after their `name` field.
struct CaseName {
    template <class Param> std::string operator()(const ::testing::TestParamInfo<Param> &row) const
    {
        return row.param.name;
    }
};

// The sidebar beside a real notes pane, as the shell places them, on a store in a temporary
// folder, with the outline's model under a model tester and the two selection notifications
// recorded.
class SidebarFixture : public NotesStoreFixture {
public:
    struct Posted {
        QString name;
        QVariant object;
    };

protected:
    void SetUp() override
    {
        NotesStoreFixture::SetUp();
        m_master = std::make_unique<MasterViewController>();
        m_master->setManagedObjectContext(context());
        m_sidebar = std::make_unique<FoldersViewController>();
        m_sidebar->setManagedObjectContext(context());
        for (const char *name : {"CurrentFolderDidChange", "JMSourceListSelectionDidChange"}) {
            NotificationCenter::defaultCenter().addObserver(
                name, nullptr, &m_recorderContext, [this](const Notification &n) {
                    m_posted.push_back({n.name, n.object});
                });
        }
    }

    void TearDown() override
    {
        m_tester.reset();
        m_window.reset();
        m_sidebar.reset();
        m_master.reset();
        NotesStoreFixture::TearDown();
    }

    // Loads both views into a window, as the shell does, and shows it: the Inbox is selected.
    void showSidebar()
    {
        m_window = std::make_unique<QWidget>();
        auto *layout = new QHBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *sidebarView = m_sidebar->view();
        sidebarView->setFixedWidth(200);
        layout->addWidget(sidebarView);
        layout->addWidget(m_master->view());
        m_sidebar->setMasterView(m_master.get());
        m_tester = std::make_unique<QAbstractItemModelTester>(
            list()->sourceListModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        m_window->resize(900, 700);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        ASSERT_TRUE(TestSupport::waitUntil([this] { return m_window->isVisible(); }));
    }

    FoldersViewController &sidebar() const { return *m_sidebar; }
    MasterViewController &master() const { return *m_master; }
    SourceList *list() const { return m_sidebar->sourceList(); }
    QWidget *window() const { return m_window.get(); }

    using NotesStoreFixture::newNote;
    Note *newNote(const QString &text, Folder *folder) { return newNote(text, {}, folder); }

    // Every shown row's text, top to bottom.
    QStringList rowTitles() const
    {
        QStringList titles;
        for (int row = 0; row < list()->numberOfRows(); ++row)
            titles.append(list()->viewAtRow(row)->textField.stringValue);
        return titles;
    }
    int rowTitled(const QString &title) const { return int(rowTitles().indexOf(title)); }
    SourceListItem *itemTitled(const QString &title) const
    {
        return list()->itemAtRow(rowTitled(title));
    }

    // The notes list's own drag payload for its rows.
    std::unique_ptr<QMimeData> dragOfRows(const QList<int> &rows) const
    {
        NotesListModel *model = m_master->notesListModel();
        QModelIndexList indexes;
        for (int row : rows)
            indexes.append(model->index(row));
        return std::unique_ptr<QMimeData>(model->mimeData(indexes));
    }
    // Drags `payload` over the sidebar to `point` and drops it there; whether it was taken.
    bool drop(const QMimeData &payload, const QPoint &point) const
    {
        QWidget *viewport = list()->viewport();
        QDragEnterEvent enter(point, Qt::MoveAction, &payload, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(point, Qt::MoveAction, &payload, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QDropEvent dropped(point, Qt::MoveAction, &payload, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &dropped);
        return dropped.isAccepted();
    }
    QPoint centreOfRow(int row) const { return list()->rectOfRow(row).center(); }
    // The boundary between a row and the one below it.
    QPoint belowRow(int row) const { return list()->rectOfRow(row).bottomLeft() + QPoint(30, 0); }

    std::vector<Posted> m_posted;

private:
    QObject m_recorderContext;
    std::unique_ptr<MasterViewController> m_master;
    std::unique_ptr<FoldersViewController> m_sidebar;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};
