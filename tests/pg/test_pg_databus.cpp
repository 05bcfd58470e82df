// The data bus on PostgreSQL, as the program uses it: procedures with their outputs, a refusal
// shown in the "ERREUR..." panel, raw parameter rows, and a connection lost in the middle of a
// session shown the same way, the next call working again.
#include "PgFixture.h"

#include "databus/ZELDataBusHost.h"
#include "databus/ZELDataBusOC.h"
#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EOEditingContext.h"
#include "platform/eo/EOModel.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

class RecordingHost : public ZELDataBusHost {
public:
    QString superTitle() const override { return QStringLiteral("DEVADA - (TEST)"); }
    void setMainWindowTitle(const QString &) override {}
    void runDataBusAlert(const QString &title, const QString &message, const QString &button) override
    {
        alerts << QStringList{title, message, button};
    }
    void startDataBusWaitCursor() override {}
    void stopDataBusWaitCursor() override {}
    QList<QStringList> alerts;
};

class PgBusTest : public PgTest {
protected:
    void SetUp() override
    {
        PgTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        loadFixture();
        QFile file(qEnvironmentVariable("DEVADA_SOURCE_DIR") + QStringLiteral("/db/DEVADA.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        QJsonObject connection = json.value(QStringLiteral("connectionDictionary")).toObject();
        QUrl url(pgtest::serverURL());
        url.setPath(QLatin1Char('/') + database);
        connection.insert(QStringLiteral("URL"), url.toString());
        json.insert(QStringLiteral("connectionDictionary"), connection);
        eo::EOModelGroup *group = eo::EOModelGroup::defaultGroup();
        for (eo::EOModel *m : group->models())
            group->removeModel(m);
        group->addModel(eo::EOModel::modelWithJSON(QJsonDocument(json).toJson(), QStringLiteral("DEVADA")));
        ec = std::make_unique<eo::EOEditingContext>();
        bus = std::make_unique<ZELDataBusOC>();
        bus->initDataBusWithModel(QStringLiteral("DEVADA"), ec.get());
        bus->setHost(&host);
    }
    void TearDown() override
    {
        bus.reset();
        ec.reset();
        eo::EOModelGroup *group = eo::EOModelGroup::defaultGroup();
        for (eo::EOModel *m : group->models())
            group->removeModel(m);
        PgTest::TearDown();
    }

    std::unique_ptr<eo::EOEditingContext> ec;
    std::unique_ptr<ZELDataBusOC> bus;
    RecordingHost host;
};

} // namespace

TEST_F(PgBusTest, ProceduresAnswerOrShowTheServersRefusal)
{
    const QVariantMap login = {{"dlogkey", 0}, {"dloglogin", "neuf"}, {"dlognom", "NEUF"}, {"dlogprenom", "Léa"},
                               {"dlogvalide", "O"}};
    EXPECT_TRUE(bus->executerProcedure(QStringLiteral("pLmdInsDlogin"), login));
    EXPECT_GT(bus->myExecutedProcResult().value("dlogkey").toInt(), 6);
    EXPECT_TRUE(host.alerts.isEmpty());

    EXPECT_FALSE(bus->executerProcedure(QStringLiteral("pLmdInsDlogin"), login));
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(host.alerts[0][0], "ERREUR...");
    EXPECT_TRUE(host.alerts[0][1].contains("DEV-20002: Ce login existe déjà.")) << host.alerts[0][1].toStdString();
    EXPECT_FALSE(bus->dataBusAdaptorChannel()->adaptorContext()->hasOpenTransaction());
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOGIN WHERE DLOG_LOGIN = 'neuf'"), 1);

    const QList<QVariantMap> rows =
        bus->executeSQLQuery(QStringLiteral("select param_value from MERIS.MERIS_PARAMETRES where param_key = 'KEVA_USER'"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("Attribute0").toString(), "NON");
}

TEST_F(PgBusTest, ALostConnectionShowsTheErrorPanelThenTheNextCallWorks)
{
    const QVariantMap change = {{"dlogkey", 5}, {"dlogvalide", "N"}};
    EXPECT_TRUE(bus->executerProcedure(QStringLiteral("pLmdUpdDlogin"), change));
    ASSERT_GT(count("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                    "WHERE application_name = 'devada' AND datname = current_database()"),
              0);
    EXPECT_FALSE(bus->executerProcedure(QStringLiteral("pLmdUpdDlogin"), {{"dlogkey", 5}, {"dlogvalide", "O"}}));
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(host.alerts[0][0], "ERREUR...");
    EXPECT_TRUE(host.alerts[0][1].contains("La connexion au serveur PostgreSQL est perdue")) << host.alerts[0][1].toStdString();
    EXPECT_EQ(value("SELECT DLOG_VALIDE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = 5"), "N");

    EXPECT_TRUE(bus->executerProcedure(QStringLiteral("pLmdUpdDlogin"), {{"dlogkey", 5}, {"dlogvalide", "O"}}));
    EXPECT_EQ(value("SELECT DLOG_VALIDE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = 5"), "O");
}
