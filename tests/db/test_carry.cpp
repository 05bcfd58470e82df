// Carrying a year's rights forward to the following year, on SQLite: the preview for each
// scope, keeping or replacing differing records, the many-to-one rule, refusals and audit.
#include "CarryCases.h"
#include "DbFixture.h"

#include "platform/foundation/Exception.h"

#include <QFile>
#include <QSqlQuery>

namespace {

using Rows = QList<QVariantList>;

// The records of 2025 with an unset right read as "".
const QString kRecords2025 = QStringLiteral(
    "SELECT DLOG_KEY, FHAB_KEY, coalesce(DDIP_STATISTIQUES, ''), coalesce(DDIP_MAQUETTES, ''), coalesce(DDIP_IPEDAGOGIQUES, ''), "
    "coalesce(DDIP_GROUPES, ''), coalesce(DDIP_EXAMENS, ''), coalesce(DDIP_EDT, ''), "
    "coalesce(DDIP_BILAN, ''), coalesce(DDIP_CHARGES, ''), coalesce(DDIP_COMPLEMENTS, '') "
    "FROM ORVI_DROIT_DIPLOME WHERE FANN_KEY = 2025 ORDER BY DLOG_KEY, FHAB_KEY");

QVariantMap carryArgs(QVariantMap args, const char *replace)
{
    args.insert("dremplacer", replace);
    args.insert("dmouqui", 3);
    args.insert("dmouapp", "DEVADA");
    return args;
}

class CarryTest : public DbTest {
protected:
    // A fresh database for the next case of a table.
    void restart()
    {
        TearDown();
        QFile::remove(file);
        SetUp();
    }
    void loadCarryFixture()
    {
        loadFixture();
        QSqlQuery q(db);
        for (const QString &s : carry_cases::statements())
            ASSERT_TRUE(q.exec(s)) << s.toStdString();
    }
};

} // namespace

TEST_F(CarryTest, PreviewCountsEachScopeAndWritesNothing)
{
    loadCarryFixture();
    const QString before = snapshot();
    for (const carry_cases::Preview &p : carry_cases::previews()) {
        SCOPED_TRACE(p.label);
        const QVariantMap out = call("pLmdApercuReconduction", p.args);
        EXPECT_EQ(out.value("nbacreer").toInt(), p.aCreer);
        EXPECT_EQ(out.value("nbidentiques").toInt(), p.identiques);
        EXPECT_EQ(out.value("nbdifferents").toInt(), p.differents);
        EXPECT_EQ(out.value("nbsanssuite").toInt(), p.sansSuite);
        EXPECT_EQ(out.value("nbinvalides").toInt(), p.invalides);
        EXPECT_EQ(out.value("fhabsanssuite").toString(), QString::fromLatin1(p.habilitationsSansSuite));
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(CarryTest, CarryKeepsOrReplacesDifferingRecordsAndAuditsEachChange)
{
    for (const char *replace : {"N", "O"}) {
        SCOPED_TRACE(replace);
        restart();
        loadCarryFixture();
        const QVariantMap preview = call("pLmdApercuReconduction", carry_cases::previews().first().args);
        const QVariantMap out = call("pLmdReconduireDdiplome",
                                     carryArgs(carry_cases::previews().first().args, replace));
        EXPECT_EQ(out, preview); // the counts as they were before the carry
        EXPECT_EQ(rows(kRecords2025), carry_cases::recordsAfter(replace[0] == 'O'));
        const QVariant created = value("SELECT DDIP_KEY FROM ORVI_DROIT_DIPLOME WHERE DLOG_KEY = 5 AND FHAB_KEY = 21");
        Rows audit = {{3, "DEVADA", "AJOUTER", "ORVI_DROIT_DIPLOME", created.toString()}};
        if (replace[0] == 'O')
            audit.prepend({3, "DEVADA", "MODIFIER", "ORVI_DROIT_DIPLOME", "31"});
        EXPECT_EQ(rows("SELECT DLOG_KEY, DMOU_APPLICATION, DMOU_OPERATION, DMOU_TABLE, DMOU_ENREGISTREMENT "
                       "FROM ORVI_DROIT_MOUCHARD ORDER BY DMOU_KEY"),
                  audit);
        // Carrying again finds everything in place and writes nothing.
        const QString snap = snapshot();
        const QVariantMap again = call("pLmdReconduireDdiplome",
                                       carryArgs(carry_cases::previews().first().args, replace));
        EXPECT_EQ(again.value("nbacreer").toInt(), 0);
        EXPECT_EQ(again.value("nbdifferents").toInt(), replace[0] == 'O' ? 0 : 1);
        EXPECT_EQ(snapshot().toStdString(), snap.toStdString());
    }
}

// Without the index that forbids it, two habilitations of 2024 (7 and 11) share specialisation
// and level: login 5's one record on their follower 20 takes the most generous value of each right.
TEST_F(CarryTest, TwoHabilitationsMappingToOneGiveOneRecordWithTheMostGenerousRights)
{
    loadCarryFixture();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("DROP INDEX ORVI_FORMATION_HABILITATION_SPN"));
    ASSERT_TRUE(q.exec("INSERT INTO ORVI_FORMATION_HABILITATION VALUES (11, 1000, 2024, 1, 'O', 'H')"));
    ASSERT_TRUE(
        q.exec("INSERT INTO ORVI_DROIT_DIPLOME VALUES (40, 5, 7, 2024, 'I', 'A', 'I', NULL, NULL, 'I', 'I', 'I', 'I'),"
               " (41, 5, 11, 2024, 'A', 'I', 'I', 'A', NULL, NULL, 'I', 'I', 'I')"));
    const QVariantMap args = {{"fannkey", 2024}, {"dlogchaine", "5$$"}, {"dloginvalides", "N"}};
    EXPECT_EQ(call("pLmdApercuReconduction", args).value("nbacreer").toInt(), 2);
    call("pLmdReconduireDdiplome", carryArgs(args, "N"));
    EXPECT_EQ(rows(kRecords2025 + QStringLiteral(" LIMIT 2 OFFSET 2")),
              (Rows{{5, 20, "A", "A", "I", "A", "", "I", "I", "I", "I"},
                    {5, 21, "I", "I", "I", "I", "I", "I", "I", "I", "I"}}));
}

TEST_F(CarryTest, EveryRefusalWritesNothing)
{
    for (const carry_cases::Refusal &r : carry_cases::refusals()) {
        SCOPED_TRACE(r.label);
        restart();
        loadFixture();
        if (r.withFollowingYear) {
            QSqlQuery q(db);
            for (const QString &s : carry_cases::statements())
                ASSERT_TRUE(q.exec(s));
        }
        const QString before = snapshot();
        for (const char *procedure : {"pLmdApercuReconduction", "pLmdReconduireDdiplome"}) {
            try {
                call(QString::fromLatin1(procedure), carryArgs(r.args, "O"));
                ADD_FAILURE() << procedure << " accepted";
            } catch (const foundation::Exception &e) {
                EXPECT_TRUE(e.reason().startsWith(QStringLiteral("DEV-%1: ").arg(r.code))) << e.reason().toStdString();
            }
        }
        EXPECT_EQ(snapshot(), before);
    }
}

// A failure after the carry has replaced and created records (the audit of creations refused
// by a trigger) leaves the database as it was.
TEST_F(CarryTest, AFailureHalfWayLeavesTheDatabaseUntouched)
{
    loadCarryFixture();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("CREATE TRIGGER refus BEFORE INSERT ON ORVI_DROIT_MOUCHARD WHEN NEW.DMOU_OPERATION = 'AJOUTER' "
                       "BEGIN SELECT RAISE(ABORT, 'refusé'); END"));
    const QString before = snapshot();
    EXPECT_THROW(call("pLmdReconduireDdiplome", carryArgs(carry_cases::previews().first().args, "O")),
                 foundation::Exception);
    EXPECT_EQ(snapshot(), before);
}
