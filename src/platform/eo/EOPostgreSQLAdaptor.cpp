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
    throw foundation::Exception(foundation::kDatabaseException, message);
}

bool isIdentifier(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(name).hasMatch();
}

void runSetting(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        databaseFailure(postgreSQLServerMessage(q.lastError().databaseText()));
}

} // namespace

QString EOPostgreSQLLocation::description() const
{
    return QStringLiteral("%1@%2:%3/%4").arg(user, host.isEmpty() ? QStringLiteral("localhost") : host).arg(port).arg(database);
}

bool isPostgreSQLURL(const QString &text)
{
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

EOPostgreSQLLocation postgreSQLLocationWithURL(const QString &text)
{
    auto decoded = [](const QString &part) { return QUrl::fromPercentEncoding(part.toUtf8()); };
    auto invalid = [&] {
        // The password never reaches a message.
        QString shown = text;
        shown.replace(QRegularExpression(QStringLiteral("(://[^:@/]*):[^@/]*@")), QStringLiteral("\\1:***@"));
        databaseFailure(QStringLiteral("Adresse de base PostgreSQL invalide (postgresql://utilisateur@hôte:port/base) : %1")
                            .arg(shown));
    };
    if (!isPostgreSQLURL(text))
        invalid();
    const QString rest = text.mid(text.indexOf(QLatin1String("://")) + 3);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0)
        invalid();
    const QString authority = rest.left(slash);
    EOPostgreSQLLocation where;
    where.database = decoded(rest.mid(slash + 1).section(QLatin1Char('?'), 0, 0));
    if (where.database.isEmpty() || where.database.contains(QLatin1Char('/')))
        invalid();
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        where.user = decoded(userInfo.section(QLatin1Char(':'), 0, 0));
        if (userInfo.contains(QLatin1Char(':')))
            where.password = decoded(userInfo.section(QLatin1Char(':'), 1));
    }
    QString hostPort = authority.mid(at + 1);
    QString portText;
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0)
            invalid();
        portText = hostPort.mid(close + 1).section(QLatin1Char(':'), 1);
        hostPort = hostPort.mid(1, close - 1);
    } else if (const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        portText = hostPort.mid(colon + 1);
        hostPort = hostPort.left(colon);
    }
    where.host = decoded(hostPort);
    if (!portText.isEmpty()) {
        bool ok = false;
        where.port = portText.toInt(&ok);
        if (!ok || where.port <= 0 || where.port > 65535)
            invalid();
    }
    return where;
}

EOPostgreSQLLocation postgreSQLLocationWithDictionary(const QVariantMap &dictionary)
{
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
                                      const QStringList &schemas)
{
    for (const QString &schema : schemas)
        if (!isIdentifier(schema))
            databaseFailure(QStringLiteral("Nom de schéma invalide : %1").arg(schema));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!db.isValid()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        databaseFailure(QStringLiteral("Le pilote PostgreSQL de Qt (QPSQL) est absent"));
    }
    db.setHostName(where.host);
    db.setPort(where.port);
    db.setUserName(where.user);
    db.setPassword(where.password);
    db.setDatabaseName(where.database);
    db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=devada"));
    try {
        if (!db.open())
            databaseFailure(QStringLiteral("Ouverture de la base %1 impossible : %2")
                                .arg(where.description(), postgreSQLServerMessage(db.lastError().databaseText())));
        runSetting(db, QStringLiteral("SET client_encoding TO 'UTF8'"));
        runSetting(db, QStringLiteral("SET TIME ZONE '%1'").arg(QString::fromLatin1(QTimeZone::systemTimeZoneId())
                                                                     .replace(QLatin1Char('\''), QString())));
        QStringList path = {QStringLiteral("public")};
        for (const QString &schema : schemas)
            path << schema.toLower();
        runSetting(db, QStringLiteral("SET search_path TO %1").arg(path.join(QStringLiteral(", "))));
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

QString postgreSQLServerMessage(const QString &driverText)
{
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
