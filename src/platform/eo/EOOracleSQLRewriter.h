#pragma once
// The screens write raw SQL in the Oracle dialect (`SELECT UNIQUE`, hierarchical queries
// with `START WITH ... CONNECT BY PRIOR ...`). Each engine's adaptor rewrites such text into
// its own SQL with the same answer; any other text comes back unchanged.
#include <QString>

namespace eo {

QString rewriteOracleSQLForSQLite(const QString &sql);
// The same as a PostgreSQL recursive query; without ORDER BY (and without SELECT UNIQUE) the
// rows come in the walk's depth-first order.
QString rewriteOracleSQLForPostgreSQL(const QString &sql);

} // namespace eo
