/*
 * Stores a column's title and width. Once the column belongs to a table view, it also passes
 * changes on: the title to the header, and the width to the header section at the column's logical
 * index.
 */
#include "platform/appkit/TableColumn.h"

#include "platform/appkit/TableView.h"

#include <QHeaderView>

namespace appkit {

void TableColumn::setTitle(const QString &title)
{
    m_title = title;
    if (m_tableView)
        m_tableView->columnTitleChanged(this);
}

int TableColumn::width() const
{
    if (!m_tableView)
        return m_width;
    // A column its table no longer lists (logical -1) falls back to the stored width.
    const int logical = m_tableView->logicalIndexOfColumn(this);
    return logical >= 0 ? m_tableView->horizontalHeader()->sectionSize(logical) : m_width;
}

void TableColumn::setWidth(int width)
{
    m_width = width;
    if (!m_tableView)
        return;
    const int logical = m_tableView->logicalIndexOfColumn(this);
    if (logical >= 0)
        m_tableView->horizontalHeader()->resizeSection(logical, width);
}

} // namespace appkit
