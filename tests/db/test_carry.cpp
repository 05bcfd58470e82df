// Carrying a year's rights forward to the following year, on SQLite: the shared cases.
#include "CarryCases.h"
#include "DbFixture.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// CarryTest lets the shared carry cases reach this SQLite fixture through the Engine interface;
// the query methods forward unchanged, so every case function runs the same way here.
class CarryTest : public DbTest, public carry_cases::Engine {
protected:
    QVariantMap call(const QString &name, const QVariantMap &args) override { return DbTest::call(name, args); }
    QList<QVariantList> rows(const QString &sql) override { return DbTest::rows(sql); }
    QVariant value(const QString &sql) override { return DbTest::value(sql); }
    QString snapshot() override { return DbTest::snapshot(); }
    // If SQLite rejects the statement, the test fails with the statement and the driver's error
    // text. ASSERT_TRUE returns from exec only, so the calling case keeps running.
    void exec(const QString &sql) override
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << "\n" << q.lastError().text().toStdString();
    }
    // A new file for each start.
    void start(bool withFollowingYear) override
    {
        // Tear down, delete the file, then set up again, in that order, so each case starts on a
        // new database file.
        TearDown();
        QFile::remove(file);
        SetUp();
        loadFixture();
        // The following-year statements run after loadFixture, on top of the fixture rows.
        if (withFollowingYear)
            for (const QString &s : carry_cases::statements())
                exec(s);
    }
    void refuseAuditedCreations() override
    {
        // The trigger aborts only audit inserts whose operation is AJOUTER. A carry that has to
        // create a record therefore fails part way through, while its updates and other audit rows
        // are not refused by it.
        exec("CREATE TRIGGER refus BEFORE INSERT ON ORVI_DROIT_MOUCHARD WHEN NEW.DMOU_OPERATION = 'AJOUTER' "
             "BEGIN SELECT RAISE(ABORT, 'refusé'); END");
    }
};

} // namespace

TEST_F(CarryTest, PreviewCountsEachScopeAndWritesNothing)
{
    carry_cases::previewCountsEachScopeAndWritesNothing(*this);
}

TEST_F(CarryTest, CarryKeepsOrReplacesDifferingRecordsAndAuditsEachChange)
{
    carry_cases::carryKeepsOrReplacesDifferingRecordsAndAuditsEachChange(*this);
}

TEST_F(CarryTest, TwoHabilitationsMappingToOneGiveOneRecordWithTheMostGenerousRights)
{
    carry_cases::twoHabilitationsMappingToOneGiveOneRecordWithTheMostGenerousRights(*this);
}

TEST_F(CarryTest, EveryRefusalWritesNothing) { carry_cases::everyRefusalWritesNothing(*this); }

TEST_F(CarryTest, AFailureHalfWayLeavesTheDatabaseUntouched)
{
    carry_cases::aFailureHalfWayLeavesTheDatabaseUntouched(*this);
}
