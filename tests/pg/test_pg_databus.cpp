// The data bus on PostgreSQL, as the program uses it: procedures with their outputs, a refusal
// shown in the "ERREUR..." panel, raw parameter rows, and a connection lost in the middle of a
// session shown the same way, the next call working again.
#include "PgFixture.h"

#include "databus/ZELDataBusHost.h"
#include "databus/ZELDataBusOC.h"
#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EOEditingContext.h"
#include "platform/eo/EOModel.h"
#include "platform/eo/EOQualifier.h"
#include "platform/foundation/Exception.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QUrl>

#include <csignal>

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

    // Reads the logins through the bus; answers the failure's message (empty: the read worked).
    QString readLogins()
    {
        try {
            bus->fetchArray(QStringLiteral("OrviDroitLogin"), eo::EOQualifierPtr(), {});
        } catch (const foundation::Exception &e) {
            return e.reason();
        }
        return {};
    }
    // The server process serving the program's connection.
    qint64 programBackend()
    {
        return count(
            "SELECT max(pid) FROM pg_stat_activity WHERE application_name = 'devada' AND datname = current_database()");
    }

    std::unique_ptr<eo::EOEditingContext> ec;
    std::unique_ptr<ZELDataBusOC> bus;
    RecordingHost host;
};

} // namespace

TEST_F(PgBusTest, ProceduresAnswerOrShowTheServersRefusal)
{
    const QVariantMap login = {
        {"dlogkey", 0}, {"dloglogin", "neuf"}, {"dlognom", "NEUF"}, {"dlogprenom", "Léa"}, {"dlogvalide", "O"}};
    EXPECT_TRUE(bus->executerProcedure(QStringLiteral("pLmdInsDlogin"), login));
    EXPECT_GT(bus->myExecutedProcResult().value("dlogkey").toInt(), 6);
    EXPECT_TRUE(host.alerts.isEmpty());

    EXPECT_FALSE(bus->executerProcedure(QStringLiteral("pLmdInsDlogin"), login));
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(host.alerts[0][0], "ERREUR...");
    EXPECT_TRUE(host.alerts[0][1].contains("DEV-20002: Ce login existe déjà.")) << host.alerts[0][1].toStdString();
    EXPECT_FALSE(bus->dataBusAdaptorChannel()->adaptorContext()->hasOpenTransaction());
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOGIN WHERE DLOG_LOGIN = 'neuf'"), 1);

    const QList<QVariantMap> rows = bus->executeSQLQuery(
        QStringLiteral("select param_value from MERIS.MERIS_PARAMETRES where param_key = 'KEVA_USER'"));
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
    EXPECT_TRUE(host.alerts[0][1].contains("La connexion au serveur PostgreSQL est perdue"))
        << host.alerts[0][1].toStdString();
    EXPECT_EQ(value("SELECT DLOG_VALIDE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = 5"), "N");

    EXPECT_TRUE(bus->executerProcedure(QStringLiteral("pLmdUpdDlogin"), {{"dlogkey", 5}, {"dlogvalide", "O"}}));
    EXPECT_EQ(value("SELECT DLOG_VALIDE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = 5"), "O");
}

// A server restarted under the program's connection: the next read fails with a French message
// (the event loop shows it), and the read after it reconnects.
TEST_F(PgBusTest, ARestartedServerFailsOneReadThenTheNextReconnects)
{
    EXPECT_EQ(readLogins(), QString());
    ASSERT_GT(count("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                    "WHERE application_name = 'devada' AND datname = current_database()"),
              0);
    const QString failure = readLogins();
    EXPECT_TRUE(failure.contains("La connexion au serveur PostgreSQL est perdue")) << failure.toStdString();
    EXPECT_EQ(readLogins(), QString());
}

// A statement over its time is ended by the server; a server that no longer answers at all
// (its process stopped) is given up by the desk. Either way the read ends with a French
// message within the time allowed, and the next read works.
TEST_F(PgBusTest, ASlowStatementOrAHungServerEndsTheRead)
{
    QVariantMap connection = bus->dataBusAdaptor()->connectionDictionary();
    connection.insert("statementTimeout", 1000);
    bus->dataBusAdaptor()->setConnectionDictionary(connection);
    EXPECT_EQ(readLogins(), QString());

    // Another desk holds the table: the server ends the waiting statement.
    QSqlDatabase other = otherConnection();
    QSqlQuery lock(other);
    ASSERT_TRUE(lock.exec("BEGIN"));
    ASSERT_TRUE(lock.exec("LOCK TABLE ORVI_DROIT_LOGIN IN ACCESS EXCLUSIVE MODE"));
    QElapsedTimer timer;
    timer.start();
    QString failure = readLogins();
    EXPECT_TRUE(failure.contains("a dépassé le temps permis")) << failure.toStdString();
    EXPECT_LT(timer.elapsed(), 5000);
    ASSERT_TRUE(lock.exec("ROLLBACK"));
    EXPECT_EQ(readLogins(), QString());

    // The server process itself stops answering.
    const qint64 backend = programBackend();
    ASSERT_GT(backend, 0);
    if (::kill(pid_t(backend), SIGSTOP) != 0)
        GTEST_SKIP() << "the server's process cannot be stopped by this user";
    timer.restart();
    failure = readLogins();
    ::kill(pid_t(backend), SIGCONT);
    EXPECT_TRUE(failure.contains("Le serveur PostgreSQL ne répond plus")) << failure.toStdString();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(readLogins(), QString());
}
