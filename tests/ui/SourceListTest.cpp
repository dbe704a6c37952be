/*
 * Exercises a source list, a tree shown as numbered rows, through a fixture that serves as its
 * data source, its delegate and the delegate of its name fields. The list asks the fixture for
 * children, row views, menus and drop decisions; the fixture answers and logs much of this in
 * vectors that the tests compare. The fixture owns the items and the list only refers to them.
 * Tests therefore add an item before announcing it, but announce a removal while the item still
 * exists. A model tester watches the model meanwhile and aborts on any inconsistency.
 */
#include "platform/ui/SourceList.h"
#include "platform/ui/SourceListCellView.h"
#include "platform/ui/SourceListDelegate.h"
#include "platform/ui/SourceListItem.h"
#include "platform/ui/SourceListModel.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>

#include <memory>
#include <vector>

namespace {

const QString kDragType = QStringLiteral("TestDraggingType");

// A tree of two groups, "Places" (always expanded: Home, Work) and "Tags" (Red), that
// records what the list asks and tells.
class SourceListTest : public ::testing::Test,
                       public SourceListDataSource,
                       public SourceListDelegate,
                       public SourceListTextFieldDelegate {
protected:
    void SetUp() override
    {
        auto places = std::make_unique<SourceListItem>("PLACES", "places");
        places->appendChild(std::make_unique<SourceListItem>("Home", "home"));
        places->appendChild(std::make_unique<SourceListItem>("Work", "work"));
        auto tags = std::make_unique<SourceListItem>("TAGS", "tags");
        tags->appendChild(std::make_unique<SourceListItem>("Red", "red"));
        // Taken before the moves below, which leave the unique_ptrs empty; the items themselves
        // stay at the same address.
        m_places = places.get();
        m_tags = tags.get();
        m_roots.push_back(std::move(places));
        m_roots.push_back(std::move(tags));

        m_list.resize(220, 400);
        // Attached before the data source is set, so the first filling of the model is checked
        // too.
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_list.sourceListModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        m_list.setDataSource(this);
        m_list.setDelegate(this);
        m_list.registerForDraggedTypes({kDragType});
        m_list.show();
        // Mouse, drag and drawing tests need rows with real geometry, so no test starts before the
        // window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_list));
    }

    // Data source
    qsizetype numberOfChildrenOfItem(SourceList *, SourceListItem *item) override
    {
        // A null item stands for the invisible root, whose children are the groups in m_roots.
        return item ? item->numberOfChildren() : qsizetype(m_roots.size());
    }
    SourceListItem *childOfItem(SourceList *, qsizetype index, SourceListItem *item) override
    {
        // The index is not checked for the root, so the list must stay below the number it was
        // given by numberOfChildrenOfItem().
        return item ? item->childAtIndex(index) : m_roots[size_t(index)].get();
    }
    bool isItemExpandable(SourceList *, SourceListItem *item) override
    {
        // Unlike the two methods above, this one cannot take the null root.
        return item->hasChildren();
    }
    std::unique_ptr<QMenu> menuForEvent(SourceList *, QMouseEvent *event,
                                        SourceListItem *item) override
    {
        // Logged before the button is looked at, so left presses leave an entry as well; the menu
        // test counts on that.
        m_menuItems.push_back(item);
        if (event->button() != Qt::RightButton)
            return nullptr;
        auto menu = std::make_unique<QMenu>();
        // Over empty space the menu is returned without actions rather than as null, which lets a
        // test tell the two cases apart.
        if (item)
            menu->addAction(item->title());
        return menu;
    }
    Qt::DropAction validateDrop(SourceList *, const QMimeData *, SourceListItem *item,
                                int childIndex) override
    {
        // A childIndex of -1 means on the item itself; 0 or more is the gap before that child.
        m_proposals.push_back({item, childIndex});
        // Tags refuses everything, which gives the tests a target where a drop must fail.
        return item == m_tags ? Qt::IgnoreAction : Qt::MoveAction;
    }
    bool acceptDrop(SourceList *, const QMimeData *, SourceListItem *item, int childIndex) override
    {
        m_drops.push_back({item, childIndex});
        // Accepts without a look at the target, so a refusal seen by a test must come from
        // validateDrop().
        return true;
    }

    // Delegate
    bool isGroupAlwaysExpanded(SourceList *, SourceListItem *item) override
    {
        // Compares pointers, so a test that rebuilds the group has to update m_places before it
        // reloads.
        return item == m_places;
    }
    std::unique_ptr<SourceListTableCellView> viewForItem(SourceList *list,
                                                         SourceListItem *item) override
    {
        // Groups are at level 0 and their children at level 1; this alone decides which kind of
        // row view is made.
        const bool group = list->levelForItem(item) == 0;
        // Both names must be known to the list, since makeViewWithIdentifier() returns null for
        // others and the result is used at once.
        auto view = list->makeViewWithIdentifier(group ? "HeaderCell" : "MainCell");
        view->textField.tag = 100;
        view->textField.stringValue = item->title();
        // Work is the one editable name, so Home can serve as the counterexample in the editing
        // test.
        view->textField.editable = item->identifier() == "work";
        view->textField.delegate = this;
        // Image and appearance are read when a view is made. A test that changes them must call
        // reloadData() to see the effect.
        view->imageView.image = m_image;
        view->appearance = m_appearance;
        return view;
    }
    void selectionDidChange(SourceList *list) override
    {
        // Records the row at the time of the call, so an emptied selection shows up as -1.
        m_selectionReports.push_back(list->selectedRow());
    }
    void deleteKeyPressedOnRows(SourceList *, const QList<int> &rows) override
    {
        m_deletedRows.push_back(rows);
    }

    // Name field
    void controlTextDidChange(SourceListTextField &field) override
    {
        // Copies tag and text, because the field goes on changing with each keystroke.
        m_edits.push_back({field.tag, field.stringValue});
    }

    // Plays a short drag at one point: an enter, then either a drop, or a move and a leave. If
    // accepted is given, it receives the verdict on the drop or move, not on the enter.
    void sendDrag(QEvent::Type type, const QPoint &point, const QString &format,
                  bool *accepted = nullptr)
    {
        // Lives on the stack for the whole call, since the events only point to it.
        QMimeData pasteboard;
        pasteboard.setData(format, "payload");
        // Moves and drops go to the widget that accepted the drag when it entered.
        QDragEnterEvent enter(point, Qt::MoveAction, &pasteboard, Qt::LeftButton, {});
        QApplication::sendEvent(m_list.viewport(), &enter);
        if (type == QEvent::Drop) {
            QDropEvent event(point, Qt::MoveAction, &pasteboard, Qt::LeftButton, {});
            QApplication::sendEvent(m_list.viewport(), &event);
            if (accepted)
                *accepted = event.isAccepted();
        } else {
            QDragMoveEvent event(point, Qt::MoveAction, &pasteboard, Qt::LeftButton, {});
            QApplication::sendEvent(m_list.viewport(), &event);
            if (accepted)
                *accepted = event.isAccepted();
            // Leaving ends the drag: the application forgets its target, which must not
            // outlive this test's list.
            QDragLeaveEvent leave;
            QApplication::sendEvent(m_list.viewport(), &leave);
        }
    }
    QPoint centreOfRow(int row) const { return m_list.rectOfRow(row).center(); }
    // One pixel inside the row's edge, close enough to count as the gap above the row rather than
    // the row itself.
    QPoint topOfRow(int row) const { return m_list.rectOfRow(row).topLeft() + QPoint(20, 1); }
    QPoint bottomOfRow(int row) const
    {
        return m_list.rectOfRow(row).bottomLeft() + QPoint(20, -1);
    }

    struct Proposal {
        SourceListItem *item;
        int childIndex;
        // Lets whole logs be compared with ==; items are equal only if they are the same object.
        bool operator==(const Proposal &) const = default;
    };

    QIcon m_image;
    SourceListAppearance m_appearance = SourceListAppearance::Inherited;
    // Declared before m_list and so destroyed after it: the list never outlives the items it
    // refers to.
    std::vector<std::unique_ptr<SourceListItem>> m_roots;
    SourceListItem *m_places = nullptr;
    SourceListItem *m_tags = nullptr;
    SourceList m_list;
    // Declared after m_list, so the tester goes before the model it watches.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::vector<SourceListItem *> m_menuItems;
    std::vector<Proposal> m_proposals;
    std::vector<Proposal> m_drops;
    std::vector<int> m_selectionReports;
    std::vector<QList<int>> m_deletedRows;
    std::vector<std::pair<int, QString>> m_edits;
};

} // namespace

TEST_F(SourceListTest, NumbersTheShownRowsTopToBottom)
{
    // Tags is not always expanded, so Red is not shown.
    ASSERT_EQ(m_list.numberOfRows(), 4);
    EXPECT_EQ(m_list.itemAtRow(0), m_places);
    EXPECT_EQ(m_list.itemAtRow(1)->identifier(), "home");
    EXPECT_EQ(m_list.itemAtRow(2)->identifier(), "work");
    EXPECT_EQ(m_list.itemAtRow(3), m_tags);
    // Row 4 is just past the end and gives null instead of failing.
    EXPECT_EQ(m_list.itemAtRow(4), nullptr);
    EXPECT_EQ(m_list.rowForItem(m_places->childAtIndex(1)), 2);
    // Red exists but its group is closed, so it has no row.
    EXPECT_EQ(m_list.rowForItem(m_tags->childAtIndex(0)), -1);
    EXPECT_EQ(m_list.levelForItem(m_tags), 0);
    EXPECT_EQ(m_list.levelForItem(m_places->childAtIndex(0)), 1);
    // An item that was never part of the tree has no level, as opposed to a hidden one, which
    // keeps its own.
    const SourceListItem stranger("Stranger", "stranger");
    EXPECT_EQ(m_list.levelForItem(&stranger), -1);
}

TEST_F(SourceListTest, AnAlwaysExpandedGroupDoesNotCollapse)
{
    const QModelIndex places = m_list.indexForRow(0);
    // Three ways to close a group are tried in turn: the call, a double click and the Left key.
    m_list.collapse(places);
    EXPECT_TRUE(m_list.isExpanded(places));
    QTest::mouseDClick(m_list.viewport(), Qt::LeftButton, {}, centreOfRow(0));
    EXPECT_TRUE(m_list.isExpanded(m_list.indexForRow(0)));
    m_list.setFocus();
    m_list.setCurrentIndex(m_list.indexForRow(0));
    QTest::keyClick(&m_list, Qt::Key_Left);
    EXPECT_TRUE(m_list.isExpanded(m_list.indexForRow(0)));

    // Row 3 is Tags. Opening it first gives the reload something to close, while Places is opened
    // again because the delegate says so.
    m_list.expand(m_list.indexForRow(3));
    m_list.reloadData();
    EXPECT_TRUE(m_list.isExpanded(m_list.indexForRow(0)));
    EXPECT_FALSE(m_list.isExpanded(m_list.indexForRow(3))) << "a reload collapses other groups";
}

TEST_F(SourceListTest, GroupRowsAreNeverSelected)
{
    m_list.selectRowIndexes({0}, false);
    EXPECT_EQ(m_list.selectedRow(), -1);
    EXPECT_TRUE(m_selectionReports.empty());

    // The group row 0 is dropped from the request and row 2 is still selected, with a single
    // report.
    m_list.selectRowIndexes({0, 2}, false);
    EXPECT_EQ(m_list.selectedRowIndexes(), QList<int>{2});
    EXPECT_EQ(m_selectionReports, std::vector<int>{2});

    QTest::mouseClick(m_list.viewport(), Qt::LeftButton, {}, centreOfRow(3));
    EXPECT_EQ(m_list.selectedRow(), 2) << "a click on a group row changes nothing";
    // The press starts on the group row and the pointer is released over Home, a selectable row,
    // which must not pick it up.
    QTest::mousePress(m_list.viewport(), Qt::LeftButton, {}, centreOfRow(0));
    QTest::mouseMove(m_list.viewport(), centreOfRow(1));
    QTest::mouseRelease(m_list.viewport(), Qt::LeftButton, {}, centreOfRow(1));
    EXPECT_EQ(m_list.selectedRow(), 2) << "nor does a drag from a group row";
    // The model itself denies selection and editing, so the rule does not depend on which view
    // code asks.
    EXPECT_FALSE(m_list.sourceListModel()->flags(m_list.indexForRow(0)) & Qt::ItemIsSelectable);
    EXPECT_FALSE(m_list.sourceListModel()->flags(m_list.indexForRow(0)) & Qt::ItemIsEditable);
}

TEST_F(SourceListTest, ReportsEverySelectionChangeOnce)
{
    QTest::mouseClick(m_list.viewport(), Qt::LeftButton, {}, centreOfRow(1));
    m_list.selectRowIndexes({1}, false); // already selected: no change
    m_list.selectRowIndexes({2}, false);
    m_list.deselectAll();
    // Four actions, three reports: the click gives 1, the repeated 1 gives nothing, then come 2
    // and -1 for the empty selection.
    EXPECT_EQ(m_selectionReports, (std::vector<int>{1, 2, -1}));
}

TEST_F(SourceListTest, ArrowKeysSkipGroupRows)
{
    // Opens Tags so that Red becomes row 4. Down from Work, row 2, then has to pass over Tags at
    // row 3, and Up has to pass it again.
    m_list.expand(m_list.indexForRow(3));
    m_list.setFocus();
    m_list.selectRowIndexes({2}, false);
    QTest::keyClick(&m_list, Qt::Key_Down);
    EXPECT_EQ(m_list.itemAtRow(m_list.selectedRow())->identifier(), "red");
    QTest::keyClick(&m_list, Qt::Key_Up);
    EXPECT_EQ(m_list.selectedRow(), 2);
    m_list.selectRowIndexes({1}, false);
    QTest::keyClick(&m_list, Qt::Key_Up);
    EXPECT_EQ(m_list.selectedRow(), 1) << "nothing selectable above the first row";
}

TEST_F(SourceListTest, DeleteKeysReportTheSelectedRows)
{
    m_list.setFocus();
    QTest::keyClick(&m_list, Qt::Key_Delete);
    EXPECT_TRUE(m_deletedRows.empty()) << "nothing selected";
    m_list.selectRowIndexes({2}, false);
    QTest::keyClick(&m_list, Qt::Key_Backspace);
    QTest::keyClick(&m_list, Qt::Key_Delete);
    // The list only reports: row 2 is still there and selected after Backspace, so Delete names it
    // again.
    EXPECT_EQ(m_deletedRows, (std::vector<QList<int>>{{2}, {2}}));
}

TEST_F(SourceListTest, AsksForAMenuWithTheItemUnderThePointer)
{
    m_list.selectRowIndexes({1}, false);
    // Row 1 is selected and the press lands on row 2, so the item passed on must come from the
    // pointer and not from the selection.
    QTest::mousePress(m_list.viewport(), Qt::RightButton, {}, centreOfRow(2));
    ASSERT_EQ(m_menuItems.size(), 1u);
    EXPECT_EQ(m_menuItems[0]->identifier(), "work");
    EXPECT_EQ(m_list.selectedRow(), 1) << "a menu press leaves the selection alone";
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().value(0)->text(), "Work");
    menu->close();

    // Well below the last of the four rows, so there is no item and the fixture returns a menu
    // without actions.
    QTest::mousePress(m_list.viewport(), Qt::RightButton, {}, QPoint(20, 380));
    EXPECT_EQ(m_menuItems.back(), nullptr) << "empty space";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "an empty menu is not shown";

    QTest::mouseClick(m_list.viewport(), Qt::LeftButton, {}, centreOfRow(2));
    // Two right presses and this left one: the list asks on a left press too, and goes on to
    // select because it gets null.
    EXPECT_EQ(m_menuItems.size(), 3u);
    EXPECT_EQ(m_list.selectedRow(), 2) << "no menu: the press selects";
}

TEST_F(SourceListTest, InsertsAndRemovesRowsOfItemsTheDataSourceHolds)
{
    m_places->appendChild(std::make_unique<SourceListItem>("Shed", "shed"));
    // The list fetches the new child through the data source, so the item is appended first. Index
    // 2 within Places is row 3, after the group, Home and Work.
    m_list.insertItemsAtIndexes({2}, m_places);
    ASSERT_EQ(m_list.numberOfRows(), 5);
    EXPECT_EQ(m_list.itemAtRow(3)->identifier(), "shed");

    m_list.selectRowIndexes({3}, false);
    // Announced while Home still exists; only the next line takes it out of the tree.
    m_list.removeItemsAtIndexes({0}, m_places);
    m_places->removeChild(m_places->childAtIndex(0));
    EXPECT_EQ(m_list.numberOfRows(), 4);
    EXPECT_EQ(m_list.itemAtRow(1)->identifier(), "work");
    // Shed moved from row 3 to row 2 when Home left. The selection follows the item and not the
    // row number.
    EXPECT_EQ(m_list.itemAtRow(m_list.selectedRow())->identifier(), "shed");

    auto group = std::make_unique<SourceListItem>("MORE", "more");
    group->appendChild(std::make_unique<SourceListItem>("Blue", "blue"));
    m_roots.push_back(std::move(group));
    // A null parent means the root. Index 2 follows Places and Tags, and with Tags closed at row 3
    // the new group is row 4.
    m_list.insertItemsAtIndexes({2}, nullptr);
    EXPECT_EQ(m_list.itemAtRow(4)->identifier(), "more");
}

TEST_F(SourceListTest, RemovingTheSelectedRowEmptiesTheSelectionAndSaysSo)
{
    m_list.selectRowIndexes({2}, false);
    // Forgets the report caused by selecting, so the log holds only what the removal brings about.
    m_selectionReports.clear();
    // Child 1 of Places is Work, the item shown at the selected row 2.
    m_list.removeItemsAtIndexes({1}, m_places);
    m_places->removeChild(m_places->childAtIndex(1));
    EXPECT_EQ(m_list.selectedRow(), -1);
    EXPECT_EQ(m_selectionReports, std::vector<int>{-1});
}

TEST_F(SourceListTest, ReloadKeepsTheSelectionOfItemsThatComeBack)
{
    m_list.selectRowIndexes({2}, false);
    m_selectionReports.clear();
    // The item objects stay the same and only a title changes, so the selection can be restored
    // without a report.
    m_places->childAtIndex(0)->setTitle("House");
    m_list.reloadData();
    EXPECT_EQ(m_list.selectedRow(), 2);
    EXPECT_TRUE(m_selectionReports.empty()) << "nothing changed";
    EXPECT_EQ(m_list.viewAtRow(1)->textField.stringValue, "House") << "row views are made anew";
}

TEST_F(SourceListTest, ReloadWithNewItemsClearsTheSelectionAndSaysSo)
{
    m_list.selectRowIndexes({2}, false);
    m_selectionReports.clear();
    // The same tree made anew, as a rebuild does.
    auto places = std::make_unique<SourceListItem>("PLACES", "places");
    places->appendChild(std::make_unique<SourceListItem>("Home", "home"));
    places->appendChild(std::make_unique<SourceListItem>("Work", "work"));
    // Has to point to the new group before the reload, or Places would not count as always
    // expanded.
    m_places = places.get();
    // This destroys the old group and its children, so the list must not be asked about rows
    // before the reload. The new items have the same titles and identifiers, yet the selection is
    // not carried over: items are matched as objects.
    m_roots[0] = std::move(places);
    m_list.reloadData();
    EXPECT_EQ(m_list.selectedRow(), -1);
    EXPECT_EQ(m_selectionReports, std::vector<int>{-1});
    m_list.reloadData();
    EXPECT_EQ(m_selectionReports.size(), 1u) << "no selection, no change";
}

TEST_F(SourceListTest, EditsAnEditableNameInPlaceReportingEveryChange)
{
    m_list.editColumn(0, 1, nullptr, true);
    EXPECT_EQ(m_list.fieldEditor(), nullptr) << "Home's name is not editable";
    // The row is selected even though no editor opens for it.
    EXPECT_EQ(m_list.selectedRow(), 1);

    m_list.editColumn(0, 2, nullptr, true);
    EXPECT_EQ(m_list.selectedRow(), 2);
    auto *editor = qobject_cast<QLineEdit *>(m_list.fieldEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "Work");
    // The whole name is selected when editing starts, so typing replaces it.
    EXPECT_EQ(editor->selectedText(), "Work");
    QTest::keyClicks(editor, "Lab");
    ASSERT_EQ(m_edits.size(), 3u);
    // The first key replaces "Work", hence "L" and not "WorkL"; each key gives one report.
    EXPECT_EQ(m_edits[0], std::make_pair(100, QString("L")));
    EXPECT_EQ(m_edits[2], std::make_pair(100, QString("Lab")));
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor may go away only after control returns to the event loop, so its end is waited
    // for.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return m_list.fieldEditor() == nullptr; }));
    EXPECT_EQ(m_list.viewAtRow(2)->textField.stringValue, "Lab");
    // Finishing with Return stores the text but is not reported as another change.
    EXPECT_EQ(m_edits.size(), 3u);
}

TEST_F(SourceListTest, ProposesDropsOnRowsAndBetweenThem)
{
    // The points cover, in order, the middle of Work, the gap above Work, the gap below the Places
    // row, the gap above the first row, empty space and the middle of Tags.
    bool accepted = false;
    sendDrag(QEvent::DragMove, centreOfRow(2), kDragType, &accepted);
    EXPECT_TRUE(accepted);
    sendDrag(QEvent::DragMove, topOfRow(2), kDragType);
    sendDrag(QEvent::DragMove, bottomOfRow(0), kDragType);
    sendDrag(QEvent::DragMove, topOfRow(0), kDragType);
    sendDrag(QEvent::DragMove, QPoint(20, 380), kDragType);
    sendDrag(QEvent::DragMove, centreOfRow(3), kDragType, &accepted);
    EXPECT_FALSE(accepted) << "refused by the data source";
    // The gap above Work is index 1 in Places. The gap below the Places row is index 0 in the same
    // group, because the group is open. Above the first row it is index 0 of the root, and empty
    // space gives the root with -1. Each sendDrag() sends both an enter and a move but adds one
    // proposal.
    EXPECT_EQ(m_proposals, (std::vector<Proposal>{{m_places->childAtIndex(1), -1},
                                                  {m_places, 1},
                                                  {m_places, 0},
                                                  {nullptr, 0},
                                                  {nullptr, -1},
                                                  {m_tags, -1}}));
}

TEST_F(SourceListTest, OffersOnlyDragsOfARegisteredType)
{
    // Starts as the opposite of the expected result, so the check fails if sendDrag() does not set
    // it.
    bool accepted = true;
    sendDrag(QEvent::DragMove, centreOfRow(2), "text/plain", &accepted);
    EXPECT_FALSE(accepted);
    sendDrag(QEvent::Drop, centreOfRow(2), "text/plain", &accepted);
    EXPECT_FALSE(accepted);
    // A drag of another type is turned away before the data source hears of it.
    EXPECT_TRUE(m_proposals.empty());
    EXPECT_TRUE(m_drops.empty());
}

TEST_F(SourceListTest, HandsAValidDropToTheDataSource)
{
    bool accepted = false;
    sendDrag(QEvent::Drop, centreOfRow(1), kDragType, &accepted);
    EXPECT_TRUE(accepted);
    sendDrag(QEvent::Drop, centreOfRow(3), kDragType, &accepted);
    EXPECT_FALSE(accepted);
    // Only the drop on Home arrives. The one on Tags is refused by validateDrop(), so acceptDrop()
    // is not called for it.
    EXPECT_EQ(m_drops, (std::vector<Proposal>{{m_places->childAtIndex(0), -1}}));
}

TEST_F(SourceListTest, MakesOnlyRegisteredRowViews)
{
    EXPECT_EQ(m_list.makeViewWithIdentifier("HeaderCell")->identifier(), "HeaderCell");
    EXPECT_EQ(m_list.makeViewWithIdentifier("MainCell")->identifier(), "MainCell");
    EXPECT_EQ(m_list.makeViewWithIdentifier("OtherCell"), nullptr);
    EXPECT_EQ(m_list.viewAtRow(0)->identifier(), "HeaderCell");
    EXPECT_EQ(m_list.viewAtRow(1)->identifier(), "MainCell");
    EXPECT_EQ(m_list.sourceListModel()->data(m_list.indexForRow(1)).toString(), "Home");
}

TEST_F(SourceListTest, DrawsAMaskIconInTheTextColourOfItsRow)
{
    QPixmap black(16, 16);
    black.fill(Qt::black);
    QIcon mask(black);
    // For a mask only the shape counts and the colour is chosen when drawing, so this black icon
    // can come out light.
    mask.setIsMask(true);
    m_image = mask;
    for (auto appearance :
         {SourceListAppearance::VibrantDark, SourceListAppearance::LightContent}) {
        m_appearance = appearance;
        // Makes the row views anew, which is when the fixture hands out the image and the
        // appearance just set.
        m_list.reloadData();
        const QImage shot = m_list.viewport()->grab().toImage();
        const QRect row = m_list.rectOfRow(1);
        // Samples inside Home's icon; rows below a group are indented, so the point is moved in by
        // that amount as well.
        const QColor icon =
            shot.pixelColor(row.left() + m_list.indentation() + 6 + 8, row.center().y());
        // Near the right end of the same row, away from the icon, this reads the background.
        const QColor material = shot.pixelColor(row.right() - 2, row.center().y());
        if (appearance == SourceListAppearance::VibrantDark) {
            EXPECT_GT(icon.lightness(), 200) << "light text and icon on dark rows";
            EXPECT_LT(material.lightness(), 128);
        } else {
            EXPECT_LT(icon.lightness(), 60) << "dark text and icon on light rows";
            EXPECT_GT(material.lightness(), 128);
        }
    }
}
