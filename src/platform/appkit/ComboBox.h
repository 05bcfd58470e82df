#pragma once
// A combo box with its own item list of object values, a selected item and a displayed
// value that may differ from it (the text field part), a delegate and target/action.
#include "platform/appkit/Control.h"
#include "platform/foundation/NotificationCenter.h"

#include <QComboBox>
#include <QVariant>

namespace appkit {

class ComboBox;
class Responder;

class ComboBoxDelegate {
public:
    virtual ~ComboBoxDelegate() = default;
    // The user chose an item; the notification's object is the combo box.
    virtual void comboBoxSelectionDidChange(const foundation::Notification &n) { (void)n; }
};

class ComboBox : public QComboBox, public Control {
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);

    // Only the own item list is supported: a data source mode is recorded, not used.
    bool usesDataSource() const { return m_usesDataSource; }
    void setUsesDataSource(bool yn) { m_usesDataSource = yn; }

    void addItemWithObjectValue(const QVariant &object);
    void insertItemWithObjectValue(const QVariant &object, int index);
    void removeItemAtIndex(int index);
    void removeAllItems();
    int numberOfItems() const { return count(); }
    QVariant itemObjectValueAtIndex(int index) const;
    int indexOfItemWithObjectValue(const QVariant &object) const;

    // Selection: selecting an item shows its value; deselecting leaves the text as it is.
    void selectItemAtIndex(int index);
    void selectItemWithObjectValue(const QVariant &object);
    void deselectItemAtIndex(int index);
    int indexOfSelectedItem() const { return currentIndex(); }
    QVariant objectValueOfSelectedItem() const;

    // The displayed value.
    QString stringValue() const;
    void setStringValue(const QString &s);
    QVariant objectValue() const { return stringValue(); }
    void setObjectValue(const QVariant &value);
    int intValue() const;

    // Whether the user may type in the field (the list stays available either way).
    bool isEditable() const { return m_editable; }
    void setEditable(bool yn);

    ComboBoxDelegate *delegate() const { return m_delegate; }
    void setDelegate(ComboBoxDelegate *delegate) { m_delegate = delegate; }

    // The text an item value shows.
    static QString textOf(const QVariant &object);

protected:
    QWidget *controlWidget() override { return this; }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void userChoseItem(int index);

    bool m_usesDataSource = false;
    bool m_editable = true;
    ComboBoxDelegate *m_delegate = nullptr;
};

} // namespace appkit
