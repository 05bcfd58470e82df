#pragma once
// What the rights screens' lists share: the order given by their columns after the user moved
// one, and the look of their rows.
#include "platform/eo/EOSortOrdering.h"

#include <functional>

namespace appkit {
class Cell;
class TableView;
} // namespace appkit

namespace listes {

// The table's columns, in their order on screen, as ascending case-insensitive orderings on
// the keys they show.
eo::EOSortOrderings ordresDesColonnes(const appkit::TableView *table);

// Helvetica 12 on every row; a selected row keeps the table's selection highlight, the others
// take the table's background with black text.
void dessinerCellule(appkit::TableView *table, appkit::Cell *cell, int row);

// Reads a list again (`relire`) and selects the row that was selected (the first when none
// was), or the last row when the list became shorter; nothing when it became empty.
void relireEnGardantLaLigne(appkit::TableView *table, const std::function<void()> &relire);

} // namespace listes
