/*
 * Tests login authorisation and the connection lock rows of a client. The fixture seeds logins in
 * several cases, two case forms of one login, individuals and their accounts. It then connects the
 * application to the base and loads the agent's and client's nibs. Authorisation returns a login
 * key or a refusal constant and fills the agent's account list. Connection opens a lock row and
 * disconnection closes it.
 */
#include "services/UtilAgent.h"
#include "services/UtilClient.h"

#include "databus/ZELDataBusOC.h"
#include "platform/appkit/Host.h"
#include "platform/appkit/Nib.h"
#include "platform/eo/EODisplayGroup.h"
#include "support/DevadaTestBundle.h"
#include "support/ScriptedPresenterScope.h"

namespace {

class ServicesTest : public ::testing::Test {
protected:
    ServicesTest()
    {
        login("dupont", "O");
        login("MARTIN", "O");
        login("Mixte", "O");
        login("inactif", "N");
        // Rows written before logins were unique whatever their case: both forms of one login.
        bundle.exec("DROP INDEX ORVI_DROIT_LOGIN_LOGIN_NOCASE");
        login("double", "O");
        login("DOUBLE", "O");
        bundle.exec(
            "INSERT INTO ORVI_INDIVIDU (PERS_ID, NOM_USUEL, PRENOM) VALUES (10, 'DUPONT', 'Jean'), (11, 'DUPONT', 'Paul')");
        bundle.exec(
            "INSERT INTO ORVI_COMPTE (CPT_ORDRE, PERS_ID, CPT_LOGIN) VALUES (1, 10, 'dupont'), (2, 11, 'DUPONT'), (3, 11, 'autre')");
        app = std::make_unique<ZELApplicationOC>();
        app->initAccesBase();
        EXPECT_TRUE(appkit::loadNibNamed("UtilAgent", &agent));
        EXPECT_TRUE(appkit::loadNibNamed("UtilClient", &client));
    }
    void login(const QString &l, const QString &valide)
    {
        bundle.exec(QStringLiteral("INSERT INTO ORVI_DROIT_LOGIN (DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM, DLOG_VALIDE) "
                                   "VALUES ('%1', 'NOM', 'Prenom', '%2')")
                        .arg(l, valide));
    }
    int keyOf(const QString &l)
    {
        return bundle.value(QStringLiteral("SELECT DLOG_KEY FROM ORVI_DROIT_LOGIN WHERE DLOG_LOGIN = '%1'").arg(l))
            .toInt();
    }
    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope alerts;
    std::unique_ptr<ZELApplicationOC> app;
    UtilAgent agent;
    UtilClient client;
};

TEST_F(ServicesTest, AuthorisationAnswersTheAgentOrARefusal)
{
    // No identity passes before an authorisation has filled the accounts.
    EXPECT_FALSE(agent.verifierIdentite(10)); // nothing checked yet

    // "Dupont" finds the lower-case row, and "martin" finds MARTIN; a row stored as "Mixte" is
    // found by neither form.
    EXPECT_EQ(agent.verifierAutorisation("Dupont"), keyOf("dupont"));
    EXPECT_EQ(agent.comptes()->displayedObjects().size(), 2); // dupont and DUPONT accounts
    EXPECT_TRUE(agent.verifierIdentite(10));
    // The person id is also accepted as text.
    EXPECT_TRUE(agent.verifierIdentite(QVariant("11")));
    EXPECT_FALSE(agent.verifierIdentite(12));

    EXPECT_EQ(agent.verifierAutorisation("martin"), keyOf("MARTIN")); // upper-case row
    EXPECT_EQ(agent.verifierAutorisation("personne"), UtilAgent::kAucunLogin);
    EXPECT_EQ(agent.verifierAutorisation("mixte"), UtilAgent::kAucunLogin); // stored in mixed case
    // An invalid login is refused whichever case matched.
    EXPECT_EQ(agent.verifierAutorisation("inactif"), UtilAgent::kAucunLogin);

    // Two rows: refused, and the accounts of the last success are kept.
    EXPECT_EQ(agent.verifierAutorisation("dupont"), keyOf("dupont"));
    // A second matching row gives kPlusieursLogins, and the account list still holds dupont's two
    // accounts.
    EXPECT_EQ(agent.verifierAutorisation("double"), UtilAgent::kPlusieursLogins);
    EXPECT_EQ(agent.comptes()->displayedObjects().size(), 2);
}

TEST_F(ServicesTest, ClientConnectionRowOpenedAndClosed)
{
    const int agentKey = keyOf("dupont");
    const QString host = appkit::Host::currentHost().name();
    // Connecting opens a lock row for the agent with no end time. Its client column holds the
    // client's text form.
    ASSERT_TRUE(client.connectionAuServeur(agentKey, host, "DEVADA"));
    EXPECT_EQ(bundle
                  .value(QStringLiteral("SELECT count(*) FROM ORVI_DROIT_LOCK WHERE DLOG_KEY = %1 AND DLOK_FIN IS NULL")
                             .arg(agentKey))
                  .toInt(),
              1);
    EXPECT_TRUE(bundle.value("SELECT DLOK_CLIENT FROM ORVI_DROIT_LOCK").toString().startsWith("<UtilClient: 0x"));
    // Disconnecting sets the end time of that row.
    ASSERT_TRUE(client.deconnectionDuServeur(agentKey, host, "DEVADA"));
    EXPECT_EQ(bundle.value(QStringLiteral("SELECT count(*) FROM ORVI_DROIT_LOCK WHERE DLOK_FIN IS NOT NULL")).toInt(),
              1);
}

TEST_F(ServicesTest, FailingRegistrationAnswersNoAfterThePanel)
{
    // Without the lock table the insert fails: one error panel, then a false answer.
    bundle.exec("DROP TABLE ORVI_DROIT_LOCK");
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
    EXPECT_FALSE(client.connectionAuServeur(0, "poste", "DEVADA"));
    EXPECT_EQ(alerts.presenter.alerts().size(), 1);
}

} // namespace
