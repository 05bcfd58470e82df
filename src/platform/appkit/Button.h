#pragma once
// A push button that sends its action when clicked.
#include "platform/appkit/Control.h"

#include <QPushButton>

namespace appkit {

class Button : public QPushButton, public Control {
    Q_OBJECT
public:
    explicit Button(QWidget *parent = nullptr);
    explicit Button(const QString &title, QWidget *parent = nullptr);

    QString title() const { return text(); }
    void setTitle(const QString &title) { setText(title); }
    // Clicks the button as the user would (sends its action when enabled).
    void performClick(QObject *sender = nullptr);

protected:
    QWidget *controlWidget() override { return this; }
};

} // namespace appkit
