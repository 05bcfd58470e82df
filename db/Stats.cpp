/*
 * Gathers a report of the database: the row count of each listed table, the training years, the
 * current year and the access list. stats() lists tables from the catalogue of either engine and
 * counts each one. It reads the year and parameter tables only when they are present, so a partial
 * schema still gives a report. Stats::text() turns the collected fields into aligned French lines.
 */
#include "db/Database.h"
#include "db/Sql.h"

namespace devada::db {
using namespace detail;

Stats stats(QSqlDatabase &db)
{
    Stats s;
    QStringList tables;
    const bool postgres = isPostgreSQL(db);
    {
        QSqlQuery q(db);
        // PostgreSQL keeps unquoted names in lower case: they are listed as the program writes them.
        if (!q.exec(postgres ? QStringLiteral("SELECT upper(table_name) FROM information_schema.tables "
                                              "WHERE table_type = 'BASE TABLE' AND table_schema IN ('public', 'meris') "
                                              "ORDER BY 1")
                             : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                              "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name")))
            raiseSql(q.lastError());
        while (q.next())
            tables << q.value(0).toString();
    }
    // Sets this connection's search path so the unqualified names counted below resolve in public
    // or meris.
    if (postgres)
        attachSchemas(db);
    // SQLite names are quoted as listed, so their case is kept. PostgreSQL names stay unquoted, so
    // their upper-case form folds back to the stored lower case.
    for (const QString &t : tables)
        s.tableCounts << qMakePair(t, scalar(db, (postgres ? QStringLiteral("SELECT count(*) FROM %1")
                                                           : QStringLiteral("SELECT count(*) FROM \"%1\""))
                                                     .arg(t))
                                          .toLongLong());
    if (!tables.contains(QLatin1String("ORVI_FORMATION_ANNEE")))
        return s;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT FANN_DEBUT, FANN_COURANTE FROM ORVI_FORMATION_ANNEE WHERE FANN_KEY > 0 "
                               "ORDER BY FANN_DEBUT DESC")))
        raiseSql(q.lastError());
    // Years come newest first. When several rows carry "O", the last one read, the oldest, becomes
    // currentYear.
    while (q.next()) {
        s.years << q.value(0).toInt();
        if (q.value(1).toString() == QLatin1String("O"))
            s.currentYear = q.value(0).toInt();
    }
    // Values are appended in PARAM_ORDRE order.
    if (tables.contains(QLatin1String("MERIS_PARAMETRES"))) {
        QSqlQuery p(db);
        if (!p.exec(QStringLiteral("SELECT PARAM_VALUE FROM MERIS_PARAMETRES WHERE PARAM_KEY = "
                                   "'ORVI_DROITS_AUTORISATION' ORDER BY PARAM_ORDRE")))
            raiseSql(p.lastError());
        while (p.next())
            s.accessList << p.value(0).toString();
    }
    return s;
}

QString Stats::text() const
{
    QStringList lines;
    lines << QStringLiteral("Tables :");
    for (const auto &[table, count] : tableCounts)
        lines << QStringLiteral("  %1 %2").arg(table, -32).arg(count, 10);
    QStringList y;
    for (int year : years)
        y << QString::number(year);
    lines << QStringLiteral("Années : %1").arg(y.isEmpty() ? QStringLiteral("aucune") : y.join(QStringLiteral(", ")));
    // A currentYear of 0 is shown as no current year.
    lines << QStringLiteral("Année courante : %1")
                 .arg(currentYear ? QString::number(currentYear) : QStringLiteral("aucune"));
    lines << QStringLiteral("Liste d'accès (ORVI_DROITS_AUTORISATION) : %1")
                 .arg(accessList.isEmpty() ? QStringLiteral("vide") : accessList.join(QStringLiteral(", ")));
    return lines.join(QLatin1Char('\n'));
}

} // namespace devada::db
