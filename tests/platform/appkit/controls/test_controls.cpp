/*
 * Exercises the appkit ComboBox, Matrix and Browser widgets against the single QApplication that
 * QtApp.h creates. Two small recorders stand in for the program's objects. Actions is a Responder
 * that logs each selector and sender it is asked to perform. ComboRecorder logs the object of each
 * selection notification. The Matrix tests build grids through radioMatrix, which tags every cell
 * with its position, and read the grid back through onTags. The Browser tests share a fixture
 * whose Tree delegate fills columns on demand and counts fills per column, so a test can tell a
 * rebuilt column from a kept one.
 */
#include "QtApp.h"

#include "platform/appkit/Browser.h"
#include "platform/appkit/ComboBox.h"
#include "platform/appkit/Matrix.h"
#include "platform/appkit/Responder.h"

#include <QAbstractButton>
#include <QMap>
#include <QTest>

using namespace appkit;

namespace {

// Answers every selector with true, so the control sees its action as handled; performed and
// senders grow together, entry i of one matching entry i of the other.
struct Actions : Responder {
    QStringList performed;
    QList<QObject *> senders;
    bool tryToPerform(const QString &selector, QObject *sender) override
    {
        performed << selector;
        senders << sender;
        return true;
    }
};

struct ComboRecorder : ComboBoxDelegate {
    QList<const void *> objects;
    // Stores the notification's object pointer as given, so a test can compare it with the address
    // of the combo box.
    void comboBoxSelectionDidChange(const foundation::Notification &n) override { objects << n.object; }
};

} // namespace

TEST(ComboBox, OwnItemsSelectionAndDisplayedValue)
{
    ComboBox cb;
    ComboRecorder rec;
    cb.setDelegate(&rec);
    // Without a data source the combo box keeps its own item list, which the add, insert and
    // remove calls below edit directly.
    cb.setUsesDataSource(false);
    // Starting from an empty list makes the -1 index and invalid value checks independent of any
    // items the combo box starts with.
    cb.removeAllItems();
    EXPECT_EQ(cb.indexOfSelectedItem(), -1);
    EXPECT_FALSE(cb.objectValueOfSelectedItem().isValid());

    // The years, newest first, inserted at their index; the current one selected.
    const QList<int> years = {2009, 2008, 2007};
    for (int i = 0; i < years.size(); ++i)
        cb.insertItemWithObjectValue(years[i], i);
    EXPECT_EQ(cb.numberOfItems(), 3);
    EXPECT_EQ(cb.indexOfSelectedItem(), -1); // adding selects nothing
    cb.selectItemAtIndex(1);
    // Copies the selected item's object into the displayed value; the three checks below read that
    // value back as object, string and integer.
    cb.setObjectValue(cb.objectValueOfSelectedItem());
    EXPECT_EQ(cb.objectValueOfSelectedItem().toInt(), 2008);
    EXPECT_EQ(cb.stringValue(), "2008");
    EXPECT_EQ(cb.intValue(), 2008);
    EXPECT_TRUE(rec.objects.isEmpty()); // programmatic choices are not announced

    // Coded items; the displayed value may differ from the selected item.
    cb.removeAllItems();
    cb.addItemWithObjectValue(QString("O ---> Valide"));
    cb.addItemWithObjectValue(QString("N ---> Non Valide"));
    cb.selectItemWithObjectValue(QString("N ---> Non Valide"));
    EXPECT_EQ(cb.indexOfSelectedItem(), 1);
    // Clearing the text leaves the selection at index 1, so the displayed value and the selected
    // item are kept apart.
    cb.setStringValue("");
    EXPECT_EQ(cb.indexOfSelectedItem(), 1);
    // Deselecting the selected index clears both the selection and the displayed text.
    cb.deselectItemAtIndex(1);
    EXPECT_EQ(cb.indexOfSelectedItem(), -1);
    EXPECT_EQ(cb.stringValue(), "");
    cb.selectItemAtIndex(0);
    EXPECT_EQ(cb.stringValue(), "O ---> Valide");
    EXPECT_EQ(cb.itemObjectValueAtIndex(1).toString(), "N ---> Non Valide");
    // An index past the end, 5 with two items, yields an invalid QVariant rather than an item.
    EXPECT_FALSE(cb.itemObjectValueAtIndex(5).isValid());
    // Item 0 is the selected one here, so removing it leaves one item and no selection.
    cb.removeItemAtIndex(0);
    EXPECT_EQ(cb.numberOfItems(), 1);
    EXPECT_EQ(cb.indexOfSelectedItem(), -1);

    // The user's choice is announced with the combo box as the object, and sends the action.
    Actions target;
    cb.setTarget(&target);
    cb.setAction("choisir:");
    cb.addItemWithObjectValue(QString("C ---> Autre"));
    cb.selectItemAtIndex(0);
    // The earlier programmatic selectItemAtIndex announced nothing; emitting QComboBox's activated
    // signal plays a user's choice, which gives exactly one notification and one action.
    emit cb.activated(1);
    ASSERT_EQ(rec.objects.size(), 1);
    EXPECT_EQ(rec.objects.first(), &cb);
    EXPECT_EQ(target.performed, QStringList({"choisir:"}));

    // With editing off, setStringValue still sets the displayed text, even to a string that
    // matches no item.
    cb.setEditable(false);
    EXPECT_FALSE(cb.isEditable());
    cb.setStringValue("affiché");
    EXPECT_EQ(cb.stringValue(), "affiché");
}

namespace {

// Builds a rows by cols radio matrix from a radio ButtonCell prototype; tag r*10+c encodes the
// position, so row 1 column 1 has tag 11 and title "c11", and row 0 column 2 has tag 2.
std::unique_ptr<Matrix> radioMatrix(int rows, int cols)
{
    auto m = std::make_unique<Matrix>(Matrix::Mode::Radio, std::make_unique<ButtonCell>(ButtonCell::ButtonType::Radio),
                                      rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            m->cellAtRow(r, c)->setTag(r * 10 + c);
            m->cellAtRow(r, c)->setTitle(QString("c%1%2").arg(r).arg(c));
        }
    return m;
}

// Gathers the tags of cells whose state is non-zero, in the order cells() returns them; a radio
// matrix should give at most one.
QList<int> onTags(const Matrix &m)
{
    QList<int> tags;
    for (Cell *c : m.cells())
        if (c->state())
            tags << c->tag();
    return tags;
}

} // namespace

TEST(Matrix, RadioSelectionByTagPositionAndClick)
{
    auto m = radioMatrix(2, 3);
    EXPECT_EQ(m->selectedRow(), -1);
    // Tag 11 is row 1, column 1 by radioMatrix's numbering.
    EXPECT_TRUE(m->selectCellWithTag(11));
    EXPECT_EQ(m->selectedRow(), 1);
    EXPECT_EQ(m->selectedColumn(), 1);
    EXPECT_EQ(m->selectedCell()->title(), "c11");
    // An unknown tag returns false and leaves the previous selection in place.
    EXPECT_FALSE(m->selectCellWithTag(99));
    EXPECT_EQ(m->selectedCell()->tag(), 11);
    // Selecting another cell turns the old one off, so only tag 2 (row 0, column 2) stays on.
    m->selectCellAtRow(0, 2);
    EXPECT_EQ(onTags(*m), QList<int>({2}));
    EXPECT_EQ(m->selectedCells().size(), 1);

    // Without empty selection a radio matrix keeps its cell.
    m->setAllowsEmptySelection(false);
    m->deselectAllCells();
    EXPECT_EQ(m->selectedColumn(), 2);
    m->setAllowsEmptySelection(true);
    m->deselectAllCells();
    EXPECT_EQ(m->selectedRow(), -1);
    EXPECT_TRUE(onTags(*m).isEmpty());

    // A click selects the cell and sends the matrix's action with the matrix as sender.
    Actions target;
    m->setTarget(&target);
    m->setAction("droitDidChangeSelection:");
    // Shown so that the buttons get geometry for childAt and the simulated click.
    m->show();
    auto buttons = m->findChildren<QAbstractButton *>();
    // One QAbstractButton child per cell: 2 rows by 3 columns gives 6.
    ASSERT_EQ(buttons.size(), 6);
    // cellFrameAtRow gives the cell's rectangle in matrix coordinates; the button under its center
    // receives the click.
    QTest::mouseClick(m->childAt(m->cellFrameAtRow(1, 0).center()), Qt::LeftButton);
    EXPECT_EQ(m->selectedRow(), 1);
    EXPECT_EQ(m->selectedColumn(), 0);
    EXPECT_EQ(onTags(*m), QList<int>({10}));
    EXPECT_EQ(target.performed, QStringList({"droitDidChangeSelection:"}));
    EXPECT_EQ(target.senders.first(), m.get());
    // Counting checked buttons checks the widgets themselves, not just the cell states: exactly
    // one radio is on.
    int checked = 0;
    for (auto *b : buttons)
        checked += b->isChecked();
    EXPECT_EQ(checked, 1);

    // A cell's own action wins over the matrix's.
    m->cellAtRow(0, 1)->setAction("propre:");
    m->cellAtRow(0, 1)->setTarget(&target);
    QTest::mouseClick(m->childAt(m->cellFrameAtRow(0, 1).center()), Qt::LeftButton);
    EXPECT_EQ(target.performed.last(), "propre:");
}

TEST(Matrix, TabStripAndSwitchCells)
{
    // A one-row radio matrix of push-on/push-off buttons models a tab strip.
    Matrix tabs(Matrix::Mode::Radio, std::make_unique<ButtonCell>(ButtonCell::ButtonType::PushOnPushOff), 1, 4);
    tabs.show();
    tabs.selectCellAtRow(0, 0);
    QTest::mouseClick(tabs.childAt(tabs.cellFrameAtRow(0, 2).center()), Qt::LeftButton);
    EXPECT_EQ(tabs.selectedColumn(), 2);
    // Clicking the pressed tab again leaves it pressed.
    QTest::mouseClick(tabs.childAt(tabs.cellFrameAtRow(0, 2).center()), Qt::LeftButton);
    EXPECT_EQ(tabs.selectedColumn(), 2);
    // Reading the buttons' checked state confirms the widgets agree with selectedColumn: tab 2 on,
    // tab 0 off.
    EXPECT_TRUE(static_cast<QAbstractButton *>(tabs.childAt(tabs.cellFrameAtRow(0, 2).center()))->isChecked());
    EXPECT_FALSE(static_cast<QAbstractButton *>(tabs.childAt(tabs.cellFrameAtRow(0, 0).center()))->isChecked());

    // In Track mode each switch toggles on its own, unlike the radio mode above.
    Matrix switches(Matrix::Mode::Track, std::make_unique<ButtonCell>(ButtonCell::ButtonType::Switch), 2, 2);
    switches.show();
    QTest::mouseClick(switches.childAt(switches.cellFrameAtRow(0, 1).center()), Qt::LeftButton);
    QTest::mouseClick(switches.childAt(switches.cellFrameAtRow(1, 0).center()), Qt::LeftButton);
    EXPECT_EQ(switches.cellAtRow(0, 1)->state(), 1);
    EXPECT_EQ(switches.cellAtRow(1, 0)->state(), 1);
    // A second click turns (0,1) off again; only (1,0) stays on, so selectedCells holds one cell.
    QTest::mouseClick(switches.childAt(switches.cellFrameAtRow(0, 1).center()), Qt::LeftButton);
    EXPECT_EQ(switches.cellAtRow(0, 1)->state(), 0);
    EXPECT_EQ(switches.selectedCells().size(), 1);
}

TEST(Matrix, RowsAndColumnsKeepTheirCellsAndSize)
{
    auto m = radioMatrix(3, 2);
    m->setCellSize(QSizeF(20, 15));
    m->setIntercellSpacing(QSizeF(2, 3));
    m->sizeToCells();
    // Width is two columns of 20 plus one gap of 2, giving 42; height is three rows of 15 plus two
    // gaps of 3, giving 51.
    EXPECT_EQ(m->frameSize(), QSizeF(42, 51));
    m->selectCellWithTag(21);
    // Rows below the removed one shift up: tag 10 is now at (0,0) and the selected tag 21 moves
    // from row 2 to row 1.
    m->removeRow(0);
    EXPECT_EQ(m->numberOfRows(), 2);
    EXPECT_EQ(m->cellAtRow(0, 0)->tag(), 10);
    EXPECT_EQ(m->selectedRow(), 1); // the selected cell moved up with its row
    // Inserting at row 1 pushes the selected row down to row 2; the new row's cells are copies of
    // the prototype, whose tag is 0.
    m->insertRow(1);
    EXPECT_EQ(m->cellAtRow(2, 1)->tag(), 21);
    EXPECT_EQ(m->cellAtRow(1, 0)->tag(), 0); // a fresh copy of the prototype
    m->addColumn();
    EXPECT_EQ(m->numberOfColumns(), 3);
    EXPECT_EQ(m->cellAtRow(2, 1)->tag(), 21);
    // Removing column 0 moves tag 21 into column 0, and cellWithTag returns that same cell
    // pointer.
    m->removeColumn(0);
    EXPECT_EQ(m->cellAtRow(2, 0)->tag(), 21);
    EXPECT_EQ(m->cellWithTag(21), m->cellAtRow(2, 0));
    // Shrinking to 1 by 1 also drops the buttons of the removed cells; a row outside the grid
    // gives nullptr.
    m->renewRows(1, 1);
    EXPECT_EQ(m->numberOfRows(), 1);
    EXPECT_EQ(m->numberOfColumns(), 1);
    EXPECT_EQ(m->findChildren<QAbstractButton *>().size(), 1);
    EXPECT_EQ(m->cellAtRow(1, 0), nullptr);
    // renewRows left the size from sizeToCells, 42 by 51; only the origin changes.
    m->setFrameOrigin(QPointF(7, 9));
    EXPECT_EQ(m->frame(), QRectF(7, 9, 42, 51));

    // Cells carry a key text, a string value and an integer value.
    Matrix texts(Matrix::Mode::Track, std::make_unique<TextFieldCell>(), 1, 2);
    texts.cellAtRow(0, 0)->setKeyEquivalent("L");
    texts.cellAtRow(0, 0)->setStringValue("42 ans");
    // intValue reads 42 from the leading digits of "42 ans".
    EXPECT_EQ(texts.cellAtRow(0, 0)->intValue(), 42);
    EXPECT_EQ(texts.cellAtRow(0, 0)->keyEquivalent(), "L");
    EXPECT_TRUE(texts.cellAtRow(0, 1)->isTextFieldCell());
}

namespace {

// Three levels: column 0 has "n0".."n2", column 1 their children, column 2 the leaves.
struct Tree : BrowserDelegate {
    // Number of fills per column index, read by the tests to tell a rebuilt column from a kept
    // one.
    QMap<int, int> calls;
    // The answer to every column validity query; a test sets it to false to make every column
    // invalid.
    bool valid = true;
    void browserCreateRowsForColumn(Browser *browser, int column, Matrix *matrix) override
    {
        ++calls[column];
        QString prefix;
        // Names rows after the selected rows of the columns to the left: with row 1 selected in
        // column 0 and row 2 in column 1, column 2 gets "n1.2.0" to "n1.2.2".
        for (int c = 0; c < column; ++c)
            prefix += QString::number(browser->selectedRowInColumn(c)) + ".";
        for (int i = 0; i < 3; ++i) {
            matrix->addRow();
            // The row just added is the last one; the cast assumes the browser's matrices hold
            // BrowserCell cells.
            auto *cell = static_cast<BrowserCell *>(matrix->cellAtRow(matrix->numberOfRows() - 1, 0));
            // Only column 2 holds leaves, so clicking there opens no further column.
            cell->setLeaf(column == 2);
            QFont f("Helvetica", 10);
            f.setBold(true);
            // Leaves are red and branches blue, both bold, which the first browser test reads back
            // from the selected cell.
            cell->setAttributedStringValue(
                {QString("n%1%2").arg(prefix).arg(i), f, column == 2 ? QColor(200, 0, 0) : QColor(21, 94, 200)});
        }
    }
    bool browserIsColumnValid(Browser *, int) override { return valid; }
};

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        browser.setDelegate(&tree);
        browser.setTarget(&target);
        browser.setAction("chercherDetail:");
        browser.setSeparatesColumns(false);
        browser.setMaxVisibleColumns(3);
        browser.resize(450, 200);
        browser.show();
        // Fills column 0 once, which the first test expects as a single call for column 0.
        browser.loadColumnZero();
    }
    // Clicks the center of a row in a column's matrix; the ASSERT leaves only this helper, not the
    // calling test.
    void click(int column, int row)
    {
        Matrix *m = browser.matrixInColumn(column);
        ASSERT_NE(m, nullptr);
        QTest::mouseClick(m, Qt::LeftButton, {}, m->cellFrameAtRow(row, 0).center());
    }
    Tree tree;
    Actions target;
    // Declared after tree and target, so the browser is destroyed before its delegate and target.
    Browser browser;
};

} // namespace

TEST_F(BrowserTest, ColumnsAreFilledOnceWhenOpened)
{
    // Only column 0 has been filled, by SetUp, and nothing is selected yet.
    EXPECT_EQ(tree.calls, (QMap<int, int>{{0, 1}}));
    EXPECT_EQ(browser.lastColumn(), 0);
    EXPECT_EQ(browser.selectedColumn(), -1);

    // Clicking row 1 of column 0 fills column 1 with children named after that row.
    click(0, 1);
    EXPECT_EQ(tree.calls, (QMap<int, int>{{0, 1}, {1, 1}}));
    EXPECT_EQ(browser.selectedColumn(), 0);
    EXPECT_EQ(browser.lastColumn(), 1);
    EXPECT_EQ(browser.matrixInColumn(1)->cellAtRow(0, 0)->stringValue(), "n1.0");
    click(0, 1); // the same branch: its column is kept
    EXPECT_EQ(tree.calls[1], 1);

    click(1, 2);
    click(2, 0); // a leaf opens nothing
    EXPECT_EQ(tree.calls, (QMap<int, int>{{0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(browser.lastColumn(), 2);
    EXPECT_EQ(browser.selectedColumn(), 2);
    EXPECT_EQ(browser.selectedRowInColumn(2), 0);
    // path joins the selected cells' strings from column 0 to the selected column.
    EXPECT_EQ(browser.path(), "/n1/n1.2/n1.2.0");
    EXPECT_TRUE(browser.selectedCell()->isLeaf());
    EXPECT_FALSE(static_cast<BrowserCell *>(browser.matrixInColumn(1)->cellAtRow(0, 0))->isLeaf());
    EXPECT_EQ(browser.selectedCell()->attributedStringValue().foregroundColor, QColor(200, 0, 0));
    EXPECT_TRUE(browser.selectedCell()->attributedStringValue().font->bold());
    // Four clicks so far, including the repeated click and the leaf click, and each one sent one
    // action.
    EXPECT_EQ(target.performed.size(), 4); // one action per click
    EXPECT_EQ(target.senders.first(), &browser);

    // Another branch of column 0 drops the columns to the right and opens its own.
    click(0, 2);
    EXPECT_EQ(browser.lastColumn(), 1);
    EXPECT_EQ(tree.calls[1], 2);
    EXPECT_EQ(browser.matrixInColumn(1)->cellAtRow(0, 0)->stringValue(), "n2.0");

    // Reloading column 0 refills it, drops the other columns and clears the selection.
    browser.loadColumnZero();
    EXPECT_EQ(tree.calls[0], 2);
    EXPECT_EQ(browser.lastColumn(), 0);
    EXPECT_EQ(browser.selectedColumn(), -1);
}

TEST_F(BrowserTest, ArrowKeysMoveTheSelectionAndSendTheAction)
{
    browser.setAcceptsArrowKeys(true);
    browser.setSendsActionOnArrowKeys(true);
    click(0, 0);
    const int before = target.performed.size();
    // Down moves within column 0; because the new row is a branch, column 1 is refilled with that
    // row's children.
    QTest::keyClick(&browser, Qt::Key_Down);
    EXPECT_EQ(browser.selectedRowInColumn(0), 1);
    EXPECT_EQ(browser.matrixInColumn(1)->cellAtRow(0, 0)->stringValue(), "n1.0");
    // Right enters column 1 at its first row and opens column 2 for it.
    QTest::keyClick(&browser, Qt::Key_Right);
    EXPECT_EQ(browser.selectedColumn(), 1);
    EXPECT_EQ(browser.selectedRowInColumn(1), 0);
    EXPECT_EQ(browser.lastColumn(), 2);
    QTest::keyClick(&browser, Qt::Key_Right);
    EXPECT_EQ(browser.selectedColumn(), 2);
    QTest::keyClick(&browser, Qt::Key_Left);
    EXPECT_EQ(browser.selectedColumn(), 1);
    // Four arrow keys sent four actions.
    EXPECT_EQ(target.performed.size(), before + 4);

    browser.setSendsActionOnArrowKeys(false);
    // With sending turned off, the selection still moves but no action is sent.
    QTest::keyClick(&browser, Qt::Key_Down);
    EXPECT_EQ(browser.selectedRowInColumn(1), 1);
    EXPECT_EQ(target.performed.size(), before + 4);
}

TEST_F(BrowserTest, SelectRowDoClickAndColumnValidity)
{
    // Arguments are row then column; each selection opens the next column but sends no action.
    browser.selectRow(2, 0);
    browser.selectRow(1, 1);
    EXPECT_EQ(browser.lastColumn(), 2);
    EXPECT_TRUE(target.performed.isEmpty()); // selecting sends nothing
    browser.selectRow(0, 2);
    // doClick on column 2's matrix sends the browser's action exactly once.
    browser.doClick(browser.matrixInColumn(2));
    EXPECT_EQ(target.performed, QStringList({"chercherDetail:"}));
    EXPECT_EQ(browser.path(), "/n2/n2.1/n2.1.0");

    const int fills = tree.calls[1];
    // With every column invalid, validation refills column 0 and drops the rest, so column 1's
    // fill count stays the same.
    tree.valid = false;
    browser.validateVisibleColumns();
    EXPECT_EQ(tree.calls[0], 2); // column 0 invalid: filled again, the others dropped
    EXPECT_EQ(browser.lastColumn(), 0);
    EXPECT_EQ(tree.calls[1], fills);
}
