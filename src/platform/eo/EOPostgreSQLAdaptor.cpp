// The PostgreSQL engine: locations, connections and their session settings.
#include "platform/eo/EOPostgreSQLAdaptor.h"

#include "platform/foundation/Exception.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUrl>

namespace eo {

namespace {

[[noreturn]] void databaseFailure(const QString &message)
{
    // Every failure in this file is raised as a database exception carrying the message.
    throw foundation::Exception(foundation::kDatabaseException, message);
}

// Letters, digits and underscores, not starting with a digit. Schema names are checked with this
// because they are pasted unquoted into SET search_path.
bool isIdentifier(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(name).hasMatch();
}

// A failed setting raises with the server's text reduced to its first line by
// postgreSQLServerMessage.
void runSetting(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        databaseFailure(postgreSQLServerMessage(q.lastError().databaseText()));
}

} // namespace

// Has no password. For example, user "app", empty host, port 5432, database "base" gives
// "app@localhost:5432/base".
QString EOPostgreSQLLocation::description() const
{
    return QStringLiteral("%1@%2:%3/%4")
        .arg(user, host.isEmpty() ? QStringLiteral("localhost") : host)
        .arg(port)
        .arg(database);
}

bool isPostgreSQLURL(const QString &text)
{
    // Both schemes are accepted, in any case.
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
           || text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString maskedPostgreSQLURL(const QString &text)
{
    if (!isPostgreSQLURL(text))
        return text;
    // The user information ends at the last "@": a password may hold "/", "@", ":" or "?".
    const qsizetype from = text.indexOf(QLatin1String("://")) + 3;
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < from)
        return text;
    const qsizetype colon = text.indexOf(QLatin1Char(':'), from);
    if (colon < 0 || colon > at)
        return text;
    return text.left(colon + 1) + QStringLiteral("***") + text.mid(at);
}

namespace {

// Undoes %XX escapes as UTF-8.
QString decodedURLPart(const QString &part) { return QUrl::fromPercentEncoding(part.toUtf8()); }

[[noreturn]] void invalidURL(const QString &text)
{
    // The masked text is quoted, so the password never reaches the message.
    databaseFailure(QStringLiteral("Adresse de base PostgreSQL invalide (postgresql://utilisateur@hôte:port/base) : %1")
                        .arg(maskedPostgreSQLURL(text)));
}

// "host", "host:port", "[v6]:port" or a socket folder written %2F...; false when malformed.
bool readHostAndPort(QString hostPort, EOPostgreSQLLocation &where)
{
    // "[::1]:5433" gives host "::1" and port 5433, and "db:5432" gives "db" and 5432. "%2Ftmp" is
    // decoded to the socket folder "/tmp".
    QString portText;
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        portText = hostPort.mid(close + 1).section(QLatin1Char(':'), 1);
        hostPort = hostPort.mid(1, close - 1);
    } else if (const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        portText = hostPort.mid(colon + 1);
        hostPort = hostPort.left(colon);
    }
    where.host = decodedURLPart(hostPort);
    // With no port written, where.port is left as it was.
    if (portText.isEmpty())
        return true;
    bool ok = false;
    where.port = portText.toInt(&ok);
    // A port that is not a number, or is outside 1–65535, makes the text malformed.
    return ok && where.port > 0 && where.port <= 65535;
}

} // namespace

EOPostgreSQLLocation postgreSQLLocationWithURL(const QString &text)
{
    if (!isPostgreSQLURL(text))
        invalidURL(text);
    const QString rest = text.mid(text.indexOf(QLatin1String("://")) + 3);
    // The user information ends at the last "@", so that a password may hold any character.
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    // With no "@", `at` is -1 and the whole rest is taken as host, port and path.
    const QString afterUser = rest.mid(at + 1);
    const qsizetype slash = afterUser.indexOf(QLatin1Char('/'));
    if (slash < 0)
        invalidURL(text);
    EOPostgreSQLLocation where;
    where.database = decodedURLPart(afterUser.mid(slash + 1).section(QLatin1Char('?'), 0, 0));
    // The path must name exactly one database.
    if (where.database.isEmpty() || where.database.contains(QLatin1Char('/')))
        invalidURL(text);
    if (at >= 0) {
        const QString userInfo = rest.left(at);
        where.user = decodedURLPart(userInfo.section(QLatin1Char(':'), 0, 0));
        if (userInfo.contains(QLatin1Char(':')))
            where.password = decodedURLPart(userInfo.section(QLatin1Char(':'), 1));
    }
    if (!readHostAndPort(afterUser.left(slash), where))
        invalidURL(text);
    return where;
}

EOPostgreSQLLocation postgreSQLLocationWithDictionary(const QVariantMap &dictionary)
{
    // A PostgreSQL URL in "URL" takes precedence over the separate fields.
    const QString url = dictionary.value(QStringLiteral("URL")).toString();
    if (isPostgreSQLURL(url))
        return postgreSQLLocationWithURL(url);
    EOPostgreSQLLocation where;
    where.host = dictionary.value(QStringLiteral("hostName")).toString();
    where.port = dictionary.value(QStringLiteral("port"), 5432).toInt();
    where.user = dictionary.value(QStringLiteral("userName")).toString();
    where.password = dictionary.value(QStringLiteral("password")).toString();
    where.database = dictionary.value(QStringLiteral("databaseName")).toString();
    if (where.database.isEmpty())
        databaseFailure(QStringLiteral("Aucune base PostgreSQL dans le dictionnaire de connexion"));
    return where;
}

bool dictionaryNamesPostgreSQL(const QVariantMap &dictionary)
{
    return isPostgreSQLURL(dictionary.value(QStringLiteral("URL")).toString())
           || !dictionary.value(QStringLiteral("databaseName")).toString().isEmpty();
}

QSqlDatabase openPostgreSQLConnection(const QString &connectionName, const EOPostgreSQLLocation &where,
                                      const QStringList &schemas, int statementTimeoutMs)
{
    // Checked before the connection is registered, so a bad name leaves nothing behind.
    for (const QString &schema : schemas)
        if (!isIdentifier(schema))
            databaseFailure(QStringLiteral("Nom de schéma invalide : %1").arg(schema));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!db.isValid()) {
        // The handle is dropped before removeDatabase, because Qt's removeDatabase expects no
        // QSqlDatabase to still refer to the connection.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        databaseFailure(QStringLiteral("Le pilote PostgreSQL de Qt (QPSQL) est absent"));
    }
    db.setHostName(where.host);
    db.setPort(where.port);
    db.setUserName(where.user);
    db.setPassword(where.password);
    db.setDatabaseName(where.database);
    db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=devada;keepalives=1;keepalives_idle=30;"
                                        "keepalives_interval=10;keepalives_count=3"));
    // Any failure after registration closes the connection, drops the handle and removes the name
    // before rethrowing, so the same connection name can be opened again.
    try {
        if (!db.open())
            databaseFailure(QStringLiteral("Ouverture de la base %1 impossible : %2")
                                .arg(where.description(), postgreSQLServerMessage(db.lastError().databaseText())));
        runSetting(db, QStringLiteral("SET client_encoding TO 'UTF8'"));
        runSetting(db,
                   QStringLiteral("SET TIME ZONE '%1'")
                       .arg(QString::fromLatin1(QTimeZone::systemTimeZoneId()).replace(QLatin1Char('\''), QString())));
        // "public" comes first, then each schema in lower case, the case PostgreSQL gives unquoted
        // names.
        QStringList path = {QStringLiteral("public")};
        for (const QString &schema : schemas)
            path << schema.toLower();
        runSetting(db, QStringLiteral("SET search_path TO %1").arg(path.join(QStringLiteral(", "))));
        // A timeout of 0 or less sets nothing, leaving the server's own setting.
        if (statementTimeoutMs > 0)
            runSetting(db, QStringLiteral("SET statement_timeout TO %1").arg(statementTimeoutMs));
        // Statements are prepared once and run with bound values: each run is planned for its
        // values. A plan made without them misjudges a range (one row) and sorts it apart, so
        // that a page of a sorted answer would read every row of its range.
        runSetting(db, QStringLiteral("SET plan_cache_mode TO force_custom_plan"));
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
    return db;
}

QString postgreSQLFailureMessage(const QString &sqlState, const QString &serverMessage)
{
    // PostgreSQL's SQLSTATE codes: 40P01 is a deadlock, 57014 a cancelled statement (such as by
    // statement_timeout), 55P03 a lock not available and 40001 a serialization failure. Any other
    // state answers the server message as it is.
    if (sqlState == QLatin1String("40P01"))
        return QStringLiteral("Un autre poste enregistrait les mêmes données au même moment (interblocage) : rien n'a "
                              "été enregistré, recommencez (%1).")
            .arg(serverMessage);
    if (sqlState == QLatin1String("57014"))
        return QStringLiteral("La demande a dépassé le temps permis et a été interrompue par le serveur (%1).")
            .arg(serverMessage);
    if (sqlState == QLatin1String("55P03") || sqlState == QLatin1String("40001"))
        return QStringLiteral("Les données sont occupées par un autre poste : réessayez dans un instant (%1).")
            .arg(serverMessage);
    return serverMessage;
}

QString postgreSQLServerMessage(const QString &driverText)
{
    // Strips the severity prefix, including the French "ERREUR", and keeps only the first line.
    // For example, "ERROR:  relation x does not exist (42P01)" becomes "relation x does not
    // exist".
    static const QRegularExpression head(QStringLiteral("^\\s*(?:ERROR|FATAL|PANIC|ERREUR):\\s+"));
    QString text = driverText;
    text.remove(head);
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    text = (end >= 0 ? text.left(end) : text).trimmed();
    // The driver appends the state code as "(XXXXX)" when there is no line break before it.
    static const QRegularExpression state(QStringLiteral("\\([0-9A-Z]{5}\\)$"));
    return text.remove(state).trimmed();
}

} // namespace eo
