#pragma once
// A column browser: each column is a matrix of browser cells in a scrolling column, filled
// by the delegate only when it is opened. Choosing a branch cell opens the next column;
// a leaf opens none. The action goes out on every click and, when asked, on every arrow key.
#include "platform/appkit/Control.h"
#include "platform/appkit/BrowserCell.h"

#include <QFrame>
#include <memory>
#include <vector>

class QScrollArea;

namespace appkit {

class Browser;
class Matrix;
class Responder;

class BrowserDelegate {
public:
    virtual ~BrowserDelegate() = default;
    // Fills the empty matrix of `column` with one row per entry.
    virtual void browserCreateRowsForColumn(Browser *browser, int column, Matrix *matrix) = 0;
    // NO makes validateVisibleColumns fill the column again.
    virtual bool browserIsColumnValid(Browser *browser, int column)
    {
        (void)browser;
        (void)column;
        return true;
    }
};

class Browser : public QFrame, public Control {
    Q_OBJECT
public:
    explicit Browser(QWidget *parent = nullptr);
    ~Browser() override;

    BrowserDelegate *delegate() const { return m_delegate; }
    void setDelegate(BrowserDelegate *delegate) { m_delegate = delegate; }

    // Every new row is a copy of the prototype (its font, its colour).
    const BrowserCell *cellPrototype() const { return m_prototype.get(); }
    void setCellPrototype(std::unique_ptr<BrowserCell> prototype);

    bool acceptsArrowKeys() const { return m_acceptsArrowKeys; }
    void setAcceptsArrowKeys(bool yn) { m_acceptsArrowKeys = yn; }
    bool sendsActionOnArrowKeys() const { return m_sendsActionOnArrowKeys; }
    void setSendsActionOnArrowKeys(bool yn) { m_sendsActionOnArrowKeys = yn; }
    bool separatesColumns() const { return m_separatesColumns; }
    void setSeparatesColumns(bool yn);
    int maxVisibleColumns() const { return m_maxVisibleColumns; }
    void setMaxVisibleColumns(int n);

    // Drops every column and fills column 0 again.
    void loadColumnZero();
    // Fills one loaded column again (its selection is lost, the columns to its right go).
    void reloadColumn(int column);
    // Fills again every loaded column the delegate declares invalid.
    void validateVisibleColumns();

    int lastColumn() const { return int(m_columns.size()) - 1; }
    Matrix *matrixInColumn(int column) const;
    int columnOfMatrix(const Matrix *matrix) const;
    // The last column with a selected cell, -1 when none.
    int selectedColumn() const;
    int selectedRowInColumn(int column) const;
    BrowserCell *selectedCellInColumn(int column) const;
    BrowserCell *selectedCell() const;
    // Selects a row and opens the column it leads to (no action is sent).
    void selectRow(int row, int column);
    // What a click on a column's matrix does: follows its selected cell, then sends the action.
    void doClick(Matrix *matrix);
    // The titles of the selected cells, each after a "/".
    QString path() const;

    QSize sizeHint() const override { return QSize(480, 200); }

protected:
    QWidget *controlWidget() override { return this; }
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Column {
        QScrollArea *scroll = nullptr;
        Matrix *matrix = nullptr;
        int parentRow = -1; // the row of the column to the left this one was filled for
    };

    void addColumn();
    void fillColumn(int column);
    void setLastColumn(int column);
    // Keeps the columns consistent with a new selection in `column`.
    void followSelection(int column);
    void layoutColumns();
    void sizeMatrix(int column);
    int rowHeight() const;
    void moveSelection(int column, int row);

    BrowserDelegate *m_delegate = nullptr;
    std::unique_ptr<BrowserCell> m_prototype;
    std::vector<Column> m_columns;
    bool m_acceptsArrowKeys = true;
    bool m_sendsActionOnArrowKeys = true;
    bool m_separatesColumns = true;
    int m_maxVisibleColumns = 3;
};

} // namespace appkit
