// Carrying a year's rights forward to the following year, as PostgreSQL functions: the same
// cases as on SQLite.
#include "PgFixture.h"

#include "db/CarryCases.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Runs the shared carry cases on PostgreSQL: each Engine hook is answered by the PgTest helper of
// the same name or by a statement on the test's connection.
class PgCarryTest : public PgTest, public carry_cases::Engine {
protected:
    QVariantMap call(const QString &name, const QVariantMap &args) override { return PgTest::call(name, args); }
    QList<QVariantList> rows(const QString &sql) override { return PgTest::rows(sql); }
    QVariant value(const QString &sql) override { return PgTest::value(sql); }
    QString snapshot() override { return PgTest::snapshot(); }
    // A failed statement fails the test with the SQL and the server's error text; the ASSERT
    // returns only from exec, not from the calling case.
    void exec(const QString &sql) override
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << "\n" << q.lastError().text().toStdString();
    }
    // The test's database emptied, then filled again.
    void start(bool withFollowingYear) override
    {
        // CASCADE empties every listed table, and any table whose foreign keys refer to one of
        // them, in a single statement, so the order of the list does not matter.
        exec(
            QStringLiteral("TRUNCATE ORVI_DROIT_MOUCHARD, ORVI_DROIT_DIPLOME, ORVI_DROIT_PREFERENCE, ORVI_DROIT_LOGIN, "
                           "ORVI_HABILITATION_ARBRE, ORVI_FORMATION_HABILITATION, ORVI_FORMATION_SPECIALISATION, "
                           "ORVI_FORMATION_DIPLOME, ORVI_FORMATION_GRADE, ORVI_FORMATION_DOMAINE, "
                           "ORVI_FORMATION_VOCATION, ORVI_FORMATION_ANNEE, MERIS.MERIS_PARAMETRES CASCADE"));
        loadFixture();
        if (!withFollowingYear)
            return;
        // The carry_cases statements are run in order and keysInserted is called afterwards.
        for (const QString &s : carry_cases::statements())
            exec(s);
        keysInserted();
    }
    // Calls the server function devada_sync_keys() once rows have been inserted.
    void keysInserted() override { exec(QStringLiteral("SELECT devada_sync_keys()")); }
    void refuseAuditedCreations() override
    {
        // A check constraint refuses any audit row whose operation is 'AJOUTER', so a carry fails
        // as soon as it audits a creation.
        exec("ALTER TABLE ORVI_DROIT_MOUCHARD ADD CHECK (DMOU_OPERATION <> 'AJOUTER')");
    }
};

} // namespace

TEST_F(PgCarryTest, PreviewCountsEachScopeAndWritesNothing)
{
    // Each test runs the shared case of the same name with this fixture as its engine.
    carry_cases::previewCountsEachScopeAndWritesNothing(*this);
}

TEST_F(PgCarryTest, CarryKeepsOrReplacesDifferingRecordsAndAuditsEachChange)
{
    carry_cases::carryKeepsOrReplacesDifferingRecordsAndAuditsEachChange(*this);
}

TEST_F(PgCarryTest, TwoHabilitationsMappingToOneGiveOneRecordWithTheMostGenerousRights)
{
    carry_cases::twoHabilitationsMappingToOneGiveOneRecordWithTheMostGenerousRights(*this);
}

TEST_F(PgCarryTest, EveryRefusalWritesNothing) { carry_cases::everyRefusalWritesNothing(*this); }

TEST_F(PgCarryTest, AFailureHalfWayLeavesTheDatabaseUntouched)
{
    carry_cases::aFailureHalfWayLeavesTheDatabaseUntouched(*this);
}
