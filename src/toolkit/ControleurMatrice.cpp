/*
 * Resizes, empties and places matrices inside their container widgets. Each nettoyer… method
 * strips the matrix down to one row, one column or one cell and blanks what is left. It then calls
 * its dimensionner… method and clears the selection through rafraichirMatrice. The dimensionner…
 * methods size the container first and place the matrix after that, because setOriginFromBottom
 * reads the container's new height to turn a bottom-left position into a top-left one. Each ends
 * by asking the container's parent to repaint.
 */
#include "toolkit/ControleurMatrice.h"

#include "platform/appkit/Matrix.h"

#include <QWidget>
#include <cmath>

namespace {

// Places the matrix at (x, y) measured from the container's bottom-left corner.
void setOriginFromBottom(appkit::Matrix *matrix, QWidget *container, double x, double y)
{
    // The platform's y measures from the bottom. For example, a container 100 high, a matrix 40
    // high and y = 5 give a top of 55.
    const double top = container->height() - y - matrix->frameSize().height();
    matrix->setFrameOrigin(QPointF(x, top));
}

void setContainerSize(QWidget *container, double width, double height)
{
    // Widget sizes are whole numbers, so fractional sizes are rounded to the nearest point: 12.5
    // becomes 13.
    container->resize(int(std::lround(width)), int(std::lround(height)));
}

void redisplaySuperview(QWidget *container)
{
    // A container with no parent repaints nothing here.
    if (QWidget *superview = container->parentWidget())
        superview->update();
}

} // namespace

void ControleurMatrice::rafraichirMatrice(appkit::Matrix *matrix)
{
    // Empty selection is allowed first, so that the deselection that follows can leave no cell
    // selected.
    matrix->setAllowsEmptySelection(true);
    matrix->selectAll();
    matrix->deselectAllCells();
}

void ControleurMatrice::ajouterLigneAMatrice(appkit::Matrix *matrix)
{
    matrix->addRow();
    matrix->sizeToCells();
}

void ControleurMatrice::retirerLigneAMatrice(appkit::Matrix *matrix)
{
    // Drops the last row, then fits the matrix frame to the cells that remain.
    matrix->removeRow(matrix->numberOfRows() - 1);
    matrix->sizeToCells();
}

void ControleurMatrice::ajouterColonneAMatrice(appkit::Matrix *matrix)
{
    matrix->addColumn();
    matrix->sizeToCells();
}

void ControleurMatrice::retirerColonneAMatrice(appkit::Matrix *matrix)
{
    matrix->removeColumn(matrix->numberOfColumns() - 1);
    matrix->sizeToCells();
}

void ControleurMatrice::dimensionnerMatriceLigne(appkit::Matrix *matrix, QWidget *container, float height)
{
    const double w = container->width();
    const double x = matrix->frameOrigin().x();
    // Computed before the resize, from the new height: height 100 and a matrix 40 high give y = 55
    // from the bottom, which is a top of 100 - 55 - 40 = 5.
    const double y = height - matrix->frameSize().height() - 5.0;
    // The container takes its new height before the matrix is placed, since placement measures
    // from this height.
    setContainerSize(container, w, height);
    const double hm = matrix->frameSize().height();
    if (height > hm) {
        // 5 points below the container's top edge.
        setOriginFromBottom(matrix, container, x, y);
    } else {
        // When the requested height cannot hold the matrix, the container takes the matrix's
        // height and the matrix sits at its bottom, so its top is 0.
        setContainerSize(container, w, matrix->frameSize().height());
        setOriginFromBottom(matrix, container, x, 0);
    }
    redisplaySuperview(container);
}

void ControleurMatrice::nettoyerMatriceLigne(appkit::Matrix *matrix, QWidget *container, float height, int n)
{
    while (matrix->numberOfRows() > 1)
        retirerLigneAMatrice(matrix);
    appkit::Cell *first = matrix->cellAtRow(0, 0);
    // Only the first cell's kind is checked, and only matrices of text fields are blanked. Columns
    // past the matrix's last one give no cell and are skipped.
    if (first && first->isTextFieldCell())
        for (int c = 0; c < n; ++c)
            if (appkit::Cell *cell = matrix->cellAtRow(0, c)) {
                cell->setStringValue(QString());
                cell->setState(0);
                cell->setTag(0);
            }
    // Sizing comes after the rows are removed, so it uses the frame of the single remaining row.
    dimensionnerMatriceLigne(matrix, container, height);
    rafraichirMatrice(matrix);
}

void ControleurMatrice::dimensionnerMatriceColonne(appkit::Matrix *matrix, QWidget *container)
{
    // The container becomes exactly as wide as the matrix and keeps its height. The matrix is put
    // at its bottom-left corner.
    setContainerSize(container, matrix->frameSize().width(), container->height());
    setOriginFromBottom(matrix, container, 0, 0);
    redisplaySuperview(container);
}

void ControleurMatrice::nettoyerMatriceColonne(appkit::Matrix *matrix, QWidget *container, int n)
{
    while (matrix->numberOfColumns() > 1)
        retirerColonneAMatrice(matrix);
    for (int r = 0; r < n; ++r)
        if (appkit::Cell *cell = matrix->cellAtRow(r, 0)) {
            cell->setStringValue(QString());
            cell->setState(0);
            cell->setTag(0);
        }
    dimensionnerMatriceColonne(matrix, container);
    rafraichirMatrice(matrix);
}

void ControleurMatrice::dimensionnerMatriceCentrale(appkit::Matrix *matrix, QWidget *container, float width,
                                                    float height, float x, float y)
{
    setContainerSize(container, width, height);
    // The x and y values are measured from the container's bottom-left corner.
    setOriginFromBottom(matrix, container, x, y);
    redisplaySuperview(container);
}

void ControleurMatrice::nettoyerMatriceCentrale(appkit::Matrix *matrix, QWidget *container, float width, float height,
                                                float x, float y)
{
    while (matrix->numberOfRows() > 1)
        retirerLigneAMatrice(matrix);
    while (matrix->numberOfColumns() > 1)
        retirerColonneAMatrice(matrix);
    // Text fields lose their string and buttons lose their title. Both kinds are reset to state 0
    // and tag 0. A cell of any other kind is left as it is.
    if (appkit::Cell *cell = matrix->cellAtRow(0, 0)) {
        if (cell->isTextFieldCell()) {
            cell->setStringValue(QString());
            cell->setState(0);
            cell->setTag(0);
        } else if (cell->isButtonCell()) {
            cell->setTitle(QString());
            cell->setState(0);
            cell->setTag(0);
        }
    }
    dimensionnerMatriceCentrale(matrix, container, width, height, x, y);
    rafraichirMatrice(matrix);
    redisplaySuperview(container);
}
