#pragma once
// A text field: one line of text, editable or not, that sends its action on Return.
#include "platform/appkit/Control.h"

#include <QLineEdit>

namespace appkit {

class TextField : public QLineEdit, public Control {
    Q_OBJECT
public:
    explicit TextField(QWidget *parent = nullptr);

    QString stringValue() const { return text(); }
    void setStringValue(const QString &value);
    // The leading integer of the text (0 when it does not start with one).
    int intValue() const;
    void setIntValue(int value);
    double doubleValue() const;
    void setDoubleValue(double value);
    // Copies the text of another field ("takeStringValueFrom:").
    void takeStringValueFrom(const TextField *other);

    bool isEditable() const { return !isReadOnly(); }
    void setEditable(bool editable);
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);
    QColor textColor() const;
    void setTextColor(const QColor &color);
    void setBordered(bool bordered) { setFrame(bordered); }
    void setDrawsBackground(bool draws);
    // Gives the field the keyboard focus with all its text selected.
    void selectText(QObject *sender = nullptr);

protected:
    QWidget *controlWidget() override { return this; }
};

} // namespace appkit
