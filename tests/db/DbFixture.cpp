#include "DbFixture.h"

#include "db/Database.h"
#include "platform/eo/EOSQLiteProcedures.h"
#include "platform/foundation/Exception.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

void DbTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    file = dir.filePath(QStringLiteral("test.sqlite"));
    connection = QUuid::createUuid().toString();
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file);
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    // Test files need no durability: no disk flush per statement.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = OFF"));
    devada::db::createSchema(db);
    devada::db::attachSchemas(db);
    devada::db::registerSQLiteProcedures();
}

void DbTest::TearDown()
{
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
}

void DbTest::loadFixture()
{
    const char *statements[] = {
        "INSERT INTO ORVI_FORMATION_ANNEE VALUES (0, 0, 0, 'Toutes années', 'N'), (2023, 2023, 2024, '2023/2024', 'N'),"
        " (2024, 2024, 2025, '2024/2025', 'O')",
        "INSERT INTO ORVI_FORMATION_VOCATION VALUES ('REC', 'Recherche', '02', 'O'), ('PRO', 'Professionnelle', '03', 'O'),"
        " ('ANC', 'Ancienne', '99', 'N')",
        "INSERT INTO ORVI_FORMATION_DOMAINE VALUES ('D1', 'Sciences'), ('D2', 'Lettres')",
        "INSERT INTO ORVI_FORMATION_GRADE VALUES ('M', 'Master'), ('DU', 'Diplôme d''université')",
        "INSERT INTO ORVI_FORMATION_DIPLOME VALUES (1, 'DIP1', 'D1', 'M', 'Informatique', 'Recherche', 'Master Info', 'O', 'REC'),"
        " (2, 'DIP2', 'D1', 'DU', 'Informatique', 'Pro', 'DU Info', 'N', 'PRO'),"
        " (3, 'DIP3', 'D2', 'M', 'Lettres', 'Recherche', 'Master Lettres', 'O', 'REC')",
        "INSERT INTO ORVI_FORMATION_SPECIALISATION VALUES (1000, 1, 'Parcours A'), (1001, 1, 'Parcours C'),"
        " (1002, 2, 'Parcours DU'), (1003, 3, 'Parcours L')",
        "INSERT INTO ORVI_FORMATION_HABILITATION VALUES (7, 1000, 2024, 1, 'O', 'H'), (8, 1000, 2024, 2, 'O', 'C'),"
        " (9, 1001, 2023, 1, 'O', 'H')",
        // The tree: domain D1 exists for both diploma kinds; leaves per year.
        "INSERT INTO ORVI_HABILITATION_ARBRE (ANNEE, CODE, PERE, NIVEAU, LMD, LIBELLE, VOCATION, KEY_CHAR, KEY_INT) VALUES"
        " (0, 'D1', '0', 1, 'O', 'Sciences', NULL, 'D1', NULL),"
        " (0, 'D1', '0', 1, 'N', 'Sciences', NULL, 'D1', NULL),"
        " (0, 'D2', '0', 1, 'O', 'Lettres', NULL, 'D2', NULL),"
        " (0, 'DIP1', 'D1', 2, 'O', 'Master Info', NULL, 'DIP1', NULL),"
        " (0, 'DIP2', 'D1', 2, 'N', 'DU Info', NULL, 'DIP2', NULL),"
        " (0, 'DIP3', 'D2', 2, 'O', 'Master Lettres', NULL, 'DIP3', NULL),"
        " (2024, '1000', 'DIP1', 3, 'O', 'Parcours A', 'REC-H', '1000', 1000),"
        " (2023, '1000', 'DIP1', 3, 'O', 'Parcours A', 'REC-H', '1000', 1000),"
        " (2024, '1001', 'DIP1', 3, 'C', 'Parcours C', 'REC-C', '1001', 1001),"
        " (2024, '1002', 'DIP2', 3, 'N', 'Parcours DU', 'PRO-D', '1002', 1002),"
        " (2024, '1003', 'DIP3', 3, 'O', 'Parcours L', 'REC-H', '1003', 1003)",
        "INSERT INTO ORVI_DROIT_LOGIN VALUES (0, 'devada', 'APPLICATION', 'DEVADA', 'N'), (3, 'dupont', 'DUPONT', 'Anne', 'O'),"
        " (5, 'martin', 'MARTIN', 'Paul', 'O'), (6, 'DURAND', 'DURAND', 'Marc', 'N')",
        "INSERT INTO ORVI_DROIT_DIPLOME VALUES (12, 3, 7, 2024, 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A'),"
        " (15, 5, 8, 2024, 'I', 'I', 'I', 'I', 'I', 'I', 'I', 'I', 'I'),"
        " (16, 3, 8, 2024, 'A', 'I', 'A', 'I', 'A', 'I', 'A', 'I', NULL)",
        "INSERT INTO ORVI_DROIT_PREFERENCE VALUES (3, 'REC', '1.00000000+0.00000000+0.00000000')",
        "INSERT INTO MERIS_PARAMETRES (PARAM_KEY, PARAM_VALUE) VALUES ('KEVA_USER', 'NON'),"
        " ('ORVI_DROITS_AUTORISATION', 'dupont'), ('ORVI_DROITS_AUTORISATION', 'martin')",
    };
    QSqlQuery q(db);
    for (const char *s : statements)
        ASSERT_TRUE(q.exec(QString::fromUtf8(s))) << s << "\n" << q.lastError().text().toStdString();
}

QVariantMap DbTest::call(const QString &name, const QVariantMap &args)
{
    const eo::SQLiteProcedure *p = eo::sqliteProcedureNamed(name);
    EXPECT_NE(p, nullptr) << name.toStdString();
    if (!p)
        return {};
    QVariantMap out;
    EXPECT_TRUE(db.transaction());
    try {
        (*p)(db, args, out);
    } catch (...) {
        db.rollback();
        throw;
    }
    EXPECT_TRUE(db.commit()) << db.lastError().text().toStdString();
    return out;
}

QString DbTest::snapshot()
{
    QString s;
    QSqlQuery tables(db);
    tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    while (tables.next()) {
        const QString t = tables.value(0).toString();
        s += QStringLiteral("== %1\n").arg(t);
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t));
        while (q.next()) {
            for (int i = 0; i < q.record().count(); ++i)
                s += q.value(i).toString() + (q.value(i).isNull() ? QStringLiteral("<null>|") : QStringLiteral("|"));
            s += QLatin1Char('\n');
        }
    }
    return s;
}

QVariant DbTest::value(const QString &sql)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return q.next() ? q.value(0) : QVariant();
}

QList<QVariantList> DbTest::rows(const QString &sql)
{
    QList<QVariantList> out;
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        out << row;
    }
    return out;
}
