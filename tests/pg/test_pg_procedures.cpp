// The stored procedures as PostgreSQL functions: the same refusals as on SQLite, the main
// paths, and what two desks calling them at the same time must get.
#include "PgFixture.h"

#include "db/ProcedureCases.h"
#include "platform/foundation/Exception.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <barrier>
#include <thread>

namespace {

using procedure_cases::kBlue;
using procedure_cases::kGreen;
using procedure_cases::kRed;
using procedure_cases::Refusal;
using Rows = QList<QVariantList>;

// Colour that pLmdUpdDpreference puts in a position the stored colour list lacks, as the last call
// in PreferenceListsStayInStep shows; it is also passed explicitly when login 0 gets its first
// preference.
const QString kDefaultColour = QStringLiteral("0.08235294+0.36862746+0.78431374");

} // namespace

TEST_F(PgTest, EveryRefusalRaisesADatabaseMessageAndWritesNothing)
{
    // The loop relies on each refusal starting from this same loaded fixture, and the snapshot
    // taken before each call proves that nothing was written.
    loadFixture();
    for (const Refusal &r : procedure_cases::refusals()) {
        SCOPED_TRACE(r.label);
        const QString before = snapshot();
        try {
            call(QString::fromLatin1(r.procedure), r.args);
            ADD_FAILURE() << "accepted";
        } catch (const foundation::Exception &e) {
            // The reason must start with "DEV-", the five-digit code and ": ". That is 4 + 5 + 2 =
            // 11 characters, which is why the message is taken from index 11 onward.
            EXPECT_TRUE(e.reason().startsWith(QStringLiteral("DEV-%1: ").arg(r.code))) << e.reason().toStdString();
            const QString message = e.reason().mid(11);
            EXPECT_FALSE(message.isEmpty());
            // Splitting on "ORA" leaves the whole message as its first part only when "ORA" does
            // not occur in it at all, so no server-side error text may leak into the refusal.
            EXPECT_EQ(message.split(QStringLiteral("ORA")).first(), message) << e.reason().toStdString();
        }
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(PgTest, AnErrorOfTheServerInsideAProcedureIsReportedAsDev20099)
{
    loadFixture();
    // A right value outside A/I is refused by the table, not by the procedure's own checks.
    QSqlQuery q(db);
    // The added check constraint makes the server itself reject the hostname "interdit". The
    // insert then fails inside the procedure's own statement rather than in one of its checks.
    ASSERT_TRUE(q.exec("ALTER TABLE ORVI_DROIT_LOCK ADD CHECK (DLOK_HOSTNAME <> 'interdit')"));
    try {
        call("pLmdInsDlock",
             {{"dlokkey", 0}, {"dlogkey", 3}, {"dlokapplication", "DEVADA"}, {"dlokhostname", "interdit"}});
        ADD_FAILURE() << "accepted";
    } catch (const foundation::Exception &e) {
        // A failure raised by the server, not by the procedure, is wrapped under the fixed code
        // 20099 with this French prefix.
        EXPECT_TRUE(e.reason().startsWith("DEV-20099: Erreur de la base de données : ")) << e.reason().toStdString();
    }
    // The failed insert leaves no row behind.
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOCK"), 0);
}

TEST_F(PgTest, LoginsAreAddedWithANewKeyChangedAndDeletedWithTheirRights)
{
    loadFixture();
    // A key of 0 asks for a new key. The login is stored trimmed ("lefevre"), and the empty first
    // name is stored as NULL, as the row check below reads.
    const QVariantMap out = call(
        "pLmdInsDlogin",
        {{"dlogkey", 0}, {"dloglogin", " lefevre "}, {"dlognom", "LEFÈVRE"}, {"dlogprenom", ""}, {"dlogvalide", "N"}});
    const int key = out.value("dlogkey").toInt();
    EXPECT_GT(key, 6);
    EXPECT_EQ(rows(QStringLiteral("SELECT DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM IS NULL, DLOG_VALIDE FROM ORVI_DROIT_LOGIN "
                                  "WHERE DLOG_KEY = %1")
                       .arg(key)),
              (Rows{{"lefevre", "LEFÈVRE", true, "N"}}));
    // The update is called by its uppercase underscored name, with the key passed as text. Only
    // DLOG_VALIDE is given, and only that column is read back.
    call("P_LMD_UPD_DLOGIN", {{"dlogkey", QString::number(key)}, {"dlogvalide", "O"}});
    EXPECT_EQ(value(QStringLiteral("SELECT DLOG_VALIDE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = %1").arg(key)), "O");
    // A key is never given twice.
    call("pLmdDelDlogin", {{"dlogkey", key}});
    // The deleted key is not reused: the next insert gets a larger one.
    EXPECT_GT(call("pLmdInsDlogin", {{"dloglogin", "lefevre"}, {"dlogvalide", "O"}}).value("dlogkey").toInt(), key);

    // Deleting login 3 cascades to its diplome and preference rows, while login 5's rights stay.
    call("pLmdDelDlogin", {{"dlogkey", 3}});
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_DIPLOME WHERE DLOG_KEY = 3"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_PREFERENCE WHERE DLOG_KEY = 3"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_DIPLOME WHERE DLOG_KEY = 5"), 1);
}

TEST_F(PgTest, AssignmentCreatesOnlyMissingRecordsAndAuditsThem)
{
    loadFixture();
    const Rows existing = rows("SELECT * FROM ORVI_DROIT_DIPLOME ORDER BY DDIP_KEY");
    // Lists are '$'-separated and end with "$$". Habilitations 7, 8 and 7 (a duplicate) crossed
    // with logins 3 and 5 give at most four distinct pairs, and only one of them is expected to be
    // missing from the fixture.
    call(
        "pLmdTrmntDdiplome",
        {{"fhabchaine", "7$8$7$$"}, {"dlogchaine", "3$5$$"}, {"dmouqui", 6}, {"dmouapp", "DEVADA"}, {"fannkey", 2024}});
    const Rows after = rows("SELECT * FROM ORVI_DROIT_DIPLOME ORDER BY DDIP_KEY");
    ASSERT_EQ(after.size(), existing.size() + 1);
    // Existing records keep their keys and values; the new record sorts last because it takes the
    // highest DDIP_KEY.
    EXPECT_EQ(after.mid(0, existing.size()), existing);
    const QVariantList created = after.last();
    // Columns 1 to 3 of the new row hold login 5, habilitation 7 and year 2024. Columns 4 to 12
    // are all set to "I".
    EXPECT_EQ(created.mid(1, 3), (QVariantList{5, 7, 2024}));
    for (int r = 4; r < 13; ++r)
        EXPECT_EQ(created[r].toString(), "I");
    // The audit row carries dmouqui (6) as DLOG_KEY and the new record's key as text.
    EXPECT_EQ(rows("SELECT DLOG_KEY, DMOU_APPLICATION, DMOU_OPERATION, DMOU_TABLE, DMOU_ENREGISTREMENT "
                   "FROM ORVI_DROIT_MOUCHARD"),
              (Rows{{6, "DEVADA", "AJOUTER", "ORVI_DROIT_DIPLOME", created[0].toString()}}));
    const QString snap = snapshot();
    // With every pair already present, the call creates no record and writes no audit row.
    call("pLmdTrmntDdiplome",
         {{"fhabchaine", "7$8$$"}, {"dlogchaine", "3$5$$"}, {"dmouqui", 6}, {"dmouapp", "DEVADA"}, {"fannkey", 2024}});
    EXPECT_EQ(snapshot(), snap);

    // Each key in ddipchaine is deleted and audited separately, in list order, under the login
    // given as dmouqui.
    call("pLmdDelDdiplome", {{"ddipchaine", "12$15$"}, {"dmouqui", 3}, {"dmouapp", "DEVADA"}});
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY IN (12, 15)"), 0);
    EXPECT_EQ(rows("SELECT DLOG_KEY, DMOU_OPERATION, DMOU_ENREGISTREMENT FROM ORVI_DROIT_MOUCHARD "
                   "WHERE DMOU_OPERATION = 'SUPPRIMER' ORDER BY DMOU_KEY"),
              (Rows{{3, "SUPPRIMER", "12"}, {3, "SUPPRIMER", "15"}}));
}

TEST_F(PgTest, PreferenceListsStayInStep)
{
    loadFixture();
    // FVOC_CODES and FVOC_COULEURS are parallel '<'-joined lists: the n-th colour belongs to the
    // n-th code.
    const QString lists = QStringLiteral(
        "SELECT FVOC_CODES, FVOC_COULEURS FROM ORVI_DROIT_PREFERENCE WHERE DLOG_KEY = %1");
    call("pLmdUpdDpreference", {{"dlogkey", 3}, {"fvoccode", "PRO"}, {"fvoccouleur", kBlue}});
    EXPECT_EQ(rows(lists.arg(3)), (Rows{{"REC<PRO", kRed + "<" + kBlue}}));
    // An existing code has its colour replaced in place. Here REC stays first and only its colour
    // changes.
    call("pLmdUpdDpreference", {{"dlogkey", 3}, {"fvoccode", "REC"}, {"fvoccouleur", kGreen}});
    EXPECT_EQ(rows(lists.arg(3)), (Rows{{"REC<PRO", kGreen + "<" + kBlue}}));
    // A login with no preference row gets a new row holding just this code and colour.
    call("pLmdUpdDpreference", {{"dlogkey", 0}, {"fvoccode", "PRO"}, {"fvoccouleur", kDefaultColour}});
    EXPECT_EQ(rows(lists.arg(0)), (Rows{{"PRO", kDefaultColour}}));
    QSqlQuery q(db);
    // This row has three codes but four colours, to see how the procedure treats a longer colour
    // list.
    ASSERT_TRUE(q.exec("INSERT INTO ORVI_DROIT_PREFERENCE VALUES (5, 'REC<PRO<ANC', '" + kRed + "<" + kRed + "<" + kRed
                       + "<" + kRed + "')"));
    call("pLmdUpdDpreference", {{"dlogkey", 5}, {"fvoccode", "ANC"}, {"fvoccouleur", kBlue}});
    // Updating ANC sets the third colour and drops the extra fourth, bringing the colours back to
    // one per code.
    EXPECT_EQ(rows(lists.arg(5)), (Rows{{"REC<PRO<ANC", kRed + "<" + kRed + "<" + kBlue}}));
    // With only one colour left for three codes, the next update must pad the list.
    ASSERT_TRUE(q.exec("UPDATE ORVI_DROIT_PREFERENCE SET FVOC_COULEURS = '" + kRed + "' WHERE DLOG_KEY = 5"));
    call("pLmdUpdDpreference", {{"dlogkey", 5}, {"fvoccode", "ANC"}, {"fvoccouleur", kBlue}});
    // The missing second colour is filled with kDefaultColour, and the third, ANC's, takes the
    // given blue.
    EXPECT_EQ(rows(lists.arg(5)), (Rows{{"REC<PRO<ANC", kRed + "<" + kDefaultColour + "<" + kBlue}}));
}

TEST_F(PgTest, AuditAndConnectionRowsTakeTheirOwnKeys)
{
    loadFixture();
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 30, 12, 700));
    const QVariantMap audit = {{"dmoukey", 0},
                               {"dlogkey", 0},
                               {"dmouapplication", "DEVADA"},
                               {"dmouoperation", "AJOUTER"},
                               {"dmoutable", "ORVI_DROIT_LOGIN"},
                               {"dmouenregistrement", "42"},
                               {"dmouquand", when}};
    // A key of 0 draws a new key, so two calls with the same map get consecutive keys.
    const int first = call("pLmdInsDmouchard", audit).value("dmoukey").toInt();
    EXPECT_EQ(call("pLmdInsDmouchard", audit).value("dmoukey").toInt(), first + 1);
    // The desk's wall-clock time, to the second.
    EXPECT_EQ(rows(QStringLiteral("SELECT DLOG_KEY, DMOU_OPERATION, DMOU_ENREGISTREMENT, "
                                  "to_char(DMOU_QUAND, 'YYYY-MM-DD\"T\"HH24:MI:SS') FROM ORVI_DROIT_MOUCHARD "
                                  "WHERE DMOU_KEY = %1")
                       .arg(first)),
              (Rows{{0, "AJOUTER", "42", "2024-03-05T14:30:12"}}));

    const QVariantMap open = {{"dlokkey", 0},
                              {"dlogkey", 0},
                              {"dlokapplication", "DEVADA"},
                              {"dlokhostname", "poste-12"},
                              {"dlokclient", QString(300, QLatin1Char('c'))}};
    // Two identical connection rows get two distinct keys, a and b.
    const int a = call("pLmdInsDlock", open).value("dlokkey").toInt();
    const int b = call("pLmdInsDlock", open).value("dlokkey").toInt();
    // The 300-character client text is stored cut to 200 characters.
    EXPECT_EQ(count(QStringLiteral("SELECT length(DLOK_CLIENT) FROM ORVI_DROIT_LOCK WHERE DLOK_KEY = %1").arg(a)), 200);
    const QVariantMap close = {{"dlogkey", 0}, {"dlokapplication", "DEVADA"}, {"dlokhostname", "poste-12"}};
    // The first close sets DLOK_FIN only on the latest open row, b, leaving a open.
    call("pLmdUpdDlock", close);
    EXPECT_EQ(rows("SELECT DLOK_KEY FROM ORVI_DROIT_LOCK WHERE DLOK_FIN IS NOT NULL"), (Rows{{b}}));
    call("pLmdUpdDlock", close);
    const QString snap = snapshot();
    // The third close is compared with the snapshot taken after the second: it must neither throw
    // nor write anything.
    EXPECT_NO_THROW(call("pLmdUpdDlock", close));
    EXPECT_EQ(snapshot(), snap);
}

// Two desks assign overlapping (login, habilitation) pairs at the same moment, in opposite
// orders, round after round: every call succeeds (or waits), and each pair has exactly one
// record and one audit row.
TEST_F(PgTest, ConcurrentAssignmentsCreateEachRecordOnce)
{
    loadFixture();
    QSqlQuery q(db);
    // The diplome table is emptied so that every pair in the rounds below is new.
    ASSERT_TRUE(q.exec("DELETE FROM ORVI_DROIT_DIPLOME"));
    // This adds 100 specialisations (keys 2000 to 2099) and their habilitations 100 to 199 for
    // 2024, so each round can use 20 habilitations nobody has assigned yet.
    ASSERT_TRUE(q.exec("INSERT INTO ORVI_FORMATION_SPECIALISATION SELECT 2000 + n, 1, 'Parcours ' || n "
                       "FROM generate_series(0, 99) n"));
    ASSERT_TRUE(q.exec("INSERT INTO ORVI_FORMATION_HABILITATION SELECT 100 + n, 2000 + n, 2024, 1, 'O', 'H' "
                       "FROM generate_series(0, 99) n"));
    constexpr int kRounds = 5;
    // Both desks meet at this barrier at the start of every round, so their calls overlap.
    std::barrier start(2);
    std::atomic<int> failures{0};
    QStringList messages[2];
    auto desk = [&](int d) {
        // Each thread opens its own connection, because a QSqlDatabase connection is only usable
        // in the thread that created it.
        QSqlDatabase c = pgtest::connect(database);
        for (int round = 0; round < kRounds; ++round) {
            QStringList habs;
            for (int i = 0; i < 20; ++i)
                habs << QString::number(100 + 20 * round + (d == 0 ? i : 19 - i));
            start.arrive_and_wait();
            try {
                callOn(c, "pLmdTrmntDdiplome",
                       {{"fhabchaine", habs.join("$") + "$$"},
                        {"dlogchaine", d == 0 ? "3$5$$" : "5$3$$"},
                        {"dmouqui", d},
                        {"dmouapp", "DEVADA"},
                        {"fannkey", 2024}});
            } catch (const foundation::Exception &e) {
                // The failure count is atomic because both threads write it. The messages go to
                // each desk's own list.
                ++failures;
                messages[d] << e.reason();
            }
        }
        const QString name = c.connectionName();
        // The connection is closed and its handle released before removeDatabase; otherwise Qt
        // reports that the connection is still in use.
        c.close();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    };
    std::thread first(desk, 0), second(desk, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0) << messages[0].join("\n").toStdString() << messages[1].join("\n").toStdString();
    // Each round gives 20 habilitations × 2 logins = 40 pairs, so 5 rounds give 200. Both the
    // distinct-pair count and the total row count must equal 200, so no pair was created twice.
    EXPECT_EQ(count("SELECT count(DISTINCT (DLOG_KEY, FHAB_KEY)) FROM ORVI_DROIT_DIPLOME"), 2 * 20 * kRounds);
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_DIPLOME"), 2 * 20 * kRounds);
    // Every record must be matched by an audit row, and the total of 200 audit rows leaves none to
    // spare.
    EXPECT_EQ(count("SELECT count(DISTINCT DMOU_ENREGISTREMENT) FROM ORVI_DROIT_MOUCHARD m "
                    "JOIN ORVI_DROIT_DIPLOME d ON d.DDIP_KEY::text = m.DMOU_ENREGISTREMENT"),
              2 * 20 * kRounds);
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_MOUCHARD"), 2 * 20 * kRounds);
}

// Two desks add the same login in different case at the same moment: one gets the key, the
// other the usual refusal, never a raw constraint error.
TEST_F(PgTest, ConcurrentInsertsOfOneLoginGiveOneRowAndOneRefusal)
{
    loadFixture();
    QSqlDatabase a = otherConnection();
    // The first desk's insert stays inside this open transaction, so its row is not yet visible to
    // other connections.
    ASSERT_TRUE(a.transaction());
    callOn(a, "pLmdInsDlogin", {{"dloglogin", "durand2"}, {"dlogvalide", "O"}}, false);
    QString refusal;
    std::thread second([&] {
        QSqlDatabase b = pgtest::connect(database);
        try {
            // The same login in another case is expected to be refused once the first row is
            // committed.
            callOn(b, "pLmdInsDlogin", {{"dloglogin", "DURAND2"}, {"dlogvalide", "O"}});
        } catch (const foundation::Exception &e) {
            refusal = e.reason();
        }
        const QString name = b.connectionName();
        b.close();
        b = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    });
    // The second insert waits for the first transaction, then meets its row.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The 300 ms pause above gives the second insert time to reach its wait before the commit
    // releases it.
    ASSERT_TRUE(a.commit());
    second.join();
    EXPECT_TRUE(refusal.startsWith("DEV-20002: ")) << refusal.toStdString();
    // Counting on lower(DLOG_LOGIN) shows that the two spellings left exactly one row.
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOGIN WHERE lower(DLOG_LOGIN) = 'durand2'"), 1);
}
