/*
 * Holds a cell's value and looks. Each setter stores the new value, then calls changed(), which
 * tells the owner so it redraws. A cell with no owner is told nothing. Copies and clones start
 * without an owner, so a cloned prototype notifies no one until its new holder sets one. The
 * string and integer values come from the stored QVariant through the foundation helpers. Button
 * cells keep their title apart and give their state as their string value.
 */
#include "platform/appkit/Cell.h"

#include "platform/foundation/Value.h"

namespace appkit {

// m_owner is not copied, so a copy never notifies the original's owner.
Cell::Cell(const Cell &other)
    : m_value(other.m_value), m_tag(other.m_tag), m_state(other.m_state), m_keyEquivalent(other.m_keyEquivalent),
      m_font(other.m_font), m_textColor(other.m_textColor), m_backgroundColor(other.m_backgroundColor),
      m_drawsBackground(other.m_drawsBackground), m_editable(other.m_editable), m_enabled(other.m_enabled),
      m_action(other.m_action), m_target(other.m_target), m_owner(nullptr)
{}

std::unique_ptr<Cell> Cell::clone() const { return std::unique_ptr<Cell>(new Cell(*this)); }

void Cell::changed()
{
    if (m_owner)
        m_owner->cellDidChange(this);
}

void Cell::setObjectValue(const QVariant &value)
{
    m_value = value;
    changed();
}

QString Cell::stringValue() const
{
    // An invalid variant or a null value reads as an empty string.
    if (!m_value.isValid() || foundation::isNullValue(m_value))
        return {};
    return foundation::description(m_value);
}

void Cell::setStringValue(const QString &s) { setObjectValue(s); }

// The integer at the start of the string value.
int Cell::intValue() const { return foundation::leadingInteger(stringValue()); }

void Cell::setTag(int tag)
{
    m_tag = tag;
    changed();
}

void Cell::setState(int state)
{
    // An unchanged state notifies nothing; the other setters notify on every call.
    if (m_state == state)
        return;
    m_state = state;
    changed();
}

void Cell::setKeyEquivalent(const QString &k)
{
    m_keyEquivalent = k;
    changed();
}

void Cell::setFont(const QFont &font)
{
    m_font = font;
    changed();
}

void Cell::setTextColor(const QColor &c)
{
    m_textColor = c;
    changed();
}

void Cell::setBackgroundColor(const QColor &c)
{
    m_backgroundColor = c;
    changed();
}

void Cell::setDrawsBackground(bool yn)
{
    m_drawsBackground = yn;
    changed();
}

void Cell::setEditable(bool yn)
{
    m_editable = yn;
    changed();
}

void Cell::setEnabled(bool yn)
{
    m_enabled = yn;
    changed();
}

std::unique_ptr<Cell> TextFieldCell::clone() const { return std::unique_ptr<Cell>(new TextFieldCell(*this)); }

std::unique_ptr<Cell> ButtonCell::clone() const { return std::unique_ptr<Cell>(new ButtonCell(*this)); }

void ButtonCell::setButtonType(ButtonType type)
{
    m_type = type;
    changed();
}

void ButtonCell::setTitle(const QString &t)
{
    m_title = t;
    changed();
}

} // namespace appkit
