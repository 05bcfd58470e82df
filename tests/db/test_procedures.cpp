// The nine stored procedures, driven through the adaptor's registry on a fresh database.
#include "DbFixture.h"
#include "ProcedureCases.h"

#include "platform/eo/EOSQLiteProcedures.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace {

using Args = QVariantMap;
using procedure_cases::kBlue;
using procedure_cases::kGreen;
using procedure_cases::kRed;
using procedure_cases::Refusal;

} // namespace

TEST_F(DbTest, EveryRefusalRaisesADatabaseMessageAndWritesNothing)
{
    loadFixture();
    // Each refusal names a procedure, its arguments, the expected DEV code and a label for the
    // trace.
    for (const Refusal &r : procedure_cases::refusals()) {
        SCOPED_TRACE(r.label);
        // The whole-database snapshot taken before the call must equal the one taken after,
        // whether the call threw or not.
        const QString before = snapshot();
        try {
            call(QString::fromLatin1(r.procedure), r.args);
            ADD_FAILURE() << "accepted";
        } catch (const foundation::Exception &e) {
            EXPECT_EQ(e.name(), foundation::kDatabaseException);
            EXPECT_TRUE(e.reason().startsWith(QStringLiteral("DEV-%1: ").arg(r.code))) << e.reason().toStdString();
            // The data bus keeps what follows the first 11 characters, up to the next "ORA".
            const QString message = e.reason().mid(11);
            EXPECT_FALSE(message.isEmpty());
            // The first split part equals the whole message only when it contains no "ORA", so the
            // data bus would keep the full message.
            EXPECT_EQ(message.split(QStringLiteral("ORA")).first(), message) << e.reason().toStdString();
        }
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(DbTest, ARefusedProcedureKeepsWhatTheCallerWroteBeforeInTheTransaction)
{
    loadFixture();
    ASSERT_TRUE(db.transaction());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("INSERT INTO MERIS_PARAMETRES (PARAM_KEY, PARAM_VALUE) VALUES ('AVANT', 'oui')"));
    QVariantMap out;
    // sqliteProcedureNamed gives a pointer to the registered procedure, called here on the open
    // transaction. The chain holds 12 and key 999.
    EXPECT_THROW((*eo::sqliteProcedureNamed("pLmdDelDdiplome"))(
                     db, {{"ddipchaine", "12$999$"}, {"dmouqui", 3}, {"dmouapp", "DEVADA"}}, out),
                 foundation::Exception);
    EXPECT_EQ(count("SELECT count(*) FROM MERIS_PARAMETRES WHERE PARAM_KEY = 'AVANT'"), 1);
    // Record 12 is still there, so the refused call removed nothing from its chain. The caller's
    // earlier insert also survives.
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = 12"), 1);
    // A procedure neither commits nor ends the caller's transaction.
    (*eo::sqliteProcedureNamed("pLmdUpdDlogin"))(db, {{"dlogkey", 5}, {"dlogvalide", "N"}}, out);
    // Rolling back removes both the caller's insert and the validity change the procedure made.
    // This shows the procedure committed nothing.
    ASSERT_TRUE(db.rollback());
    EXPECT_EQ(count("SELECT count(*) FROM MERIS_PARAMETRES WHERE PARAM_KEY = 'AVANT'"), 0);
    EXPECT_EQ(value("SELECT DLOG_VALIDE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = 5").toString(), "O");
}

TEST_F(DbTest, LoginInsertAnswersTheNewKeyAndUpdateChangesOnlyTheValidity)
{
    loadFixture();
    const QVariantMap out = call(
        "pLmdInsDlogin",
        {{"dlogkey", 0}, {"dloglogin", "lefevre"}, {"dlognom", "LEFÈVRE"}, {"dlogprenom", ""}, {"dlogvalide", "N"}});
    ASSERT_TRUE(out.contains("dlogkey"));
    const int key = out.value("dlogkey").toInt();
    // The key comes back in the out map under the argument's own name, and it must be above 6.
    EXPECT_GT(key, 6);
    // An empty first name is stored as NULL, so the IS NULL column reads 1.
    EXPECT_EQ(rows(QStringLiteral("SELECT DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM IS NULL, DLOG_VALIDE FROM ORVI_DROIT_LOGIN "
                                  "WHERE DLOG_KEY = %1")
                       .arg(key)),
              (QList<QVariantList>{{"lefevre", "LEFÈVRE", 1, "N"}}));
    // The external name reaches the same procedure.
    call("P_LMD_UPD_DLOGIN", {{"dlogkey", QString::number(key)}, {"dlogvalide", "O"}});
    EXPECT_EQ(value(QStringLiteral("SELECT DLOG_VALIDE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = %1").arg(key)).toString(),
              "O");
    // Keys are never given again after a deletion: audit rows name them.
    call("pLmdDelDlogin", {{"dlogkey", key}});
    const QVariantMap again = call(
        "pLmdInsDlogin",
        {{"dlogkey", 0}, {"dloglogin", "lefevre"}, {"dlognom", "LEFÈVRE"}, {"dlogprenom", "Luc"}, {"dlogvalide", "O"}});
    // After a deletion, a new insert gets a larger key, not the freed one.
    EXPECT_GT(again.value("dlogkey").toInt(), key);
}

TEST_F(DbTest, DeletingALoginLeavesNoOrphanRightsOrPreferences)
{
    loadFixture();
    call("pLmdDelDlogin", {{"dlogkey", 3}});
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = 3"), 0);
    // Both checks cover every record in the table, not only those of login 3.
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_DIPLOME d WHERE NOT EXISTS "
                    "(SELECT 1 FROM ORVI_DROIT_LOGIN l WHERE l.DLOG_KEY = d.DLOG_KEY)"),
              0);
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_PREFERENCE p WHERE NOT EXISTS "
                    "(SELECT 1 FROM ORVI_DROIT_LOGIN l WHERE l.DLOG_KEY = p.DLOG_KEY)"),
              0);
    // Another login's rights stay.
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_DIPLOME WHERE DLOG_KEY = 5"), 1);
}

TEST_F(DbTest, AssignmentCreatesOnlyMissingRecordsAndAuditsThem)
{
    loadFixture();
    const auto existing = rows("SELECT * FROM ORVI_DROIT_DIPLOME ORDER BY DDIP_KEY");
    // Logins 3 and 5 on habilitations 7 and 8 of 2024: only (5, 7) is new; 7 twice counts once.
    call(
        "pLmdTrmntDdiplome",
        {{"fhabchaine", "7$8$7$$"}, {"dlogchaine", "3$5$$"}, {"dmouqui", 6}, {"dmouapp", "DEVADA"}, {"fannkey", 2024}});
    const auto after = rows("SELECT * FROM ORVI_DROIT_DIPLOME ORDER BY DDIP_KEY");
    ASSERT_EQ(after.size(), existing.size() + 1);
    for (qsizetype i = 0; i < existing.size(); ++i)
        EXPECT_EQ(after[i], existing[i]); // existing records keep their values
    const QVariantList created = after.last();
    // Columns 1 to 3 are the login, the habilitation and the year. The nine rights columns that
    // follow, 4 to 12, all start at "I".
    EXPECT_EQ(created.mid(1, 3), (QVariantList{5, 7, 2024}));
    for (int r = 4; r < 13; ++r)
        EXPECT_EQ(created[r].toString(), "I");
    // Exactly one audit row is written. It carries the dmouqui value as its login and the new
    // record's key as text.
    EXPECT_EQ(rows("SELECT DLOG_KEY, DMOU_APPLICATION, DMOU_OPERATION, DMOU_TABLE, DMOU_ENREGISTREMENT "
                   "FROM ORVI_DROIT_MOUCHARD"),
              (QList<QVariantList>{{6, "DEVADA", "AJOUTER", "ORVI_DROIT_DIPLOME", created[0].toString()}}));
    // Running the same assignment again changes nothing.
    const QString snap = snapshot();
    // The second run drops the repeated 7; the snapshot shows no new record and no new audit row.
    call("pLmdTrmntDdiplome",
         {{"fhabchaine", "7$8$$"}, {"dlogchaine", "3$5$$"}, {"dmouqui", 6}, {"dmouapp", "DEVADA"}, {"fannkey", 2024}});
    EXPECT_EQ(snapshot(), snap);
}

TEST_F(DbTest, RightsDeletionRemovesTheChainAndAuditsEachRecord)
{
    loadFixture();
    // Records 12 and 15 go, leaving 16, with one SUPPRIMER audit row per record in chain order.
    call("pLmdDelDdiplome", {{"ddipchaine", "12$15$"}, {"dmouqui", 3}, {"dmouapp", "DEVADA"}});
    EXPECT_EQ(rows("SELECT DDIP_KEY FROM ORVI_DROIT_DIPLOME"), (QList<QVariantList>{{16}}));
    EXPECT_EQ(rows("SELECT DLOG_KEY, DMOU_OPERATION, DMOU_TABLE, DMOU_ENREGISTREMENT FROM ORVI_DROIT_MOUCHARD "
                   "ORDER BY DMOU_KEY"),
              (QList<QVariantList>{{3, "SUPPRIMER", "ORVI_DROIT_DIPLOME", "12"},
                                   {3, "SUPPRIMER", "ORVI_DROIT_DIPLOME", "15"}}));
}

TEST_F(DbTest, PreferenceListsStayInStep)
{
    loadFixture();
    // Codes and colours are '<'-separated lists kept in step by position: the n-th colour belongs
    // to the n-th code.
    const QString lists = QStringLiteral(
        "SELECT FVOC_CODES, FVOC_COULEURS FROM ORVI_DROIT_PREFERENCE WHERE DLOG_KEY = %1");
    // Login 3 starts with only REC in red; a new code is appended with its colour.
    call("pLmdUpdDpreference", {{"dlogkey", 3}, {"fvoccode", "PRO"}, {"fvoccouleur", kBlue}});
    EXPECT_EQ(rows(lists.arg(3)), (QList<QVariantList>{{"REC<PRO", kRed + "<" + kBlue}}));
    // An existing code has its colour replaced in place, and the codes keep their order.
    call("pLmdUpdDpreference", {{"dlogkey", 3}, {"fvoccode", "REC"}, {"fvoccouleur", kGreen}});
    EXPECT_EQ(rows(lists.arg(3)), (QList<QVariantList>{{"REC<PRO", kGreen + "<" + kBlue}}));
    // No record yet: it is created (login 0 holds the preferences used before identification).
    call("pLmdUpdDpreference",
         {{"dlogkey", 0}, {"fvoccode", "PRO"}, {"fvoccouleur", "0.08235294+0.36862746+0.78431374"}});
    EXPECT_EQ(rows(lists.arg(0)), (QList<QVariantList>{{"PRO", "0.08235294+0.36862746+0.78431374"}}));
    // Lists found out of step are padded with the default colour before the change.
    QSqlQuery q(db);
    // This record has three codes but one colour. The missing middle colour becomes the default
    // before ANC's colour is set.
    ASSERT_TRUE(q.exec("INSERT INTO ORVI_DROIT_PREFERENCE VALUES (5, 'REC<PRO<ANC', '" + kRed + "')"));
    call("pLmdUpdDpreference", {{"dlogkey", 5}, {"fvoccode", "ANC"}, {"fvoccouleur", kBlue}});
    EXPECT_EQ(rows(lists.arg(5)),
              (QList<QVariantList>{{"REC<PRO<ANC", kRed + "<0.08235294+0.36862746+0.78431374<" + kBlue}}));
}

TEST_F(DbTest, AuditRowsTakeTheirOwnKeys)
{
    loadFixture();
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 30, 12));
    // dmoukey 0 is ignored: each call takes the next key, here first and first + 1.
    const Args args = {{"dmoukey", 0},
                       {"dlogkey", 0},
                       {"dmouapplication", "DEVADA"},
                       {"dmouoperation", "AJOUTER"},
                       {"dmoutable", "ORVI_DROIT_LOGIN"},
                       {"dmouenregistrement", "42"},
                       {"dmouquand", when}};
    const int first = call("pLmdInsDmouchard", args).value("dmoukey").toInt();
    const int second = call("pLmdInsDmouchard", args).value("dmoukey").toInt();
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);
    // The timestamp is stored as ISO text without a time zone.
    EXPECT_EQ(rows(QStringLiteral("SELECT DLOG_KEY, DMOU_APPLICATION, DMOU_OPERATION, DMOU_TABLE, DMOU_ENREGISTREMENT, "
                                  "DMOU_QUAND FROM ORVI_DROIT_MOUCHARD WHERE DMOU_KEY = %1")
                       .arg(first)),
              (QList<QVariantList>{{0, "DEVADA", "AJOUTER", "ORVI_DROIT_LOGIN", "42", "2024-03-05T14:30:12"}}));
}

TEST_F(DbTest, ClientConnectionIsOpenedThenClosed)
{
    loadFixture();
    const Args open = {{"dlokkey", 0},
                       {"dlogkey", 0},
                       {"dlokapplication", "DEVADA"},
                       {"dlokhostname", "poste-12"},
                       {"dlokclient", "<UtilClient: 0x55d0c0>"}};
    // Two opens from the same login, application and host give two open rows with different keys.
    const int first = call("pLmdInsDlock", open).value("dlokkey").toInt();
    const int second = call("pLmdInsDlock", open).value("dlokkey").toInt();
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOCK WHERE DLOK_FIN IS NULL"), 2);
    const Args close = {{"dlogkey", 0}, {"dlokapplication", "DEVADA"}, {"dlokhostname", "poste-12"}};
    // One close ends only the most recent open row, here second; the next close ends the other.
    call("pLmdUpdDlock", close);
    EXPECT_EQ(rows("SELECT DLOK_KEY FROM ORVI_DROIT_LOCK WHERE DLOK_FIN IS NOT NULL"), (QList<QVariantList>{{second}}));
    call("pLmdUpdDlock", close);
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOCK WHERE DLOK_FIN IS NULL"), 0);
    // Nothing left open: leaving must still succeed, and changes nothing.
    const QString snap = snapshot();
    EXPECT_NO_THROW(call("pLmdUpdDlock", close));
    EXPECT_EQ(snapshot(), snap);
    EXPECT_NE(first, second);
}
