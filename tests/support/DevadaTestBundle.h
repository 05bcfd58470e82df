#pragma once
// A throw-away installation for tests: a Resources folder holding a configuration and the
// program's model, and a fresh SQLite database made from the schema, with the procedures
// registered. The application base and the model group are pointed at it.
#include "base/ZELApplicationOC.h"
#include "db/Database.h"
#include "platform/eo/EOModel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testsupport {

inline const char *kDefaultConfig = "\"DEFAULT_TITLE\" = \"DEVADA\";\n"
                                    "\"DEFAULT_TIME_ZONE\" = \"Europe/Paris\";\n"
                                    "\"APP_ID\" = \"DEVADA\";\n"
                                    "\"APP_ALIAS\" = \"DEVADA\";\n"
                                    "\"DEFAULT_PREFIXE\" = \"ORVI\";\n";

class DevadaTestBundle {
public:
    // `config`: the text of Application.config (null: no file). `patchModel` may change the
    // model's JSON before it is written. `seedDatabase`: a database file copied as the test's
    // database instead of a fresh schema.
    explicit DevadaTestBundle(const char *config = kDefaultConfig,
                              const std::function<void(QJsonObject &)> &patchModel = {},
                              const QString &seedDatabase = {})
    {
        EXPECT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("Resources/Models"));
        if (config)
            write(QStringLiteral("Resources/Application.config"), QByteArray(config));
        QFile model(QString::fromUtf8(qgetenv("DEVADA_SOURCE_DIR")) + QStringLiteral("/db/DEVADA.json"));
        EXPECT_TRUE(model.open(QIODevice::ReadOnly)) << "model file not found";
        QJsonObject json = QJsonDocument::fromJson(model.readAll()).object();
        QJsonObject connection = json.value(QStringLiteral("connectionDictionary")).toObject();
        connection.insert(QStringLiteral("databaseFile"), databasePath());
        json.insert(QStringLiteral("connectionDictionary"), connection);
        if (patchModel)
            patchModel(json);
        write(QStringLiteral("Resources/Models/DEVADA.json"), QJsonDocument(json).toJson());
        qunsetenv("DEVADA_DATABASE");

        devada::db::registerSQLiteProcedures();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName());
            db.setDatabaseName(databasePath());
            if (!seedDatabase.isEmpty()) {
                EXPECT_TRUE(QFile::copy(seedDatabase, databasePath())) << seedDatabase.toStdString();
            }
            EXPECT_TRUE(db.open());
            if (seedDatabase.isEmpty())
                devada::db::createSchema(db);
        }
        // Every application object of the test reloads the model from this bundle.
        eo::EOModelGroup *group = eo::EOModelGroup::defaultGroup();
        for (eo::EOModel *m : group->models())
            group->removeModel(m);
        ZELApplicationOC::setMainBundlePath(m_dir.path());
    }
    ~DevadaTestBundle()
    {
        QSqlDatabase::removeDatabase(connectionName());
        ZELApplicationOC::setMainBundlePath(QString());
    }

    QString path() const { return m_dir.path(); }
    QString databasePath() const { return m_dir.filePath(QStringLiteral("devada-test.sqlite")); }

    // Runs fixture SQL on a connection of its own.
    void exec(const QString &sql) const
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // The first column of the first row of a query (absent when no row).
    QVariant value(const QString &sql) const
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return q.next() ? q.value(0) : QVariant();
    }
    void write(const QString &relative, const QByteArray &bytes) const
    {
        QFile f(m_dir.filePath(relative));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private:
    QString connectionName() const { return QStringLiteral("fixture-") + m_dir.path(); }
    QTemporaryDir m_dir;
};

} // namespace testsupport
