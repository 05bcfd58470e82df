// Oracle-dialect raw SQL rewritten for SQLite, run on real SQLite data.
#include "DbFixture.h"

#include "platform/eo/EOOracleSQLRewriter.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using eo::rewriteOracleSQLForSQLite;

namespace {

// The diploma-assignment screen's tree query, for a year and a start node.
QString treeQuery(int year, const QString &code)
{
    // The year goes in as a number and the code inside quotes, with no escaping; a code holding a
    // quote would break the SQL.
    return QStringLiteral(
               "SELECT UNIQUE annee, null, code, droit, key_char, key_int, libelle, lmd, niveau, pere, vocation ")
           + QStringLiteral("FROM v_orvi_habilitation_arbre ")
           + QStringLiteral("WHERE ((annee is null) or (annee = %1)) ").arg(year)
           + QStringLiteral("AND niveau = 3 AND lmd != 'C' ") + QStringLiteral("START WITH code = '%1' ").arg(code)
           + QStringLiteral("CONNECT BY PRIOR code = pere ");
}

} // namespace

TEST(OracleRewriter, LeavesOtherSqlAloneAndTurnsSelectUniqueIntoDistinct)
{
    const QString plain = QStringLiteral(
        "select param_value from MERIS.MERIS_PARAMETRES where param_key = 'KEVA_USER'");
    // SQL with no Oracle forms comes back unchanged.
    EXPECT_EQ(rewriteOracleSQLForSQLite(plain), plain);
    const QString quoted = QStringLiteral("SELECT a FROM t WHERE b = 'SELECT UNIQUE connect by prior'");
    // Keywords inside a string literal are not rewritten.
    EXPECT_EQ(rewriteOracleSQLForSQLite(quoted), quoted);
    // UNIQUE right after SELECT, in any letter case, becomes DISTINCT, subqueries included; the
    // spacing around it is kept.
    EXPECT_EQ(rewriteOracleSQLForSQLite("select  unique a, b from t where x in (SELECT Unique y FROM u)"),
              "select  DISTINCT a, b from t where x in (SELECT DISTINCT y FROM u)");
    // unique_col is a column name, not the keyword after SELECT, so it stays.
    EXPECT_EQ(rewriteOracleSQLForSQLite("SELECT a FROM t ORDER BY unique_col"), "SELECT a FROM t ORDER BY unique_col");
}

TEST_F(DbTest, TreeQueryOfTheAssignmentScreenGivesTheLeavesOfTheYearUnderTheNode)
{
    loadFixture();
    // leaves returns the sorted key_int values, column 5. It also checks that every row has the
    // eleven selected columns, with the null in column 1.
    auto leaves = [&](int year, const QString &code) {
        const QString sql = rewriteOracleSQLForSQLite(treeQuery(year, code));
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << "\n" << q.lastError().text().toStdString();
        QList<int> keys;
        while (q.next()) {
            EXPECT_EQ(q.record().count(), 11);
            EXPECT_TRUE(q.value(1).isNull());
            keys << q.value(5).toInt();
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    // Computed by hand from the fixture: D1 holds DIP1 (leaves 1000 in 2023 and 2024, 1001 of kind C)
    // and DIP2 (leaf 1002); D1 has two level-1 rows, so DISTINCT matters.
    EXPECT_EQ(leaves(2024, "D1"), (QList<int>{1000, 1002}));
    EXPECT_EQ(leaves(2023, "D1"), (QList<int>{1000}));
    EXPECT_EQ(leaves(2024, "DIP1"), (QList<int>{1000}));
    // Starting at a leaf returns that leaf itself, since the START WITH row belongs to the walk.
    EXPECT_EQ(leaves(2024, "1003"), (QList<int>{1003}));
    EXPECT_EQ(leaves(2024, "D2"), (QList<int>{1003}));
    // An unknown start code gives no rows rather than an error.
    EXPECT_EQ(leaves(2024, "nothing"), (QList<int>{}));
}

class HierarchyTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        QSqlQuery q(db);
        // A(1) -> C(3) -> E(5), A -> D(4); B(2) -> F(6); children listed in table order.
        ASSERT_TRUE(q.exec("CREATE TABLE n (id INTEGER, parent INTEGER, name TEXT)"));
        // X(7) and Y(8) are each other's parent: a loop with no root that parent IS NULL never
        // reaches.
        ASSERT_TRUE(q.exec("INSERT INTO n VALUES (1, NULL, 'A'), (2, NULL, 'B'), (3, 1, 'C'), (4, 1, 'D'), "
                           "(5, 3, 'E'), (6, 2, 'F'), (7, 8, 'X'), (8, 7, 'Y')"));
    }
    // run rewrites the Oracle SQL, runs it and returns each row as its columns joined with ':'.
    QStringList run(const QString &oracle)
    {
        const QString sql = rewriteOracleSQLForSQLite(oracle);
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << "\n" << q.lastError().text().toStdString();
        QStringList out;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i).toString();
            out << row.join(QLatin1Char(':'));
        }
        return out;
    }
};

TEST_F(HierarchyTest, WalkIsDepthFirstWithLevelsInEitherPriorForm)
{
    const QStringList expected = {"A:1", "C:2", "E:3", "D:2", "B:1", "F:2"};
    // A walk where the start and connect conditions do not leave from the loop nodes must end
    // without reaching them.
    EXPECT_EQ(run("SELECT name, LEVEL FROM n START WITH parent IS NULL CONNECT BY PRIOR id = parent"), expected);
    // Both clause orders and PRIOR on either side of the equality give the same walk.
    EXPECT_EQ(run("select name, level from n connect by parent = prior id start with parent is null"), expected);
    // Qualified column names with a table alias are rewritten the same way.
    EXPECT_EQ(run("SELECT x.name, LEVEL FROM n x START WITH x.parent IS NULL CONNECT BY PRIOR x.id = x.parent"),
              expected);
}

TEST_F(HierarchyTest, WhereFiltersAfterTheWalkAndOrderByApplies)
{
    // C is filtered out, yet its child E is still reached through it.
    EXPECT_EQ(run("SELECT name FROM n WHERE name <> 'C' START WITH id = 1 CONNECT BY PRIOR id = parent"),
              (QStringList{"A", "E", "D"}));
    // LEVEL may also be filtered in WHERE, and ORDER BY replaces the depth-first order.
    EXPECT_EQ(run("SELECT name FROM n WHERE LEVEL >= 2 START WITH parent IS NULL CONNECT BY PRIOR id = parent "
                  "ORDER BY name DESC"),
              (QStringList{"F", "E", "D", "C"}));
    // A condition on LEVEL inside CONNECT BY limits the depth.
    EXPECT_EQ(run("SELECT name FROM n START WITH id = 1 CONNECT BY PRIOR id = parent AND LEVEL <= 2"),
              (QStringList{"A", "C", "D"}));
}

TEST_F(HierarchyTest, LoopStopsInsteadOfRunningForever)
{
    // From X the walk goes to Y, whose child would be X again. NOCYCLE stops there rather than
    // repeating X.
    EXPECT_EQ(run("SELECT name, LEVEL FROM n START WITH id = 7 CONNECT BY NOCYCLE PRIOR id = parent"),
              (QStringList{"X:1", "Y:2"}));
}
