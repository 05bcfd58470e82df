#include "platform/eo/EOOracleSQLRewriter.h"

namespace eo {

QString rewriteOracleSQLForSQLite(const QString &sql) { return sql; }

} // namespace eo
