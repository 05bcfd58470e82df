/*
 * Gives EO tests a fresh SQLite file per test in a temporary directory, created and filled over a
 * throwaway connection. It also loads an EOModel from TestModel.json with its connection
 * dictionary pointed at that file. SetUp creates, in order, the application, the database, the
 * model in the group, an editing context and the adaptor. The adaptor's statement observer logs
 * each SQL text into m_statements, which selectCount reads. rows() queries the file over a
 * separate connection, and TearDown drops the editing context before removing the model from the
 * group.
 */
#pragma once
// A fresh SQLite file with a small schema and fixture, and the test model pointing at it.
#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EODatabaseContext.h"
#include "platform/eo/EOEditingContext.h"
#include "platform/eo/EOModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

namespace eotest {

inline QString sourceFile(const QString &name)
{
    // Relies on DEVADA_SOURCE_DIR holding the source root, where TestModel.json sits.
    return qEnvironmentVariable("DEVADA_SOURCE_DIR") + QStringLiteral("/tests/platform/eo/") + name;
}

inline void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        // Static because QCoreApplication keeps references to argc and argv for its whole
        // lifetime.
        static int argc = 1;
        static char arg0[] = "test_eo";
        static char *argv[] = {arg0, nullptr};
        new QCoreApplication(argc, argv);
    }
}

class EODatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        // The temporary directory is removed with the fixture, so every test starts from a new
        // file.
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("eo.sqlite"));
        {
            // A named connection leaves Qt's default connection untouched; the inner block
            // destroys db and q before removeDatabase is called.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(m_path);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            // Rows include an embedded quote, LIKE wildcard characters, a backslash, names
            // differing only in case and NULL names, for matching and escaping tests.
            const char *statements[] = {
                "CREATE TABLE T_LOGIN (DLOG_KEY INTEGER PRIMARY KEY, DLOG_LOGIN TEXT NOT NULL, DLOG_NOM TEXT, DLOG_VALIDE TEXT, DLOG_QUAND TEXT)",
                "CREATE UNIQUE INDEX T_LOGIN_LOGIN ON T_LOGIN(DLOG_LOGIN)",
                "CREATE INDEX T_LOGIN_NOM_NC ON T_LOGIN(DLOG_NOM COLLATE NOCASE)",
                "CREATE TABLE T_DIPLOME (FDIP_KEY INTEGER PRIMARY KEY, FGRA_CODE TEXT)",
                "CREATE TABLE T_HABIL (FHAB_KEY INTEGER PRIMARY KEY, FSPN_KEY INTEGER, FHAB_NIVEAU INTEGER, FDIP_KEY INTEGER REFERENCES T_DIPLOME(FDIP_KEY))",
                "CREATE TABLE T_DROIT (DDIP_KEY INTEGER PRIMARY KEY, DLOG_KEY INTEGER REFERENCES T_LOGIN(DLOG_KEY), FHAB_KEY INTEGER, FANN_KEY INTEGER, DDIP_NOTE TEXT)",
                "CREATE TABLE V_PERSONNE (NOM_USUEL TEXT)",
                // Every storage class, and values stored in another class than their column's.
                "CREATE TABLE T_VALEUR (V_KEY INTEGER PRIMARY KEY, V_ENTIER INTEGER, V_REEL REAL, V_DECIMAL NUMERIC, V_TEXTE TEXT, V_DATE TEXT, V_AUTRE)",
                "CREATE INDEX V_PERSONNE_NOM ON V_PERSONNE(NOM_USUEL)",
                "CREATE INDEX V_PERSONNE_NOM_NC ON V_PERSONNE(NOM_USUEL COLLATE NOCASE)",
                "INSERT INTO T_LOGIN VALUES (1, 'dupont', 'DUPONT', 'O', '2005-03-04 10:20:30')",
                "INSERT INTO T_LOGIN VALUES (2, 'DUPONT', 'Durand', 'N', NULL)",
                "INSERT INTO T_LOGIN VALUES (3, 'obrien', 'O''BRIEN', 'O', NULL)",
                "INSERT INTO T_LOGIN VALUES (4, 'x_y', '50%', 'O', NULL)",
                "INSERT INTO T_LOGIN VALUES (5, 'martin', NULL, 'O', NULL)",
                "INSERT INTO T_LOGIN VALUES (6, 'xay', 'dupuis', 'N', NULL)",
                "INSERT INTO T_LOGIN VALUES (7, 'a\\b', 'DU*', 'O', NULL)",
                "INSERT INTO T_DIPLOME VALUES (1, 'LIC'), (2, 'MAS'), (3, 'DOC')",
                "INSERT INTO T_HABIL VALUES (10, 1000, 1, 1), (11, 1000, 2, 2), (12, 1001, 3, 3), (13, 1001, 1, 1), (14, 1002, 2, NULL)",
                "INSERT INTO V_PERSONNE VALUES ('DUPONT'), ('DUPONT'), ('durand'), ('Dupuis'), ('DU_PONT'), ('DU%X'), ('MARTIN'), (NULL)",
            };
            // On failure, the statement and the SQLite error are printed.
            for (const char *s : statements)
                ASSERT_TRUE(q.exec(QLatin1String(s))) << s << " : " << q.lastError().text().toStdString();
            // 60 rights over 6 logins, 5 habilitations and 2 years.
            for (int i = 0; i < 60; ++i) {
                q.prepare(QStringLiteral("INSERT INTO T_DROIT VALUES (?, ?, ?, ?, ?)"));
                q.addBindValue(100 + i);
                q.addBindValue(1 + i % 6);
                q.addBindValue(10 + i % 5);
                q.addBindValue(i % 2 ? 2005 : 2006);
                q.addBindValue(i % 3 ? QStringLiteral("O") : QStringLiteral("N"));
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        QFile f(sourceFile(QStringLiteral("TestModel.json")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        auto model = eo::EOModel::modelWithJSON(f.readAll(), QStringLiteral("EOTEST"));
        // Only databaseFile is replaced; the model's other connection entries are kept.
        QVariantMap cd = model->connectionDictionary();
        cd.insert(QStringLiteral("databaseFile"), m_path);
        model->setConnectionDictionary(cd);
        // The group takes ownership of the model; the raw pointer is kept so TearDown can remove
        // it.
        m_model = m_group.addModel(std::move(model));
        m_ec = std::make_unique<eo::EOEditingContext>(&m_group);
        m_adaptor = eo::EODatabaseContext::registeredDatabaseContextForModel(m_model, m_ec.get())->adaptor();
        // Every SQL text the adaptor runs is recorded, in order, for selectCount and the tests.
        m_adaptor->setStatementObserver([this](const QString &sql) { m_statements.append(sql); });
    }

    void TearDown() override
    {
        // The editing context goes first, while the model it uses is still in the group.
        m_ec.reset();
        m_group.removeModel(m_model);
    }

    // Rows of a query on a separate connection (what another program would see).
    QList<QVariantList> rows(const QString &sql)
    {
        // Each call opens and closes its own "check" connection; a failed open or query records a
        // test failure and returns the rows read so far.
        QList<QVariantList> result;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(m_path);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
            while (q.next()) {
                QVariantList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << q.value(i);
                result << row;
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return result;
    }

    qsizetype selectCount() const
    {
        // Counts logged statements that begin with the uppercase word SELECT.
        qsizetype n = 0;
        for (const QString &s : m_statements)
            if (s.startsWith(QLatin1String("SELECT")))
                ++n;
        return n;
    }

    QTemporaryDir m_dir;
    QString m_path;
    eo::EOModelGroup m_group;
    eo::EOModel *m_model = nullptr;
    std::unique_ptr<eo::EOEditingContext> m_ec;
    eo::EOAdaptor *m_adaptor = nullptr;
    QStringList m_statements;
};

} // namespace eotest
