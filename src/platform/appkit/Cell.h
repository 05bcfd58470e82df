#pragma once
// Cells: the values and looks a control draws in one place (a matrix position, a table
// cell, a browser row). A cell held by a matrix tells it of every change so it redraws.
#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace appkit {

class Cell;
class Responder;

// Who draws a cell: told when one of its properties changes.
class CellOwner {
public:
    virtual ~CellOwner() = default;
    virtual void cellDidChange(Cell *cell) = 0;
};

// A text with the two attributes the program sets: a font and a foreground colour.
struct AttributedString {
    QString string;
    std::optional<QFont> font;
    std::optional<QColor> foregroundColor;
};

class Cell {
public:
    enum class Kind { Plain, TextField, Button, Browser };

    Cell() = default;
    virtual ~Cell() = default;
    virtual Kind kind() const { return Kind::Plain; }
    // A copy of the cell's settings and values, without its owner.
    virtual std::unique_ptr<Cell> clone() const;

    bool isTextFieldCell() const { return kind() == Kind::TextField; }
    bool isButtonCell() const { return kind() == Kind::Button; }

    // Value
    QVariant objectValue() const { return m_value; }
    void setObjectValue(const QVariant &value);
    virtual QString stringValue() const;
    virtual void setStringValue(const QString &s);
    int intValue() const;
    void setIntValue(int v) { setObjectValue(v); }
    // Takes the string value of `other` (which may be the cell itself).
    void takeStringValueFrom(const Cell *other) { setStringValue(other->stringValue()); }

    // Title: a button's label; the string value for other cells.
    virtual QString title() const { return stringValue(); }
    virtual void setTitle(const QString &t) { setStringValue(t); }

    int tag() const { return m_tag; }
    void setTag(int tag);
    int state() const { return m_state; }
    void setState(int state);
    // A short text the program stores with the cell (the platform's key equivalent).
    QString keyEquivalent() const { return m_keyEquivalent; }
    void setKeyEquivalent(const QString &k);

    // Looks
    QFont font() const { return m_font.value_or(QFont()); }
    bool hasFont() const { return m_font.has_value(); }
    void setFont(const QFont &font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &c);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &c);
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool yn);
    bool isEditable() const { return m_editable; }
    void setEditable(bool yn);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool yn);

    // A cell's own action, sent instead of its control's when set.
    QString action() const { return m_action; }
    void setAction(const QString &selector) { m_action = selector; }
    Responder *target() const { return m_target; }
    void setTarget(Responder *target) { m_target = target; }

    CellOwner *owner() const { return m_owner; }
    void setOwner(CellOwner *owner) { m_owner = owner; }

protected:
    Cell(const Cell &other);
    void changed();

private:
    QVariant m_value;
    int m_tag = 0;
    int m_state = 0;
    QString m_keyEquivalent;
    std::optional<QFont> m_font;
    QColor m_textColor;
    QColor m_backgroundColor;
    bool m_drawsBackground = false;
    bool m_editable = false;
    bool m_enabled = true;
    QString m_action;
    Responder *m_target = nullptr;
    CellOwner *m_owner = nullptr;
};

// An editable text, as in a form's matrix or a table column.
class TextFieldCell : public Cell {
public:
    TextFieldCell() { setEditable(true); }
    Kind kind() const override { return Kind::TextField; }
    std::unique_ptr<Cell> clone() const override;

protected:
    TextFieldCell(const TextFieldCell &other) = default;
};

class ButtonCell : public Cell {
public:
    // Radio: round choice; Switch: check box; PushOnPushOff: a push button that stays in
    // (tab strips); MomentaryPush: an ordinary button.
    enum class ButtonType { Radio, Switch, PushOnPushOff, MomentaryPush };

    explicit ButtonCell(ButtonType type = ButtonType::Switch) : m_type(type) {}
    Kind kind() const override { return Kind::Button; }
    std::unique_ptr<Cell> clone() const override;

    ButtonType buttonType() const { return m_type; }
    void setButtonType(ButtonType type);
    QString title() const override { return m_title; }
    void setTitle(const QString &t) override;
    // A button's string value is its state as text ("0", "1").
    QString stringValue() const override { return QString::number(state()); }
    void setStringValue(const QString &s) override { setState(s.toInt()); }

protected:
    ButtonCell(const ButtonCell &other) = default;

private:
    ButtonType m_type;
    QString m_title;
};

} // namespace appkit
