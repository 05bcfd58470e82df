#pragma once
// Grows, shrinks, clears and places matrices of one row (…Ligne), one column (…Colonne) or
// a central block (…Centrale) inside the view that holds them. Positions given or computed
// here keep the platform's meaning (origin at the container's bottom-left corner) and are
// turned into the widget's top-left position when applied.
class QWidget;

namespace appkit {
class Matrix;
}

class ControleurMatrice {
public:
    void rafraichirMatrice(appkit::Matrix *matrix);
    void ajouterLigneAMatrice(appkit::Matrix *matrix);
    void retirerLigneAMatrice(appkit::Matrix *matrix);
    void ajouterColonneAMatrice(appkit::Matrix *matrix);
    void retirerColonneAMatrice(appkit::Matrix *matrix);

    void dimensionnerMatriceLigne(appkit::Matrix *matrix, QWidget *container, float height);
    void nettoyerMatriceLigne(appkit::Matrix *matrix, QWidget *container, float height, int n);
    void dimensionnerMatriceColonne(appkit::Matrix *matrix, QWidget *container);
    void nettoyerMatriceColonne(appkit::Matrix *matrix, QWidget *container, int n);
    void dimensionnerMatriceCentrale(appkit::Matrix *matrix, QWidget *container, float width, float height, float x,
                                     float y);
    void nettoyerMatriceCentrale(appkit::Matrix *matrix, QWidget *container, float width, float height, float x,
                                 float y);
};
