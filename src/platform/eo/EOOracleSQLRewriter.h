#pragma once
// The screens write raw SQL in the Oracle dialect (`SELECT UNIQUE`, hierarchical queries
// with `START WITH ... CONNECT BY PRIOR ...`). The embedded engine's adaptor rewrites such
// text into SQLite SQL with the same answer; any other text comes back unchanged.
#include <QString>

namespace eo {

QString rewriteOracleSQLForSQLite(const QString &sql);

} // namespace eo
