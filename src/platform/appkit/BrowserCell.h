#pragma once
// One row of a browser column: a title (plain or attributed) and whether it is a leaf
// (no column opens to its right; drawn without an arrow).
#include "platform/appkit/Cell.h"

namespace appkit {

class BrowserCell : public Cell {
public:
    BrowserCell() = default;
    Kind kind() const override { return Kind::Browser; }
    std::unique_ptr<Cell> clone() const override { return std::unique_ptr<Cell>(new BrowserCell(*this)); }

    bool isLeaf() const { return m_leaf; }
    void setLeaf(bool yn)
    {
        m_leaf = yn;
        changed();
    }

    // The text with its font and colour; the cell's own font and colour apply where the
    // attributed text sets none.
    AttributedString attributedStringValue() const;
    void setAttributedStringValue(const AttributedString &s)
    {
        m_attributed = s;
        setStringValue(s.string);
    }
    bool hasAttributedString() const { return m_attributed.has_value(); }

protected:
    BrowserCell(const BrowserCell &other) = default;

private:
    bool m_leaf = false;
    std::optional<AttributedString> m_attributed;
};

inline AttributedString BrowserCell::attributedStringValue() const
{
    AttributedString s = m_attributed.value_or(AttributedString{});
    s.string = stringValue();
    if (!s.font && hasFont())
        s.font = font();
    if (!s.foregroundColor && textColor().isValid())
        s.foregroundColor = textColor();
    return s;
}

} // namespace appkit
