#pragma once
// Draws the grid lines of a matrix: dark gray, one point thick, in the middle of the
// spacing between its rows and between its columns, from the matrix's frame origin.
#include <QList>
#include <QRectF>
#include <QWidget>

namespace appkit {
class Matrix;
}

class CadrillageView : public QWidget {
    Q_OBJECT
public:
    struct Lignes {
        QList<QRectF> horizontales; // kept to two decimals
        QList<QRectF> verticales;   // placed on whole points
    };

    explicit CadrillageView(QWidget *parent = nullptr);

    // Records the matrix's frame origin and its row and column pitches.
    void setCoordonnees(const appkit::Matrix *matrix);
    // The rectangles drawRect fills for a view of width W and height H.
    Lignes lignesPourTaille(float W, float H) const;

    float leX = 0;
    float leY = 0;
    float laHauteur = 0;
    float laLargeur = 0;
    float laHauteurPlus = 0;
    float laLargeurPlus = 0;

protected:
    void paintEvent(QPaintEvent *event) override;
};
