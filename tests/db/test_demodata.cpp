// The demo-data generator at its smallest scale, on fresh files.
#include "db/Database.h"
#include "platform/eo/EOOracleSQLRewriter.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Demo holds one generation's statistics, plus facts keyed by name, each fact the first column of
// a query joined with '|'. Two runs are then compared as plain values.
struct Demo {
    devada::db::Stats stats;
    QMap<QString, QVariant> facts;
};

// Each call gets its own connection name from a fresh UUID, so runs on two files never share a Qt
// connection. Every QSqlDatabase handle dies at the end of the inner block, before removeDatabase.
Demo generate(const QString &file, const QString &user)
{
    Demo d;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        qint64 progressCalls = 0;
        // Scale 1 is used, and the lambda only counts the progress reports; more than five are
        // expected.
        devada::db::generateDemoData(
            db, 1, [&](const QString &, qint64, qint64) { ++progressCalls; }, user);
        EXPECT_GT(progressCalls, 5);
        devada::db::attachSchemas(db);
        d.stats = devada::db::stats(db);
        // fact runs sql and stores the first column of every row under key, joined with '|'. A
        // query that fails records a test failure and stores an empty string.
        auto fact = [&](const char *key, const QString &sql) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << q.lastError().text().toStdString();
            QStringList values;
            while (q.next())
                values << q.value(0).toString();
            d.facts[key] = values.join('|');
        };
        // Ordering the subquery by DLOG_KEY fixes the concatenation order, so the same data gives
        // the same string on both runs.
        fact(
            "logins",
            "SELECT group_concat(DLOG_LOGIN || DLOG_VALIDE, ',') FROM (SELECT * FROM ORVI_DROIT_LOGIN ORDER BY DLOG_KEY)");
        // In SQLite, * and % bind equally from left to right, so each row adds (DDIP_KEY *
        // FHAB_KEY) % 1000003. With the count of 'A' bilans, this fingerprints the rights table
        // without comparing every row.
        fact("rights",
             "SELECT sum(DDIP_KEY * FHAB_KEY % 1000003) || '-' || sum(DDIP_BILAN = 'A') FROM ORVI_DROIT_DIPLOME");
        fact("keva", "select param_value from MERIS.MERIS_PARAMETRES where param_key = 'KEVA_USER'");
        fact("lmd", "SELECT DISTINCT LMD FROM ORVI_HABILITATION_ARBRE ORDER BY 1");
        fact("permanent", "SELECT DISTINCT NIVEAU FROM ORVI_HABILITATION_ARBRE WHERE ANNEE = 0 ORDER BY 1");
        fact("kinds", "SELECT DISTINCT substr(VOCATION, instr(VOCATION, '-') + 1) FROM ORVI_HABILITATION_ARBRE "
                      "WHERE NIVEAU = 3 ORDER BY 1");
        fact("validity", "SELECT DISTINCT DLOG_VALIDE FROM ORVI_DROIT_LOGIN ORDER BY 1");
        fact("accountCases", "SELECT DISTINCT CPT_LOGIN = lower(CPT_LOGIN) FROM ORVI_COMPTE ORDER BY 1");
        fact("closed", "SELECT count(*) > 0 FROM ORVI_FORMATION_HABILITATION WHERE FHAB_OUVERT = 'N'");
        // The user is lowered before the lookup, so this fact checks the login stored for the
        // lower-case form of the name passed in.
        fact("osUserLogin", "SELECT DLOG_VALIDE FROM ORVI_DROIT_LOGIN WHERE DLOG_LOGIN = '" + user.toLower() + "'");
        // The assignment screen's tree query finds leaves on a generated domain.
        const QString tree = eo::rewriteOracleSQLForSQLite(
            "SELECT UNIQUE annee, null, code, droit, key_char, key_int, libelle, lmd, niveau, pere, vocation "
            "FROM v_orvi_habilitation_arbre WHERE ((annee is null) or (annee = 2024)) AND niveau = 3 AND lmd != 'C' "
            "START WITH code = 'STS' CONNECT BY PRIOR code = pere ");
        // The rewritten tree query is wrapped in a count, so the fact is "1" only when it yields
        // more than 20 leaves.
        fact("treeLeaves", "SELECT count(*) > 20 FROM (" + tree + ")");
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return d;
}

// countOf searches linearly and returns -1 for a table missing from the statistics, which fails
// every comparison below.
qint64 countOf(const devada::db::Stats &s, const QString &table)
{
    for (const auto &[t, n] : s.tableCounts)
        if (t == table)
            return n;
    return -1;
}

} // namespace

TEST(DemoData, ScaleOneIsALargeUniversityAndIsTheSameEveryTime)
{
    QTemporaryDir dir;
    // The two user names differ only in case, and the two files are separate. Equal counts and
    // facts show the output depends on neither.
    const Demo a = generate(dir.filePath("a.sqlite"), "Testeur");
    const Demo b = generate(dir.filePath("b.sqlite"), "testeur");
    EXPECT_EQ(a.stats.tableCounts, b.stats.tableCounts);
    EXPECT_EQ(a.facts, b.facts);

    const devada::db::Stats &s = a.stats;
    EXPECT_EQ(s.years.size(), 10);
    EXPECT_EQ(s.currentYear, 2024);
    EXPECT_EQ(s.accessList, QStringList{"testeur"});
    EXPECT_NEAR(double(countOf(s, "ORVI_DROIT_LOGIN")), 300, 10);
    EXPECT_EQ(countOf(s, "ORVI_INDIVIDU"), 50000);
    // Dividing by the ten years checks about 1500 habilitations per year, within 200.
    EXPECT_NEAR(double(countOf(s, "ORVI_FORMATION_HABILITATION")) / 10, 1500, 200);
    EXPECT_NEAR(double(countOf(s, "ORVI_DROIT_DIPLOME")), 100000, 25000);
    EXPECT_GT(countOf(s, "ORVI_DROIT_PREFERENCE"), 50);

    EXPECT_EQ(a.facts["keva"].toString(), "NON");
    EXPECT_EQ(a.facts["lmd"].toString(), "C|N|O");
    EXPECT_EQ(a.facts["permanent"].toString(), "1|2");
    const QStringList kinds = a.facts["kinds"].toString().split('|');
    EXPECT_TRUE(kinds.contains("H") && kinds.contains("C") && kinds.size() > 2) << kinds.join(',').toStdString();
    EXPECT_EQ(a.facts["validity"].toString(), "N|O");
    EXPECT_EQ(a.facts["accountCases"].toString(), "0|1");
    EXPECT_EQ(a.facts["closed"].toString(), "1");
    EXPECT_EQ(a.facts["osUserLogin"].toString(), "O");
    EXPECT_EQ(a.facts["treeLeaves"].toString(), "1");
}

TEST(DemoData, RefusesADatabaseThatIsNotEmpty)
{
    QTemporaryDir dir;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(dir.filePath("x.sqlite"));
        ASSERT_TRUE(db.open());
        // Once the schema has been created, the generator must treat the database as not empty and
        // throw.
        devada::db::createSchema(db);
        EXPECT_ANY_THROW(devada::db::generateDemoData(db, 1));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

TEST(DemoData, OperatingSystemUserIsLowerCase)
{
    const QString user = devada::db::operatingSystemUser();
    EXPECT_FALSE(user.isEmpty());
    EXPECT_EQ(user, user.toLower());
}
