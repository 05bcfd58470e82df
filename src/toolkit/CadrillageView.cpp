#include "toolkit/CadrillageView.h"

#include "platform/appkit/Matrix.h"

#include <QPainter>
#include <cstdio>
#include <cstdlib>

namespace {

// Writes the rectangle with a printf precision and reads it back: the drawn rectangle has
// exactly the precision of the text ("%.2f" keeps two decimals, "%.0f" rounds to points).
QRectF rectThroughText(float x, float y, float w, float h, const char *precision)
{
    const auto pass = [precision](float v) {
        char text[64];
        std::snprintf(text, sizeof text, precision, double(v));
        return std::strtod(text, nullptr);
    };
    return QRectF(pass(x), pass(y), pass(w), pass(h));
}

} // namespace

CadrillageView::CadrillageView(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void CadrillageView::setCoordonnees(const appkit::Matrix *matrix)
{
    const QPointF origin = matrix->frameOrigin();
    const QSizeF cell = matrix->cellSize();
    const QSizeF spacing = matrix->intercellSpacing();
    leX = float(origin.x());
    leY = float(origin.y());
    laHauteur = float(cell.height() + spacing.height());
    laLargeur = float(cell.width() + spacing.width());
    laHauteurPlus = float(spacing.height() / 2);
    laLargeurPlus = float(spacing.width() / 2);
    update();
}

CadrillageView::Lignes CadrillageView::lignesPourTaille(float W, float H) const
{
    Lignes lignes;
    // Before a matrix has given its pitches there is no grid to draw.
    if (laHauteur > 0) {
        const int n = int(H / laHauteur) + 2;
        for (int i = 1; i <= n - 1; ++i)
            lignes.horizontales.append(rectThroughText(leX, leY + float(i) * laHauteur - laHauteurPlus, W, 1, "%.2f"));
    }
    if (laLargeur > 0) {
        const int m = int(W / laLargeur) + 2;
        for (int j = 1; j <= m - 1; ++j)
            lignes.verticales.append(rectThroughText(leX + float(j) * laLargeur - laLargeurPlus, leY, 1, H, "%.0f"));
    }
    return lignes;
}

void CadrillageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The platform's dark gray: one third white.
    const QColor darkGray = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
    const Lignes lignes = lignesPourTaille(float(width()), float(height()));
    for (const QRectF &r : lignes.horizontales)
        p.fillRect(r, darkGray);
    for (const QRectF &r : lignes.verticales)
        p.fillRect(r, darkGray);
}
