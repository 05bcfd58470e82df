/*
 * Wraps a non-editable combo box as a pop-up whose titles are unique: every add or insert first
 * removes an equal title, and a user's choice sends the control's action.
 */
#include "platform/appkit/PopUpButton.h"

namespace appkit {

PopUpButton::PopUpButton(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    // activated is emitted only for a user's choice, even of the item already selected, so
    // selecting in code sends no action.
    connect(this, &QComboBox::activated, this, [this](int) { sendAction(); });
}

void PopUpButton::addItemWithTitle(const QString &title)
{
    // A pop-up holds each title once: adding an existing title moves it to the end.
    removeItemWithTitle(title);
    addItem(title);
}

void PopUpButton::addItemsWithTitles(const QStringList &titles)
{
    for (const QString &t : titles)
        addItemWithTitle(t);
}

void PopUpButton::insertItemWithTitle(const QString &title, int index)
{
    const int existing = indexOfItemWithTitle(title);
    if (existing >= 0) {
        removeItem(existing);
        // Removing shifts later items left: with [A,B,C], inserting A at 2 removes A, index
        // becomes 1, giving [B,A,C].
        if (existing < index)
            --index;
    }
    // Out-of-range indexes are clamped: -3 inserts first, and anything past count() appends.
    insertItem(qBound(0, index, count()), title);
    if (currentIndex() < 0 && count() > 0)
        setCurrentIndex(0);
}

void PopUpButton::removeItemWithTitle(const QString &title)
{
    const int i = indexOfItemWithTitle(title);
    if (i >= 0)
        removeItem(i);
}

void PopUpButton::removeItemAtIndex(int index)
{
    if (index >= 0 && index < count())
        removeItem(index);
}

void PopUpButton::removeAllItems() { clear(); }

QStringList PopUpButton::itemTitles() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

} // namespace appkit
