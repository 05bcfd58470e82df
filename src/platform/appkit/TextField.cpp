#include "platform/appkit/TextField.h"

#include <QRegularExpression>

namespace appkit {

TextField::TextField(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::returnPressed, this, [this] { sendAction(); });
}

void TextField::setStringValue(const QString &value)
{
    setText(value);
    setCursorPosition(0);
}

int TextField::intValue() const
{
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch m = leading.match(text());
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const qlonglong v = m.captured(1).toLongLong(&ok);
    if (!ok) // too many digits: saturate like the platform
        return m.captured(1).startsWith(u'-') ? INT_MIN : INT_MAX;
    return int(qBound(qlonglong(INT_MIN), v, qlonglong(INT_MAX)));
}

void TextField::setIntValue(int value) { setStringValue(QString::number(value)); }

double TextField::doubleValue() const
{
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = leading.match(text());
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

void TextField::setDoubleValue(double value) { setStringValue(QString::number(value, 'g', 15)); }

void TextField::takeStringValueFrom(const TextField *other)
{
    if (other)
        setStringValue(other->stringValue());
}

void TextField::setEditable(bool editable)
{
    setReadOnly(!editable);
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
