#include "platform/appkit/Responder.h"
#include "platform/foundation/Exception.h"
#include "toolkit/CadrillageView.h"
#include "toolkit/ControleurMatrice.h"
#include "toolkit/HackedMatrix.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using appkit::ButtonCell;
using appkit::Matrix;
using appkit::TextFieldCell;

namespace {

class QtApp : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test";
        static char *argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
};
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new QtApp);

QList<double> ys(const QList<QRectF> &rects)
{
    QList<double> r;
    for (const QRectF &q : rects)
        r << q.y();
    return r;
}

} // namespace

TEST(CadrillageView, LinesSitInTheMiddleOfTheSpacing)
{
    Matrix m(Matrix::Mode::Track, std::make_unique<TextFieldCell>(), 7, 5);
    m.setCellSize(QSizeF(20, 15));
    m.setIntercellSpacing(QSizeF(2, 2));
    CadrillageView grid;
    grid.setCoordonnees(&m);
    EXPECT_FLOAT_EQ(grid.laHauteur, 17);
    EXPECT_FLOAT_EQ(grid.laLargeur, 22);
    EXPECT_FLOAT_EQ(grid.laHauteurPlus, 1);

    // n = 100 / 17 + 2 truncates to 7: lines for i = 1 to 6.
    const CadrillageView::Lignes l = grid.lignesPourTaille(120, 100);
    EXPECT_EQ(ys(l.horizontales), QList<double>({16, 33, 50, 67, 84, 101}));
    EXPECT_EQ(l.horizontales.first(), QRectF(0, 16, 120, 1));
    // m = 120 / 22 + 2 = 7: six vertical lines, whole points, full height.
    ASSERT_EQ(l.verticales.size(), 6);
    EXPECT_EQ(l.verticales.first(), QRectF(21, 0, 1, 100));

    // Spacing 3: computed at 21.5 both ways; the horizontal line keeps it, the vertical one
    // is placed on a whole point, 22.
    m.setCellSize(QSizeF(20, 20));
    m.setIntercellSpacing(QSizeF(3, 3));
    grid.setCoordonnees(&m);
    const CadrillageView::Lignes l2 = grid.lignesPourTaille(100, 100);
    EXPECT_DOUBLE_EQ(l2.horizontales.first().y(), 21.5);
    EXPECT_DOUBLE_EQ(l2.verticales.first().x(), 22);

    // Drawn in dark gray where computed.
    grid.resize(100, 100);
    const QImage image = grid.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(22, 50)).red(), 85);
    EXPECT_NE(QColor(image.pixel(21, 50)).red(), 85);
    EXPECT_TRUE(QColor(image.pixel(50, 21)).red() == 85 || QColor(image.pixel(50, 22)).red() == 85);

    // The origin of the matrix moves the grid; no pitch, no lines.
    m.setFrameOrigin(QPointF(10, 4));
    grid.setCoordonnees(&m);
    EXPECT_DOUBLE_EQ(grid.lignesPourTaille(100, 100).horizontales.first().y(), 25.5);
    CadrillageView empty;
    EXPECT_TRUE(empty.lignesPourTaille(100, 100).horizontales.isEmpty());
    EXPECT_TRUE(empty.lignesPourTaille(100, 100).verticales.isEmpty());
}

namespace {

struct Throwing : appkit::Responder {
    bool tryToPerform(const QString &, QObject *) override
    {
        throw foundation::Exception(foundation::kInvalidArgumentException, "refusé");
    }
};

class MatrixScroll : public ::testing::Test {
protected:
    void SetUp() override
    {
        matrix = new HackedMatrix(Matrix::Mode::Track, std::make_unique<TextFieldCell>(), 1, 6);
        matrix->setCellSize(QSizeF(100, 22));
        matrix->sizeToCells();
        area.setWidget(matrix);
        area.resize(150, 60);
        area.show();
        QCoreApplication::processEvents();
    }
    int scroll() const { return area.horizontalScrollBar()->value(); }
    QScrollArea area;
    HackedMatrix *matrix = nullptr;
};

} // namespace

TEST_F(MatrixScroll, EndOfEditingDoesNotScrollButALaterRequestDoes)
{
    // Cell 1 (x 101..201) is partly hidden in a 150-wide view.
    auto *first = static_cast<QLineEdit *>(matrix->childAt(matrix->cellFrameAtRow(0, 0).center()));
    ASSERT_NE(first, nullptr);
    matrix->selectTextAtRow(0, 0);
    first->setText("Dupont");
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(matrix->cellAtRow(0, 0)->stringValue(), "Dupont");
    EXPECT_EQ(matrix->selectedColumn(), 1);
    EXPECT_EQ(scroll(), 0);
    EXPECT_FALSE(Matrix::finEditionEnCours());

    matrix->scrollCellToVisibleAtRow(0, 1);
    EXPECT_GT(scroll(), 0);
}

TEST_F(MatrixScroll, OnlyOneRequestIsSkippedAndAnExceptionClearsTheFlag)
{
    struct TwoScrolls : HackedMatrix {
        using HackedMatrix::HackedMatrix;
        bool flagDuring = false;
        void endEditing(int, int, TextMovement) override
        {
            flagDuring = finEditionEnCours();
            scrollCellToVisibleAtRow(0, 5); // skipped
            scrollCellToVisibleAtRow(0, 5); // honoured
        }
    };
    auto *m = new TwoScrolls(Matrix::Mode::Track, std::make_unique<TextFieldCell>(), 1, 6);
    m->setCellSize(QSizeF(100, 22));
    m->sizeToCells();
    area.setWidget(m);
    QCoreApplication::processEvents();
    m->textDidEndEditing(0, 0, Matrix::TextMovement::Other);
    EXPECT_TRUE(m->flagDuring);
    EXPECT_GT(scroll(), 300);
    EXPECT_FALSE(Matrix::finEditionEnCours());

    // The action sent at the end of the editing raises: the flag is down, the caller sees it.
    Throwing target;
    matrix = new HackedMatrix(Matrix::Mode::Track, std::make_unique<TextFieldCell>(), 1, 2);
    area.setWidget(matrix);
    matrix->setTarget(&target);
    matrix->setAction("valider:");
    EXPECT_THROW(matrix->textDidEndEditing(0, 0, Matrix::TextMovement::Return), foundation::Exception);
    EXPECT_FALSE(Matrix::finEditionEnCours());
}

TEST(ControleurMatrice, GrowsShrinksAndClears)
{
    ControleurMatrice ctrl;
    QWidget superview;
    QWidget container(&superview);
    container.resize(300, 200);
    auto *m = new Matrix(Matrix::Mode::Radio, std::make_unique<TextFieldCell>(), 3, 2, &container);
    m->setCellSize(QSizeF(40, 20));
    m->setIntercellSpacing(QSizeF(2, 2));
    for (int r = 0; r < 3; ++r)
        m->cellAtRow(r, 0)->setTag(r + 1);
    ctrl.retirerLigneAMatrice(m);
    EXPECT_EQ(m->numberOfRows(), 2);
    EXPECT_EQ(m->cellAtRow(1, 0)->tag(), 2);
    EXPECT_EQ(m->frameSize(), QSizeF(82, 42));
    ctrl.ajouterColonneAMatrice(m);
    EXPECT_EQ(m->frameSize(), QSizeF(124, 42));
    ctrl.ajouterLigneAMatrice(m);
    EXPECT_EQ(m->numberOfRows(), 3);

    // A row matrix of text cells goes back to one row of empty cells, 5 below the top.
    m->cellAtRow(0, 1)->setStringValue("x");
    m->cellAtRow(0, 1)->setTag(9);
    ctrl.nettoyerMatriceLigne(m, &container, 60, 3);
    EXPECT_EQ(m->numberOfRows(), 1);
    EXPECT_EQ(m->cellAtRow(0, 1)->stringValue(), "");
    EXPECT_EQ(m->cellAtRow(0, 1)->tag(), 0);
    EXPECT_EQ(container.size(), QSize(300, 60));
    EXPECT_EQ(m->frameOrigin().y(), 5);
    EXPECT_EQ(m->selectedRow(), -1);

    // Too low for the matrix: the container takes the matrix's height, the matrix sits at 0.
    ctrl.dimensionnerMatriceLigne(m, &container, 10);
    EXPECT_EQ(container.height(), 20);
    EXPECT_EQ(m->frameOrigin().y(), 0);

    // Button cells are left as they are, only the extra rows go.
    Matrix buttons(Matrix::Mode::Track, std::make_unique<ButtonCell>(ButtonCell::ButtonType::Switch), 3, 1);
    buttons.cellAtRow(0, 0)->setTitle("Stat");
    buttons.cellAtRow(0, 0)->setTag(4);
    buttons.cellAtRow(0, 0)->setState(1);
    QWidget holder;
    ctrl.nettoyerMatriceLigne(&buttons, &holder, 60, 1);
    EXPECT_EQ(buttons.numberOfRows(), 1);
    EXPECT_EQ(buttons.cellAtRow(0, 0)->title(), "Stat");
    EXPECT_EQ(buttons.cellAtRow(0, 0)->tag(), 4);

    // A central matrix of buttons: one cell, no title, state and tag 0.
    Matrix central(Matrix::Mode::Track, std::make_unique<ButtonCell>(ButtonCell::ButtonType::Switch), 2, 2, &holder);
    central.cellAtRow(0, 0)->setTitle("T");
    central.cellAtRow(0, 0)->setTag(3);
    ctrl.nettoyerMatriceCentrale(&central, &holder, 200, 100, 10, 20);
    EXPECT_EQ(central.numberOfRows(), 1);
    EXPECT_EQ(central.numberOfColumns(), 1);
    EXPECT_EQ(central.cellAtRow(0, 0)->title(), "");
    EXPECT_EQ(central.cellAtRow(0, 0)->tag(), 0);
    EXPECT_EQ(holder.size(), QSize(200, 100));
    // (10, 20) from the bottom-left corner: the top edge is 100 - 20 - 20 = 60 from the top.
    EXPECT_EQ(central.frameOrigin(), QPointF(10, 60));
}
