// The panel "Reconduire les droits", opened from the DEVADA menu of the program started on a
// small database: its preview, a refusal that writes nothing, and a confirmed carry.
#include "app/Superviseur.h"
#include "db/CarryCases.h"
#include "db/Database.h"
#include "db/ProcedureCases.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/UserDefaults.h"
#include "screens/UtilReconduction.h"
#include "support/DevadaTestBundle.h"
#include "support/ScriptedPresenterScope.h"

#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>

namespace {

// Every test starts its own program on a fresh database and a fresh defaults file. The members are
// declared before app, so they are constructed before demarrer runs and are destroyed after it.
class ReconductionTest : public ::testing::Test {
protected:
    ReconductionTest() : app(demarrer()) {}

    // The procedure fixture with its following year 2025; the user is login 1, valid.
    std::unique_ptr<Superviseur> demarrer()
    {
        // The user defaults go to a temporary file, so the tests never read or write the real
        // ones.
        foundation::UserDefaults::standardUserDefaults().useFile(defaultsDir.filePath("defaults.ini"));
        for (const QString &s : procedure_cases::fixtureStatements() + carry_cases::statements())
            bundle.exec(s);
        // The login is the operating-system user's name. It is inserted as a valid agent and named
        // in the authorisation parameter, so the started program finds that user connected.
        const QString user = devada::db::operatingSystemUser();
        bundle.exec("INSERT INTO ORVI_DROIT_LOGIN VALUES (1, '" + user + "', 'AGENT', 'Un', 'O')");
        bundle.exec("INSERT INTO MERIS_PARAMETRES (PARAM_KEY, PARAM_VALUE) VALUES ('ORVI_DROITS_AUTORISATION', '" + user
                    + "')");
        auto started = std::make_unique<Superviseur>();
        // The main interface must load before the launch is finished.
        EXPECT_TRUE(started->loadMainNib());
        started->finishLaunching();
        return started;
    }
    // The first value of the query, read as an integer.
    qint64 count(const QString &sql) const { return bundle.value(sql).toLongLong(); }

    QTemporaryDir defaultsDir;
    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope alerts;
    std::unique_ptr<Superviseur> app;
};

} // namespace

TEST_F(ReconductionTest, MenuOpensThePanelWithThePreviewAndNonWritesNothing)
{
    // The panel is opened through the same action as the menu item.
    ASSERT_TRUE(app->tryToPerform("loadReconduction:", nullptr));
    UtilReconduction *panel = app->utilReconduction();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->panel()->isVisible());
    // The fixture's year 2024 is carried to its following year 2025.
    EXPECT_EQ(panel->anneesLabel()->text(), "Droits de l'année 2024/2025 reconduits sur l'année 2025/2026");
    EXPECT_EQ(panel->apercuLabel()->text(),
              "Droits à créer : 1\nDroits déjà identiques : 1\nDroits différents (conservés) : 1\n"
              "Droits sans habilitation l'année suivante : 1 (1 habilitations)\nLogins non valides ignorés : 1");
    // The number of records before the refusal, to show later that it did not change.
    const qint64 droits = count("SELECT count(*) FROM ORVI_DROIT_DIPLOME");
    // The default button is the refusal, and the alert is named "RECONDUCTION".
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "RECONDUCTION"); // NON
    panel->reconduire(nullptr);
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_DIPLOME"), droits);
    // Refusing writes no audit row.
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_MOUCHARD"), 0);
}

TEST_F(ReconductionTest, ConfirmedCarryWritesTheRecordsAuditsThemAndRefreshesTheRightsScreens)
{
    ASSERT_TRUE(app->tryToPerform("loadReconduction:", nullptr));
    UtilReconduction *panel = app->utilReconduction();
    ASSERT_NE(panel, nullptr);
    // With the replace box checked, records that differ are replaced rather than kept.
    panel->remplacerCheckBox()->setChecked(true);
    // The alternate button confirms the carry.
    alerts.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "RECONDUCTION"); // OUI
    panel->reconduire(nullptr);
    // The record created for login 5, habilitation 21, in the following year.
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_DIPLOME WHERE FANN_KEY = 2025 AND DLOG_KEY = 5 AND FHAB_KEY = 21"),
              1);
    // Replacing record 31 leaves its complements empty.
    EXPECT_EQ(bundle.value("SELECT DDIP_COMPLEMENTS IS NULL FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = 31").toInt(), 1);
    // One row per record replaced or created, naming the agent and the application.
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM ORVI_DROIT_MOUCHARD WHERE DLOG_KEY = %1 AND DMOU_APPLICATION = '%2'")
                  .arg(app->agent())
                  .arg(app->appAlias())),
        2);
    // The two audit rows above are the only rows in the audit table.
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_MOUCHARD"), 2);
    // The program's journal shows that the rights screen Fiche4 was reloaded after the carry.
    EXPECT_TRUE(app->journal().contains("Fiche4 rafraichirElements"));
    // Afterwards the panel shows the state left by the carry.
    EXPECT_TRUE(panel->apercuLabel()->text().startsWith("Droits à créer : 0\nDroits déjà identiques : 3\n"));
}
