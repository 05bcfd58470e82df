// The data bus on its own, as the database tool and the server tests use it: the model in the
// default group, a fresh SQLite file, and a host standing in for the user. No application
// object and no widget: this binary links the bus, the object layer and the database only.
#include "databus/ZELDataBusHost.h"
#include "databus/ZELDataBusOC.h"

#include "db/Database.h"
#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EOEditingContext.h"
#include "platform/eo/EOModel.h"
#include "platform/eo/EOSQLiteProcedures.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

#include <QCoreApplication>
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
    eo::registerSQLiteProcedure(QStringLiteral("pTestEcritPuisRefuse"),
                                [](QSqlDatabase &db, const QVariantMap &, QVariantMap &) {
                                    QSqlQuery q(db);
                                    if (!q.exec(QStringLiteral("INSERT INTO T_PERE (ID) VALUES (1)")))
                                        throw foundation::Exception(foundation::kDatabaseException,
                                                                    q.lastError().text());
                                    throw foundation::Exception(foundation::kDatabaseException,
                                                                QStringLiteral("DEV-20099: Refus après écriture"));
                                });
    eo::registerSQLiteProcedure(QStringLiteral("pTestOrphelin"),
                                [](QSqlDatabase &db, const QVariantMap &args, QVariantMap &) {
                                    QSqlQuery q(db);
                                    q.prepare(QStringLiteral("INSERT INTO T_FILS (ID, PERE) VALUES (?, ?)"));
                                    q.addBindValue(args.value(QStringLiteral("id")));
                                    q.addBindValue(args.value(QStringLiteral("pere")));
                                    if (!q.exec())
                                        throw foundation::Exception(foundation::kDatabaseException,
                                                                    q.lastError().text());
                                });
}

class StandaloneBus : public ::testing::Test {
protected:
    StandaloneBus()
    {
        // Qt's SQL drivers want an application object: a core one, as the database tool has.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char arg0[] = "test_databus_host";
            static char *argv[] = {arg0, nullptr};
            new QCoreApplication(argc, argv);
        }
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
        procedures.append(procedure("pTestOrphelin",
                                    {QJsonObject{{QStringLiteral("name"), QStringLiteral("id")},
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
    EXPECT_TRUE(host.events.at(0).startsWith(QStringLiteral("titre Veuillez Patienter, RECHERCHE : OrviDroitLogin -> ")));
    EXPECT_TRUE(host.events.at(0).contains(QStringLiteral("alpha")));
    // The outer fetch and the core fetch each show the cursor; the title comes back last.
    EXPECT_EQ(host.events.mid(1), (QStringList{"attente", "attente", "flèche", "flèche", "titre DEVADA - (TEST)"}));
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
