// Optimistic locking on PostgreSQL: two connections to one database.
#include "PgFixture.h"

#include "db/LockingCases.h"

#include <QSqlQuery>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <future>
#include <random>
#include <thread>

TEST_F(PgTest, ASaveOverAnotherDesksChangeIsRefusedAndWritesNothing)
{
    loadFixture();
    QUrl url(pgtest::serverURL());
    url.setPath(QLatin1Char('/') + database);
    locking_cases::expectNoSilentOverwrite(
        [&] {
            return std::make_unique<locking_cases::Desk>(QVariantMap{{"URL", url.toString()}});
        },
        [&](int key, const char *column) {
            return value(QStringLiteral("SELECT %1 FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = %2")
                             .arg(QLatin1String(column))
                             .arg(key))
                .toString();
        });
}

namespace {
QString deskURL(const QString &database)
{
    QUrl url(pgtest::serverURL());
    url.setPath(QLatin1Char('/') + database);
    return url.toString();
}
} // namespace

TEST_F(PgTest, ASaveWritesItsRowsInKeyOrder)
{
    loadFixture();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("CREATE TABLE update_log (n serial PRIMARY KEY, k integer)"));
    ASSERT_TRUE(q.exec("CREATE FUNCTION log_update() RETURNS trigger AS $$ BEGIN "
                       "INSERT INTO update_log (k) VALUES (NEW.ddip_key); RETURN NEW; END $$ LANGUAGE plpgsql"));
    ASSERT_TRUE(q.exec(
        "CREATE TRIGGER log_update AFTER UPDATE ON orvi_droit_diplome FOR EACH ROW EXECUTE FUNCTION log_update()"));
    locking_cases::expectSavesInKeyOrder(
        [&] {
            return std::make_unique<locking_cases::Desk>(QVariantMap{{"URL", deskURL(database)}});
        },
        [&] {
            QList<int> keys;
            for (const QList<QVariant> &row : rows("SELECT k FROM update_log ORDER BY n"))
                keys << row[0].toInt();
            QSqlQuery(db).exec("DELETE FROM update_log");
            return keys;
        });
}

// Three desks save overlapping selections of the same records, each changed in a shuffled
// order, at the same time: some saves are refused by the optimistic locking (another desk
// changed the record since it was read), none ever deadlocks.
TEST_F(PgTest, DesksSavingOverlappingSelectionsNeverDeadlock)
{
    loadFixture();
    const QList<int> keys{12, 15, 16};
    std::vector<std::unique_ptr<locking_cases::Desk>> desks;
    for (int i = 0; i < 3; ++i) {
        desks.push_back(std::make_unique<locking_cases::Desk>(QVariantMap{{"URL", deskURL(database)}}));
        ASSERT_TRUE(desks.back()->rights(12)); // connection and lookups made on this thread
    }
    std::atomic<int> saved{0}, refused{0};
    std::vector<QString> unexpected(desks.size());
    std::vector<std::thread> threads;
    for (size_t d = 0; d < desks.size(); ++d)
        threads.emplace_back([&, d] {
            std::mt19937 shuffle(unsigned(d) + 1);
            for (int round = 0; round < 60 && unexpected[d].isEmpty(); ++round) {
                QList<int> order = keys;
                std::shuffle(order.begin(), order.end(), shuffle);
                for (int key : order)
                    locking_cases::Desk::flip(desks[d]->rights(key), QStringLiteral("ddipGroupes"));
                const QString failure = desks[d]->save();
                if (failure.isEmpty())
                    ++saved;
                else if (failure.contains(QStringLiteral("modifié par un autre poste")))
                    ++refused;
                else
                    unexpected[d] = failure;
                desks[d]->ec->revert();
            }
        });
    for (std::thread &t : threads)
        t.join();
    for (const QString &u : unexpected)
        EXPECT_TRUE(u.isEmpty()) << u.toStdString();
    EXPECT_GT(saved.load(), 0);
}

// A deadlock the program still meets (another program holding rows in another order) is told
// in French, and nothing of the save is written.
TEST_F(PgTest, ADeadlockIsToldInFrench)
{
    loadFixture();
    locking_cases::Desk desk(QVariantMap{{"URL", deskURL(database)}});
    const eo::EOObject r12 = desk.rights(12), r15 = desk.rights(15);
    ASSERT_TRUE(r12 && r15);
    const QString before = value("SELECT DDIP_GROUPES FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = 12").toString();
    locking_cases::Desk::flip(r12, QStringLiteral("ddipGroupes"));
    locking_cases::Desk::flip(r15, QStringLiteral("ddipGroupes"));
    std::promise<void> holding;
    std::thread other([&] {
        // Holds 15, then asks for 12 once the desk holds it; its own check comes late, so the
        // server picks the desk's save to end.
        QSqlDatabase c = pgtest::connect(database);
        QSqlQuery q(c);
        q.exec("SET deadlock_timeout = '20s'");
        q.exec("BEGIN");
        q.exec("UPDATE ORVI_DROIT_DIPLOME SET DDIP_EDT = 'A' WHERE DDIP_KEY = 15");
        holding.set_value();
        QThread::msleep(300);
        q.exec("UPDATE ORVI_DROIT_DIPLOME SET DDIP_EDT = 'A' WHERE DDIP_KEY = 12");
        q.exec("ROLLBACK");
        const QString name = c.connectionName();
        q = QSqlQuery();
        c.close();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    });
    holding.get_future().wait();
    const QString failure = desk.save();
    other.join();
    EXPECT_TRUE(failure.contains(QStringLiteral("interblocage"))) << failure.toStdString();
    EXPECT_EQ(value("SELECT DDIP_GROUPES FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = 12").toString(), before);
}
