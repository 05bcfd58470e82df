#pragma once
// Stored procedures of the embedded SQLite engine. SQLite has none of its own, so each
// procedure is a C++ function registered by name; the adaptor runs it on the channel's
// connection inside the call's transaction. A procedure refuses by raising
// foundation::Exception named foundation::kDatabaseException whose reason is the database
// message ("DEV-20001: <French text>"); the adaptor then rolls back.
#include <QString>
#include <QVariantMap>
#include <functional>

class QSqlDatabase;

namespace eo {

// `args`: argument name (lower case, as the model names it) to value.
// `out`: the procedure's output values by argument name; a function's result under "returnValue".
using SQLiteProcedure = std::function<void(QSqlDatabase &db, const QVariantMap &args, QVariantMap &out)>;

void registerSQLiteProcedure(const QString &name, SQLiteProcedure procedure);
// Null when no procedure of that name is registered.
const SQLiteProcedure *sqliteProcedureNamed(const QString &name);

} // namespace eo
