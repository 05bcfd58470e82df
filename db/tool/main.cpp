// devada-db: creates the demo database and prints its summary, in a SQLite file or on a
// PostgreSQL server (postgresql://user@host:port/dbname; the database is created when absent).
//   devada-db create [--scale N] [--force] FILE|URL
//   devada-db stats FILE|URL
#include "db/Database.h"
#include "platform/eo/EOPostgreSQLAdaptor.h"
#include "platform/foundation/Exception.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <unistd.h>

namespace {

void print(FILE *f, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), f);
    std::fflush(f);
}

int usage()
{
    print(stderr, QStringLiteral("Usage :\n"
                                 "  devada-db create [--scale N] [--force] FICHIER|URL   crée la base de démonstration\n"
                                 "  devada-db stats FICHIER|URL                          résume son contenu\n"
                                 "URL : postgresql://utilisateur@hôte:port/base (base PostgreSQL)\n"));
    return 2;
}

QSqlDatabase open(const QString &file)
{
    if (eo::isPostgreSQLURL(file))
        return eo::openPostgreSQLConnection(QStringLiteral("devada-db"), eo::postgreSQLLocationWithURL(file));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("devada-db"));
    db.setDatabaseName(file);
    if (!db.open())
        throw foundation::Exception(foundation::kDatabaseException, db.lastError().text());
    return db;
}

void closeConnection(const QString &name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QVariant scalar(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw foundation::Exception(foundation::kDatabaseException, eo::postgreSQLServerMessage(q.lastError().databaseText()));
    return q.next() ? q.value(0) : QVariant();
}

void run(QSqlDatabase &db, const QString &sql) { scalar(db, sql); }

QString quotedIdentifier(QString name) { return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

// Makes sure the server holds an empty database of that name: created when absent (C collation,
// UTF-8 character classes), replaced with --force when it holds tables. False with a message
// when it holds tables and --force is not given.
bool preparePostgreSQLDatabase(const QString &url, bool force)
{
    eo::EOPostgreSQLLocation where = eo::postgreSQLLocationWithURL(url);
    const QString name = where.database;
    bool exists = false;
    bool filled = false;
    {
        eo::EOPostgreSQLLocation admin = where;
        admin.database = QStringLiteral("postgres");
        QSqlDatabase a = eo::openPostgreSQLConnection(QStringLiteral("devada-db-admin"), admin, {});
        QSqlQuery q(a);
        q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
        q.addBindValue(name);
        exists = q.exec() && q.next();
        q = QSqlQuery();
        a = QSqlDatabase();
        closeConnection(QStringLiteral("devada-db-admin"));
    }
    if (exists) {
        QSqlDatabase db = eo::openPostgreSQLConnection(QStringLiteral("devada-db"), where);
        filled = scalar(db, QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                           "WHERE table_schema IN ('public', 'meris')")).toInt() > 0;
        db = QSqlDatabase();
        closeConnection(QStringLiteral("devada-db"));
    }
    if (filled && !force) {
        print(stderr, QStringLiteral("La base %1 contient déjà des tables (--force pour la remplacer).\n").arg(where.description()));
        return false;
    }
    if (exists && !filled)
        return true;
    eo::EOPostgreSQLLocation admin = where;
    admin.database = QStringLiteral("postgres");
    QSqlDatabase a = eo::openPostgreSQLConnection(QStringLiteral("devada-db-admin"), admin, {});
    try {
        if (exists)
            run(a, QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(quotedIdentifier(name)));
        QSqlQuery q(a);
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' "
                                   "LC_CTYPE 'C.UTF-8'").arg(quotedIdentifier(name))))
            run(a, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C'")
                       .arg(quotedIdentifier(name)));
    } catch (...) {
        a = QSqlDatabase();
        closeConnection(QStringLiteral("devada-db-admin"));
        throw;
    }
    a = QSqlDatabase();
    closeConnection(QStringLiteral("devada-db-admin"));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    int scale = 1;
    bool force = false;
    QString file;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--scale") && !args.isEmpty()) {
            bool ok = false;
            scale = args.takeFirst().toInt(&ok);
            if (!ok || scale < 1)
                return usage();
        } else if (a.startsWith(QLatin1String("--scale="))) {
            bool ok = false;
            scale = a.mid(8).toInt(&ok);
            if (!ok || scale < 1)
                return usage();
        } else if (a == QLatin1String("--force")) {
            force = true;
        } else if (file.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            file = a;
        } else {
            return usage();
        }
    }
    if (file.isEmpty() || (command != QLatin1String("create") && command != QLatin1String("stats")))
        return usage();

    try {
        const bool postgres = eo::isPostgreSQLURL(file);
        if (command == QLatin1String("create")) {
            if (postgres) {
                if (!preparePostgreSQLDatabase(file, force))
                    return 1;
            } else if (QFile::exists(file)) {
                if (!force) {
                    print(stderr, QStringLiteral("Le fichier %1 existe déjà (--force pour le remplacer).\n").arg(file));
                    return 1;
                }
                for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                              QStringLiteral("-journal")})
                    QFile::remove(file + suffix);
            }
            QElapsedTimer timer;
            timer.start();
            const bool tty = isatty(fileno(stderr));
            QString lastStep;
            {
                QSqlDatabase db = open(file);
                devada::db::generateDemoData(db, scale, [&](const QString &step, qint64 done, qint64 total) {
                    QString line = total > 0 ? QStringLiteral("%1 : %2 %").arg(step).arg(done * 100 / total)
                                             : QStringLiteral("%1...").arg(step);
                    if (tty)
                        print(stderr, QStringLiteral("\r\033[K") + line);
                    else if (step != lastStep)
                        print(stderr, line + QLatin1Char('\n'));
                    lastStep = step;
                });
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("devada-db"));
            if (tty)
                print(stderr, QStringLiteral("\r\033[K"));
            print(stdout, QStringLiteral("Base de démonstration %1 créée (échelle %2) en %3 s.\n")
                              .arg(postgres ? eo::postgreSQLLocationWithURL(file).description() : file).arg(scale).arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
            return 0;
        }
        if (!postgres && !QFile::exists(file)) {
            print(stderr, QStringLiteral("Le fichier %1 n'existe pas.\n").arg(file));
            return 1;
        }
        QString text;
        {
            QSqlDatabase db = open(file);
            text = devada::db::stats(db).text();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("devada-db"));
        print(stdout, text + QLatin1Char('\n'));
        return 0;
    } catch (const foundation::Exception &e) {
        print(stderr, QStringLiteral("Erreur : %1\n").arg(e.reason()));
        return 1;
    }
}
