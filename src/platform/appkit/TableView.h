#pragma once
// A table view bound to a display group: one row per displayed record, one column per
// TableColumn reading its key path. The table's selection and the display group's stay in
// step: a change made in the table (a click, selectRow, deselectAll) goes to the display
// group at once and then to the delegate; a change made in the display group reaches the
// table once the current event is done (the last state wins), without calling the delegate.
#include "platform/appkit/Control.h"
#include "platform/appkit/Cell.h"
#include "platform/foundation/NotificationCenter.h"

#include <QList>
#include <QTableView>
#include <memory>
#include <vector>

namespace eo {
class EODisplayGroup;
}

namespace appkit {

class Responder;
class TableColumn;
class TableView;
class DisplayGroupTableModel;

// Every method is optional.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // Asked before a user's click or key changes the selection; NO leaves it as it is.
    virtual bool selectionShouldChangeInTableView(TableView *tableView)
    {
        (void)tableView;
        return true;
    }
    // Called before a cell is drawn: the delegate may set its font, colours and background.
    virtual void tableViewWillDisplayCell(TableView *tableView, Cell *cell, TableColumn *column, int row)
    {
        (void)tableView;
        (void)cell;
        (void)column;
        (void)row;
    }
    // The notification's object is the table view.
    virtual void tableViewColumnDidMove(const foundation::Notification &n) { (void)n; }
    virtual void tableViewSelectionDidChange(const foundation::Notification &n) { (void)n; }
};

inline const QString kTableViewSelectionDidChangeNotification = QStringLiteral(
    "NSTableViewSelectionDidChangeNotification");
inline const QString kTableViewColumnDidMoveNotification = QStringLiteral("NSTableViewColumnDidMoveNotification");

class TableView : public QTableView, public Control {
    Q_OBJECT
public:
    explicit TableView(QWidget *parent = nullptr);
    ~TableView() override;

    eo::EODisplayGroup *displayGroup() const { return m_displayGroup; }
    void setDisplayGroup(eo::EODisplayGroup *displayGroup);

    // Columns
    TableColumn *addTableColumn(const QString &identifier, const QString &title, const QString &keyPath,
                                int width = 100);
    // In their left-to-right order on screen.
    QList<TableColumn *> tableColumns() const;
    TableColumn *tableColumnWithIdentifier(const QString &identifier) const;
    int numberOfColumns() const { return int(m_columns.size()); }
    int numberOfRows() const;

    // Selection
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool yn);
    void selectRow(int row, bool byExtendingSelection);
    void deselectRow(int row);
    void deselectAll();
    // The row last selected, -1 when none.
    int selectedRow() const;
    // The selected rows, in ascending order.
    QList<int> selectedRowEnumerator() const;
    int numberOfSelectedRows() const;
    bool isRowSelected(int row) const;

    // Reads every value again and asks the delegate again for the cells' looks.
    void reloadData();

    // The table is its own scroll view: its background is the viewport's.
    TableView *enclosingScrollView() { return this; }
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);

    // Target/action: the action on a click, the double action on a double click.
    QString doubleAction() const { return m_doubleAction; }
    void setDoubleAction(const QString &selector) { m_doubleAction = selector; }

    TableViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(TableViewDelegate *delegate);

    // Used by the columns and the model.
    int logicalIndexOfColumn(const TableColumn *column) const;
    TableColumn *columnAtLogicalIndex(int logical) const;
    void columnTitleChanged(TableColumn *column);
    // Brings the table's selection to the display group's now, instead of after the event.
    void synchronizeSelectionWithDisplayGroup();

protected:
    QWidget *controlWidget() override { return this; }
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index, const QEvent *event) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    void scheduleSynchronization();
    void displayGroupSelectionChanged();
    void notifySelectionDidChange();

    eo::EODisplayGroup *m_displayGroup = nullptr;
    DisplayGroupTableModel *m_model = nullptr;
    std::vector<std::unique_ptr<TableColumn>> m_columns;
    TableViewDelegate *m_delegate = nullptr;
    QString m_doubleAction;
    bool m_allowsMultipleSelection = false;
    bool m_applyingDisplayGroupSelection = false;
    bool m_synchronizationScheduled = false;
    bool m_clickAllowed = true;
};

} // namespace appkit
