/*
 * Tests TableView bound to an EODisplayGroup, with Screen acting as delegate of both, the way the
 * program's screens handle selection from either side. The fixture fills the group with six
 * dictionary records and adds two columns keyed to record fields. It binds the table, installs
 * Screen, shows the table and zeroes Screen's counters, so each test counts only its own handler
 * runs. The tests cover selection flowing in both directions, the delegate's veto of user changes,
 * and willDisplayCell looks reaching the model roles and the painted pixels. They also cover
 * column moves, reload after in-place edits, and click and double-click actions.
 */
#include "QtApp.h"

#include "platform/appkit/Responder.h"
#include "platform/appkit/TableColumn.h"
#include "platform/appkit/TableView.h"
#include "platform/eo/EODisplayGroup.h"

#include <QHeaderView>
#include <QImage>
#include <QTest>

using namespace appkit;
using eo::EODisplayGroup;

namespace {

struct Actions : Responder {
    QStringList performed;
    // Logs only the selector and answers true so the table treats the action as handled.
    bool tryToPerform(const QString &selector, QObject *) override
    {
        performed << selector;
        return true;
    }
};

// A screen as the program writes them: the table's selection handler empties the display
// group's selection and selects the table's row; the display group's handler detaches
// itself and runs the table handler (the table's row wins, without recursion).
struct Screen : TableViewDelegate, eo::EODisplayGroupDelegate {
    // Set by the fixture before Screen is installed as delegate; both handlers use them.
    TableView *tbv = nullptr;
    EODisplayGroup *eod = nullptr;
    bool enabled = true;
    int selectionDidChange = 0;
    int selectedObjectsDidChange = 0;
    int columnMoves = 0;

    // Returning false vetoes user selection changes, both clicks and arrow keys.
    bool selectionShouldChangeInTableView(TableView *) override { return enabled; }
    void tableViewSelectionDidChange(const foundation::Notification &n) override
    {
        // Ignores selection notifications from any other table.
        if (n.object != tbv)
            return;
        ++selectionDidChange;
        // Empties the group's selection first, so a table with no selected row leaves the group
        // with nothing selected.
        eod->setSelectionIndexes({});
        int myIndex = tbv->selectedRow();
        if (myIndex == -1 || eod->displayedObjects().isEmpty())
            return;
        // A table row beyond the group's displayed objects falls back to 0: with six objects, row
        // 6 becomes row 0.
        if (myIndex + 1 > eod->displayedObjects().size())
            myIndex = 0;
        eod->setSelectionIndexes({myIndex});
    }
    // Detaching the group's delegate while running the table handler keeps the handler's group
    // selection from re-entering here; the delegate is restored afterwards.
    void displayGroupDidChangeSelectedObjects(EODisplayGroup *dg) override
    {
        ++selectedObjectsDidChange;
        dg->setDelegate(nullptr);
        // Builds a notification whose object is tbv so the table handler's guard accepts it.
        tableViewSelectionDidChange({kTableViewSelectionDidChangeNotification, tbv, {}});
        dg->setDelegate(this);
    }
    void tableViewColumnDidMove(const foundation::Notification &n) override
    {
        if (n.object == tbv)
            ++columnMoves;
    }
    // Bold marks records whose dlogValide is "N"; a selected row draws no background so the
    // selection highlight shows through.
    void tableViewWillDisplayCell(TableView *tv, Cell *cell, TableColumn *, int row) override
    {
        QFont f("Helvetica", 12);
        if (eod->valueForObjectAtIndex(row, "dlogValide").toString() == "N")
            f.setBold(true);
        cell->setFont(f);
        if (tv->isRowSelected(row)) {
            cell->setDrawsBackground(false);
        } else {
            cell->setBackgroundColor(tv->enclosingScrollView()->backgroundColor());
            cell->setTextColor(Qt::black);
            cell->setDrawsBackground(true);
        }
    }
};

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        eo::EOArray logins;
        const char *noms[] = {"Dupont", "Durand", "Martin", "Bernard", "Petit", "Robert"};
        // Six records, of which only index 2 has dlogValide "N"; logins run from l0 to l5.
        for (int i = 0; i < 6; ++i)
            logins.append(eo::makeDictionaryObject(
                {{"dlogNom", noms[i]}, {"dlogLogin", QString("l%1").arg(i)}, {"dlogValide", i == 2 ? "N" : "O"}}));
        // Empty sort orderings keep the array order, and with no selection after fetch nothing
        // starts selected.
        dg.setSortOrderings({});
        dg.setSelectsFirstObjectAfterFetch(false);
        dg.setObjectArray(logins);
        tv.addTableColumn("nom", "Nom", "dlogNom", 120);
        tv.addTableColumn("login", "Login", "dlogLogin", 80);
        tv.setDisplayGroup(&dg);
        // Screen's pointers are set before it becomes a delegate, since its handlers dereference
        // them.
        screen.tbv = &tv;
        screen.eod = &dg;
        tv.setDelegate(&screen);
        dg.setDelegate(&screen);
        tv.setBackgroundColor(QColor(230, 240, 255));
        tv.resize(400, 300);
        tv.show();
        // Lets the initial show and layout events run; the counters are then reset so tests count
        // only their own handler runs.
        QCoreApplication::processEvents();
        screen.selectionDidChange = screen.selectedObjectsDidChange = 0;
    }
    // Viewport coordinates of the center of a row's first cell, used for the simulated clicks.
    QPoint centerOfRow(int row) { return tv.visualRect(tv.model()->index(row, 0)).center(); }

    EODisplayGroup dg;
    TableView tv;
    Screen screen;
};

} // namespace

TEST_F(TableViewTest, ProgrammaticSelectionReachesDelegateAndDisplayGroup)
{
    // False means the new row replaces the selection instead of extending it.
    tv.selectRow(3, false);
    EXPECT_EQ(tv.selectedRow(), 3);
    EXPECT_EQ(dg.selectionIndexes(), QList<int>({3}));
    EXPECT_EQ(dg.selectedObject()->valueForKey("dlogNom").toString(), "Bernard");
    // Table → group, then the group's handler runs the table's handler once, then the
    // table's own notification: three handler runs, two group notifications, no loop.
    EXPECT_EQ(screen.selectionDidChange, 3);
    EXPECT_EQ(screen.selectedObjectsDidChange, 2);

    tv.deselectAll();
    EXPECT_EQ(tv.selectedRow(), -1);
    EXPECT_TRUE(tv.selectedRowEnumerator().isEmpty());
    EXPECT_TRUE(dg.selectionIndexes().isEmpty());
    // Deselecting runs the table handler at least once more.
    EXPECT_GE(screen.selectionDidChange, 4);
}

TEST_F(TableViewTest, DisplayGroupSelectionReachesTableWithoutCallingTableDelegate)
{
    // With the group's delegate detached, the group's selection reaches the table without Screen's
    // table handler running.
    dg.setDelegate(nullptr);
    dg.setSelectionIndexes({4});
    QCoreApplication::processEvents();
    EXPECT_EQ(tv.selectedRow(), 4);
    EXPECT_EQ(screen.selectionDidChange, 0);

    // A refill keeps the record selected by identity; the table follows its new row.
    eo::EOArray reversed(dg.allObjects().rbegin(), dg.allObjects().rend());
    dg.setObjectArray(reversed);
    QCoreApplication::processEvents();
    EXPECT_EQ(dg.selectionIndexes(), QList<int>({1}));
    EXPECT_EQ(tv.selectedRow(), 1);
    EXPECT_EQ(tv.numberOfRows(), 6);

    // Multiple selection both ways (the screen's handler above keeps one row: detach it).
    tv.setDelegate(nullptr);
    tv.setAllowsMultipleSelection(true);
    tv.selectRow(0, false);
    // True extends the selection, giving rows 0 and 3.
    tv.selectRow(3, true);
    EXPECT_EQ(tv.selectedRowEnumerator(), QList<int>({0, 3}));
    EXPECT_EQ(tv.numberOfSelectedRows(), 2);
    EXPECT_EQ(dg.selectionIndexes(), QList<int>({0, 3}));
    dg.setSelectionIndexes({1, 2, 5});
    QCoreApplication::processEvents();
    EXPECT_EQ(tv.selectedRowEnumerator(), QList<int>({1, 2, 5}));
}

TEST_F(TableViewTest, UserClickFollowsTheDelegatesAnswer)
{
    // While the delegate refuses, neither a click nor the Down key selects a row.
    screen.enabled = false;
    QTest::mouseClick(tv.viewport(), Qt::LeftButton, {}, centerOfRow(2));
    EXPECT_EQ(tv.selectedRow(), -1);
    EXPECT_TRUE(dg.selectionIndexes().isEmpty());
    EXPECT_EQ(screen.selectionDidChange, 0);
    QTest::keyClick(&tv, Qt::Key_Down);
    EXPECT_EQ(tv.selectedRow(), -1);

    screen.enabled = true;
    QTest::mouseClick(tv.viewport(), Qt::LeftButton, {}, centerOfRow(2));
    EXPECT_EQ(tv.selectedRow(), 2);
    EXPECT_EQ(dg.selectionIndexes(), QList<int>({2}));
    EXPECT_GT(screen.selectionDidChange, 0);
}

TEST_F(TableViewTest, WillDisplayCellLooksReachThePaintedCell)
{
    tv.selectRow(0, false);
    const QAbstractItemModel *m = tv.model();
    // Row 2 holds a login that is not valid: bold; unselected rows draw the scroll view's colour.
    EXPECT_TRUE(m->data(m->index(2, 0), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m->data(m->index(1, 0), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(m->data(m->index(1, 1), Qt::BackgroundRole).value<QBrush>().color(), QColor(230, 240, 255));
    EXPECT_EQ(m->data(m->index(1, 1), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    // The selected row draws no background of its own: the selection highlight shows.
    EXPECT_FALSE(m->data(m->index(0, 1), Qt::BackgroundRole).isValid());

    // After the colour change, a pixel three in from the right edge of unselected row 4 shows the
    // new colour; selected row 0 does not.
    tv.setBackgroundColor(QColor(250, 200, 40));
    QCoreApplication::processEvents();
    const QImage image = tv.viewport()->grab().toImage();
    const QRect cell = tv.visualRect(m->index(4, 0));
    EXPECT_EQ(QColor(image.pixel(cell.right() - 3, cell.center().y())), QColor(250, 200, 40));
    const QRect selected = tv.visualRect(m->index(0, 0));
    EXPECT_NE(QColor(image.pixel(selected.right() - 3, selected.center().y())), QColor(250, 200, 40));
}

TEST_F(TableViewTest, ColumnMoveReportsNewOrderAndKeys)
{
    ASSERT_EQ(tv.tableColumns().size(), 2);
    // A visual move of the header sections; tableColumns then reports the columns in their new
    // order, each with its own key.
    tv.horizontalHeader()->moveSection(1, 0);
    EXPECT_EQ(screen.columnMoves, 1);
    const QList<TableColumn *> cols = tv.tableColumns();
    EXPECT_EQ(cols[0]->identifier(), "login");
    EXPECT_EQ(cols[0]->displayGroupKeyForAspect("value"), "dlogLogin");
    EXPECT_EQ(cols[1]->displayGroupKeyForAspect("value"), "dlogNom");
    EXPECT_EQ(tv.tableColumnWithIdentifier("nom"), cols[1]);
    EXPECT_EQ(tv.tableColumnWithIdentifier("absent"), nullptr);
}

TEST_F(TableViewTest, ValuesChangedInPlaceShowAfterReloadAndActionsGoToTarget)
{
    const eo::EOObject first = dg.displayedObjects().first();
    // Changing the record does not reach the model on its own; reloadData makes it show.
    dg.setValue("Zola", first, "dlogNom");
    tv.reloadData();
    EXPECT_EQ(tv.model()->data(tv.model()->index(0, 0)).toString(), "Zola");

    Actions target;
    tv.setTarget(&target);
    tv.setAction("clic:");
    tv.setDoubleAction("fermerWindow:");
    QTest::mouseClick(tv.viewport(), Qt::LeftButton, {}, centerOfRow(1));
    EXPECT_EQ(target.performed, QStringList({"clic:"}));
    // A double click also delivers the single-click action, so both selectors appear.
    QTest::mouseDClick(tv.viewport(), Qt::LeftButton, {}, centerOfRow(1));
    EXPECT_TRUE(target.performed.contains("fermerWindow:"));
    EXPECT_TRUE(target.performed.contains("clic:"));
}
