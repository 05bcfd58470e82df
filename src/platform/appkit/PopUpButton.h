#pragma once
// A pop-up button: a list of item titles, one of them selected; sends its action when the
// user picks an item.
#include "platform/appkit/Control.h"

#include <QComboBox>

namespace appkit {

class PopUpButton : public QComboBox, public Control {
    Q_OBJECT
public:
    explicit PopUpButton(QWidget *parent = nullptr);

    void addItemWithTitle(const QString &title);
    void addItemsWithTitles(const QStringList &titles);
    // Inserts at `index` (0..numberOfItems); a title already present moves there.
    void insertItemWithTitle(const QString &title, int index);
    void removeItemWithTitle(const QString &title);
    void removeItemAtIndex(int index);
    void removeAllItems();

    int numberOfItems() const { return count(); }
    QStringList itemTitles() const;
    QString itemTitleAtIndex(int index) const { return itemText(index); }
    int indexOfItemWithTitle(const QString &title) const { return findText(title, Qt::MatchExactly); }

    void selectItemAtIndex(int index) { setCurrentIndex(index); }
    void selectItemWithTitle(const QString &title) { setCurrentIndex(indexOfItemWithTitle(title)); }
    // -1 when nothing is selected.
    int indexOfSelectedItem() const { return currentIndex(); }
    QString titleOfSelectedItem() const { return currentIndex() < 0 ? QString() : currentText(); }

protected:
    QWidget *controlWidget() override { return this; }
};

} // namespace appkit
