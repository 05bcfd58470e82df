/*
 * Provides each PostgreSQL test with its own database on the server named by DEVADA_PG_TEST_URL,
 * and skips the test when that variable is unset. A template database holding the schema is built
 * once per process; each test's database is cloned from it with CREATE DATABASE ... TEMPLATE and
 * dropped in TearDown, and creating or dropping databases goes through a separate admin
 * connection. Every connection gets a unique Qt name from a counter and is closed and removed by
 * name. callOn turns a stored procedure of the model into a SELECT with named parameters, and
 * snapshot dumps the tables as text for comparison.
 */
#include "PgFixture.h"
#include "support/SqlRows.h"

#include "db/ProcedureCases.h"

#include "db/Database.h"
#include "platform/eo/EOModel.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>
#include <QUrl>
#include <memory>

namespace pgtest {

namespace {

// Qt registers connections by name, so each one needs a new name: pgtest-0, pgtest-1, and so on.
QAtomicInt g_connections;

// Throws instead of asserting, so that failures can happen inside helpers with return values.
[[noreturn]] void fail(const QString &what) { throw foundation::Exception(foundation::kDatabaseException, what); }

// The process id keeps test processes that share one server from using the same template.
QString templateName() { return QStringLiteral("devada_tpl_%1").arg(QCoreApplication::applicationPid()); }

void run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        fail(sql + QStringLiteral(": ") + serverMessage(q.lastError()));
}

// The handle is destroyed in its own scope first, because removing a connection that still has a
// live handle leaves it in use.
void closeConnection(const QString &name)
{
    {
        QSqlDatabase c = QSqlDatabase::database(name, false);
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Runs `work` on a connection to the server's own database.
template <typename F>
void withAdmin(F work)
{
    // The admin database is the URL's path without its slash, for example "admin" for a URL ending
    // in "/admin"; with no path it is "postgres".
    const QString admin = QUrl(serverURL()).path().mid(1);
    QSqlDatabase a = connect(admin.isEmpty() ? QStringLiteral("postgres") : admin);
    const QString name = a.connectionName();
    work(a);
    // Drops the handle before closing, for the same reason as in closeConnection.
    a = QSqlDatabase();
    closeConnection(name);
}

// The template: created once per test process, dropped when the process ends.
class TemplateDatabase : public ::testing::Environment {
public:
    // The first call builds the template; later calls return at once.
    static bool ensure()
    {
        static bool made = false;
        if (made)
            return true;
        withAdmin([](QSqlDatabase &a) {
            // Drops any template left by an earlier process that had the same process id.
            run(a, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(templateName()));
            run(a, QStringLiteral("CREATE DATABASE %1").arg(templateName()));
        });
        QSqlDatabase t = connect(templateName());
        const QString name = t.connectionName();
        devada::db::createSchema(t);
        t = QSqlDatabase();
        closeConnection(name);
        made = true;
        ::testing::AddGlobalTestEnvironment(new TemplateDatabase);
        return true;
    }
    void TearDown() override
    {
        withAdmin([](QSqlDatabase &a) {
            // FORCE ends any session still connected, which would otherwise block the drop.
            run(a, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(templateName()));
        });
    }
};

} // namespace

QString serverURL() { return qEnvironmentVariable("DEVADA_PG_TEST_URL"); }

QSqlDatabase connect(const QString &database)
{
    const QUrl url(serverURL());
    const QString name = QStringLiteral("pgtest-%1").arg(g_connections.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(url.host());
    // 5432 when the URL gives no port.
    db.setPort(url.port(5432));
    db.setUserName(url.userName());
    db.setPassword(url.password());
    db.setDatabaseName(database);
    // On failure the handle is released and the name removed before throwing, so no broken
    // connection stays registered.
    if (!db.open()) {
        const QString message = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        fail(QStringLiteral("Connexion à %1 impossible : %2").arg(database, message));
    }
    devada::db::attachSchemas(db);
    run(db, QStringLiteral("SET client_min_messages TO warning"));
    // The session uses the machine's time zone, so timestamps read back match local times in the
    // tests.
    run(db, QStringLiteral("SET TIME ZONE '%1'").arg(QString::fromUtf8(QTimeZone::systemTimeZoneId())));
    return db;
}

QString serverMessage(const QSqlError &error)
{
    // The driver's text is "ERROR:  <message>\nCONTEXT: ...(SQLSTATE)": the message is its first line.
    QString text = error.databaseText();
    // ERREUR also matches a server that reports in French; for "ERROR:  duplicate key\nCONTEXT:
    // ..." the result is "duplicate key".
    static const QRegularExpression head(QStringLiteral("^(?:ERROR|FATAL|ERREUR):\\s+"));
    text.remove(head);
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return (end >= 0 ? text.left(end) : text).trimmed();
}

const eo::EOModel &model()
{
    // Loaded once, from the source folder given by DEVADA_SOURCE_DIR.
    static const std::unique_ptr<eo::EOModel> m = eo::EOModel::modelWithFile(qEnvironmentVariable("DEVADA_SOURCE_DIR")
                                                                             + QStringLiteral("/db/DEVADA.json"));
    return *m;
}

} // namespace pgtest

void PgTest::SetUp()
{
    if (pgtest::serverURL().isEmpty())
        GTEST_SKIP() << pgtest::kSkipMessage;
    static QAtomicInt counter;
    // A template failure becomes a failure of this test instead of an exception leaving the test.
    ASSERT_NO_THROW(pgtest::TemplateDatabase::ensure());
    // For example devada_t_4242_0, then devada_t_4242_1: the process id and a per-process counter
    // keep names apart.
    database =
        QStringLiteral("devada_t_%1_%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1));
    pgtest::withAdmin([&](QSqlDatabase &a) {
        pgtest::run(a, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(database, pgtest::templateName()));
    });
    db = pgtest::connect(database);
    m_connections << db.connectionName();
}

void PgTest::TearDown()
{
    // The name is set only after the template succeeded, so a skipped or early-failed test has
    // nothing to drop.
    if (database.isEmpty())
        return;
    // The fixture's handle is released before every connection it opened is closed by name.
    db = QSqlDatabase();
    for (const QString &name : std::as_const(m_connections))
        pgtest::closeConnection(name);
    pgtest::withAdmin([&](QSqlDatabase &a) {
        pgtest::run(a, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
    });
}

QSqlDatabase PgTest::otherConnection()
{
    QSqlDatabase c = pgtest::connect(database);
    m_connections << c.connectionName();
    return c;
}

void PgTest::loadFixture()
{
    QSqlQuery q(db);
    for (const QString &s : procedure_cases::fixtureStatements())
        ASSERT_TRUE(q.exec(s)) << s.toStdString() << "\n" << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT devada_sync_keys()"))) << q.lastError().text().toStdString();
}

QVariantMap PgTest::callOn(QSqlDatabase &connection, const QString &name, const QVariantMap &args, bool ownTransaction)
{
    const eo::EOModel &m = pgtest::model();
    // Looked up by model name first, then by its external name.
    const eo::EOStoredProcedure *procedure = m.storedProcedureNamed(name);
    for (const eo::EOStoredProcedure *p : m.storedProcedures())
        if (!procedure && p->externalName() == name)
            procedure = p;
    if (!procedure)
        pgtest::fail(QStringLiteral("Procédure inconnue : %1").arg(name));
    QStringList parameters, outputs;
    QVariantList values;
    // In arguments are only bound, Out arguments are only read back, and InOut arguments are both;
    // a platform null value is bound as SQL NULL.
    for (const eo::EOStoredProcedureArgument &a : procedure->arguments()) {
        if (a.direction != eo::EOStoredProcedureArgument::Direction::In)
            outputs << a.name;
        if (a.direction == eo::EOStoredProcedureArgument::Direction::Out)
            continue;
        parameters << QStringLiteral("%1 => ?").arg(a.name);
        const QVariant v = args.value(a.name);
        values << (foundation::isNullValue(v) ? QVariant() : v);
    }
    // For arguments a and b this gives "SELECT * FROM proc(a => ?, b => ?)", with the external
    // name in lower case.
    const QString sql = QStringLiteral("SELECT * FROM %1(%2)")
                            .arg(procedure->externalName().toLower(), parameters.join(QStringLiteral(", ")));
    if (ownTransaction && !connection.transaction())
        pgtest::fail(pgtest::serverMessage(connection.lastError()));
    QSqlQuery q(connection);
    bool ok = q.prepare(sql);
    for (qsizetype i = 0; ok && i < values.size(); ++i)
        q.bindValue(int(i), values[i]);
    ok = ok && q.exec();
    // With its own transaction, the call is rolled back before the server's message is thrown.
    if (!ok) {
        const QString message = pgtest::serverMessage(q.lastError());
        if (ownTransaction)
            connection.rollback();
        pgtest::fail(message);
    }
    QVariantMap out;
    // Only the first result row is read; with no row the map is empty.
    if (q.next())
        for (const QString &o : std::as_const(outputs))
            out.insert(o, q.value(o));
    // The query is released before the commit, so no open result holds the connection.
    q = QSqlQuery();
    if (ownTransaction && !connection.commit())
        pgtest::fail(pgtest::serverMessage(connection.lastError()));
    return out;
}

// Lists every base table of the public and meris schemas, then each one's rows ordered by the
// first column, with cells separated by "|" and NULL shown as "<null>".
QString PgTest::snapshot()
{
    QString s;
    for (const QVariantList &t : rows(QStringLiteral(
             "SELECT table_schema || '.' || table_name FROM information_schema.tables WHERE table_type = 'BASE TABLE' "
             "AND table_schema IN ('public', 'meris') ORDER BY 1"))) {
        s += QStringLiteral("== %1\n").arg(t.first().toString());
        for (const QVariantList &r : rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(t.first().toString()))) {
            for (const QVariant &v : r)
                s += v.toString() + (v.isNull() ? QStringLiteral("<null>|") : QStringLiteral("|"));
            s += QLatin1Char('\n');
        }
    }
    return s;
}

QVariant PgTest::value(const QString &sql) { return testsupport::sqlValue(db, sql); }

QList<QVariantList> PgTest::rows(const QString &sql) { return testsupport::sqlRows(db, sql); }
