#pragma once
// A grid of cells of one size with an intercell spacing. Button and text-field cells are
// shown as Qt widgets placed on the grid; other cells (browser rows) are painted by the
// matrix itself, so columns of thousands of rows stay light.
//
// Every matrix skips the one scroll-to-cell request that ending the editing of a text cell
// makes (the selection of the next cell), so the view does not jump while the user types;
// a later request (a click) scrolls as usual.
#include "platform/appkit/Cell.h"
#include "platform/appkit/Control.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <memory>
#include <vector>

namespace appkit {

class Responder;

class Matrix : public QWidget, public CellOwner, public Control {
    Q_OBJECT
public:
    enum class Mode { Radio, Highlight, List, Track };
    // How the editing of a text cell ended.
    enum class TextMovement { Other, Return, Tab, Backtab };

    explicit Matrix(QWidget *parent = nullptr);
    Matrix(Mode mode, std::unique_ptr<Cell> prototype, int rows, int columns, QWidget *parent = nullptr);
    ~Matrix() override;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }
    const Cell *prototype() const { return m_prototype.get(); }
    void setPrototype(std::unique_ptr<Cell> prototype);

    // Cells
    int numberOfRows() const { return m_rows; }
    int numberOfColumns() const { return m_columns; }
    Cell *cellAtRow(int row, int column) const;
    Cell *cellWithTag(int tag) const;
    bool getRowColumnOfCell(const Cell *cell, int *row, int *column) const;
    QList<Cell *> cells() const; // row-major
    void putCell(std::unique_ptr<Cell> cell, int row, int column);

    void addRow();
    void addColumn();
    void insertRow(int row);
    void insertColumn(int column);
    void removeRow(int row);
    void removeColumn(int column);
    // Sets the grid to rows × columns, keeping the cells that still fit.
    void renewRows(int rows, int columns);

    // Selection
    void selectCellAtRow(int row, int column);
    bool selectCellWithTag(int tag);
    void selectCell(const Cell *cell);
    int selectedRow() const { return m_selectedRow; }
    int selectedColumn() const { return m_selectedColumn; }
    Cell *selectedCell() const;
    QList<Cell *> selectedCells() const;
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    void setAllowsEmptySelection(bool yn) { m_allowsEmptySelection = yn; }
    void selectAll();
    void deselectAllCells();
    void deselectSelectedCell();

    // Geometry (frame origin and size in the superview's coordinates, top-left origin)
    QSizeF cellSize() const { return m_cellSize; }
    void setCellSize(const QSizeF &size);
    QSizeF intercellSpacing() const { return m_spacing; }
    void setIntercellSpacing(const QSizeF &spacing);
    void sizeToCells();
    QPointF frameOrigin() const { return QPointF(pos()); }
    void setFrameOrigin(const QPointF &origin);
    QSizeF frameSize() const { return QSizeF(size()); }
    void setFrameSize(const QSizeF &size);
    QRectF frame() const { return QRectF(frameOrigin(), frameSize()); }
    QRect cellFrameAtRow(int row, int column) const;
    // The cell under a point of the matrix; false when there is none.
    bool getRowColumnForPoint(const QPoint &p, int *row, int *column) const;

    // Target/action: a cell's own action when set, else the matrix's.
    // The selected cell's own action when it has one, else the matrix's.
    bool sendAction() override;

    // Text editing
    void selectTextAtRow(int row, int column);
    void textDidEndEditing(int row, int column, TextMovement movement);
    void scrollCellToVisibleAtRow(int row, int column);
    // YES only while a matrix ends the editing of a cell (shared by all matrices).
    static bool finEditionEnCours();

    // A user's click on a cell, as the mouse does it.
    void performClick(int row, int column);

    // Painted rows show their highlight in the selection colour when active, else in grey.
    void setSelectionActive(bool yn)
    {
        m_selectionActive = yn;
        update();
    }

    void cellDidChange(Cell *cell) override;
    QSize sizeHint() const override;

signals:
    void cellClicked(int row, int column);

protected:
    QWidget *controlWidget() override { return this; }
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Sends the action after a text cell's editing ended; overridable for tests.
    virtual void endEditing(int row, int column, TextMovement movement);

private:
    int indexOf(int row, int column) const { return row * m_columns + column; }
    int indexOfWidget(const QObject *w) const;
    std::unique_ptr<Cell> newCell() const;
    void adopt(int index);
    QWidget *createWidget(Cell *cell);
    void syncWidget(int index);
    void layoutCells(int fromRow = 0);
    void structureChanged(int fromRow = 0);
    void setSelection(int row, int column);

    Mode m_mode = Mode::Radio;
    std::unique_ptr<Cell> m_prototype;
    int m_rows = 0;
    int m_columns = 0;
    std::vector<std::unique_ptr<Cell>> m_cells;
    std::vector<QWidget *> m_widgets;
    int m_selectedRow = -1;
    int m_selectedColumn = -1;
    bool m_allowsEmptySelection = false;
    QSizeF m_cellSize{100, 20};
    QSizeF m_spacing{1, 1};
    int m_editingIndex = -1;
    bool m_syncing = false;
    bool m_selectionActive = true;
};

} // namespace appkit
