// The rights-by-login screen on PostgreSQL, with another desk writing to the same database: a
// right set over its change is refused, and the screen then shows the server's current values.
#include "PgFixture.h"

#include "screens/DroitsFixture.h"
#include "screens/Fiche4.h"

#include "platform/appkit/Nib.h"
#include "platform/appkit/TableView.h"

#include <QSqlQuery>
#include <QUrl>

namespace {

using testsupport::DroitsFixture;
using testsupport::pump;

class PgScreenTest : public PgTest {
protected:
    void SetUp() override
    {
        PgTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The fixture is loaded before the application connects, so the screen reads the loaded
        // rights.
        loadFixture();
        QUrl url(pgtest::serverURL());
        url.setPath(QLatin1Char('/') + database);
        // The bundle's model reaches the server the way the program's does.
        qputenv("DEVADA_DATABASE", url.toString().toUtf8());
        app = std::make_unique<testsupport::TestApplication>();
        app->year = 2024;
        ASSERT_TRUE(app->initAccesBase());
        qunsetenv("DEVADA_DATABASE");
    }
    void TearDown() override
    {
        app.reset();
        PgTest::TearDown();
    }
    QString stored(int key, const char *column)
    {
        // coalesce turns a NULL column into the text "NULL", so a missing value can be compared
        // like any other.
        return value(QStringLiteral("SELECT coalesce(%1, 'NULL') FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = %2")
                         .arg(QLatin1String(column))
                         .arg(key))
            .toString();
    }

    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope alerts;
    std::unique_ptr<testsupport::TestApplication> app;
};

TEST_F(PgScreenTest, ARightOverAnotherDesksChangeIsRefusedAndTheServersValuesShown)
{
    Fiche4 screen;
    ASSERT_TRUE(appkit::loadNibNamed("Fiche4", &screen));
    screen.load();
    screen.selectionnerEOD();
    pump();
    // The first listed login must be "dupont" for the selections below to reach right 16.
    ASSERT_EQ(DroitsFixture::texts(screen.logins(), "dlogLogin").first(), "dupont");
    screen.loginTable()->selectRow(0, false);
    pump();
    // The row is looked up by record key 16, not assumed to sit at a fixed position in the rights
    // table.
    const int row = int(DroitsFixture::keys(screen.droits()).indexOf(16));
    ASSERT_GE(row, 0);
    screen.droitsTable()->selectRow(row, false);
    pump();
    appkit::Matrix *groupes = screen.modeleDroits().matrice("ddipGroupes");
    appkit::Matrix *charges = screen.modeleDroits().matrice("ddipCharges");
    ASSERT_EQ(stored(16, "DDIP_GROUPES"), "I");
    // Before the other desk writes, right 16 stores "I" for groupes and the charges matrix shows
    // tag 1.
    ASSERT_EQ(DroitsFixture::shownTag(charges), 1);

    QSqlDatabase other = otherConnection();
    // The second connection changes DDIP_CHARGES behind the screen's back, after the screen has
    // displayed the record.
    QSqlQuery(other).exec("UPDATE ORVI_DROIT_DIPLOME SET DDIP_CHARGES = 'A' WHERE DDIP_KEY = 16");
    // This scripts the answer to the refusal alert so that the click does not block.
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
    DroitsFixture::click(groupes, 0);
    ASSERT_EQ(alerts.presenter.alerts().size(), 1);
    const QString message = alerts.presenter.alerts().first().message;
    EXPECT_TRUE(message.contains("modifié par un autre poste depuis son affichage")) << message.toStdString();
    EXPECT_EQ(stored(16, "DDIP_GROUPES"), "I");
    EXPECT_EQ(stored(16, "DDIP_CHARGES"), "A");
    EXPECT_EQ(screen.droits()->selectionIndexes(), QList<int>({row}));
    // After the refusal the screen rereads the record. Charges now shows tag 0 for the server's
    // "A", while groupes stays at tag 1, matching the unchanged "I". The selection stays on the
    // same row.
    EXPECT_EQ(DroitsFixture::shownTag(charges), 0);
    EXPECT_EQ(DroitsFixture::shownTag(groupes), 1);

    // Read again, the record takes this desk's change.
    DroitsFixture::click(groupes, 0);
    EXPECT_EQ(stored(16, "DDIP_GROUPES"), "A");
    EXPECT_EQ(stored(16, "DDIP_CHARGES"), "A");
}

} // namespace
