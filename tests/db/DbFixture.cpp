#include "DbFixture.h"
#include "support/SqlRows.h"
#include "ProcedureCases.h"

#include "db/Database.h"
#include "platform/eo/EOSQLiteProcedures.h"
#include "platform/foundation/Exception.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

void DbTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    file = dir.filePath(QStringLiteral("test.sqlite"));
    connection = QUuid::createUuid().toString();
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file);
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    // Test files need no durability: no disk flush per statement.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = OFF"));
    devada::db::createSchema(db);
    devada::db::attachSchemas(db);
    devada::db::registerSQLiteProcedures();
}

void DbTest::TearDown()
{
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
}

void DbTest::loadFixture()
{
    QSqlQuery q(db);
    for (const QString &s : procedure_cases::fixtureStatements())
        ASSERT_TRUE(q.exec(s)) << s.toStdString() << "\n" << q.lastError().text().toStdString();
}

QVariantMap DbTest::call(const QString &name, const QVariantMap &args)
{
    const eo::SQLiteProcedure *p = eo::sqliteProcedureNamed(name);
    EXPECT_NE(p, nullptr) << name.toStdString();
    if (!p)
        return {};
    QVariantMap out;
    EXPECT_TRUE(db.transaction());
    try {
        (*p)(db, args, out);
    } catch (...) {
        db.rollback();
        throw;
    }
    EXPECT_TRUE(db.commit()) << db.lastError().text().toStdString();
    return out;
}

QString DbTest::snapshot()
{
    QString s;
    QSqlQuery tables(db);
    tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    while (tables.next()) {
        const QString t = tables.value(0).toString();
        s += QStringLiteral("== %1\n").arg(t);
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t));
        while (q.next()) {
            for (int i = 0; i < q.record().count(); ++i)
                s += q.value(i).toString() + (q.value(i).isNull() ? QStringLiteral("<null>|") : QStringLiteral("|"));
            s += QLatin1Char('\n');
        }
    }
    return s;
}

QVariant DbTest::value(const QString &sql) { return testsupport::sqlValue(db, sql); }

QList<QVariantList> DbTest::rows(const QString &sql) { return testsupport::sqlRows(db, sql); }
