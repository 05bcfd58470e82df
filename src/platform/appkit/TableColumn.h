#pragma once
// A column of a table view: an identifier, a header title, and the display-group key path
// bound to its "value" aspect.
#include <QString>
#include <utility>

namespace appkit {

class TableView;

class TableColumn {
public:
    TableColumn(QString identifier, QString title, QString keyPath)
        : m_identifier(std::move(identifier)), m_title(std::move(title)), m_keyPath(std::move(keyPath))
    {}

    const QString &identifier() const { return m_identifier; }
    const QString &title() const { return m_title; }
    void setTitle(const QString &title);
    const QString &keyPath() const { return m_keyPath; }
    // The display-group key of an aspect: the key path for "value", nothing otherwise.
    QString displayGroupKeyForAspect(const QString &aspect) const
    {
        return aspect == QLatin1String("value") ? m_keyPath : QString();
    }
    // An editable column's cells are edited in place; the value goes to the display group.
    bool isEditable() const { return m_editable; }
    void setEditable(bool yn) { m_editable = yn; }
    int width() const;
    void setWidth(int width);
    TableView *tableView() const { return m_tableView; }

private:
    friend class TableView;
    QString m_identifier;
    QString m_title;
    QString m_keyPath;
    int m_width = 100;
    bool m_editable = false;
    TableView *m_tableView = nullptr;
};

} // namespace appkit
