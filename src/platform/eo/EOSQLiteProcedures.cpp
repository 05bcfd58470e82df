/*
 * Keeps one process-wide table of SQLite procedures by name; registering a name already present
 * replaces the earlier procedure.
 */
#include "platform/eo/EOSQLiteProcedures.h"

#include <QHash>

namespace eo {
namespace {
QHash<QString, SQLiteProcedure> &registry()
{
    static QHash<QString, SQLiteProcedure> r;
    return r;
}
} // namespace

void registerSQLiteProcedure(const QString &name, SQLiteProcedure procedure)
{
    registry().insert(name, std::move(procedure));
}

const SQLiteProcedure *sqliteProcedureNamed(const QString &name)
{
    auto it = registry().constFind(name);
    // The answer points into the table, so a later registration may leave it dangling.
    return it == registry().cend() ? nullptr : &it.value();
}

} // namespace eo
