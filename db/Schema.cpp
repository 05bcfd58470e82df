/*
 * Builds the database schema from embedded SQL scripts. Each script is split by an index marker
 * into a table part and an index part, so tables and indexes can be created separately. On SQLite,
 * a script is cut into statements that run one by one inside a savepoint. On PostgreSQL, the
 * script goes to the server whole. The MERIS schema is reached through the search path on
 * PostgreSQL, and on SQLite by attaching the same database file under that name.
 */
#include "db/Database.h"
#include "db/SchemaText.h"
#include "db/Sql.h"

#include <QFileInfo>

namespace devada::db {
using namespace detail;

namespace {

// Both scripts carry this comment line: the text before it creates tables, and the text from it on
// creates indexes.
const QString kIndexMarker = QStringLiteral("\n-- @indexes\n");

// Statements of a script part: comment lines dropped, a statement ends with ";" at line end.
QStringList statements(const QString &script)
{
    QStringList out;
    QString current;
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1String("--")))
            continue;
        // A statement may span several lines, which are kept with their indentation until one ends
        // with ";". A ";" inside a line does not split, and only lines beginning with "--" are
        // dropped, so trailing comments stay in the statement.
        current += line + QLatin1Char('\n');
        if (t.endsWith(QLatin1Char(';'))) {
            out << current.trimmed();
            current.clear();
        }
    }
    // A final statement without ";" is still kept.
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

// All or nothing, in one transaction (or inside the caller's, through a savepoint).
void runScript(QSqlDatabase &db, const QString &script)
{
    exec(db, QStringLiteral("SAVEPOINT devada_schema"));
    try {
        for (const QString &s : statements(script))
            exec(db, s);
    } catch (...) {
        // Plain exec calls are used here so that a failing rollback does not throw over the
        // original error. The release leaves no savepoint open.
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK TO devada_schema"));
        q.exec(QStringLiteral("RELEASE devada_schema"));
        throw;
    }
    exec(db, QStringLiteral("RELEASE devada_schema"));
}

// PostgreSQL takes a script whole: its statements run as one, all or nothing.
void runPostgreSQLScript(QSqlDatabase &db, const QString &script) { exec(db, script); }

// The search path of every later connection to this database reaches the schema MERIS.
void setDatabaseSearchPath(QSqlDatabase &db)
{
    exec(db, QStringLiteral("DO $fn$ BEGIN EXECUTE format('ALTER DATABASE %I SET search_path = public, meris', "
                            "current_database()); END $fn$"));
}

} // namespace

bool isPostgreSQL(const QSqlDatabase &db) { return db.driverName() == QLatin1String("QPSQL"); }

QString schemaSql() { return QString::fromUtf8(kSchemaSql); }
QString postgreSQLSchemaSql() { return QString::fromUtf8(kPostgreSQLSchemaSql); }
QString postgreSQLProceduresSql() { return QString::fromUtf8(kPostgreSQLProceduresSql); }

void createTables(QSqlDatabase &db)
{
    if (isPostgreSQL(db)) {
        const QString sql = postgreSQLSchemaSql();
        // Tables and procedures go in one script so they succeed or fail together. The search path
        // is then set for later connections and for this one.
        runPostgreSQLScript(db, sql.left(sql.indexOf(kIndexMarker)) + QLatin1Char('\n') + postgreSQLProceduresSql());
        setDatabaseSearchPath(db);
        attachSchemas(db);
        return;
    }
    const QString sql = schemaSql();
    runScript(db, sql.left(sql.indexOf(kIndexMarker)));
}

void createIndexes(QSqlDatabase &db)
{
    if (isPostgreSQL(db)) {
        const QString sql = postgreSQLSchemaSql();
        // mid keeps the marker itself, which is an SQL comment line.
        runPostgreSQLScript(db, sql.mid(sql.indexOf(kIndexMarker)));
        return;
    }
    const QString sql = schemaSql();
    // Here statements() drops the marker line, since it starts with "--".
    runScript(db, sql.mid(sql.indexOf(kIndexMarker)));
}

void createSchema(QSqlDatabase &db)
{
    createTables(db);
    createIndexes(db);
}

QStringList attachedSchemaNames() { return {QStringLiteral("MERIS")}; }

void attachSchemas(QSqlDatabase &db)
{
    if (isPostgreSQL(db)) {
        QStringList path = {QStringLiteral("public")};
        for (const QString &name : attachedSchemaNames())
            path << name.toLower();
        exec(db, QStringLiteral("SET search_path TO %1").arg(path.join(QStringLiteral(", "))));
        return;
    }
    // The alias points at this same file, so MERIS names resolve to tables in it. An in-memory or
    // unnamed base has no file to attach.
    const QString file = db.databaseName();
    if (file.isEmpty() || file == QLatin1String(":memory:"))
        raise(20098, QStringLiteral("Le schéma MERIS demande une base de données dans un fichier."));
    QStringList attached;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA database_list")))
            raiseSql(q.lastError());
        while (q.next())
            attached << q.value(1).toString().toUpper();
    }
    for (const QString &name : attachedSchemaNames()) {
        if (attached.contains(name))
            continue;
        // Only the path is bound; the alias is placed in the statement text.
        QSqlQuery q = prepare(db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(name));
        run(q, {QFileInfo(file).absoluteFilePath()});
    }
}

} // namespace devada::db
