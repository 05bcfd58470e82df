/*
 * Keeps cells in a row-major grid: m_cells holds the cells and the parallel m_widgets holds, for
 * each one, a child button or line edit, or null for a cell painted directly, such as a browser
 * row. Structural edits keep both vectors at rows times columns entries, adopt the new cells and
 * lay out the rows that moved. Clicks on widgets or painted cells go through performClick, which
 * applies the mode's selection rule, resyncs every widget from its cell and sends the action. Line
 * edits report Return, Tab, Backtab and focus through the matrix's event filter, and an edit is
 * ended through textDidEndEditing.
 */
#include "platform/appkit/Matrix.h"

#include "platform/appkit/BrowserCell.h"
#include "platform/appkit/Responder.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <cmath>

namespace appkit {
namespace {
// Shared by every matrix. It is raised while an edit is being ended, and it makes the next
// scrollCellToVisibleAtRow call skip its scroll and lower the flag.
bool s_finEditionEnCours = false;
} // namespace

bool Matrix::finEditionEnCours() { return s_finEditionEnCours; }

// A radio-button matrix with no cells.
Matrix::Matrix(QWidget *parent)
    : Matrix(Mode::Radio, std::make_unique<ButtonCell>(ButtonCell::ButtonType::Radio), 0, 0, parent)
{}

// A null prototype falls back to a text field cell, so newCell always has something to clone.
Matrix::Matrix(Mode mode, std::unique_ptr<Cell> prototype, int rows, int columns, QWidget *parent)
    : QWidget(parent), m_mode(mode), m_prototype(std::move(prototype))
{
    if (!m_prototype)
        m_prototype = std::make_unique<TextFieldCell>();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    renewRows(rows, columns);
    sizeToCells();
}

// Clears each cell's pointer back to this matrix; the widgets are child widgets of the matrix.
Matrix::~Matrix()
{
    for (auto &c : m_cells)
        if (c)
            c->setOwner(nullptr);
}

// A null prototype is ignored and the current one is kept.
void Matrix::setPrototype(std::unique_ptr<Cell> prototype)
{
    if (prototype)
        m_prototype = std::move(prototype);
}

std::unique_ptr<Cell> Matrix::newCell() const { return m_prototype->clone(); }

// Null for any position outside the current rows and columns.
Cell *Matrix::cellAtRow(int row, int column) const
{
    if (row < 0 || column < 0 || row >= m_rows || column >= m_columns)
        return nullptr;
    return m_cells[size_t(indexOf(row, column))].get();
}

// The first cell in row-major order that carries the tag, or null.
Cell *Matrix::cellWithTag(int tag) const
{
    for (const auto &c : m_cells)
        if (c->tag() == tag)
            return c.get();
    return nullptr;
}

// Row and column come from the flat index: with 3 columns, index 7 is row 2, column 1. The outputs
// are left untouched when the cell is not found.
bool Matrix::getRowColumnOfCell(const Cell *cell, int *row, int *column) const
{
    for (size_t i = 0; i < m_cells.size(); ++i)
        if (m_cells[i].get() == cell) {
            *row = int(i) / m_columns;
            *column = int(i) % m_columns;
            return true;
        }
    return false;
}

QList<Cell *> Matrix::cells() const
{
    QList<Cell *> result;
    result.reserve(qsizetype(m_cells.size()));
    for (const auto &c : m_cells)
        result.append(c.get());
    return result;
}

// Makes the cell at a flat index owned by this matrix, builds its widget (null for painted cells)
// and pushes the cell's values into it.
void Matrix::adopt(int index)
{
    Cell *cell = m_cells[size_t(index)].get();
    cell->setOwner(this);
    m_widgets[size_t(index)] = createWidget(cell);
    syncWidget(index);
}

// Only replaces a cell at an existing position; a null cell or an out-of-range position does
// nothing. The old widget is deleted and the old cell detached before the new one is adopted.
void Matrix::putCell(std::unique_ptr<Cell> cell, int row, int column)
{
    if (!cell || !cellAtRow(row, column))
        return;
    const int i = indexOf(row, column);
    delete m_widgets[size_t(i)];
    m_cells[size_t(i)]->setOwner(nullptr);
    m_cells[size_t(i)] = std::move(cell);
    adopt(i);
    layoutCells();
    update();
}

// Row-major storage makes a row one contiguous block, so the new cells go in at row times columns.
// A matrix with no columns gets one, so the new row has a cell.
void Matrix::insertRow(int row)
{
    row = qBound(0, row, m_rows);
    if (m_columns == 0)
        m_columns = 1;
    const size_t at = size_t(row * m_columns);
    for (int c = 0; c < m_columns; ++c) {
        m_cells.insert(m_cells.begin() + qsizetype(at) + c, newCell());
        m_widgets.insert(m_widgets.begin() + qsizetype(at) + c, nullptr);
    }
    ++m_rows;
    for (int c = 0; c < m_columns; ++c)
        adopt(int(at) + c);
    // A selection at or below the insertion point moves down with its row. A selection of -1
    // (none) is never shifted, because row is at least 0.
    if (m_selectedRow >= row)
        ++m_selectedRow;
    // Rows above the new one keep their frames, so layout starts at the new row.
    structureChanged(row);
}

void Matrix::addRow() { insertRow(m_rows); }

// Every row gains a cell, so both vectors are rebuilt row by row. Old cells and widgets move
// across, and fresh cells are created at the new column.
void Matrix::insertColumn(int column)
{
    const int oldColumns = m_columns;
    column = qBound(0, column, oldColumns);
    // An empty matrix gets one row, so the new column has a cell.
    if (m_rows == 0)
        m_rows = 1;
    const int newColumns = oldColumns + 1;
    std::vector<std::unique_ptr<Cell>> cells;
    std::vector<QWidget *> widgets;
    std::vector<int> fresh;
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < newColumns; ++c) {
            // Maps a new position to its old one. With 2 old columns and the insertion at 1, new
            // columns 0, 1 and 2 of row r take old index r*2, a fresh cell, and old index r*2+1.
            const int old = r * oldColumns + (c < column ? c : c - 1);
            // With no old columns every position is fresh, and old is never read.
            if (c == column || oldColumns == 0) {
                fresh.push_back(int(cells.size()));
                cells.push_back(newCell());
                widgets.push_back(nullptr);
            } else {
                cells.push_back(std::move(m_cells[size_t(old)]));
                widgets.push_back(m_widgets[size_t(old)]);
            }
        }
    m_cells = std::move(cells);
    m_widgets = std::move(widgets);
    m_columns = newColumns;
    // Every flat index after the first row shifts, so the edited position no longer matches a
    // cell.
    m_editingIndex = -1;
    // Adopted after the swap, because adopt indexes the new vectors.
    for (int i : fresh)
        adopt(i);
    // A selection at or right of the new column moves right with its cell.
    if (m_selectedColumn >= column)
        ++m_selectedColumn;
    // Every row changes shape, so the whole grid is laid out again.
    structureChanged();
}

void Matrix::addColumn() { insertColumn(m_columns); }

// Out-of-range rows are ignored. The row's cells are detached and their widgets deleted before the
// contiguous block is erased from both vectors.
void Matrix::removeRow(int row)
{
    if (row < 0 || row >= m_rows)
        return;
    const size_t at = size_t(row * m_columns);
    for (int c = 0; c < m_columns; ++c) {
        m_cells[at + size_t(c)]->setOwner(nullptr);
        delete m_widgets[at + size_t(c)];
    }
    m_cells.erase(m_cells.begin() + qsizetype(at), m_cells.begin() + qsizetype(at) + m_columns);
    m_widgets.erase(m_widgets.begin() + qsizetype(at), m_widgets.begin() + qsizetype(at) + m_columns);
    --m_rows;
    // An edit in or after the removed row points at an index that has shifted or is gone, so it is
    // dropped.
    if (m_editingIndex >= int(at))
        m_editingIndex = -1;
    // Removing the selected row clears the selection; a selection below it moves up one row.
    if (m_selectedRow == row) {
        m_selectedRow = -1;
        m_selectedColumn = -1;
    } else if (m_selectedRow > row) {
        --m_selectedRow;
    }
    structureChanged(row);
}

// Out-of-range columns are ignored.
void Matrix::removeColumn(int column)
{
    if (column < 0 || column >= m_columns)
        return;
    // Erasing from the last row upward keeps valid the indices of the rows still to visit. In a
    // 3x3 matrix, removing column 1 erases index 7, then 4, then 1.
    for (int r = m_rows - 1; r >= 0; --r) {
        const size_t i = size_t(r * m_columns + column);
        m_cells[i]->setOwner(nullptr);
        delete m_widgets[i];
        m_cells.erase(m_cells.begin() + qsizetype(i));
        m_widgets.erase(m_widgets.begin() + qsizetype(i));
    }
    --m_columns;
    m_editingIndex = -1;
    // Removing the selected column clears the selection; a selection to its right moves left.
    if (m_selectedColumn == column) {
        m_selectedRow = -1;
        m_selectedColumn = -1;
    } else if (m_selectedColumn > column) {
        --m_selectedColumn;
    }
    structureChanged();
}

// Reshapes the grid to rows by columns, keeping the cells that remain at the top left. Shrinking
// comes first, columns and then rows; negative counts are treated as 0.
void Matrix::renewRows(int rows, int columns)
{
    rows = qMax(0, rows);
    columns = qMax(0, columns);
    while (m_columns > columns)
        removeColumn(m_columns - 1);
    while (m_rows > rows)
        removeRow(m_rows - 1);
    // A zero dimension leaves no cells but records both counts, so a 0 by 3 matrix still has three
    // columns for the rows added later.
    if (rows == 0 || columns == 0) {
        while (m_rows > 0)
            removeRow(m_rows - 1);
        m_columns = columns;
        m_rows = rows;
        structureChanged();
        return;
    }
    // Starting from no cells, only the width is set, and addRow then builds whole rows.
    // renewRows(2, 3) on an empty matrix sets m_columns to 3 and adds two rows of three new cells.
    if (m_rows == 0 || m_columns == 0) {
        m_rows = 0;
        m_columns = columns;
    }
    // Otherwise the columns are widened first, then rows are added at that width.
    while (m_columns < columns)
        addColumn();
    while (m_rows < rows)
        addRow();
}

void Matrix::structureChanged(int fromRow)
{
    layoutCells(fromRow);
    update();
}

// --- Selection --------------------------------------------------------------------------

void Matrix::setSelection(int row, int column)
{
    // Only records the position; the callers set the cell states.
    m_selectedRow = row;
    m_selectedColumn = column;
}

// A valid position turns that cell on. Radio and List modes turn every other cell off, while
// Highlight and Track modes leave the other cells as they are.
void Matrix::selectCellAtRow(int row, int column)
{
    Cell *cell = cellAtRow(row, column);
    if (!cell) {
        // A negative coordinate means deselect. It is refused by a Radio matrix that needs a
        // selection, and Track mode keeps the cell states while clearing the position. A position
        // past the end does nothing.
        if (row < 0 || column < 0) {
            if (m_mode == Mode::Radio && !m_allowsEmptySelection)
                return;
            for (auto &c : m_cells)
                if (m_mode != Mode::Track)
                    c->setState(0);
            setSelection(-1, -1);
        }
        return;
    }
    if (m_mode == Mode::Radio || m_mode == Mode::List)
        for (auto &c : m_cells)
            if (c.get() != cell)
                c->setState(0);
    cell->setState(1);
    setSelection(row, column);
}

// Answers false when no cell has the tag, and the selection is then unchanged.
bool Matrix::selectCellWithTag(int tag)
{
    Cell *cell = cellWithTag(tag);
    if (!cell)
        return false;
    selectCell(cell);
    return true;
}

// A cell that is not in this matrix is ignored.
void Matrix::selectCell(const Cell *cell)
{
    int r = -1, c = -1;
    if (getRowColumnOfCell(cell, &r, &c))
        selectCellAtRow(r, c);
}

Cell *Matrix::selectedCell() const { return cellAtRow(m_selectedRow, m_selectedColumn); }

// A Radio matrix answers only the selected cell. Other modes answer every cell whose state is on,
// in row-major order.
QList<Cell *> Matrix::selectedCells() const
{
    QList<Cell *> result;
    if (m_mode == Mode::Radio) {
        if (Cell *c = selectedCell())
            result.append(c);
        return result;
    }
    for (const auto &c : m_cells)
        if (c->state() != 0)
            result.append(c.get());
    return result;
}

// Radio matrices keep their single selection. Disabled cells and editable text fields are not
// turned on, and the selection point moves to the last cell.
void Matrix::selectAll()
{
    if (m_mode == Mode::Radio)
        return;
    for (auto &c : m_cells)
        if (c->isEnabled() && !(c->isTextFieldCell() && c->isEditable()))
            c->setState(1);
    if (!m_cells.empty())
        setSelection(m_rows - 1, m_columns - 1);
}

void Matrix::deselectAllCells()
{
    // Refused when a Radio matrix needs a selection; otherwise every cell is cleared, whatever the
    // mode.
    if (m_mode == Mode::Radio && !m_allowsEmptySelection)
        return;
    for (auto &c : m_cells)
        c->setState(0);
    setSelection(-1, -1);
}

void Matrix::deselectSelectedCell()
{
    // Turns off only the selected cell and clears the position, without the Radio mode check.
    if (Cell *c = selectedCell())
        c->setState(0);
    setSelection(-1, -1);
}

// --- Geometry ---------------------------------------------------------------------------

void Matrix::setCellSize(const QSizeF &size)
{
    // Frames depend on cell size and spacing, so every widget is moved; the matrix's own size does
    // not change.
    m_cellSize = size;
    layoutCells();
    update();
}

void Matrix::setIntercellSpacing(const QSizeF &spacing)
{
    m_spacing = spacing;
    layoutCells();
    update();
}

void Matrix::sizeToCells()
{
    // Spacing lies only between cells: three columns 100 wide with spacing 10 give 3*100 + 2*10 =
    // 320.
    const double w = m_columns > 0 ? m_columns * m_cellSize.width() + (m_columns - 1) * m_spacing.width() : 0;
    const double h = m_rows > 0 ? m_rows * m_cellSize.height() + (m_rows - 1) * m_spacing.height() : 0;
    setFrameSize(QSizeF(w, h));
}

// Positions and sizes are rounded to whole pixels.
void Matrix::setFrameOrigin(const QPointF &origin) { move(int(std::lround(origin.x())), int(std::lround(origin.y()))); }

void Matrix::setFrameSize(const QSizeF &size)
{
    resize(int(std::lround(size.width())), int(std::lround(size.height())));
}

QRect Matrix::cellFrameAtRow(int row, int column) const
{
    // Cells sit at whole pitches from the origin: with width 100 and spacing 10, column 2 starts
    // at x 220. The position is not checked against the grid.
    const double x = column * (m_cellSize.width() + m_spacing.width());
    const double y = row * (m_cellSize.height() + m_spacing.height());
    return QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(m_cellSize.width())),
                 int(std::lround(m_cellSize.height())));
}

bool Matrix::getRowColumnForPoint(const QPoint &p, int *row, int *column) const
{
    const double pw = m_cellSize.width() + m_spacing.width();
    const double ph = m_cellSize.height() + m_spacing.height();
    // A zero pitch, or a point left of or above the grid, hits no cell.
    if (pw <= 0 || ph <= 0 || p.x() < 0 || p.y() < 0)
        return false;
    const int c = int(p.x() / pw);
    const int r = int(p.y() / ph);
    // Points in the spacing hit no cell: with width 100 and spacing 10, x 105 falls in column 0
    // but outside its frame.
    if (r >= m_rows || c >= m_columns || !cellFrameAtRow(r, c).contains(p))
        return false;
    *row = r;
    *column = c;
    return true;
}

// Answers the current size, or 1x1 while the matrix is empty.
QSize Matrix::sizeHint() const { return size().isEmpty() ? QSize(1, 1) : size(); }

void Matrix::layoutCells(int fromRow)
{
    // Only cells with widgets are placed here; painted cells take their frames from cellFrameAtRow
    // when they are drawn.
    for (int r = qMax(0, fromRow); r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            if (QWidget *w = m_widgets[size_t(indexOf(r, c))])
                w->setGeometry(cellFrameAtRow(r, c));
}

// --- Widgets ----------------------------------------------------------------------------

int Matrix::indexOfWidget(const QObject *w) const
{
    // Linear search, answering -1 when the object is not one of the cell widgets.
    for (size_t i = 0; i < m_widgets.size(); ++i)
        if (m_widgets[i] == w)
            return int(i);
    return -1;
}

QWidget *Matrix::createWidget(Cell *cell)
{
    QWidget *w = nullptr;
    // Button cells get a Qt button matching their type and text field cells get a line edit. Any
    // other cell gets null and is drawn by paintEvent.
    if (cell->isButtonCell()) {
        auto *bc = static_cast<ButtonCell *>(cell);
        QAbstractButton *b = nullptr;
        switch (bc->buttonType()) {
        case ButtonCell::ButtonType::Radio: {
            auto *rb = new QRadioButton(this);
            // Radio buttons are not auto-exclusive. selectCellAtRow decides exclusivity, and
            // performClick then resyncs the checked states.
            rb->setAutoExclusive(false);
            rb->setCheckable(true);
            b = rb;
            break;
        }
        case ButtonCell::ButtonType::Switch:
            b = new QCheckBox(this);
            b->setCheckable(true);
            break;
        case ButtonCell::ButtonType::PushOnPushOff:
            b = new QPushButton(this);
            b->setCheckable(true);
            break;
        case ButtonCell::ButtonType::MomentaryPush: b = new QPushButton(this); break;
        }
        // The index is looked up at click time, because inserts and removals move a widget's flat
        // index.
        connect(b, &QAbstractButton::clicked, this, [this, b] {
            const int i = indexOfWidget(b);
            if (i >= 0)
                performClick(i / m_columns, i % m_columns);
        });
        w = b;
    } else if (cell->isTextFieldCell()) {
        auto *e = new QLineEdit(this);
        e->setFrame(true);
        // The filter receives this field's focus and key events; see eventFilter.
        e->installEventFilter(this);
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            const int i = indexOfWidget(e);
            // Ends editing only for the field being edited. endEditing clears m_editingIndex, so a
            // finish signal that arrives after Return or Tab has already ended the edit does
            // nothing.
            if (i >= 0 && i == m_editingIndex)
                textDidEndEditing(i / m_columns, i % m_columns, TextMovement::Other);
        });
        w = e;
    }
    if (w)
        w->show();
    return w;
}

void Matrix::syncWidget(int index)
{
    // Copies the enabled state, font, colours, title or text, and the checked or read-only state
    // from the cell into its widget; a null widget is skipped.
    QWidget *w = m_widgets[size_t(index)];
    const Cell *cell = m_cells[size_t(index)].get();
    if (!w)
        return;
    // m_syncing stays raised while the widget is being changed from the cell.
    m_syncing = true;
    w->setEnabled(cell->isEnabled());
    if (cell->hasFont())
        w->setFont(cell->font());
    QPalette pal = w->palette();
    // An invalid text colour leaves the palette's text colours as they are.
    if (cell->textColor().isValid()) {
        pal.setColor(QPalette::Text, cell->textColor());
        pal.setColor(QPalette::ButtonText, cell->textColor());
        pal.setColor(QPalette::WindowText, cell->textColor());
    }
    if (cell->drawsBackground() && cell->backgroundColor().isValid())
        pal.setColor(QPalette::Base, cell->backgroundColor());
    w->setPalette(pal);
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        // Text is set only when it differs, so an unchanged line edit keeps its cursor and
        // selection.
        if (b->text() != cell->title())
            b->setText(cell->title());
        if (b->isCheckable())
            b->setChecked(cell->state() != 0);
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        if (e->text() != cell->stringValue())
            e->setText(cell->stringValue());
        e->setReadOnly(!cell->isEditable());
    }
    m_syncing = false;
}

void Matrix::cellDidChange(Cell *cell)
{
    // From the end: cells are mostly set up right after being appended.
    for (size_t i = m_cells.size(); i-- > 0;)
        if (m_cells[i].get() == cell) {
            // A cell with a widget has the widget refreshed, and a painted cell has its frame
            // repainted. A cell not in the matrix is ignored.
            if (m_widgets[i])
                syncWidget(int(i));
            else
                update(cellFrameAtRow(int(i) / m_columns, int(i) % m_columns));
            return;
        }
}

// --- Painting of cells without widgets (browser rows) -----------------------------------

void Matrix::paintEvent(QPaintEvent *event)
{
    // Only rows that meet the dirty rectangle are visited. With height 20 and spacing 2, a clip
    // from y 50 to 90 covers rows 2 to 4.
    if (m_rows == 0 || m_columns == 0)
        return;
    QPainter p(this);
    const QRect clip = event->rect();
    const double ph = m_cellSize.height() + m_spacing.height();
    const int firstRow = ph > 0 ? qMax(0, int(clip.top() / ph)) : 0;
    const int lastRow = ph > 0 ? qMin(m_rows - 1, int(clip.bottom() / ph)) : m_rows - 1;
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = 0; c < m_columns; ++c) {
            const int i = indexOf(r, c);
            // Cells with widgets draw themselves.
            if (m_widgets[size_t(i)])
                continue;
            const Cell *cell = m_cells[size_t(i)].get();
            const QRect frame = cellFrameAtRow(r, c);
            const bool highlighted = cell->state() != 0;
            // Selected cells are filled with the highlight colour while m_selectionActive is set,
            // and with the palette's Mid colour otherwise.
            if (highlighted)
                p.fillRect(frame, palette().color(m_selectionActive ? QPalette::Highlight : QPalette::Mid));
            else if (cell->drawsBackground() && cell->backgroundColor().isValid())
                p.fillRect(frame, cell->backgroundColor());
            QFont font = cell->hasFont() ? cell->font() : this->font();
            QColor color = cell->textColor().isValid() ? cell->textColor() : palette().color(QPalette::Text);
            QString text = cell->stringValue();
            bool leaf = true;
            // Browser cells take font, colour and text from their attributed string wherever these
            // are set, and report whether they are leaves.
            if (cell->kind() == Cell::Kind::Browser) {
                const auto *bc = static_cast<const BrowserCell *>(cell);
                const AttributedString s = bc->attributedStringValue();
                if (s.font)
                    font = *s.font;
                if (s.foregroundColor)
                    color = *s.foregroundColor;
                text = s.string;
                leaf = bc->isLeaf();
            }
            if (highlighted)
                color = palette().color(QPalette::HighlightedText);
            p.setFont(font);
            p.setPen(color);
            // Text is inset 4 pixels on the left and 2 on the right, or 14 for a branch so the
            // arrow fits, and is elided to that width.
            QRect textRect = frame.adjusted(4, 0, leaf ? -2 : -14, 0);
            p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
            if (!leaf) {
                // The branch arrow at the right edge.
                const int cy = frame.center().y();
                const int x = frame.right() - 9;
                QPolygon arrow;
                // A triangle 5 pixels wide and 8 tall, pointing right, placed 9 pixels in from the
                // right edge.
                arrow << QPoint(x, cy - 4) << QPoint(x + 5, cy) << QPoint(x, cy + 4);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(highlighted ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text));
                p.drawPolygon(arrow);
                // Antialiasing is turned off again for the text and fills of the following cells.
                p.setRenderHint(QPainter::Antialiasing, false);
            }
        }
}

void Matrix::mousePressEvent(QMouseEvent *event)
{
    int r = -1, c = -1;
    // Only left clicks inside a cell frame select; other presses go to QWidget. Cells with widgets
    // receive their own clicks, so these are painted cells.
    if (event->button() == Qt::LeftButton && getRowColumnForPoint(event->position().toPoint(), &r, &c)) {
        performClick(r, c);
        return;
    }
    QWidget::mousePressEvent(event);
}

void Matrix::performClick(int row, int column)
{
    // A missing or disabled cell does nothing.
    Cell *cell = cellAtRow(row, column);
    if (!cell || !cell->isEnabled())
        return;
    // Radio and List apply the selection rule. Highlight and Track toggle a button cell and only
    // move the selection point, leaving the other cells alone.
    switch (m_mode) {
    case Mode::Radio:
    case Mode::List: selectCellAtRow(row, column); break;
    case Mode::Highlight:
    case Mode::Track:
        if (cell->isButtonCell())
            cell->setState(cell->state() ? 0 : 1);
        setSelection(row, column);
        break;
    }
    // Widgets toggle themselves on a click: bring every one back to its cell.
    for (size_t i = 0; i < m_widgets.size(); ++i)
        if (m_widgets[i])
            syncWidget(int(i));
    // The signal goes out before the action is sent.
    emit cellClicked(row, column);
    sendAction();
}

bool Matrix::sendAction()
{
    // The selected cell's own action, if it has one, is sent with the matrix as sender. Otherwise
    // the matrix's action is sent through Control.
    const Cell *cell = selectedCell();
    if (cell && !cell->action().isEmpty())
        return appkit::sendAction(cell->action(), cell->target(), this, this);
    return Control::sendAction();
}

// --- Text editing -----------------------------------------------------------------------

void Matrix::selectTextAtRow(int row, int column)
{
    // Moves the selection to the cell and, when it has a line edit, starts editing it with all its
    // text selected.
    Cell *cell = cellAtRow(row, column);
    if (!cell)
        return;
    setSelection(row, column);
    if (auto *e = qobject_cast<QLineEdit *>(m_widgets[size_t(indexOf(row, column))])) {
        // Set before focusing, so the FocusIn that eventFilter sees is not taken as a click and
        // does not scroll a second time.
        m_editingIndex = indexOf(row, column);
        e->setFocus(Qt::OtherFocusReason);
        e->selectAll();
    }
    scrollCellToVisibleAtRow(row, column);
}

void Matrix::scrollCellToVisibleAtRow(int row, int column)
{
    // While an edit is ending, this one request is skipped and the flag lowered, so the
    // selectTextAtRow that follows an edit does not scroll.
    if (s_finEditionEnCours) {
        s_finEditionEnCours = false;
        return;
    }
    s_finEditionEnCours = false;
    if (!cellAtRow(row, column))
        return;
    // The nearest enclosing scroll area is used; without one, nothing scrolls.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            if (!area->widget())
                return;
            const QRect cell = cellFrameAtRow(row, column);
            const QPoint center = mapTo(area->widget(), cell.center());
            // Margins of half the cell plus one around its center bring the whole cell into view.
            area->ensureVisible(center.x(), center.y(), cell.width() / 2 + 1, cell.height() / 2 + 1);
            return;
        }
}

void Matrix::textDidEndEditing(int row, int column, TextMovement movement)
{
    // The flag is lowered whether endEditing returns or throws.
    s_finEditionEnCours = true;
    try {
        endEditing(row, column, movement);
    } catch (...) {
        s_finEditionEnCours = false;
        throw;
    }
    s_finEditionEnCours = false;
}

void Matrix::endEditing(int row, int column, TextMovement movement)
{
    // Cleared first, so a later editingFinished from the same field is ignored.
    m_editingIndex = -1;
    Cell *cell = cellAtRow(row, column);
    if (!cell)
        return;
    // The field's text is copied into the cell only when it differs.
    if (auto *e = qobject_cast<QLineEdit *>(m_widgets[size_t(indexOf(row, column))]))
        if (cell->stringValue() != e->text())
            cell->setStringValue(e->text());
    setSelection(row, column);
    // Other, used for finish signals, only stores the text; Return, Tab and Backtab also send the
    // action.
    if (movement == TextMovement::Other)
        return;
    sendAction();
    // Return keeps editing the same cell and reselects its text.
    if (movement == TextMovement::Return) {
        selectTextAtRow(row, column);
        return;
    }
    // Tab and backtab go to the next (previous) text cell, row by row, wrapping round.
    const int n = m_rows * m_columns;
    const int step = movement == TextMovement::Tab ? 1 : -1;
    for (int k = 1; k <= n; ++k) {
        // The double modulo keeps backward steps in range. In a 2x3 matrix, Backtab from index 0
        // gives (-1 % 6 + 6) % 6 = 5, and Tab from 5 gives 0. At k equal to n the search comes
        // back to the starting cell.
        const int i = ((indexOf(row, column) + step * k) % n + n) % n;
        const Cell *next = m_cells[size_t(i)].get();
        // Only enabled, editable text fields qualify; when none does, the edit just ends.
        if (next->isTextFieldCell() && next->isEditable() && next->isEnabled()) {
            selectTextAtRow(i / m_columns, i % m_columns);
            return;
        }
    }
}

bool Matrix::eventFilter(QObject *watched, QEvent *event)
{
    // Events of objects that are not cell widgets go to the default filter.
    const int i = indexOfWidget(watched);
    if (i < 0)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // Focus given by selectTextAtRow has its scroll request made there; a click asks here.
        const bool fromOutside = m_editingIndex != i;
        // Focusing a field makes it the edited cell and the selection.
        m_editingIndex = i;
        setSelection(i / m_columns, i % m_columns);
        if (fromOutside)
            scrollCellToVisibleAtRow(i / m_columns, i % m_columns);
    } else if (event->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(event);
        TextMovement movement = TextMovement::Other;
        // Return or Enter, Tab and Backtab end the edit; every other key reaches the line edit.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            movement = TextMovement::Return;
        else if (k->key() == Qt::Key_Tab)
            movement = TextMovement::Tab;
        else if (k->key() == Qt::Key_Backtab)
            movement = TextMovement::Backtab;
        if (movement != TextMovement::Other) {
            textDidEndEditing(i / m_columns, i % m_columns, movement);
            // The key is consumed, so neither the line edit nor Qt's focus chain also acts on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace appkit
