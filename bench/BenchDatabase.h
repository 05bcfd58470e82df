#pragma once
// What the benchmarks share: the scale-10 demo database they run on (made on first need), and
// a throw-away Resources folder whose configuration and model point the program at it.
#include "db/Database.h"
#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EOPostgreSQLAdaptor.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <cstdio>

namespace bench {

// DEVADA_BENCH_DATABASE, or the default file beside the build; a missing file is generated at
// scale 10. A PostgreSQL database is made beforehand with devada-db.
inline QString databasePath()
{
    QString path = qEnvironmentVariable("DEVADA_BENCH_DATABASE");
    if (path.isEmpty())
        path = QStringLiteral(DEVADA_BENCH_DEFAULT_DATABASE);
    if (eo::isPostgreSQLURL(path) || QFile::exists(path))
        return path;
    std::fprintf(stderr, "Création de la base de démonstration (échelle 10) : %s\n", qPrintable(path));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-create"));
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("%s", qPrintable(db.lastError().text()));
        devada::db::generateDemoData(db, 10);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-create"));
    return path;
}

// Opens the connection `name` on the database file, for the raw queries the program is
// measured against.
inline void openRawConnection(const QString &name, const QString &path)
{
    QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    raw.setDatabaseName(path);
    if (!raw.open())
        qFatal("%s", qPrintable(raw.lastError().text()));
    // With the page cache the program's connections have.
    QSqlQuery(raw).exec(QStringLiteral("PRAGMA cache_size=-%1").arg(eo::kSQLiteCacheKiB));
}

// A query on the raw connection `connection`: prepared, bound and run forward-only; the
// benchmark stops on an error.
inline QSqlQuery rawQuery(const QString &connection, const QString &sql, const QVariantList &bindings = {})
{
    QSqlQuery q(QSqlDatabase::database(connection, false));
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    for (qsizetype i = 0; i < bindings.size(); ++i)
        q.bindValue(int(i), bindings[i]);
    if (!q.exec())
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

// The first value of the query's first row (absent when it gives no row).
inline QVariant rawScalar(const QString &connection, const QString &sql, const QVariantList &bindings = {})
{
    QSqlQuery q = rawQuery(connection, sql, bindings);
    return q.next() ? q.value(0) : QVariant();
}

// A Resources folder in `folder` whose model names `databaseFile`.
inline void writeResources(const QString &folder, const QString &databaseFile)
{
    QDir(folder).mkpath(QStringLiteral("Resources/Models"));
    QFile config(folder + QStringLiteral("/Resources/Application.config"));
    if (!config.open(QIODevice::WriteOnly))
        qFatal("configuration");
    config.write("\"DEFAULT_TITLE\" = \"DEVADA\";\n\"DEFAULT_TIME_ZONE\" = \"Europe/Paris\";\n"
                 "\"APP_ID\" = \"DEVADA\";\n\"APP_ALIAS\" = \"DEVADA\";\n\"DEFAULT_PREFIXE\" = \"ORVI\";\n");
    QFile source(QStringLiteral(DEVADA_BENCH_MODEL_FILE));
    if (!source.open(QIODevice::ReadOnly))
        qFatal("model file");
    QJsonObject json = QJsonDocument::fromJson(source.readAll()).object();
    QJsonObject connection = json.value(QStringLiteral("connectionDictionary")).toObject();
    connection.insert(QStringLiteral("databaseFile"), databaseFile);
    json.insert(QStringLiteral("connectionDictionary"), connection);
    QFile model(folder + QStringLiteral("/Resources/Models/DEVADA.json"));
    if (!model.open(QIODevice::WriteOnly))
        qFatal("model file");
    model.write(QJsonDocument(json).toJson());
}

} // namespace bench
