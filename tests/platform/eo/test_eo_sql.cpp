// The SQL factory (literals, `in` lists), and the writers' side of the SQLite adaptor: saves
// that find no row, failed commits, two connections writing at once, read-only files.
#include "EOTestFixture.h"

#include "platform/eo/EOQualifiers.h"
#include "platform/eo/EOSQLiteProcedures.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace eo;
using eotest::EODatabaseTest;

namespace {

// Fetches the entity's rows that match the format, sorted by dlogKey ascending, so index positions
// in the result are predictable. The arguments default to none for formats with only literals.
EOArray fetch(EOEditingContext &ec, const QString &entity, const QString &format, const QVariantList &args = {})
{
    auto fetchSpec = EOFetchSpecification::fetchSpecificationWithEntityName(
        entity, EOQualifier::qualifierWithQualifierFormat(format, args), {{"dlogKey", EOCompare::Ascending}});
    return ec.objectsWithFetchSpecification(fetchSpec);
}

// Collects the integer value of the key from each record into a set, so comparisons ignore order
// and duplicates collapse.
QSet<int> keySet(const EOArray &records, const char *key)
{
    QSet<int> k;
    for (const auto &r : records)
        k.insert(r->valueForKey(QString::fromLatin1(key)).toInt());
    return k;
}

// The reason of the kDatabaseException `f` raises ("" when it raises none).
template <typename F>
QString databaseFailure(F f)
{
    try {
        f();
    } catch (const foundation::Exception &e) {
        // An exception with another name still returns its reason but records a non-fatal failure.
        // Exceptions of other types propagate to the caller.
        EXPECT_EQ(e.name(), foundation::kDatabaseException) << e.reason().toStdString();
        return e.reason();
    }
    return {};
}

} // namespace

// Each value's literal text must match exactly and, run as a SELECT in in-memory SQLite, read back
// as the expected value. Single quotes are doubled ("O'BRIEN" gives 'O''BRIEN'), while backslash,
// double quotes and %_*? pass unchanged. Both an invalid QVariant and the null value give NULL,
// and true gives 1, read back as qlonglong. Date-times become quoted 'yyyy-MM-dd HH:mm:ss' text,
// and bytes become X'hex'.
TEST(EOSQLFactory, LiteralsReadBackAsTheValueThroughTheEngine)
{
    // QSqlDatabase needs an application object to exist before a driver is added.
    eotest::ensureApplication();
    const EOSQLFactory &f = EOSQLiteSQLFactory::shared();
    const struct {
        QVariant value;
        const char *literal;
        QVariant readBack;
    } cases[] = {
        {QString("O'BRIEN"), "'O''BRIEN'", QString("O'BRIEN")},
        {QString("x'); DROP TABLE T; --"), "'x''); DROP TABLE T; --'", QString("x'); DROP TABLE T; --")},
        {QString("a\\b \"c\" %_*?"), "'a\\b \"c\" %_*?'", QString("a\\b \"c\" %_*?")},
        {QString("Élève ''"), "'Élève '''''", QString("Élève ''")},
        {QString(""), "''", QString("")},
        {QVariant(), "NULL", QVariant()},
        {foundation::nullValue(), "NULL", QVariant()},
        {42, "42", qlonglong(42)},
        {qlonglong(-9007199254740993), "-9007199254740993", qlonglong(-9007199254740993)},
        {-1.5, "-1.5", -1.5},
        {true, "1", qlonglong(1)},
        {QDateTime(QDate(2024, 9, 1), QTime(8, 30)), "'2024-09-01 08:30:00'", QString("2024-09-01 08:30:00")},
        {QByteArray("\x00\xff", 2), "X'00ff'", QByteArray("\x00\xff", 2)},
    };
    // A named connection leaves Qt's default connection untouched and is removed by name at the
    // end.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("literals"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    ASSERT_TRUE(db.open());
    for (const auto &c : cases) {
        const QString literal = f.quotedLiteral(c.value);
        EXPECT_EQ(literal, QString::fromUtf8(c.literal));
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT " + literal) && q.next()) << literal.toStdString();
        if (c.readBack.isValid())
            EXPECT_EQ(q.value(0), c.readBack) << literal.toStdString();
        else
            EXPECT_TRUE(q.isNull(0)) << literal.toStdString();
    }
    // A string containing a NUL character has no literal form and is refused.
    EXPECT_THROW(f.quotedLiteral(QString(QChar(0))), foundation::Exception);
    db.close();
    // The last handle must be released before removeDatabase, or Qt reports the connection as
    // still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("literals"));
}

TEST_F(EODatabaseTest, InQualifierFetchesThousandsOfKeysInOneStatement)
{
    // 6,000 more rights (keys 1000..6999, year 2005 for even keys); 5,000 keys asked, some
    // of them twice, some that do not exist.
    rows("WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n WHERE i < 6999) "
         "INSERT INTO T_DROIT SELECT i, 1 + i % 6, 10 + i % 5, 2005 + i % 2, 'O' FROM n");
    QVariantList wanted;
    QSet<int> expected2005;
    // Takes keys upward from 1000, skipping multiples of 3, until there are 4900. An even key up
    // to 6999 has fannKey 2005 (2005 + i % 2), so it is expected. For example, 1000 is wanted and
    // expected, 1001 is wanted with year 2006, and 1002 is skipped. The run passes 6999, so the
    // last keys match no row.
    for (int k = 1000; wanted.size() < 4900; ++k)
        if (k % 3) {
            wanted << k;
            if (k <= 6999 && k % 2 == 0)
                expected2005.insert(k);
        }
    // Adds 2000, 2002 … 2198. Those not divisible by 3, such as 2000, are repeats. Multiples of 3,
    // such as 2004, are new even keys and so are expected too.
    for (int k = 0; k < 100; ++k)
        wanted << 2000 + 2 * k;
    ASSERT_EQ(wanted.size(), 5000);
    for (int k = 0; k < 100; ++k)
        if ((2000 + 2 * k) % 3)
            ASSERT_TRUE(expected2005.contains(2000 + 2 * k));
        else
            expected2005.insert(2000 + 2 * k);
    // Clearing the statement log makes selectCount see only this fetch. One SELECT means the 5000
    // keys were sent in a single statement and not in batches.
    m_statements.clear();
    const auto q = EOQualifier::qualifierWithQualifierFormat("ddipKey in %@ and fannKey = %@",
                                                             {QVariant(wanted), 2005});
    const EOArray found = m_ec->objectsWithFetchSpecification(EOFetchSpecification("Droit", q, {}));
    EXPECT_EQ(keySet(found, "ddipKey"), expected2005);
    EXPECT_EQ(selectCount(), 1);
    // Every 50th row checks that in-memory evaluation agrees with what SQL selected.
    for (qsizetype i = 0; i < found.size(); i += 50)
        ASSERT_TRUE(q->evaluateWithObject(*found[i]));

    // Texts with quotes and wildcards, and nil, are values; the literal list form parses back.
    const struct {
        const char *format;
        QVariantList args;
        QSet<int> keys;
    } cases[] = {
        {"dlogNom in %@", {QVariant(QVariantList{"O'BRIEN", "50%", "DU*"})}, {3, 4, 7}},
        {"dlogNom in %@", {QVariant(QVariantList{QVariant(), "Durand"})}, {2, 5}},
        {"dlogNom in %@", {QVariant(QStringList{"dupuis"})}, {6}},
        {"dlogNom in %@", {QVariant(QVariantList{})}, {}},
        {"dlogKey in (1, 3) or dlogNom in ('dupuis')", {}, {1, 3, 6}},
        {"not (dlogKey in %@)", {QVariant(QVariantList{1, 2, 3, 4, 5})}, {6, 7}},
    };
    // All logins are fetched once, so each case's in-memory evaluation runs over the same rows
    // that SQL filtered.
    const EOArray all = fetch(*m_ec, "Login", "dlogKey > 0");
    for (const auto &c : cases) {
        const auto qualifier = EOQualifier::qualifierWithQualifierFormat(c.format, c.args);
        EXPECT_EQ(keySet(fetch(*m_ec, "Login", c.format, c.args), "dlogKey"), c.keys) << c.format;
        EXPECT_EQ(EOQualifier::qualifierWithQualifierFormat(qualifier->description())->description(),
                  qualifier->description());
        QSet<int> inMemory;
        for (const auto &r : all)
            if (qualifier->evaluateWithObject(*r))
                inMemory.insert(r->valueForKey("dlogKey").toInt());
        EXPECT_EQ(inMemory, c.keys) << c.format;
    }
    // Still seven logins: the quoted and wildcard values in the cases were only compared and never
    // run as SQL.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM T_LOGIN").first().first().toInt(), 7);

    // More values than one statement may bind: refused with a reason, nothing sent.
    QVariantList tooMany;
    for (int k = 0; k < 40000; ++k)
        tooMany << k;
    EXPECT_THROW(fetch(*m_ec, "Droit", "ddipKey in %@", {QVariant(tooMany)}), foundation::Exception);
}

// For an update, then a delete, row 9 is loaded and changed, then removed behind the context's
// back. The save must throw a reason containing "introuvable", write nothing (row 3 keeps its
// name) and keep every pending change.
TEST_F(EODatabaseTest, UpdateOrDeleteOfAVanishedRowFailsTheWholeSave)
{
    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "delete" : "update");
        // INSERT OR REPLACE lets the second pass re-create row 9 after the first pass deleted it.
        rows("INSERT OR REPLACE INTO T_LOGIN VALUES (9, 'parti', 'PARTI', 'O', NULL)");
        // A fresh editing context per pass discards the changes the previous failed save kept.
        m_ec = std::make_unique<EOEditingContext>(&m_group);
        // Sorted by dlogKey, so logins[0] is key 3 and logins[1] is key 9.
        const EOArray logins = fetch(*m_ec, "Login", "dlogKey = 3 or dlogKey = 9");
        ASSERT_EQ(logins.size(), 2);
        logins[0]->takeValueForKey("CHANGÉ", "dlogNom");
        if (deleting)
            m_ec->deleteObject(logins[1]);
        else
            logins[1]->takeValueForKey("REVENU", "dlogNom");
        // Another workstation deletes the record meanwhile.
        rows("DELETE FROM T_LOGIN WHERE DLOG_KEY = 9");
        const QString reason = databaseFailure([&] { m_ec->saveChanges(); });
        EXPECT_TRUE(reason.contains("introuvable")) << reason.toStdString();
        // Nothing written, nothing forgotten, no transaction left behind.
        EXPECT_EQ(rows("SELECT DLOG_NOM FROM T_LOGIN WHERE DLOG_KEY = 3").first().first().toString(), "O'BRIEN");
        // In the update pass both objects stay updated. In the delete pass one stays updated and
        // one stays deleted.
        EXPECT_EQ(m_ec->updatedObjects().size(), deleting ? 1 : 2);
        EXPECT_EQ(m_ec->deletedObjects().size(), deleting ? 1 : 0);
        EXPECT_EQ(logins[0]->valueForKey("dlogNom").toString(), "CHANGÉ");
        EXPECT_FALSE(
            m_ec->databaseContextForEntity(m_model->entityNamed("Login"))->adaptorContext()->hasOpenTransaction());
    }
}

TEST_F(EODatabaseTest, AFailedCommitLeavesNoTransactionOpen)
{
    // A deferred foreign key is checked at COMMIT, which then fails and SQLite keeps the
    // transaction open.
    rows("CREATE TABLE T_DIFFERE (K INTEGER PRIMARY KEY, "
         "DLOG_KEY INTEGER REFERENCES T_LOGIN(DLOG_KEY) DEFERRABLE INITIALLY DEFERRED)");
    // This is the adaptor context the editing context saves through, so the later save shows the
    // failed commit left that shared context usable.
    EOAdaptorContext *ac = m_ec->databaseContextForEntity(m_model->entityNamed("Login"))->adaptorContext();
    EOAdaptorChannel *ch = ac->adaptorChannel();
    ac->beginTransaction();
    // T_LOGIN has no key 999, so the deferred check fails only at commit.
    ch->executeUpdate(EOSQLExpression("INSERT INTO T_DIFFERE VALUES (1, 999)"));
    EXPECT_TRUE(databaseFailure([&] { ac->commitTransaction(); }).contains("FOREIGN KEY"));
    EXPECT_FALSE(ac->hasOpenTransaction());

    // The next save begins its own transaction and commits what it wrote, and only that.
    const EOArray logins = fetch(*m_ec, "Login", "dlogKey = 5");
    logins[0]->takeValueForKey("APRES", "dlogNom");
    m_ec->saveChanges();
    EXPECT_EQ(rows("SELECT DLOG_NOM FROM T_LOGIN WHERE DLOG_KEY = 5").first().first().toString(), "APRES");
    // No row: the failed transaction's insert was rolled back and not carried into the next save's
    // commit.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM T_DIFFERE").first().first().toInt(), 0);
}

// Two threads, each with its own adaptor, call the procedure 40 times. The procedure reads the
// counter, sleeps 2 ms, then writes n + 1. If the calls interleaved, increments would be lost and
// the total would fall below 2 × 40 = 80. If locking refused a call, refused would count it. The
// test expects 80 and no refusal.
TEST_F(EODatabaseTest, TwoConnectionsCallingProceduresAtOnceWaitForEachOther)
{
    // A procedure that reads before it writes, slowly enough for the two to overlap.
    registerSQLiteProcedure("pTestCompteur", [](QSqlDatabase &db, const QVariantMap &, QVariantMap &) {
        QSqlQuery q(db);
        if (!q.exec("SELECT V_ENTIER FROM T_VALEUR WHERE V_KEY = 1") || !q.next())
            throw foundation::Exception(foundation::kDatabaseException, q.lastError().text());
        const int n = q.value(0).toInt();
        // Releases the read statement before the same query object runs the update.
        q.finish();
        QThread::msleep(2);
        if (!q.exec(QStringLiteral("UPDATE T_VALEUR SET V_ENTIER = %1 WHERE V_KEY = 1").arg(n + 1)))
            throw foundation::Exception(foundation::kDatabaseException, q.lastError().text());
    });
    rows("INSERT INTO T_VALEUR (V_KEY, V_ENTIER) VALUES (1, 0)");
    constexpr int kCalls = 40;
    // Both threads write these, so the counter is atomic and the list is guarded by the mutex.
    std::atomic<int> refused{0};
    QStringList reasons;
    std::mutex reasonsLock;
    auto workstation = [&] {
        // Each thread has its own connection, as two workstations would.
        auto adaptor = EOAdaptor::adaptorWithName("SQLite");
        adaptor->setConnectionDictionary(m_model->connectionDictionary());
        EOAdaptorContext *ac = adaptor->adaptorContext();
        EOStoredProcedure *p = m_model->storedProcedureNamed("pTestCompteur");
        for (int i = 0; i < kCalls; ++i) {
            // As the data bus calls a procedure: its transaction first, then the call.
            try {
                ac->beginTransaction();
                ac->adaptorChannel()->executeStoredProcedure(p, {});
                ac->commitTransaction();
            } catch (const foundation::Exception &e) {
                ++refused;
                std::lock_guard<std::mutex> lock(reasonsLock);
                reasons << e.reason();
                // Rolling back after a failure lets the next iteration's beginTransaction start
                // without an open transaction.
                ac->rollbackTransaction();
            }
        }
    };
    std::thread a(workstation), b(workstation);
    a.join();
    b.join();
    EXPECT_EQ(refused.load(), 0) << reasons.join("\n").toStdString();
    EXPECT_EQ(rows("SELECT V_ENTIER FROM T_VALEUR WHERE V_KEY = 1").first().first().toInt(), 2 * kCalls);
    // The model's connections attach the file a second time, read-only, under another name.
    EXPECT_EQ(m_ec->rawRowsWithSQL("SELECT V_ENTIER FROM EOALIAS.T_VALEUR WHERE V_KEY = 1", "EOTEST")
                  .first()
                  .value("Attribute0")
                  .toInt(),
              2 * kCalls);
    EXPECT_THROW(m_ec->rawRowsWithSQL("DELETE FROM EOALIAS.T_VALEUR", "EOTEST"), foundation::Exception);
}

namespace {

// Reads and refused writes on the file named by DEVADA_TEST_READONLY_FILE (run by the test
// below, as an unprivileged user when the tests run as root).
void checkReadOnlyFile(const QString &file)
{
    // Loads the test model from JSON, points its connection dictionary at the given file and adds
    // it to a private group. The group is isolated from the fixture's, and the model is removed
    // only after the inner scope has destroyed the editing context.
    eo::EOModelGroup group;
    QFile f(eotest::sourceFile(QStringLiteral("TestModel.json")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    auto model = eo::EOModel::modelWithJSON(f.readAll(), QStringLiteral("EOTEST"));
    QVariantMap cd = model->connectionDictionary();
    cd.insert(QStringLiteral("databaseFile"), file);
    model->setConnectionDictionary(cd);
    eo::EOModel *m = group.addModel(std::move(model));
    {
        EOEditingContext ec(&group);
        const EOArray logins = fetch(ec, "Login", "dlogKey > 0");
        ASSERT_EQ(logins.size(), 7);
        EXPECT_EQ(logins[2]->valueForKeyPath("dlogNom").toString(), "O'BRIEN");
        // Every write path must then fail with "lecture seule": the save, a stored procedure and a
        // raw update. The context keeps its change, and the seven rows remain.
        logins[0]->takeValueForKey("ÉCRIT", "dlogNom");
        const QString reason = databaseFailure([&] { ec.saveChanges(); });
        EXPECT_TRUE(reason.contains("lecture seule")) << reason.toStdString();
        EXPECT_TRUE(ec.hasChanges());
        EOAdaptorChannel
            *ch = ec.databaseContextForEntity(m->entityNamed("Login"))->availableChannel()->adaptorChannel();
        // The procedure's body ignores the result of its DELETE, so the expected failure is raised
        // outside the body. The final fetch confirms no login was removed.
        registerSQLiteProcedure("pTestCompteur", [](QSqlDatabase &db, const QVariantMap &, QVariantMap &) {
            QSqlQuery(db).exec("DELETE FROM T_LOGIN");
        });
        EXPECT_TRUE(databaseFailure([&] {
                        ch->executeStoredProcedure(m->storedProcedureNamed("pTestCompteur"), {});
                    }).contains("lecture seule"));
        EXPECT_TRUE(databaseFailure([&] {
                        ch->executeUpdate(EOSQLExpression("DELETE FROM T_LOGIN"));
                    }).contains("lecture seule"));
        EXPECT_EQ(fetch(ec, "Login", "dlogKey > 0").size(), 7);
    }
    group.removeModel(m);
}

} // namespace

TEST(EOReadOnlyChild, ReadsAndRefusesWrites)
{
    // Empty unless set by the parent test below when it launches this binary as a child process;
    // in a normal run the test skips.
    const QString file = qEnvironmentVariable("DEVADA_TEST_READONLY_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "run by ReadOnlyFileInAReadOnlyFolderOpensForReading";
    eotest::ensureApplication();
    checkReadOnlyFile(file);
}

// For each journal mode, the test copies the fixture database into a new folder and sets the mode
// through a separate connection. It then removes every write bit from the file and the folder, so
// no journal or -wal file can be created beside the file. A non-root run checks directly, and a
// root run re-launches the binary as another user.
TEST_F(EODatabaseTest, ReadOnlyFileInAReadOnlyFolderOpensForReading)
{
    m_ec.reset(); // the fixture's connection stays off the copies
    for (const char *journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        const QString folder = m_dir.filePath(QStringLiteral("lecture-%1").arg(journal));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/eo.sqlite");
        ASSERT_TRUE(QFile::copy(m_path, file));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("journal"));
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            // WAL mode is stored in the file itself. The assertion after close shows the closing
            // connection left no -wal file behind.
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode=%1").arg(journal)));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("journal"));
        ASSERT_FALSE(QFile::exists(file + "-wal"));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::ExeOther);
        // At the end of each pass the folder gets back m_dir's permissions, so the temporary tree
        // can be deleted.
        const auto restore = qScopeGuard([&] { QFile::setPermissions(folder, QFile::permissions(m_dir.path())); });
        if (geteuid() != 0) {
            checkReadOnlyFile(file);
            continue;
        }
        // Permissions do not bind root: the check runs in a child process as "nobody".
        QFile::setPermissions(m_dir.path(), QFile::permissions(folder) | QFile::WriteOwner);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DEVADA_TEST_READONLY_FILE"), file);
        child.setProcessEnvironment(env);
        // Runs in the child before the program starts. The group is dropped before the user,
        // because once the user id changes the process may no longer change its group. Exit code 3
        // fails the exit-code check below.
        child.setChildProcessModifier([] {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
        });
        // Re-runs this test binary, filtered to the child test, which reads the file name from the
        // environment.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=EOReadOnlyChild.*")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // The PASSED line is checked as well, because a skipped test also exits with 0.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        EXPECT_FALSE(QFile::exists(file + "-wal"));
    }
}
