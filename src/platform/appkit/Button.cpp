/*
 * A QPushButton whose every clicked signal sends the Control action; performClick goes through
 * click(), so a disabled button sends nothing.
 */
#include "platform/appkit/Button.h"

namespace appkit {

Button::Button(QWidget *parent) : Button(QString(), parent) {}

Button::Button(const QString &title, QWidget *parent) : QPushButton(title, parent)
{
    connect(this, &QPushButton::clicked, this, [this] { sendAction(); });
}

void Button::performClick(QObject *) { click(); }

} // namespace appkit
