#pragma once
// What the rights screens' lists share: the order given by their columns after the user moved
// one, and the look of their rows.
#include "platform/eo/EOSortOrdering.h"

#include <QFont>
#include <functional>

namespace appkit {
class Cell;
class TableView;
} // namespace appkit

namespace listes {

// The table's columns, in their order on screen, as ascending case-insensitive orderings on
// the keys they show.
eo::EOSortOrderings ordresDesColonnes(const appkit::TableView *table);

// The rows' font, Helvetica 12: looked up once by each screen, not once per cell drawn (a
// lookup by name asks the system's font configuration).
QFont policeDesLignes();
// The rows' font on every row; a selected row keeps the table's selection highlight, the
// others take the table's background with black text.
void dessinerCellule(appkit::TableView *table, appkit::Cell *cell, int row, const QFont &police);

// Reads a list again (`relire`) and selects the row that was selected (the first when none
// was), or the last row when the list became shorter; nothing when it became empty.
void relireEnGardantLaLigne(appkit::TableView *table, const std::function<void()> &relire);

} // namespace listes
