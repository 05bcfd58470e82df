// The data bus on its own, as the database tool and the server tests use it: the model in the
// default group, a fresh SQLite file, and a host standing in for the user. No application
// object: the bus reaches the user only through its host.
#include "databus/ZELDataBusHost.h"
#include "databus/ZELDataBusOC.h"

#include "db/Database.h"
#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EOEditingContext.h"
#include "platform/eo/EOModel.h"
#include "platform/eo/EOSQLiteProcedures.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Records what the bus asks; `onAlert` runs while the alert is "on the screen".
class RecordingHost : public ZELDataBusHost {
public:
    QString superTitle() const override { return QStringLiteral("DEVADA - (TEST)"); }
    void setMainWindowTitle(const QString &title) override { events << QStringLiteral("titre ") + title; }
    void runDataBusAlert(const QString &title, const QString &message, const QString &button) override
    {
        events << QStringLiteral("alerte ") + title;
        alerts << QStringList{title, message, button};
        if (onAlert)
            onAlert();
    }
    void startDataBusWaitCursor() override { events << QStringLiteral("attente"); }
    void stopDataBusWaitCursor() override { events << QStringLiteral("flèche"); }

    QStringList events;
    QList<QStringList> alerts;
    std::function<void()> onAlert;
};

QJsonObject procedure(const char *name, QJsonArray arguments = {})
{
    return {{QStringLiteral("name"), QLatin1String(name)},
            {QStringLiteral("externalName"), QLatin1String(name).toString().toUpper()},
            {QStringLiteral("arguments"), arguments}};
}

// Procedures of these tests: one writes and then refuses; one leaves a row that breaks a
// deferred foreign key, so that its COMMIT fails.
void registerTestProcedures()
{
    eo::registerSQLiteProcedure(QStringLiteral("pTestEcritPuisRefuse"), [](QSqlDatabase &db, const QVariantMap &,
                                                                           QVariantMap &) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("INSERT INTO T_PERE (ID) VALUES (1)")))
            throw foundation::Exception(foundation::kDatabaseException, q.lastError().text());
        throw foundation::Exception(foundation::kDatabaseException, QStringLiteral("DEV-20099: Refus après écriture"));
    });
    eo::registerSQLiteProcedure(
        QStringLiteral("pTestOrphelin"), [](QSqlDatabase &db, const QVariantMap &args, QVariantMap &) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO T_FILS (ID, PERE) VALUES (?, ?)"));
            q.addBindValue(args.value(QStringLiteral("id")));
            q.addBindValue(args.value(QStringLiteral("pere")));
            if (!q.exec())
                throw foundation::Exception(foundation::kDatabaseException, q.lastError().text());
        });
}

class StandaloneBus : public ::testing::Test {
protected:
    StandaloneBus()
    {
        devada::db::registerSQLiteProcedures();
        registerTestProcedures();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), fixtureName());
            db.setDatabaseName(databasePath());
            // No waiting: a write that meets the bus's lock fails at once.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            EXPECT_TRUE(db.open());
            devada::db::createSchema(db);
        }
        exec(QStringLiteral("CREATE TABLE T_PERE (ID INTEGER PRIMARY KEY)"));
        exec(QStringLiteral("CREATE TABLE T_FILS (ID INTEGER PRIMARY KEY, "
                            "PERE INTEGER REFERENCES T_PERE (ID) DEFERRABLE INITIALLY DEFERRED)"));
        exec(QStringLiteral("INSERT INTO T_PERE (ID) VALUES (7)"));
        loadModel();
        bus.initDataBusWithModel(QStringLiteral("DEVADA"), &ec);
        bus.setHost(&host);
    }
    ~StandaloneBus() override
    {
        eo::EOModelGroup *group = eo::EOModelGroup::defaultGroup();
        for (eo::EOModel *m : group->models())
            group->removeModel(m);
        QSqlDatabase::removeDatabase(fixtureName());
    }

    void loadModel()
    {
        QFile file(QString::fromUtf8(qgetenv("DEVADA_SOURCE_DIR")) + QStringLiteral("/db/DEVADA.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        QJsonObject connection = json.value(QStringLiteral("connectionDictionary")).toObject();
        connection.insert(QStringLiteral("databaseFile"), databasePath());
        json.insert(QStringLiteral("connectionDictionary"), connection);
        QJsonArray procedures = json.value(QStringLiteral("storedProcedures")).toArray();
        procedures.append(procedure("pTestEcritPuisRefuse"));
        procedures.append(
            procedure("pTestOrphelin", {QJsonObject{{QStringLiteral("name"), QStringLiteral("id")},
                                                    {QStringLiteral("direction"), QStringLiteral("in")}},
                                        QJsonObject{{QStringLiteral("name"), QStringLiteral("pere")},
                                                    {QStringLiteral("direction"), QStringLiteral("in")}}}));
        json.insert(QStringLiteral("storedProcedures"), procedures);
        eo::EOModelGroup *group = eo::EOModelGroup::defaultGroup();
        for (eo::EOModel *m : group->models())
            group->removeModel(m);
        group->addModel(eo::EOModel::modelWithJSON(QJsonDocument(json).toJson(), QStringLiteral("DEVADA")));
    }

    QString fixtureName() const { return QStringLiteral("fixture-") + dir.path(); }
    QString databasePath() const { return dir.filePath(QStringLiteral("bus.sqlite")); }
    // Runs fixture SQL on the fixture's own connection; answers whether it succeeded.
    bool exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(fixtureName()));
        return q.exec(sql);
    }
    int count(const QString &table)
    {
        QSqlQuery q(QSqlDatabase::database(fixtureName()));
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM ") + table));
        return q.next() ? q.value(0).toInt() : -1;
    }

    QTemporaryDir dir;
    eo::EOEditingContext ec;
    ZELDataBusOC bus;
    RecordingHost host;
};

TEST_F(StandaloneBus, FetchShowsTheWaitingTitleAndCursorThroughTheHost)
{
    bus.fetchEntityName(QStringLiteral("OrviDroitLogin"),
                        eo::EOQualifier::qualifierWithQualifierFormat(QStringLiteral("dlogLogin = 'alpha'"), {}), {});
    ASSERT_EQ(host.events.size(), 6) << host.events.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(
        host.events.at(0).startsWith(QStringLiteral("titre Veuillez Patienter, RECHERCHE : OrviDroitLogin -> ")));
    EXPECT_TRUE(host.events.at(0).contains(QStringLiteral("alpha")));
    // The outer fetch and the core fetch each show the cursor; the title comes back last.
    EXPECT_EQ(host.events.mid(1), (QStringList{"attente", "attente", "flèche", "flèche", "titre DEVADA - (TEST)"}));
}

// A refused procedure gives up its transaction before the user sees the panel: another
// workstation can write while the panel is open.
TEST_F(StandaloneBus, RefusedProcedureRollsBackBeforeItsPanel)
{
    bool openAtAlert = true;
    bool otherWriterPassed = false;
    host.onAlert = [&] {
        openAtAlert = bus.dataBusAdaptorContext()->hasOpenTransaction();
        otherWriterPassed = exec(QStringLiteral("INSERT INTO T_PERE (ID) VALUES (2)"));
    };
    EXPECT_FALSE(bus.executerProcedure(QStringLiteral("pTestEcritPuisRefuse"), {}));
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(host.alerts.first(), (QStringList{"ERREUR...", "DEV-20099: Refus après écriture", "OK"}));
    EXPECT_FALSE(openAtAlert);
    EXPECT_TRUE(otherWriterPassed);
    EXPECT_EQ(count(QStringLiteral("T_PERE WHERE ID = 1")), 0);
    EXPECT_EQ(bus.lastProcedureError(), 0);
}

// A COMMIT the database refuses is a failure like any other: rolled back, shown, NO; the
// next procedure runs in a transaction of its own.
TEST_F(StandaloneBus, FailedCommitRollsBackShowsTheErrorAndAnswersNo)
{
    bool openAtAlert = true;
    host.onAlert = [&] { openAtAlert = bus.dataBusAdaptorContext()->hasOpenTransaction(); };
    EXPECT_FALSE(bus.executerProcedure(QStringLiteral("pTestOrphelin"), {{"id", 1}, {"pere", 999}}));
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(host.alerts.first().at(0), "ERREUR...");
    EXPECT_TRUE(host.alerts.first().at(1).contains(QStringLiteral("FOREIGN KEY")))
        << host.alerts.first().at(1).toStdString();
    EXPECT_FALSE(openAtAlert);
    EXPECT_FALSE(bus.dataBusAdaptorContext()->hasOpenTransaction());
    EXPECT_TRUE(bus.myExecutedProcResult().isEmpty());

    EXPECT_TRUE(bus.executerProcedure(QStringLiteral("pTestOrphelin"), {{"id", 2}, {"pere", 7}}));
    EXPECT_EQ(host.alerts.size(), 1);
    EXPECT_FALSE(bus.dataBusAdaptorContext()->hasOpenTransaction());
    EXPECT_EQ(count(QStringLiteral("T_FILS")), 1); // seen from another connection: committed
}

// A transaction that cannot even start (another workstation holds the write lock) is shown
// and answered NO; it does not escape to the caller.
TEST_F(StandaloneBus, TransactionThatCannotStartIsAFailedCall)
{
    bus.fetchArray(QStringLiteral("OrviDroitLogin"), eo::EOQualifierPtr(), {}); // the bus's connection is open
    ASSERT_TRUE(exec(QStringLiteral("BEGIN IMMEDIATE")));
    bool answer = true;
    EXPECT_NO_THROW(answer = bus.executerProcedure(QStringLiteral("pTestOrphelin"), {{"id", 3}, {"pere", 7}}));
    ASSERT_TRUE(exec(QStringLiteral("ROLLBACK")));
    EXPECT_FALSE(answer);
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(host.alerts.first().at(0), "ERREUR...");
    EXPECT_FALSE(bus.dataBusAdaptorContext()->hasOpenTransaction());
    EXPECT_EQ(count(QStringLiteral("T_FILS")), 0);
}

TEST_F(StandaloneBus, WithoutHostTheErrorGoesToTheLog)
{
    bus.setHost(nullptr);
    QStringList log;
    auto old = foundation::setLogSink([&](const QString &line) { log << line; });
    const bool answer = bus.executerProcedure(QStringLiteral("pTestEcritPuisRefuse"), {});
    bus.fetchEntityName(QStringLiteral("OrviDroitLogin"), eo::EOQualifierPtr(), {});
    foundation::setLogSink(old);
    EXPECT_FALSE(answer);
    EXPECT_EQ(log, QStringList{">>>>> ERREUR... DEV-20099: Refus après écriture"});
}

} // namespace
