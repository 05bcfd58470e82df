/*
 * Helpers shared by the rights screens' lists. One builds sort orderings from a table's columns in
 * their order on screen. Another gives the row font, and a third colours each cell by its
 * selection state. The last reads a list again and then selects a row at the same position,
 * clamped to the new length.
 */
#include "screens/Listes.h"

#include "platform/appkit/Cell.h"
#include "platform/appkit/Graphics.h"
#include "platform/appkit/TableColumn.h"
#include "platform/appkit/TableView.h"

namespace listes {

// Gives one ordering per column, so the leftmost column on screen is the primary key and each
// later column only breaks ties left by the earlier ones.
eo::EOSortOrderings ordresDesColonnes(const appkit::TableView *table)
{
    eo::EOSortOrderings orderings;
    for (const appkit::TableColumn *column : table->tableColumns())
        orderings.append(eo::EOSortOrdering::sortOrderingWithKey(
            column->displayGroupKeyForAspect(QStringLiteral("value")), eo::EOCompare::CaseInsensitiveAscending));
    return orderings;
}

QFont policeDesLignes() { return appkit::fontWithName(QStringLiteral("Helvetica"), 12.0); }

void dessinerCellule(appkit::TableView *table, appkit::Cell *cell, int row, const QFont &police)
{
    cell->setFont(police);
    // Every selected row, not only the last one, so that a multiple selection stays visible.
    if (table->isRowSelected(row)) {
        cell->setDrawsBackground(false);
        return;
    }
    // Unselected rows paint the scroll view's background, so they match the table's surroundings.
    cell->setBackgroundColor(table->enclosingScrollView()->backgroundColor());
    cell->setTextColor(appkit::blackColor());
    cell->setDrawsBackground(true);
}

void relireEnGardantLaLigne(appkit::TableView *table, const std::function<void()> &relire)
{
    // Example: row 5 selected and the reread leaves 3 rows; 3 < 5 gives i = 3, then i == n gives
    // 2, the last row. An empty list makes i equal -1, and the guard below then skips selectRow.
    int i = table->selectedRow();
    if (i < 0)
        i = 0;
    relire();
    const int n = table->numberOfRows();
    if (n < i)
        i = n;
    if (i == n)
        i = i - 1;
    if (n != 0)
        table->selectRow(i, false);
}

} // namespace listes
