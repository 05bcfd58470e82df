#pragma once
// Tests against the PostgreSQL server named by DEVADA_PG_TEST_URL (scripts/test.sh starts a
// throw-away one). Each test gets a fresh database copied from a template that holds the schema
// and the stored procedures; without a server every test is skipped with kSkipMessage.
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace eo {
class EOModel;
}

namespace pgtest {

inline constexpr const char kSkipMessage[] = "PostgreSQL test server unavailable (DEVADA_PG_TEST_URL unset): skipped";

// The server's URL, or empty.
QString serverURL();
// A new connection (its own name) to `database` on the test server, with the session set up as
// the program sets it (search path reaching MERIS, the desk's time zone). Raises on failure.
QSqlDatabase connect(const QString &database);
// The reason of a server error as the program shows it: the server's own message.
QString serverMessage(const QSqlError &error);
// The model file of the program.
const eo::EOModel &model();

} // namespace pgtest

class PgTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The fixture rows the SQLite procedure tests use, keys continuing after them.
    void loadFixture();
    // Calls the procedure (model name or external name) as the adaptor does, with every argument
    // of the model (absent ones NULL), in a transaction of its own; answers the outputs by
    // argument name. A failure rolls back and raises kDatabaseException with the server's message.
    QVariantMap call(const QString &name, const QVariantMap &args) { return callOn(db, name, args); }
    static QVariantMap callOn(QSqlDatabase &connection, const QString &name, const QVariantMap &args,
                              bool ownTransaction = true);
    // Every row of every table, as text: equal snapshots mean nothing was written.
    QString snapshot();
    QVariant value(const QString &sql);
    qint64 count(const QString &sql) { return value(sql).toLongLong(); }
    QList<QVariantList> rows(const QString &sql);
    // Another connection to this test's database (closed with the test).
    QSqlDatabase otherConnection();

    QString database;
    QSqlDatabase db;

private:
    QStringList m_connections;
};
