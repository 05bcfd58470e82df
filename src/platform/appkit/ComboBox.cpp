/*
 * A QComboBox whose text field stands apart from its selected item. The list is changed with
 * signals blocked, and the field's text is put back afterwards. So editing the list neither
 * changes the shown text nor reports a selection. Only a user choice (activated) tells the
 * delegate and sends the action; Return in the field also sends it.
 */
#include "platform/appkit/ComboBox.h"

#include "platform/appkit/Responder.h"
#include "platform/foundation/Value.h"

#include <QEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace appkit {

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent)
{
    // The field is always a line edit, so any text can be displayed; it is read-only when
    // the combo box is not editable.
    QComboBox::setEditable(true);
    // Return adds no item and typing completes nothing.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    connect(this, &QComboBox::activated, this, &ComboBox::userChoseItem);
    // Lets eventFilter open the list on a click in a read-only field.
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::returnPressed, this, [this] { sendAction(); });
}

QString ComboBox::textOf(const QVariant &object)
{
    if (!object.isValid() || foundation::isNullValue(object))
        return {};
    return foundation::description(object);
}

void ComboBox::addItemWithObjectValue(const QVariant &object) { insertItemWithObjectValue(object, count()); }

void ComboBox::insertItemWithObjectValue(const QVariant &object, int index)
{
    const QString text = lineEdit()->text();
    const QSignalBlocker block(this);
    // The index is clamped: 10 in a list of 3 inserts at the end, -5 at the start.
    insertItem(qBound(0, index, count()), textOf(object), object);
    // Qt selects the first item added to an empty list: the platform selects nothing.
    if (count() == 1)
        setCurrentIndex(-1);
    lineEdit()->setText(text);
}

void ComboBox::removeItemAtIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    const QString text = lineEdit()->text();
    const QSignalBlocker block(this);
    // A removed selected item leaves nothing selected, rather than another item becoming current.
    const bool wasSelected = index == currentIndex();
    removeItem(index);
    if (wasSelected)
        setCurrentIndex(-1);
    lineEdit()->setText(text);
}

void ComboBox::removeAllItems()
{
    const QString text = lineEdit()->text();
    const QSignalBlocker block(this);
    clear();
    lineEdit()->setText(text);
}

QVariant ComboBox::itemObjectValueAtIndex(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return itemData(index);
}

int ComboBox::indexOfItemWithObjectValue(const QVariant &object) const
{
    for (int i = 0; i < count(); ++i)
        if (itemData(i) == object)
            return i;
    return -1;
}

void ComboBox::selectItemAtIndex(int index)
{
    // -1 clears the selection; signals are blocked so the delegate is not told. Unlike the removal
    // methods, the field's text is not put back.
    if (index < -1 || index >= count())
        return;
    const QSignalBlocker block(this);
    setCurrentIndex(index);
}

void ComboBox::selectItemWithObjectValue(const QVariant &object)
{
    selectItemAtIndex(indexOfItemWithObjectValue(object));
}

void ComboBox::deselectItemAtIndex(int index)
{
    if (index < 0 || index != currentIndex())
        return;
    const QString text = lineEdit()->text();
    const QSignalBlocker block(this);
    setCurrentIndex(-1);
    lineEdit()->setText(text);
}

QVariant ComboBox::objectValueOfSelectedItem() const { return itemObjectValueAtIndex(currentIndex()); }

QString ComboBox::stringValue() const { return lineEdit()->text(); }

void ComboBox::setStringValue(const QString &s) { lineEdit()->setText(s); }

// Object values are shown with the same text as item titles.
void ComboBox::setObjectValue(const QVariant &value) { setStringValue(textOf(value)); }

int ComboBox::intValue() const { return foundation::leadingInteger(stringValue()); }

void ComboBox::setEditable(bool yn)
{
    m_editable = yn;
    // QComboBox itself stays editable; only the line edit becomes read-only, and m_editable
    // records the choice for eventFilter.
    lineEdit()->setReadOnly(!yn);
}

bool ComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // A field the user may not type in opens the list when clicked.
    if (watched == lineEdit() && !m_editable && event->type() == QEvent::MouseButtonPress) {
        // Returning true keeps the press from reaching the read-only line edit.
        showPopup();
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void ComboBox::userChoseItem(int index)
{
    (void)index;
    if (m_delegate)
        m_delegate->comboBoxSelectionDidChange(
            foundation::Notification{QStringLiteral("NSComboBoxSelectionDidChangeNotification"), this, {}});
    // The delegate hears of the change before the action goes out.
    sendAction();
}

} // namespace appkit
