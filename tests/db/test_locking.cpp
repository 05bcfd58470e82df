// Optimistic locking on SQLite: two connections to one file.
#include "DbFixture.h"
#include "LockingCases.h"

#include <QSqlQuery>
#include <QThread>

#include <future>
#include <thread>

TEST_F(DbTest, ASaveOverAnotherDesksChangeIsRefusedAndWritesNothing)
{
    loadFixture();
    // The first lambda opens a fresh Desk on the fixture's file each time it is called. The second
    // reads one column of a rights record through the test's own connection.
    locking_cases::expectNoSilentOverwrite(
        [&] {
            return std::make_unique<locking_cases::Desk>(QVariantMap{{"databaseFile", file}});
        },
        [&](int key, const char *column) {
            // The column name goes into the SQL text as given; only the key is a number.
            return value(QStringLiteral("SELECT %1 FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = %2")
                             .arg(QLatin1String(column))
                             .arg(key))
                .toString();
        });
}

TEST_F(DbTest, ASaveWritesItsRowsInKeyOrder)
{
    loadFixture();
    QSqlQuery q(db);
    // AUTOINCREMENT on N records the order of the updates, and the trigger logs each updated
    // DDIP_KEY in that order.
    ASSERT_TRUE(q.exec("CREATE TABLE UPDATE_LOG (N INTEGER PRIMARY KEY AUTOINCREMENT, K INTEGER)"));
    ASSERT_TRUE(q.exec("CREATE TRIGGER LOG_UPDATE AFTER UPDATE ON ORVI_DROIT_DIPLOME BEGIN "
                       "INSERT INTO UPDATE_LOG (K) VALUES (NEW.DDIP_KEY); END"));
    locking_cases::expectSavesInKeyOrder(
        [&] {
            return std::make_unique<locking_cases::Desk>(QVariantMap{{"databaseFile", file}});
        },
        [&] {
            // Returns the keys logged since the last call, then empties the log, so each read sees
            // only the latest save's updates.
            QList<int> keys;
            // An empty log makes group_concat NULL, which becomes an empty string. SkipEmptyParts
            // turns that into an empty list instead of one zero key.
            for (const QString &k : value("SELECT group_concat(K) FROM (SELECT K FROM UPDATE_LOG ORDER BY N)")
                                        .toString()
                                        .split(',', Qt::SkipEmptyParts))
                keys << k.toInt();
            QSqlQuery(db).exec("DELETE FROM UPDATE_LOG");
            return keys;
        });
}

// A desk's save behind another desk's long write waits for it (the wait outlasts the program's
// longest write); a lock held longer than the wait is told in French and nothing is written.
TEST_F(DbTest, ASaveWaitsForAnotherDesksWriteOrSaysInFrenchThatTheBaseIsBusy)
{
    loadFixture();
    locking_cases::Desk waiting(QVariantMap{{"databaseFile", file}});
    // The record is fetched before the writer starts, so only the save meets the lock.
    const eo::EOObject r12 = waiting.rights(12);
    // The main thread waits on the promise until the writer holds the write lock. This makes sure
    // the save starts behind it.
    std::promise<void> locked;
    std::thread writer([&] {
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "long-writer");
        c.setDatabaseName(file);
        c.open();
        // BEGIN IMMEDIATE takes the write lock at once. The no-op update then keeps it held for
        // the 1500 ms sleep.
        QSqlQuery(c).exec("BEGIN IMMEDIATE");
        QSqlQuery(c).exec("UPDATE ORVI_DROIT_LOGIN SET DLOG_NOM = DLOG_NOM");
        locked.set_value();
        QThread::msleep(1500);
        QSqlQuery(c).exec("COMMIT");
        c.close();
        // The handle is emptied before removeDatabase so that no QSqlDatabase still refers to the
        // connection being removed.
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase("long-writer");
    });
    locked.get_future().wait();
    locking_cases::Desk::flip(r12, "ddipGroupes");
    // An empty string from save means it waited and then wrote.
    EXPECT_EQ(waiting.save(), QString());
    writer.join();

    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "holder");
    other.setDatabaseName(file);
    ASSERT_TRUE(other.open());
    ASSERT_TRUE(QSqlQuery(other).exec("BEGIN IMMEDIATE"));
    // The 200 ms timeout is shorter than the holder's lock, which lasts until the ROLLBACK below.
    // The save must therefore give up.
    locking_cases::Desk impatient(QVariantMap{{"databaseFile", file}, {"busyTimeout", 200}});
    // The value is read through the fixture's connection and compared again after the holder rolls
    // back.
    const QString before = value("SELECT DDIP_GROUPES FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = 15").toString();
    locking_cases::Desk::flip(impatient.rights(15), "ddipGroupes");
    const QString failure = impatient.save();
    EXPECT_TRUE(failure.startsWith("La base de données est occupée par un autre poste")) << failure.toStdString();
    QSqlQuery(other).exec("ROLLBACK");
    EXPECT_EQ(value("SELECT DDIP_GROUPES FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = 15").toString(), before);
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase("holder");
}
