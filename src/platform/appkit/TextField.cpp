/*
 * Presents a QLineEdit through the kit's text-field vocabulary. Values go in and out as text,
 * numbers are parsed from the start of the text by foundation helpers, colours are kept in the
 * widget's palette, and Return sends the control's action.
 */
#include "platform/appkit/TextField.h"

#include "platform/foundation/Value.h"

namespace appkit {

TextField::TextField(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::returnPressed, this, [this] { sendAction(); });
}

void TextField::setStringValue(const QString &value)
{
    setText(value);
    // Puts the cursor at the start so that a long value shows its beginning rather than its end.
    setCursorPosition(0);
}

int TextField::intValue() const { return foundation::leadingInteger(text()); }

void TextField::setIntValue(int value) { setStringValue(QString::number(value)); }

double TextField::doubleValue() const { return foundation::leadingDouble(text()); }

// Uses fifteen significant digits in 'g' form, so 0.1 is written as 0.1 and 1e20 as 1e+20, rather
// than being rounded to six digits.
void TextField::setDoubleValue(double value) { setStringValue(QString::number(value, 'g', 15)); }

void TextField::takeStringValueFrom(const TextField *other)
{
    if (other)
        setStringValue(other->stringValue());
}

void TextField::setEditable(bool editable)
{
    setReadOnly(!editable);
    // A read-only field still takes focus on a click, so its text can be selected and copied, but
    // Tab passes over it.
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
}

QColor TextField::backgroundColor() const { return palette().color(QPalette::Base); }

void TextField::setBackgroundColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

QColor TextField::textColor() const { return palette().color(QPalette::Text); }

void TextField::setTextColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

void TextField::setDrawsBackground(bool draws)
{
    setAutoFillBackground(draws);
    // Turning the fill off also makes Base transparent. Turning it back on leaves Base as it is,
    // so setBackgroundColor must set the colour again.
    if (!draws) {
        QPalette p = palette();
        p.setColor(QPalette::Base, Qt::transparent);
        setPalette(p);
    }
}

void TextField::selectText(QObject *)
{
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

} // namespace appkit
