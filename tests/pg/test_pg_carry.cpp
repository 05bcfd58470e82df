// Carrying a year's rights forward to the following year, as PostgreSQL functions: the same
// cases as on SQLite.
#include "PgFixture.h"

#include "db/CarryCases.h"
#include "platform/foundation/Exception.h"

#include <QSqlError>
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

class PgCarryTest : public PgTest {
protected:
    void exec(const QString &sql)
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << "\n" << q.lastError().text().toStdString();
    }
    void loadCarryFixture()
    {
        loadFixture();
        for (const QString &s : carry_cases::statements())
            exec(s);
        exec(QStringLiteral("SELECT devada_sync_keys()"));
    }
    // An empty database for the next case of a table.
    void emptyTables()
    {
        exec(
            QStringLiteral("TRUNCATE ORVI_DROIT_MOUCHARD, ORVI_DROIT_DIPLOME, ORVI_DROIT_PREFERENCE, ORVI_DROIT_LOGIN, "
                           "ORVI_HABILITATION_ARBRE, ORVI_FORMATION_HABILITATION, ORVI_FORMATION_SPECIALISATION, "
                           "ORVI_FORMATION_DIPLOME, ORVI_FORMATION_GRADE, ORVI_FORMATION_DOMAINE, "
                           "ORVI_FORMATION_VOCATION, ORVI_FORMATION_ANNEE, MERIS.MERIS_PARAMETRES CASCADE"));
    }
};

} // namespace

TEST_F(PgCarryTest, PreviewCountsEachScopeAndWritesNothing)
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

TEST_F(PgCarryTest, CarryKeepsOrReplacesDifferingRecordsAndAuditsEachChange)
{
    for (const char *replace : {"N", "O"}) {
        SCOPED_TRACE(replace);
        emptyTables();
        loadCarryFixture();
        const QVariantMap args = carry_cases::previews().first().args;
        const QVariantMap preview = call("pLmdApercuReconduction", args);
        const QVariantMap out = call("pLmdReconduireDdiplome", carryArgs(args, replace));
        EXPECT_EQ(out, preview);
        EXPECT_EQ(rows(kRecords2025), carry_cases::recordsAfter(replace[0] == 'O'));
        const QVariant created = value("SELECT DDIP_KEY FROM ORVI_DROIT_DIPLOME WHERE DLOG_KEY = 5 AND FHAB_KEY = 21");
        Rows audit = {{3, "DEVADA", "AJOUTER", "ORVI_DROIT_DIPLOME", created.toString()}};
        if (replace[0] == 'O')
            audit.prepend({3, "DEVADA", "MODIFIER", "ORVI_DROIT_DIPLOME", "31"});
        EXPECT_EQ(rows("SELECT DLOG_KEY, DMOU_APPLICATION, DMOU_OPERATION, DMOU_TABLE, DMOU_ENREGISTREMENT "
                       "FROM ORVI_DROIT_MOUCHARD ORDER BY DMOU_KEY"),
                  audit);
        const QString snap = snapshot();
        const QVariantMap again = call("pLmdReconduireDdiplome", carryArgs(args, replace));
        EXPECT_EQ(again.value("nbacreer").toInt(), 0);
        EXPECT_EQ(again.value("nbdifferents").toInt(), replace[0] == 'O' ? 0 : 1);
        EXPECT_EQ(snapshot().toStdString(), snap.toStdString());
    }
}

TEST_F(PgCarryTest, TwoHabilitationsMappingToOneGiveOneRecordWithTheMostGenerousRights)
{
    loadCarryFixture();
    exec("DROP INDEX ORVI_FORMATION_HABILITATION_SPN");
    exec("INSERT INTO ORVI_FORMATION_HABILITATION VALUES (11, 1000, 2024, 1, 'O', 'H')");
    exec("INSERT INTO ORVI_DROIT_DIPLOME VALUES (40, 5, 7, 2024, 'I', 'A', 'I', NULL, NULL, 'I', 'I', 'I', 'I'),"
         " (41, 5, 11, 2024, 'A', 'I', 'I', 'A', NULL, NULL, 'I', 'I', 'I')");
    exec("SELECT devada_sync_keys()");
    const QVariantMap args = {{"fannkey", 2024}, {"dlogchaine", "5$$"}, {"dloginvalides", "N"}};
    EXPECT_EQ(call("pLmdApercuReconduction", args).value("nbacreer").toInt(), 2);
    call("pLmdReconduireDdiplome", carryArgs(args, "N"));
    EXPECT_EQ(rows(kRecords2025 + QStringLiteral(" LIMIT 2 OFFSET 2")),
              (Rows{{5, 20, "A", "A", "I", "A", "", "I", "I", "I", "I"},
                    {5, 21, "I", "I", "I", "I", "I", "I", "I", "I", "I"}}));
}

TEST_F(PgCarryTest, EveryRefusalWritesNothing)
{
    for (const carry_cases::Refusal &r : carry_cases::refusals()) {
        SCOPED_TRACE(r.label);
        emptyTables();
        if (r.withFollowingYear)
            loadCarryFixture();
        else
            loadFixture();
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

TEST_F(PgCarryTest, AFailureHalfWayLeavesTheDatabaseUntouched)
{
    loadCarryFixture();
    exec("ALTER TABLE ORVI_DROIT_MOUCHARD ADD CHECK (DMOU_OPERATION <> 'AJOUTER')");
    const QString before = snapshot();
    EXPECT_THROW(call("pLmdReconduireDdiplome", carryArgs(carry_cases::previews().first().args, "O")),
                 foundation::Exception);
    EXPECT_EQ(snapshot(), before);
}
