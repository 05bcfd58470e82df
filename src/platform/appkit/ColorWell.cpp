/*
 * Paints its colour as a swatch inside a push-button bevel. A click, or activate(), asks the
 * presenter for a colour starting from the current one, and only a chosen colour is stored and
 * followed by the action.
 */
#include "platform/appkit/ColorWell.h"

#include "platform/appkit/Presenter.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace appkit {

ColorWell::ColorWell(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { activate(); });
}

void ColorWell::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void ColorWell::activate()
{
    // Also guards direct calls to activate(), not only clicks.
    if (!isEnabled())
        return;
    // An empty answer changes nothing and sends no action.
    if (const std::optional<QColor> chosen = presenter().chooseColor(m_color)) {
        setColor(*chosen);
        sendAction();
    }
}

void ColorWell::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    p.drawControl(QStyle::CE_PushButtonBevel, opt);
    const QRect swatch = rect().adjusted(5, 5, -5, -5);
    // A chequer under translucent colours, as colour wells show them.
    if (m_color.alpha() < 255) {
        p.fillRect(swatch, Qt::white);
        const int s = 4;
        for (int y = swatch.top(); y <= swatch.bottom(); y += s)
            for (int x = swatch.left() + ((y - swatch.top()) / s % 2) * s; x <= swatch.right(); x += 2 * s)
                p.fillRect(QRect(x, y, s, s).intersected(swatch), QColor(200, 200, 200));
    }
    // A disabled well shows its colour at 130% brightness.
    p.fillRect(swatch, isEnabled() ? m_color : m_color.lighter(130));
    p.setPen(palette().color(QPalette::Shadow));
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
}

} // namespace appkit
