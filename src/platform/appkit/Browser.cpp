/*
 * Keeps a row of scrolling columns, each a list-mode Matrix whose cells are clones of the
 * prototype and whose rows the delegate adds when the column is filled. A column is added only for
 * a selected branch cell in the column to its left. followSelection drops or reuses the columns to
 * the right of a new selection. layoutColumns then places the last maxVisibleColumns columns side
 * by side, hides the earlier ones and marks only the selected column's selection active. Clicks
 * and arrow keys both go through followSelection before the action is sent.
 */
#include "platform/appkit/Browser.h"

#include "platform/appkit/Matrix.h"
#include "platform/appkit/Responder.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace appkit {

// The prototype is never null: it starts as a default cell and setCellPrototype ignores null, so
// rowHeight and addColumn use it without checks.
Browser::Browser(QWidget *parent) : QFrame(parent), m_prototype(std::make_unique<BrowserCell>())
{
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

Browser::~Browser() = default;

void Browser::setCellPrototype(std::unique_ptr<BrowserCell> prototype)
{
    // A null prototype keeps the current one.
    if (prototype)
        m_prototype = std::move(prototype);
}

void Browser::setSeparatesColumns(bool yn)
{
    m_separatesColumns = yn;
    // Restyles the existing columns; columns added later read m_separatesColumns in addColumn.
    for (const Column &c : m_columns)
        c.scroll->setFrameShape(yn ? QFrame::StyledPanel : QFrame::NoFrame);
}

void Browser::setMaxVisibleColumns(int n)
{
    // Kept at 1 or more because layoutColumns divides the width by it.
    m_maxVisibleColumns = qMax(1, n);
    layoutColumns();
}

int Browser::rowHeight() const
{
    // The line height of the prototype's font when it has one, else the browser's font, plus 4
    // pixels.
    return QFontMetrics(m_prototype->hasFont() ? m_prototype->font() : font()).height() + 4;
}

Matrix *Browser::matrixInColumn(int column) const
{
    // Any index out of range, -1 included, gives null, so the result of selectedColumn() can be
    // passed as it is.
    return column >= 0 && column < int(m_columns.size()) ? m_columns[size_t(column)].matrix : nullptr;
}

int Browser::columnOfMatrix(const Matrix *matrix) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].matrix == matrix)
            return int(i);
    return -1;
}

void Browser::setLastColumn(int column)
{
    // Deletes columns from the right until `column` is the last; -1 deletes them all. For example,
    // with 4 columns and `column` 1, columns 3 and 2 go. Deleting the scroll area also deletes its
    // matrix, which it took over in setWidget.
    while (int(m_columns.size()) - 1 > column) {
        delete m_columns.back().scroll;
        m_columns.pop_back();
    }
}

void Browser::addColumn()
{
    const int column = int(m_columns.size());
    Column c;
    c.scroll = new QScrollArea(this);
    c.scroll->setFrameShape(m_separatesColumns ? QFrame::StyledPanel : QFrame::NoFrame);
    c.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c.scroll->setBackgroundRole(QPalette::Base);
    c.scroll->setFocusPolicy(Qt::NoFocus);
    // Starts with no rows; fillColumn renews it before the delegate adds rows.
    c.matrix = new Matrix(Matrix::Mode::List, m_prototype->clone(), 0, 1);
    c.matrix->setIntercellSpacing(QSizeF(0, 0));
    c.matrix->setAllowsEmptySelection(true);
    c.matrix->setAutoFillBackground(false);
    c.scroll->setWidget(c.matrix);
    c.scroll->setWidgetResizable(false);
    // The row of the left column this column opens for, which followSelection compares to tell
    // whether the same branch was chosen again.
    c.parentRow = column > 0 ? selectedRowInColumn(column - 1) : -1;
    Matrix *matrix = c.matrix;
    // Captures the matrix rather than an index; doClick finds its current column with
    // columnOfMatrix.
    connect(matrix, &Matrix::cellClicked, this, [this, matrix] {
        setFocus(Qt::MouseFocusReason);
        doClick(matrix);
    });
    // Pushed before fillColumn, which finds the column through m_columns.
    m_columns.push_back(c);
    fillColumn(column);
    layoutColumns();
    c.scroll->show();
}

void Browser::fillColumn(int column)
{
    Matrix *matrix = matrixInColumn(column);
    // Empties the matrix, so the delegate always fills it from zero rows.
    matrix->renewRows(0, 1);
    if (m_delegate)
        m_delegate->browserCreateRowsForColumn(this, column, matrix);
    sizeMatrix(column);
}

void Browser::sizeMatrix(int column)
{
    const Column &c = m_columns[size_t(column)];
    // From the scroll view's own size: its viewport is resized only once it is shown.
    const QSize room = c.scroll->maximumViewportSize();
    const int rows = c.matrix->numberOfRows();
    int width = room.width();
    // Leaves room for the vertical scroll bar only when the rows overflow: 10 rows of 20 pixels in
    // a 150-pixel column need 200, so the width shrinks by the bar's width.
    if (rows * rowHeight() > room.height())
        width -= c.scroll->verticalScrollBar()->sizeHint().width();
    width = qMax(1, width);
    c.matrix->setCellSize(QSizeF(width, rowHeight()));
    c.matrix->sizeToCells();
    // An empty matrix still gets the column's width and a height of 1 pixel.
    if (c.matrix->numberOfRows() == 0)
        c.matrix->setFrameSize(QSizeF(width, 1));
}

void Browser::layoutColumns()
{
    if (m_columns.empty())
        return;
    const QRect area = contentsRect();
    const int visible = m_maxVisibleColumns;
    // Only the rightmost columns show: with 5 columns and 3 visible, first is 2 and columns 0 and
    // 1 are hidden.
    const int first = qMax(0, int(m_columns.size()) - visible);
    // The width of one slot. With 301 pixels and 3 slots each gets 100 and the last slot (247)
    // takes 101. With fewer columns than slots, the slots to the right stay empty.
    const int width = area.width() / visible;
    for (int i = 0; i < int(m_columns.size()); ++i) {
        QScrollArea *s = m_columns[size_t(i)].scroll;
        if (i < first) {
            s->hide();
            continue;
        }
        const int x = area.x() + (i - first) * width;
        const int w = i - first == visible - 1 ? area.right() + 1 - x : width;
        s->setGeometry(x, area.y(), w, area.height());
        s->show();
        // Sized after setGeometry, because sizeMatrix reads the scroll area's viewport size.
        sizeMatrix(i);
    }
    // Only the column holding the deepest selection draws it as active.
    const int active = selectedColumn();
    for (int i = 0; i < int(m_columns.size()); ++i)
        m_columns[size_t(i)].matrix->setSelectionActive(i == active);
}

void Browser::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    layoutColumns();
}

void Browser::loadColumnZero()
{
    // -1 drops every column; addColumn then fills a new column 0.
    setLastColumn(-1);
    addColumn();
}

void Browser::reloadColumn(int column)
{
    if (!matrixInColumn(column))
        return;
    // Keeps the column but drops those to its right; fillColumn empties and refills it, so its
    // selection is lost.
    setLastColumn(column);
    fillColumn(column);
    layoutColumns();
}

void Browser::validateVisibleColumns()
{
    if (!m_delegate)
        return;
    // Left to right, and only up to the first invalid column: reloading it drops every column to
    // its right, so those are not asked.
    for (int c = 0; c < int(m_columns.size()); ++c)
        if (!m_delegate->browserIsColumnValid(this, c)) {
            reloadColumn(c);
            return; // the columns to its right went with it
        }
}

int Browser::selectedColumn() const
{
    // From the right, so the deepest column with a selected row wins.
    for (int c = int(m_columns.size()) - 1; c >= 0; --c)
        if (m_columns[size_t(c)].matrix->selectedRow() >= 0)
            return c;
    return -1;
}

int Browser::selectedRowInColumn(int column) const
{
    const Matrix *m = matrixInColumn(column);
    return m ? m->selectedRow() : -1;
}

BrowserCell *Browser::selectedCellInColumn(int column) const
{
    const Matrix *m = matrixInColumn(column);
    Cell *cell = m ? m->selectedCell() : nullptr;
    // Only browser cells count; any other kind of selected cell gives null.
    return cell && cell->kind() == Cell::Kind::Browser ? static_cast<BrowserCell *>(cell) : nullptr;
}

BrowserCell *Browser::selectedCell() const { return selectedCellInColumn(selectedColumn()); }

void Browser::followSelection(int column)
{
    Matrix *matrix = matrixInColumn(column);
    if (!matrix)
        return;
    const int row = matrix->selectedRow();
    const BrowserCell *cell = selectedCellInColumn(column);
    // A leaf, or no selection at all, opens no column.
    const bool opensNext = cell && !cell->isLeaf();
    // When the next column was opened for this same row, it keeps its rows; only its selection is
    // cleared and the columns past it dropped. Otherwise every column right of `column` goes and a
    // branch gets a new column from the delegate.
    if (opensNext && int(m_columns.size()) > column + 1 && m_columns[size_t(column + 1)].parentRow == row) {
        // The same branch again: its column stays as it was filled, without its selection.
        setLastColumn(column + 1);
        m_columns[size_t(column + 1)].matrix->selectCellAtRow(-1, -1);
    } else {
        setLastColumn(column);
        if (opensNext)
            addColumn();
    }
    layoutColumns();
}

void Browser::selectRow(int row, int column)
{
    Matrix *matrix = matrixInColumn(column);
    // A missing column or a row out of range is ignored.
    if (!matrix || row < 0 || row >= matrix->numberOfRows())
        return;
    matrix->selectCellAtRow(row, 0);
    followSelection(column);
}

void Browser::doClick(Matrix *matrix)
{
    // A matrix not in this browser is ignored.
    const int column = columnOfMatrix(matrix);
    if (column < 0)
        return;
    followSelection(column);
    sendAction();
}

QString Browser::path() const
{
    QString p;
    // Columns without a selected browser cell add nothing. For example, "Docs" then "a.txt" give
    // "/Docs/a.txt"; no selection gives "/".
    for (int c = 0; c <= selectedColumn(); ++c)
        if (const BrowserCell *cell = selectedCellInColumn(c))
            p += QLatin1Char('/') + cell->stringValue();
    return p.isEmpty() ? QStringLiteral("/") : p;
}

// Makes no checks; the key handler passes only existing columns and rows.
void Browser::moveSelection(int column, int row)
{
    Matrix *matrix = matrixInColumn(column);
    matrix->selectCellAtRow(row, 0);
    followSelection(column);
    const QRect cell = matrix->cellFrameAtRow(row, 0);
    // Scrolls so the cell's centre is visible with a vertical margin of half a cell plus one
    // pixel.
    m_columns[size_t(column)].scroll->ensureVisible(cell.center().x(), cell.center().y(), 0, cell.height() / 2 + 1);
    if (m_sendsActionOnArrowKeys)
        sendAction();
}

void Browser::keyPressEvent(QKeyEvent *event)
{
    // Without arrow keys, or with no column, QFrame gets the key.
    if (!m_acceptsArrowKeys || m_columns.empty()) {
        QFrame::keyPressEvent(event);
        return;
    }
    int column = selectedColumn();
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        // With nothing selected, Up and Down work in column 0.
        if (column < 0)
            column = 0;
        Matrix *matrix = matrixInColumn(column);
        const int rows = matrix->numberOfRows();
        if (rows == 0)
            break;
        const int current = matrix->selectedRow();
        int row = event->key() == Qt::Key_Down ? current + 1 : current - 1;
        // From no selection, Down picks the first row and Up the last (with 5 rows, 0 or 4). Past
        // either end, nothing happens.
        if (current < 0)
            row = event->key() == Qt::Key_Down ? 0 : rows - 1;
        if (row >= 0 && row < rows && row != current)
            moveSelection(column, row);
        break;
    }
    case Qt::Key_Right: {
        // Right moves to the first row of the next column, only when something is selected and
        // that column has rows.
        Matrix *next = matrixInColumn(column + 1);
        if (column >= 0 && next && next->numberOfRows() > 0)
            moveSelection(column + 1, 0);
        break;
    }
    case Qt::Key_Left:
        // Left clears the current column's selection and drops the columns to its right, so the
        // column to the left becomes the selected column again; in column 0 it does nothing.
        if (column > 0) {
            m_columns[size_t(column)].matrix->selectCellAtRow(-1, -1);
            setLastColumn(column);
            layoutColumns();
            if (m_sendsActionOnArrowKeys)
                sendAction();
        }
        break;
    // Other keys go to QFrame and are not accepted here.
    default: QFrame::keyPressEvent(event); return;
    }
    event->accept();
}

} // namespace appkit
