#pragma once
// The DEVADA database: schema, stored procedures, demo data and a summary, on SQLite (Qt's
// QSQLITE driver) or PostgreSQL (QPSQL). Functions taking a connection serve both engines and
// choose by its driver. Every failure raises foundation::Exception named
// foundation::kDatabaseException.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class QSqlDatabase;

namespace devada::db {

// True for a connection through Qt's PostgreSQL driver.
bool isPostgreSQL(const QSqlDatabase &db);

// The schema script as embedded in the library (tables and views, then the indexes).
QString schemaSql();
// The PostgreSQL scripts: tables and views then the indexes; the procedures as functions.
QString postgreSQLSchemaSql();
QString postgreSQLProceduresSql();
// Creates tables, views and indexes on an empty database (on PostgreSQL also the stored
// procedures, and the schema MERIS in the search path of every later connection).
void createSchema(QSqlDatabase &db);
// The two halves of createSchema, for bulk loads that index after loading.
void createTables(QSqlDatabase &db);
void createIndexes(QSqlDatabase &db);

// Schema names under which every connection must also see its own database file, so that
// raw SQL such as "select param_value from MERIS.MERIS_PARAMETRES ..." runs unchanged.
QStringList attachedSchemaNames();
// Attaches the connection's database file under each of those names (once per connection).
// Needs a file database; an in-memory connection cannot be attached to itself. On PostgreSQL,
// where they are real schemas, puts them in the connection's search path instead.
void attachSchemas(QSqlDatabase &db);

// Registers the stored procedures in the SQLite adaptor's registry, under their model
// names ("pLmdInsDlogin") and their external names ("P_LMD_INS_DLOGIN").
void registerSQLiteProcedures();

// Progress of long work: the step's French label, work done and total (total 0: unknown).
using Progress = std::function<void(const QString &step, qint64 done, qint64 total)>;

// Fills an empty database with the schema and realistic, deterministic demo data.
// Scale 1: a large university (about 300 logins, 50,000 persons, ten years of about
// 1,500 habilitations each, about 100,000 rights records). The access list
// "ORVI_DROITS_AUTORISATION" holds `accessUser` (the operating-system user when empty).
void generateDemoData(QSqlDatabase &db, int scale, const Progress &progress = {}, const QString &accessUser = {});

// The operating-system user name in lower case (USER, LOGNAME, then the password database).
QString operatingSystemUser();

struct Stats {
    QList<QPair<QString, qint64>> tableCounts; // every table, by name
    QList<int> years;                          // fannDebut of the years with a key > 0, newest first
    int currentYear = 0;                       // the year marked current (0: none)
    QStringList accessList;                    // values of "ORVI_DROITS_AUTORISATION"
    QString text() const;                      // French summary, one fact per line
};
Stats stats(QSqlDatabase &db);

} // namespace devada::db
