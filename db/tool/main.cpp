// devada-db: creates the demo database and prints its summary, in a SQLite file or on a
// PostgreSQL server (postgresql://user@host:port/dbname; the database is created when absent).
//   devada-db create [--scale N] [--force] FILE|URL
//   devada-db stats FILE|URL
#include "db/Database.h"
#include "platform/eo/EOPostgreSQLAdaptor.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Translations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

// Encodes the text in the locale's 8-bit encoding and flushes at once, so progress on stderr and
// results on stdout come out in the order they were written, even when both streams share one
// terminal or pipe.
void print(FILE *f, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), f);
    std::fflush(f);
}

// What the command line asks: a sub-command, its database, the scale of a creation.
struct Request {
    // Holds either "create" or "stats" once readRequest has accepted it.
    QString command;
    QString file;
    // Stays 1 unless --scale is given; readRequest refuses a value that is not an integer or is
    // below 1.
    int scale = 1;
    bool force = false;
};

// Declares -h/--help and -v/--version as ordinary options, so their descriptions are the French
// ones written here. --scale takes a value shown as N, and --force is a plain flag.
void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Crée la base de démonstration de DEVADA, ou résume son contenu, dans un fichier SQLite ou sur un\n"
        "serveur PostgreSQL (la base y est créée quand elle n'existe pas)."));
    parser.addPositionalArgument(QStringLiteral("commande"),
                                 QStringLiteral("create : crée la base de démonstration ; stats : résume son contenu."),
                                 QStringLiteral("create|stats"));
    parser.addPositionalArgument(QStringLiteral("base"),
                                 QStringLiteral("Un fichier SQLite, ou postgresql://utilisateur@hôte:port/base."),
                                 QStringLiteral("FICHIER|URL"));
    parser.addOption(
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Affiche cette aide.")));
    parser.addOption(
        QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Affiche la version.")));
    parser.addOption(
        QCommandLineOption(QStringLiteral("scale"),
                           QStringLiteral("(create) Taille : 1 pour une grande université, 10 pour dix fois plus "
                                          "(1 par défaut)."),
                           QStringLiteral("N")));
    parser.addOption(
        QCommandLineOption(QStringLiteral("force"), QStringLiteral("(create) Remplace une base qui existe déjà.")));
}

// Reads the command line; a mistake is answered in French with the status 2, --help and
// --version with 0 (the answer is printed here).
std::optional<int> readRequest(const QStringList &arguments, Request &request)
{
    QCommandLineParser parser;
    describe(parser);
    // Prints the problem on stderr with a pointer to --help, and gives the status 2 that
    // readRequest then returns.
    const auto refuse = [](const QString &problem) {
        print(stderr, QStringLiteral("devada-db : %1\nVoir « devada-db --help ».\n").arg(problem));
        return 2;
    };
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        // Qt's help text names the program as it was started (arguments.first(), possibly a whole
        // path). Every occurrence of that name is replaced with devada-db.
        print(stdout, parser.helpText().replace(arguments.first(), QStringLiteral("devada-db")));
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        print(stdout, QStringLiteral("devada-db %1\n").arg(QStringLiteral(DEVADA_VERSION)));
        return 0;
    }
    // Positional arguments are taken in order: the command first, then the database. A third one
    // is refused: "create a.db b.db" stops with « b.db ».
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return refuse(QStringLiteral("commande manquante (create ou stats)."));
    request.command = positional.takeFirst();
    if (request.command != QLatin1String("create") && request.command != QLatin1String("stats"))
        return refuse(QStringLiteral("commande inconnue « %1 » (create ou stats).").arg(request.command));
    if (positional.isEmpty())
        return refuse(QStringLiteral("FICHIER ou URL de la base manquant après %1.").arg(request.command));
    request.file = positional.takeFirst();
    if (!positional.isEmpty())
        return refuse(QStringLiteral("argument en trop : « %1 ».").arg(positional.first()));
    const bool creates = request.command == QLatin1String("create");
    // --scale and --force are refused with stats rather than silently ignored.
    if (!creates && (parser.isSet(QStringLiteral("scale")) || parser.isSet(QStringLiteral("force"))))
        return refuse(QStringLiteral("--scale et --force ne s'appliquent qu'à create."));
    request.force = parser.isSet(QStringLiteral("force"));
    if (parser.isSet(QStringLiteral("scale"))) {
        bool ok = false;
        // toInt sets ok to false on "abc" or "2.5". Those values, like 0 or -3, get the same
        // refusal, which quotes the raw text.
        request.scale = parser.value(QStringLiteral("scale")).toInt(&ok);
        if (!ok || request.scale < 1)
            return refuse(QStringLiteral("--scale attend un entier supérieur ou égal à 1, pas « %1 ».")
                              .arg(parser.value(QStringLiteral("scale"))));
    }
    // No value means the request is complete and main goes on; any value is the status to exit
    // with.
    return std::nullopt;
}

// Both branches register the connection under "devada-db", which main removes afterwards. A SQLite
// file that cannot be opened raises the database exception with the driver's text.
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

// The inner scope ends the handle before removeDatabase, so no QSqlDatabase copy still refers to
// the connection when it is removed.
void closeConnection(const QString &name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Runs one statement and gives the first column of its first row, or an invalid QVariant when
// there is no row. A failing statement raises the database exception with the server's message.
QVariant scalar(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw foundation::Exception(foundation::kDatabaseException,
                                    eo::postgreSQLServerMessage(q.lastError().databaseText()));
    return q.next() ? q.value(0) : QVariant();
}

// Used for statements whose result is not needed, such as DROP DATABASE and CREATE DATABASE.
void run(QSqlDatabase &db, const QString &sql) { scalar(db, sql); }

QString quotedIdentifier(QString name)
{
    // Doubles each double quote and wraps the name in double quotes: my"db becomes "my""db". DROP
    // DATABASE and CREATE DATABASE take the name in the SQL text, not as a bound value.
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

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
        // Finding out whether the database exists needs a connection to another database. The
        // server's "postgres" database is used, with the same user, host and port.
        eo::EOPostgreSQLLocation admin = where;
        admin.database = QStringLiteral("postgres");
        QSqlDatabase a = eo::openPostgreSQLConnection(QStringLiteral("devada-db-admin"), admin, {});
        QSqlQuery q(a);
        q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
        q.addBindValue(name);
        // A failed query counts the same as an absent database.
        exists = q.exec() && q.next();
        // The query and the handle are emptied before closeConnection, so nothing still uses the
        // admin connection when it is removed.
        q = QSqlQuery();
        a = QSqlDatabase();
        closeConnection(QStringLiteral("devada-db-admin"));
    }
    if (exists) {
        QSqlDatabase db = eo::openPostgreSQLConnection(QStringLiteral("devada-db"), where);
        // Only tables in the public and meris schemas count. A database with tables in other
        // schemas only is treated as empty and used as it is.
        filled = scalar(db, QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                           "WHERE table_schema IN ('public', 'meris')"))
                     .toInt()
                 > 0;
        db = QSqlDatabase();
        closeConnection(QStringLiteral("devada-db"));
    }
    if (filled && !force) {
        print(stderr, QStringLiteral("La base %1 contient déjà des tables (--force pour la remplacer).\n")
                          .arg(where.description()));
        return false;
    }
    // An existing empty database is kept. Only an absent database, or a filled one with --force,
    // goes on to the drop and create below.
    if (exists && !filled)
        return true;
    eo::EOPostgreSQLLocation admin = where;
    admin.database = QStringLiteral("postgres");
    QSqlDatabase a = eo::openPostgreSQLConnection(QStringLiteral("devada-db-admin"), admin, {});
    try {
        if (exists)
            run(a, QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(quotedIdentifier(name)));
        QSqlQuery q(a);
        // The first attempt asks for C.UTF-8 character classes. When the server refuses it, the
        // database is created without LC_CTYPE, and the first failure is not reported.
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' "
                                   "LC_CTYPE 'C.UTF-8'")
                        .arg(quotedIdentifier(name))))
            run(a, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C'")
                       .arg(quotedIdentifier(name)));
    } catch (...) {
        // The admin connection is closed on this path too, then the exception from DROP or the
        // second CREATE goes on to main.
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
    // The parser's own messages (unknown option, missing value) in French.
    foundation::installQtFrenchTranslations();
    Request request;
    // readRequest has already printed the help, the version or the refusal; its status is the
    // program's.
    if (const std::optional<int> answered = readRequest(app.arguments(), request))
        return *answered;
    const QString &command = request.command;
    const QString &file = request.file;
    const int scale = request.scale;
    const bool force = request.force;

    try {
        const bool postgres = eo::isPostgreSQLURL(file);
        if (command == QLatin1String("create")) {
            if (postgres) {
                if (!preparePostgreSQLDatabase(file, force))
                    return 1;
            } else if (QFile::exists(file)) {
                // Without --force, an existing file is never touched.
                if (!force) {
                    print(stderr, QStringLiteral("Le fichier %1 existe déjà (--force pour le remplacer).\n").arg(file));
                    return 1;
                }
                // Besides the file, SQLite's -wal, -shm and -journal companions are removed, so
                // the new database does not start with a stale journal.
                for (const QString &suffix :
                     {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
                    QFile::remove(file + suffix);
            }
            QElapsedTimer timer;
            timer.start();
            // On a terminal, progress is rewritten in place on one line. When stderr is
            // redirected, one line is written per step instead.
            const bool tty = isatty(fileno(stderr));
            QString lastStep;
            {
                QSqlDatabase db = open(file);
                devada::db::generateDemoData(db, scale, [&](const QString &step, qint64 done, qint64 total) {
                    // With total 0, only the step name and "..." are shown. Otherwise done 250 of
                    // total 1000 gives "step : 25 %" (integer division).
                    QString line = total > 0 ? QStringLiteral("%1 : %2 %").arg(step).arg(done * 100 / total)
                                             : QStringLiteral("%1...").arg(step);
                    // "\r\033[K" goes back to the start of the line and clears it before writing
                    // the new state.
                    if (tty)
                        print(stderr, QStringLiteral("\r\033[K") + line);
                    else if (step != lastStep)
                        print(stderr, line + QLatin1Char('\n'));
                    // Off a terminal, only the first report of each step is written, because later
                    // reports of the same step match lastStep.
                    lastStep = step;
                });
                // The connection is closed and the handle leaves scope before removeDatabase is
                // called on its name.
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("devada-db"));
            // Clears the last progress line, so the summary starts on a clean line.
            if (tty)
                print(stderr, QStringLiteral("\r\033[K"));
            print(stdout, QStringLiteral("Base de démonstration %1 créée (échelle %2) en %3 s.\n")
                              .arg(postgres ? eo::postgreSQLLocationWithURL(file).description() : file)
                              .arg(scale)
                              .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
            return 0;
        }
        // stats refuses a missing SQLite file here, because opening it would create an empty one.
        // A PostgreSQL URL is not checked at this point.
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
