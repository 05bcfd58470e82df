// Shows the kit's controls in one window and saves it to the PNG named on the command line.
#include "platform/appkit/Browser.h"
#include "platform/appkit/ComboBox.h"
#include "platform/appkit/Matrix.h"
#include "platform/appkit/TableColumn.h"
#include "platform/appkit/TableView.h"
#include "platform/eo/EODisplayGroup.h"
#include "toolkit/CadrillageView.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

using namespace appkit;

namespace {

// Styles each cell just before it is drawn. Rows whose dlogValide is "N" get a bold font. Selected
// rows draw no background of their own. Every other cell gets black text on the table's
// background, except row 3 of the "nom" column, which is pink. `dg` must be set before the table
// first draws.
struct Looks : TableViewDelegate {
    eo::EODisplayGroup *dg = nullptr;
    void tableViewWillDisplayCell(TableView *tv, Cell *cell, TableColumn *column, int row) override
    {
        QFont f("Helvetica", 10);
        f.setBold(dg->valueForObjectAtIndex(row, "dlogValide").toString() == "N");
        cell->setFont(f);
        if (tv->isRowSelected(row)) {
            cell->setDrawsBackground(false);
            return;
        }
        cell->setTextColor(Qt::black);
        cell->setDrawsBackground(true);
        cell->setBackgroundColor(row == 3 && column->identifier() == "nom"
                                     ? QColor(255, 200, 200)
                                     : tv->enclosingScrollView()->backgroundColor());
    }
};

struct Tree : BrowserDelegate {
    void browserCreateRowsForColumn(Browser *browser, int column, Matrix *matrix) override
    {
        static const QStringList level1 = {"Licence", "Master", "Doctorat"};
        static const QStringList level2 = {"Droit", "Économie", "Lettres", "Sciences"};
        static const QStringList level3 = {"Spécialité recherche", "Spécialité professionnelle", "Parcours C"};
        // Column 0 takes level1 and column 1 takes level2; every later column takes level3.
        const QStringList &labels = column == 0 ? level1 : column == 1 ? level2 : level3;
        for (int i = 0; i < labels.size(); ++i) {
            matrix->addRow();
            // Each addRow appends at the bottom, so the last row holds the new cell. The cast
            // relies on the browser having been given a BrowserCell prototype.
            auto *cell = static_cast<BrowserCell *>(matrix->cellAtRow(matrix->numberOfRows() - 1, 0));
            QFont f = browser->cellPrototype()->font();
            QColor colour(21, 94, 200);
            if (column == 2) {
                // Third-column cells are leaves, so selecting one opens no further column.
                cell->setLeaf(true);
                colour = i == 0 ? QColor(160, 30, 30) : QColor(20, 130, 60);
                f.setItalic(i == 2);
            }
            cell->setAttributedStringValue({labels[i], f, colour});
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle("Fusion");
    QWidget window;
    window.setWindowTitle("l'application des DEVADA - Version L.M.D.");
    window.resize(1180, 640);

    // Each label is a child of `window`, which owns and frees it.
    auto label = [&](const QString &text, int x, int y) {
        auto *l = new QLabel(text, &window);
        l->move(x, y);
    };

    // Tab strip.
    auto *onglets = new Matrix(Matrix::Mode::Radio, std::make_unique<ButtonCell>(ButtonCell::ButtonType::PushOnPushOff),
                               1, 4, &window);
    const QStringList titres = {"Logins", "Affectation", "Droits par diplôme", "Droits par login"};
    onglets->setCellSize(QSizeF(150, 26));
    onglets->setIntercellSpacing(QSizeF(0, 0));
    for (int c = 0; c < 4; ++c)
        onglets->cellAtRow(0, c)->setTitle(titres[c]);
    // Sized after the cell size and the zero spacing are set: four cells of 150 make a frame of
    // 600 by 26.
    onglets->sizeToCells();
    onglets->setFrameOrigin(QPointF(10, 10));
    // Row 0, column 2 shows the third tab, "Droits par diplôme", as the pressed one.
    onglets->selectCellAtRow(0, 2);

    // Table bound to a display group.
    eo::EODisplayGroup dg;
    eo::EOArray logins;
    const QStringList noms = {"Martin", "Bernard", "Dubois", "Thomas", "Robert", "Richard", "Petit", "Durand"};
    // Names cycle through the eight surnames, each followed by its index. dlogValide is "N" when i
    // % 5 == 2 (rows 2, 7, 12, …), and Looks draws those rows in bold.
    for (int i = 0; i < 40; ++i)
        logins.append(eo::makeDictionaryObject({{"dlogNom", QString("%1 %2").arg(noms[i % 8]).arg(i)},
                                                {"dlogPrenom", i % 2 ? "Claire" : "Jean"},
                                                {"dlogLogin", QString("login%1").arg(i)},
                                                {"dlogValide", i % 5 == 2 ? "N" : "O"}}));
    dg.setSortOrderings({});
    dg.setObjectArray(logins);
    label("Logins", 10, 48);
    auto *table = new TableView(&window);
    table->addTableColumn("nom", "Nom", "dlogNom", 130);
    table->addTableColumn("prenom", "Prénom", "dlogPrenom", 90);
    table->addTableColumn("login", "Login", "dlogLogin", 90);
    table->addTableColumn("valide", "Valide", "dlogValide", 50);
    table->setDisplayGroup(&dg);
    // `looks` lives on main's stack until app.exec returns, so it outlasts every draw of the
    // table.
    Looks looks;
    looks.dg = &dg;
    table->setDelegate(&looks);
    table->setBackgroundColor(QColor(245, 248, 255));
    table->setGeometry(10, 66, 400, 340);
    dg.setSelectionIndexes({5});

    // Combo box.
    label("Année de référence", 430, 48);
    auto *annee = new ComboBox(&window);
    // The items are 2009, 2008, 2007 and 2006 at indexes 0 to 3. Index 1 selects 2008, which is
    // then copied into the field's own value.
    for (int i = 0; i < 4; ++i)
        annee->insertItemWithObjectValue(2009 - i, i);
    annee->selectItemAtIndex(1);
    annee->setObjectValue(annee->objectValueOfSelectedItem());
    annee->setGeometry(430, 66, 140, 26);

    // Rights: radio matrix and switch matrix.
    label("Statistiques", 430, 104);
    auto *droit = new Matrix(Matrix::Mode::Radio, std::make_unique<ButtonCell>(ButtonCell::ButtonType::Radio), 1, 2,
                             &window);
    droit->cellAtRow(0, 0)->setTitle("A");
    droit->cellAtRow(0, 1)->setTitle("M");
    // Only "M" is given tag 1, so selectCellWithTag(1) picks it.
    droit->cellAtRow(0, 1)->setTag(1);
    droit->setCellSize(QSizeF(50, 22));
    droit->sizeToCells();
    droit->setFrameOrigin(QPointF(430, 122));
    droit->selectCellWithTag(1);
    label("Types de diplôme", 430, 156);
    auto *cases = new Matrix(Matrix::Mode::Track, std::make_unique<ButtonCell>(ButtonCell::ButtonType::Switch), 3, 2,
                             &window);
    const QStringList libelles = {"Licence", "Master", "Doctorat", "DU", "Capacité", "Autre"};
    // i / 2 and i % 2 fill the 3 × 2 grid row by row. The two states set below therefore check
    // "Master" and "Capacité".
    for (int i = 0; i < 6; ++i)
        cases->cellAtRow(i / 2, i % 2)->setTitle(libelles[i]);
    cases->setCellSize(QSizeF(90, 22));
    cases->sizeToCells();
    cases->setFrameOrigin(QPointF(430, 174));
    cases->cellAtRow(0, 1)->setState(1);
    cases->cellAtRow(2, 0)->setState(1);

    // Grid view over a matrix of text cells.
    label("Grille", 430, 260);
    auto *grille = new Matrix(Matrix::Mode::Track, std::make_unique<TextFieldCell>(), 4, 3, &window);
    grille->setCellSize(QSizeF(60, 22));
    grille->setIntercellSpacing(QSizeF(4, 4));
    grille->sizeToCells();
    grille->setFrameOrigin(QPointF(430, 280));
    grille->cellAtRow(1, 1)->setStringValue("12");
    // The grid view gets the matrix's exact frame and is raised above it, so its lines draw over
    // the cells.
    auto *cadre = new CadrillageView(&window);
    cadre->setGeometry(430, 280, grille->width(), grille->height());
    cadre->setCoordonnees(grille);
    cadre->setCoordonnees(grille);
    cadre->leX = 0; // the grid view sits where the matrix sits: its own origin
    cadre->leY = 0;
    cadre->raise();

    // Browser.
    label("Arbre des habilitations", 10, 420);
    auto *browser = new Browser(&window);
    auto proto = std::make_unique<BrowserCell>();
    QFont bold("Helvetica", 10);
    bold.setBold(true);
    proto->setFont(bold);
    browser->setCellPrototype(std::move(proto));
    browser->setSeparatesColumns(false);
    browser->setMaxVisibleColumns(3);
    Tree tree;
    browser->setDelegate(&tree);
    browser->setGeometry(10, 438, 700, 180);
    // The first column is loaded before any row is selected. Rows are then picked from left to
    // right, and three visible columns let all three show at once.
    browser->loadColumnZero();
    browser->selectRow(1, 0);
    browser->selectRow(2, 1);
    browser->selectRow(0, 2);

    window.show();
    // The first command-line argument names the PNG; without one it is kit_gallery.png.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("kit_gallery.png");
    // After 300 ms the window renders itself into a pixmap, the file is written and the event loop
    // quits. The lambda captures by reference, which holds because `window` and `out` live until
    // exec returns.
    QTimer::singleShot(300, [&] {
        window.grab().save(out);
        app.quit();
    });
    return app.exec();
}
