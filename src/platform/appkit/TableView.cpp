/*
 * Backs a QTableView with a model over a display group's displayed objects and keeps the two
 * selections in step. DisplayGroupTableModel reads each cell through its column's key path and
 * writes edits back through the display group. It also builds one delegate-styled cell per drawn
 * cell, cached until a generation counter moves. TableView turns the display group's signals into
 * model resets, appends and redisplays. Selection changes made in the table go to the display
 * group at once. Display-group changes are applied by a zero-delay timer that merges repeated
 * requests, and a guard flag keeps the applied selection from being sent back.
 */
#include "platform/appkit/TableView.h"

#include "platform/appkit/Cursor.h"
#include "platform/appkit/Responder.h"
#include "platform/appkit/TableColumn.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/foundation/Value.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <optional>

namespace appkit {

namespace {
// The wait cursor for the life of the object, then the cursor shown before.
class WaitCursorWhile {
public:
    // Remembers the shown cursor, if any, so the destructor can put it back; with none, the
    // default cursor is restored instead.
    WaitCursorWhile()
    {
        if (const QCursor *shown = Cursor::current())
            m_before = *shown;
        if (const QCursor *wait = Cursor::waitCursor())
            Cursor::set(*wait);
    }
    ~WaitCursorWhile()
    {
        if (m_before)
            Cursor::set(*m_before);
        else
            Cursor::restoreDefault();
    }
    // Not copyable, so the restoring destructor runs once per wait.
    WaitCursorWhile(const WaitCursorWhile &) = delete;
    WaitCursorWhile &operator=(const WaitCursorWhile &) = delete;

private:
    std::optional<QCursor> m_before;
};
} // namespace

// Reads the display group's displayed records; asks the table's delegate once per cell
// drawn for its looks (the view asks several roles of one cell in a row).
class DisplayGroupTableModel : public QAbstractTableModel {
public:
    // Parented to the view, so it is deleted with it and m_view stays valid for the model's whole
    // life.
    explicit DisplayGroupTableModel(TableView *view) : QAbstractTableModel(view), m_view(view) {}

    // A flat table: a valid parent has no children, and with no display group there are no rows.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid() || !m_view->displayGroup())
            return 0;
        return int(m_view->displayGroup()->displayedObjects().size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_view->numberOfColumns();
    }

    // The raw value of a cell: the column's key path read from the displayed object at that row.
    // Gives an invalid QVariant when the logical index has no column or there is no display group.
    QVariant value(int row, int logical) const
    {
        const TableColumn *column = m_view->columnAtLogicalIndex(logical);
        eo::EODisplayGroup *dg = m_view->displayGroup();
        if (!column || !dg)
            return {};
        return dg->valueForObjectAtIndex(row, column->keyPath());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        // These three roles share the text: invalid and null values show as an empty string, any
        // other as its description.
        case Qt::ToolTipRole: {
            const QVariant v = value(index.row(), index.column());
            if (!v.isValid() || foundation::isNullValue(v))
                return QString();
            return foundation::description(v);
        }
        // The looks roles come from the delegate's cell. The view asks several of them for the
        // same cell in a row, and cellFor answers them from one delegate call.
        case Qt::FontRole: {
            const Cell *cell = cellFor(index);
            return cell && cell->hasFont() ? QVariant(cell->font()) : QVariant();
        }
        case Qt::BackgroundRole: {
            const Cell *cell = cellFor(index);
            // A background is given only when the cell draws one with a valid colour; otherwise
            // the view's own background shows.
            if (cell && cell->drawsBackground() && cell->backgroundColor().isValid())
                return QBrush(cell->backgroundColor());
            return {};
        }
        case Qt::ForegroundRole: {
            const Cell *cell = cellFor(index);
            return cell && cell->textColor().isValid() ? QVariant(QBrush(cell->textColor())) : QVariant();
        }
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Header titles come from the column at the section's logical index; vertical headers and
        // other roles get nothing.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            if (const TableColumn *c = m_view->columnAtLogicalIndex(section))
                return c->title();
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        const TableColumn *column = m_view->columnAtLogicalIndex(index.column());
        // Every cell is enabled and selectable; only editable columns add ItemIsEditable, so the
        // edit triggers set in the constructor open an editor only there.
        const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        return column && column->isEditable() ? flags | Qt::ItemIsEditable : flags;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        const TableColumn *column = m_view->columnAtLogicalIndex(index.column());
        eo::EODisplayGroup *dg = m_view->displayGroup();
        // An invalid index has column -1 and fails the column check. A row past the displayed
        // objects is refused before at() is reached. Otherwise the display group's setValue result
        // tells the view whether the edit was taken.
        if (role != Qt::EditRole || !column || !column->isEditable() || !dg
            || index.row() >= int(dg->displayedObjects().size()))
            return false;
        return dg->setValue(value, dg->displayedObjects().at(index.row()), column->keyPath());
    }

    // A display group showing a paged fetch has more rows when the view reaches its last one.
    bool canFetchMore(const QModelIndex &parent) const override
    {
        return !parent.isValid() && m_view->displayGroup() && m_view->displayGroup()->canFetchMore();
    }
    void fetchMore(const QModelIndex &parent) override
    {
        // Repeats the check so a direct call with nothing to fetch shows no wait cursor.
        if (!canFetchMore(parent))
            return;
        // The user is looking at rows not read yet: the wait cursor while they are.
        const WaitCursorWhile waiting;
        // This call inserts no rows in the model itself; rows only arrive through the append or
        // reset calls made from the display group's signals.
        m_view->displayGroup()->fetchMore();
    }

    // Called between the display group's will-append and appended signals; first and last are the
    // new rows' indexes.
    void beginAppend(int first, int last) { beginInsertRows({}, first, last); }
    void endAppend()
    {
        // The generation moves before the view learns of the rows, so every cell drawn afterwards
        // asks the delegate again.
        ++m_generation;
        endInsertRows();
    }
    void beginReset() { beginResetModel(); }
    void endReset()
    {
        ++m_generation;
        endResetModel();
    }
    // A negative row means every row: with 5 rows, -1 reports rows 0 to 4, while 2 reports row 2
    // only. A row at or past the count reports nothing. The generation moves even then, dropping
    // cached looks.
    void rowsChanged(int row)
    {
        ++m_generation;
        if (rowCount() == 0 || columnCount() == 0)
            return;
        const int first = row < 0 ? 0 : row;
        const int last = row < 0 ? rowCount() - 1 : row;
        if (first >= rowCount())
            return;
        emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    }
    // Only invalidates the cached cell; callers repaint the viewport themselves where the change
    // must show at once.
    void looksChanged() { ++m_generation; }
    void headerChanged(int logical) { emit headerDataChanged(Qt::Horizontal, logical, logical); }

private:
    // Builds a new read-only text cell holding the value and lets the delegate style it. The
    // result is kept by row, column and generation, so one drawn cell costs one delegate call.
    // Returns null without a delegate, and the view's defaults apply.
    const Cell *cellFor(const QModelIndex &index) const
    {
        TableViewDelegate *delegate = m_view->delegate();
        if (!delegate)
            return nullptr;
        if (m_cached.valid && m_cached.row == index.row() && m_cached.column == index.column()
            && m_cached.generation == m_generation)
            return m_cached.cell.get();
        m_cached.cell = std::make_unique<TextFieldCell>();
        m_cached.cell->setEditable(false);
        m_cached.cell->setObjectValue(value(index.row(), index.column()));
        delegate->tableViewWillDisplayCell(m_view, m_cached.cell.get(), m_view->columnAtLogicalIndex(index.column()),
                                           index.row());
        m_cached.row = index.row();
        m_cached.column = index.column();
        m_cached.generation = m_generation;
        m_cached.valid = true;
        return m_cached.cell.get();
    }

    // A single slot: styling another cell replaces it.
    struct CachedCell {
        bool valid = false;
        int row = -1;
        int column = -1;
        quint64 generation = 0;
        std::unique_ptr<TextFieldCell> cell;
    };

    TableView *m_view;
    mutable CachedCell m_cached;
    // Bumped by every change that can alter values or looks; a cached cell from an older
    // generation is rebuilt.
    quint64 m_generation = 1;
};

// Rows are selected whole, one at a time until multiple selection is allowed. Columns may be
// dragged, which changes only their visual order, so logical indexes keep matching m_columns.
TableView::TableView(QWidget *parent) : QTableView(parent), m_model(new DisplayGroupTableModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Only the cells of editable columns accept these.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    // Uniform row heights: no per-row measuring, however many rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font's line height plus 4 pixels: a 17-pixel font gives 21-pixel rows.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    // A moved column puts other cells under each position, so cached looks are dropped. The
    // delegate gets the column's visual positions before and after the move.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int oldVisual, int newVisual) {
        m_model->looksChanged();
        if (m_delegate)
            m_delegate->tableViewColumnDidMove(foundation::Notification{
                kTableViewColumnDidMoveNotification,
                this,
                {{QStringLiteral("NSOldColumn"), oldVisual}, {QStringLiteral("NSNewColumn"), newVisual}}});
    });
    // A click sends the control's action. A double click sends the double action, with this table
    // as sender, only when one is set.
    connect(this, &QAbstractItemView::clicked, this, [this] { sendAction(); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this] {
        if (!m_doubleAction.isEmpty())
            appkit::sendAction(m_doubleAction, target(), this, this);
    });
}

TableView::~TableView() = default;

// Removes every connection from the old group to this view, so it can no longer reset the model.
// The switch itself sits inside a model reset, so the view rereads rows and columns.
void TableView::setDisplayGroup(eo::EODisplayGroup *dg)
{
    if (m_displayGroup)
        disconnect(m_displayGroup, nullptr, this, nullptr);
    m_model->beginReset();
    m_displayGroup = dg;
    m_model->endReset();
    if (!dg)
        return;
    // The display group's will-change and changed pair maps to one model reset. Qt clears the
    // selection on a reset, so it is brought back from the display group afterwards.
    connect(dg, &eo::EODisplayGroup::displayedObjectsWillChange, this, [this] { m_model->beginReset(); });
    connect(dg, &eo::EODisplayGroup::displayedObjectsChanged, this, [this] {
        m_model->endReset();
        scheduleSynchronization();
    });
    connect(dg, &eo::EODisplayGroup::selectionChanged, this, &TableView::displayGroupSelectionChanged);
    connect(dg, &eo::EODisplayGroup::redisplayRequested, this, [this](int row) { m_model->rowsChanged(row); });
    connect(dg, &eo::EODisplayGroup::displayedObjectsWillAppend, this,
            [this](int first, int last) { m_model->beginAppend(first, last); });
    connect(dg, &eo::EODisplayGroup::displayedObjectsAppended, this, [this] { m_model->endAppend(); });
    // A destroyed group leaves the table empty instead of holding a dangling pointer.
    connect(dg, &QObject::destroyed, this, [this] {
        m_model->beginReset();
        m_displayGroup = nullptr;
        m_model->endReset();
    });
    scheduleSynchronization();
}

TableColumn *TableView::addTableColumn(const QString &identifier, const QString &title, const QString &keyPath,
                                       int width)
{
    // The new column's logical index is the current count: the third column added gets 2.
    const int logical = int(m_columns.size());
    // A reset tells the view of the new column count, so the header has the section before
    // resizeSection.
    m_model->beginReset();
    m_columns.push_back(std::make_unique<TableColumn>(identifier, title, keyPath));
    TableColumn *column = m_columns.back().get();
    column->m_tableView = this;
    m_model->endReset();
    horizontalHeader()->resizeSection(logical, width);
    // Stored directly: width() reads the header anyway while the column belongs to this table.
    column->m_width = width;
    // The reset cleared the table's selection; it is restored from the display group.
    scheduleSynchronization();
    return column;
}

QList<TableColumn *> TableView::tableColumns() const
{
    QList<TableColumn *> result;
    // Walks visual positions and maps each to its logical index. After logical column 2 is dragged
    // to the front, the result is columns 2, 0, 1.
    for (int visual = 0; visual < int(m_columns.size()); ++visual)
        if (TableColumn *c = columnAtLogicalIndex(horizontalHeader()->logicalIndex(visual)))
            result.append(c);
    return result;
}

// Searched in the order added; with duplicate identifiers the first added wins.
TableColumn *TableView::tableColumnWithIdentifier(const QString &identifier) const
{
    for (const auto &c : m_columns)
        if (c->identifier() == identifier)
            return c.get();
    return nullptr;
}

int TableView::numberOfRows() const { return m_model->rowCount(); }

// The logical index is the position in m_columns, which header moves never change; -1 when the
// column is not this table's.
int TableView::logicalIndexOfColumn(const TableColumn *column) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].get() == column)
            return int(i);
    return -1;
}

TableColumn *TableView::columnAtLogicalIndex(int logical) const
{
    return logical >= 0 && logical < int(m_columns.size()) ? m_columns[size_t(logical)].get() : nullptr;
}

void TableView::columnTitleChanged(TableColumn *column) { m_model->headerChanged(logicalIndexOfColumn(column)); }

void TableView::setAllowsMultipleSelection(bool yn)
{
    m_allowsMultipleSelection = yn;
    // selectRow extends the selection only while this is on.
    setSelectionMode(yn ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TableView::setDelegate(TableViewDelegate *delegate)
{
    m_delegate = delegate;
    m_model->looksChanged();
    viewport()->update();
}

// --- Selection ---------------------------------------------------------------------------

void TableView::selectRow(int row, bool byExtendingSelection)
{
    // Rows out of range are ignored, and so is a table with no columns, which has no index to
    // select.
    if (row < 0 || row >= numberOfRows() || m_columns.empty())
        return;
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Rows;
    // Without multiple selection the row replaces the selection even when extending is asked.
    // Making it the current index is what lets selectedRow return it.
    flags |= byExtendingSelection && m_allowsMultipleSelection ? QItemSelectionModel::Select
                                                               : QItemSelectionModel::ClearAndSelect;
    selectionModel()->setCurrentIndex(m_model->index(row, 0), flags);
}

void TableView::deselectRow(int row)
{
    if (row < 0 || row >= numberOfRows() || m_columns.empty())
        return;
    selectionModel()->select(m_model->index(row, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void TableView::deselectAll()
{
    if (selectionModel()->hasSelection())
        selectionModel()->clearSelection();
}

// Ranges cover whole rows but may overlap or come unsorted, so rows are collected, sorted and
// deduplicated. Ranges 4..5 and 1..4 give 1, 2, 3, 4, 5.
QList<int> TableView::selectedRowEnumerator() const
{
    QList<int> rows;
    if (m_columns.empty())
        return rows;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.append(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int TableView::numberOfSelectedRows() const { return int(selectedRowEnumerator().size()); }

bool TableView::isRowSelected(int row) const
{
    return !m_columns.empty() && selectionModel()->isRowSelected(row, QModelIndex());
}

// Prefers the current row when it is selected; otherwise the highest selected row. After the
// display group selects rows 2 and 7, synchronization makes 2 current, so 2 is returned.
int TableView::selectedRow() const
{
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid() && isRowSelected(current.row()))
        return current.row();
    const QList<int> rows = selectedRowEnumerator();
    return rows.isEmpty() ? -1 : rows.last();
}

// Mouse events reuse the answer asked once at the press, while each key press asks the delegate.
// NoUpdate leaves the selection as it is.
QItemSelectionModel::SelectionFlags TableView::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    if (event) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            if (!m_clickAllowed)
                return QItemSelectionModel::NoUpdate;
            break;
        case QEvent::KeyPress:
            // The delegate takes a non-const table, hence the const_cast in this const override.
            if (m_delegate && !m_delegate->selectionShouldChangeInTableView(const_cast<TableView *>(this)))
                return QItemSelectionModel::NoUpdate;
            break;
        default: break;
        }
    }
    return QTableView::selectionCommand(index, event);
}

void TableView::mousePressEvent(QMouseEvent *event)
{
    // One question per click; the answer holds for the drag and the release that follow.
    m_clickAllowed = !m_delegate || m_delegate->selectionShouldChangeInTableView(this);
    QTableView::mousePressEvent(event);
}

void TableView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    // Every selection change, wherever it comes from, drops cached looks so the delegate can
    // restyle the rows.
    m_model->looksChanged();
    // A selection applied from the display group stops here: it is not sent back to the group, and
    // the delegate is not told.
    if (m_applyingDisplayGroupSelection)
        return;
    if (m_displayGroup) {
        const QList<int> rows = selectedRowEnumerator();
        // A display group whose delegate refuses the change brings the table back to its own.
        if (m_displayGroup->selectionIndexes() != rows && !m_displayGroup->setSelectionIndexes(rows))
            scheduleSynchronization();
    }
    // The delegate hears of every change made in the table, including one the display group
    // refused.
    notifySelectionDidChange();
}

void TableView::notifySelectionDidChange()
{
    if (m_delegate)
        m_delegate->tableViewSelectionDidChange(
            foundation::Notification{kTableViewSelectionDidChangeNotification, this, {}});
}

void TableView::displayGroupSelectionChanged() { scheduleSynchronization(); }

// Merges requests: however many arrive before the event loop runs, one synchronization reads the
// display group's latest selection. The QPointer check skips the call if the table is gone by
// then.
void TableView::scheduleSynchronization()
{
    if (m_synchronizationScheduled)
        return;
    m_synchronizationScheduled = true;
    QPointer<TableView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->synchronizeSelectionWithDisplayGroup();
    });
}

void TableView::synchronizeSelectionWithDisplayGroup()
{
    // Cleared first, so a change made during synchronization schedules another.
    m_synchronizationScheduled = false;
    if (!m_displayGroup || m_columns.empty())
        return;
    QList<int> wanted = m_displayGroup->selectionIndexes();
    std::sort(wanted.begin(), wanted.end());
    // Without multiple selection only the lowest index is kept: 5, 2, 9 becomes 2.
    if (!m_allowsMultipleSelection && wanted.size() > 1)
        wanted = {wanted.first()};
    // Already equal: nothing is selected again, so no selection signals are emitted.
    if (wanted == selectedRowEnumerator())
        return;
    QItemSelection selection;
    const int lastColumn = int(m_columns.size()) - 1;
    // Groups consecutive indexes into ranges spanning every column: 1, 2, 3, 7 gives ranges 1..3
    // and 7..7.
    for (int i = 0; i < wanted.size();) {
        int j = i;
        while (j + 1 < wanted.size() && wanted[j + 1] == wanted[j] + 1)
            ++j;
        selection.select(m_model->index(wanted[i], 0), m_model->index(wanted[j], lastColumn));
        i = j + 1;
    }
    // Set around the select call so selectionChanged neither writes back to the display group nor
    // notifies the delegate.
    m_applyingDisplayGroupSelection = true;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!wanted.isEmpty())
        selectionModel()->setCurrentIndex(m_model->index(wanted.first(), 0), QItemSelectionModel::NoUpdate);
    m_applyingDisplayGroupSelection = false;
    m_model->looksChanged();
    viewport()->update();
}

void TableView::reloadData()
{
    // -1 covers every row, and the generation bump makes the delegate restyle each cell as it is
    // drawn again.
    m_model->rowsChanged(-1);
    viewport()->update();
}

QColor TableView::backgroundColor() const { return viewport()->palette().color(QPalette::Base); }

void TableView::setBackgroundColor(const QColor &color)
{
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, color);
    viewport()->setPalette(pal);
    // Auto-fill makes the viewport paint itself with the new Base colour behind the cells.
    viewport()->setAutoFillBackground(true);
    m_model->looksChanged();
    viewport()->update();
}

} // namespace appkit
