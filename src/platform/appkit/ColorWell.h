#pragma once
// A colour well: shows its colour; a click opens the colour panel (through the presenter)
// and a chosen colour becomes the well's colour and sends its action.
#include "platform/appkit/Control.h"

#include <QAbstractButton>
#include <QColor>

namespace appkit {

class ColorWell : public QAbstractButton, public Control {
    Q_OBJECT
public:
    explicit ColorWell(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // Opens the colour panel as a click does.
    void activate();

    QSize sizeHint() const override { return {44, 24}; }

protected:
    QWidget *controlWidget() override { return this; }
    void paintEvent(QPaintEvent *e) override;

private:
    QColor m_color = Qt::white;
};

} // namespace appkit
