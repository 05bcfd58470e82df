// The object layer against a real SQLite file: fetches, joins, identity, batches, saves,
// transactions, stored procedures, raw rows and the channel's row fetching.
#include "EOTestFixture.h"

#include "platform/eo/EOQualifiers.h"
#include "platform/eo/EOSQLiteProcedures.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

#include <QSet>

using namespace eo;
using eotest::EODatabaseTest;

namespace {

// Builds a fetch specification for entity, where an empty format gives no qualifier and so fetches
// every row. Refreshing and distinct default to on, and the context's result is returned
// unchanged.
EOArray fetch(EOEditingContext &ec, const QString &entity, const QString &format, const QVariantList &args = {},
              const EOSortOrderings &sort = {}, bool refresh = true, bool distinct = true)
{
    auto fetchSpec = EOFetchSpecification::fetchSpecificationWithEntityName(
        entity, format.isEmpty() ? nullptr : EOQualifier::qualifierWithQualifierFormat(format, args), sort);
    fetchSpec.setRefreshesRefetchedObjects(refresh);
    fetchSpec.setUsesDistinct(distinct);
    return ec.objectsWithFetchSpecification(fetchSpec);
}

// Reads key as an int from each record in order, so two lists also compare ordering; keySet drops
// order and repeats for membership checks.
QList<int> keys(const EOArray &records, const QString &key)
{
    QList<int> k;
    for (const auto &r : records)
        k << r->valueForKey(key).toInt();
    return k;
}

QSet<int> keySet(const EOArray &records, const QString &key)
{
    const QList<int> k = keys(records, key);
    return QSet<int>(k.cbegin(), k.cend());
}

} // namespace

TEST_F(EODatabaseTest, SqlFilterAgreesWithInMemoryEvaluation)
{
    // Every Login row; each case's in-memory evaluation runs over this set.
    const EOArray all = fetch(*m_ec, "Login", {});
    ASSERT_EQ(all.size(), 7);
    // Each case is checked twice against the same expected keys, once as SQL and once by
    // evaluating the qualifier in memory, so the two must agree. Here like is case-sensitive
    // ('DUP*' finds 2, 'dup*' finds 1) while caseInsensitiveLike finds both. '*' matches any run
    // and '?' matches one character, while '%', '_', backslashes, quotes and SQL fragments given
    // as values match only themselves.
    const struct {
        const char *format;
        QVariantList args;
        QSet<int> expected;
    } cases[] = {
        {"dlogLogin = %@ or dlogLogin = %@ and dlogValide = 'O'", {"dupont", "DUPONT"}, {1}},
        {"dlogLogin like %@", {"DUP*"}, {2}},
        {"dlogLogin like %@", {"dup*"}, {1}},
        {"dlogLogin caseInsensitiveLike %@", {"DUP*"}, {1, 2}},
        {"dlogNom caseInsensitiveLike %@", {"du*"}, {1, 2, 6, 7}},
        {"dlogNom like %@", {"DU*"}, {1, 7}},
        {"dlogNom like %@", {"DU\\*"}, {}},  // the backslash is an ordinary character
        {"dlogLogin like %@", {"x_y"}, {4}}, // '_' typed by the user is literal
        {"dlogLogin like %@", {"x?y"}, {4, 6}},
        {"dlogNom like %@", {"50%"}, {4}}, // '%' typed by the user is literal
        {"dlogNom like %@", {"5*%"}, {4}},
        {"dlogNom caseInsensitiveLike %@", {"*'b*"}, {3}},
        {"dlogNom = %@", {"O'BRIEN"}, {3}},
        {"dlogLogin like %@", {"a\\b"}, {7}},
        {"dlogLogin like %@", {"a\\*"}, {7}},
        {"dlogLogin = %@", {"x' or '1' = '1"}, {}},
        {"dlogLogin like %@", {"%' OR 1=1 --*"}, {}},
        {"dlogNom = nil", {}, {5}},
        {"dlogNom != nil", {}, {1, 2, 3, 4, 6, 7}},
        {"dlogNom != 'DUPONT'", {}, {2, 3, 4, 5, 6, 7}},
        {"dlogKey > %@ and not dlogValide = 'N'", {"2"}, {3, 4, 5, 7}},
        {"dlogKey = %@", {"3"}, {3}},
        {"dlogQuand > %@", {QDateTime(QDate(2005, 1, 1), QTime(0, 0))}, {1}},
        {"dlogLogin caseInsensitiveLike '*'", {}, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto &c : cases) {
        // The trace names the format and its first argument, so a failing case can be told apart
        // from the others.
        SCOPED_TRACE(std::string(c.format) + " " + (c.args.isEmpty() ? "" : c.args.first().toString().toStdString()));
        const EOQualifierPtr q = EOQualifier::qualifierWithQualifierFormat(QString::fromUtf8(c.format), c.args);
        // Built directly with the specification's own default flags, not through the helper.
        const EOArray fetched = m_ec->objectsWithFetchSpecification(EOFetchSpecification("Login", q, {}));
        EXPECT_EQ(keySet(fetched, "dlogKey"), c.expected);
        QSet<int> inMemory;
        for (const auto &r : all)
            if (q->evaluateWithObject(*r))
                inMemory.insert(r->valueForKey("dlogKey").toInt());
        EXPECT_EQ(inMemory, c.expected);
    }
    // Nothing the user typed ever reached the table.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM T_LOGIN").first().first().toInt(), 7);
}

TEST_F(EODatabaseTest, PrefixSearchesUseAnIndex)
{
    // Builds the SELECT the builder would run and inlines each binding in turn as a quoted literal
    // with its single quotes doubled. It then returns SQLite's query plan text, joining the last
    // column, which holds each step's detail.
    auto plan = [&](const char *entity, const char *format, const QString &value) {
        EOEntity *e = m_model->entityNamed(QString::fromUtf8(entity));
        EOSQLSelectBuilder b(e, m_adaptor->sqlFactory());
        auto q = EOQualifier::qualifierWithQualifierFormat(QString::fromUtf8(format), {value});
        EOSQLExpression x = b.selectExpression({"t0.NOM_USUEL"}, q.get(), {}, false, 0);
        QString sql = x.statement();
        for (const QVariant &v : x.bindings())
            sql.replace(sql.indexOf('?'), 1, QLatin1Char('\'') + v.toString().replace("'", "''") + QLatin1Char('\''));
        QString text;
        for (const QVariantList &r : rows("EXPLAIN QUERY PLAN " + sql))
            text += r.last().toString() + "\n";
        return text;
    };
    // The trailing space keeps V_PERSONNE_NOM from also matching V_PERSONNE_NOM_NC, which the
    // case-insensitive search must use instead.
    EXPECT_TRUE(plan("VPersonne", "nomUsuel like %@", "DUP*").contains("INDEX V_PERSONNE_NOM "));
    EXPECT_TRUE(plan("VPersonne", "nomUsuel caseInsensitiveLike %@", "d*").contains("INDEX V_PERSONNE_NOM_NC"));
    // And the answers are the right ones, case included.
    auto names = [&](const char *format, const QString &value) {
        QStringList n;
        // Distinct is off here, so duplicate rows each come back.
        for (const auto &r : fetch(*m_ec, "VPersonne", format, {value},
                                   {EOSortOrdering{"nomUsuel", EOCompare::Ascending}}, true, false))
            n << r->valueForKey("nomUsuel").toString();
        return n;
    };
    // In ascending code-point order '%' (0x25) comes before capital letters and '_' (0x5F) after
    // them, which gives the listed order with the duplicate row twice.
    EXPECT_EQ(names("nomUsuel like %@", "DU*"), QStringList({"DU%X", "DUPONT", "DUPONT", "DU_PONT"}));
    EXPECT_EQ(names("nomUsuel caseInsensitiveLike %@", "DU*"),
              QStringList({"DU%X", "DUPONT", "DUPONT", "DU_PONT", "Dupuis", "durand"}));
    // '_' in the pattern is literal, so only the name that really holds an underscore matches, not
    // every name with some fourth character.
    EXPECT_EQ(names("nomUsuel like %@", "DU_*"), QStringList({"DU_PONT"}));
}

TEST_F(EODatabaseTest, DistinctRowsForEntitiesWithoutPrimaryKey)
{
    // Two identical rows match: distinct folds them into one record, and without distinct both
    // come back.
    EXPECT_EQ(fetch(*m_ec, "VPersonne", "nomUsuel = 'DUPONT'", {}, {}, true, true).size(), 1);
    EXPECT_EQ(fetch(*m_ec, "VPersonne", "nomUsuel = 'DUPONT'", {}, {}, true, false).size(), 2);
    // Without a key to register it by, a changed record is still the context's change (which a
    // save then refuses), also once the caller has let it go.
    fetch(*m_ec, "VPersonne", "nomUsuel = 'DUPONT'", {}, {}, true, true).first()->takeValueForKey("DURAND", "nomUsuel");
    ASSERT_EQ(m_ec->updatedObjects().size(), 1);
    EXPECT_EQ(m_ec->updatedObjects().first()->valueForKey("nomUsuel").toString(), "DURAND");
    EXPECT_THROW(m_ec->saveChanges(), foundation::Exception);
}

TEST_F(EODatabaseTest, IdentityAndRefresh)
{
    // Logins 1 and 2 in key order; the second has no dlogQuand, which reads as an invalid value.
    const EOArray first = fetch(*m_ec, "Login", "dlogKey <= 2", {}, {{"dlogKey", EOCompare::Ascending}});
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0]->valueForKey("dlogQuand").toDateTime(), QDateTime(QDate(2005, 3, 4), QTime(10, 20, 30)));
    EXPECT_FALSE(first[1]->valueForKey("dlogQuand").isValid());
    first[0]->takeValueForKey("changé", "dlogNom");
    EXPECT_TRUE(m_ec->hasChanges());

    // Refresh NO: the same object, its in-memory value kept.
    const EOArray noRefresh = fetch(*m_ec, "Login", "dlogKey <= 2", {}, {{"dlogKey", EOCompare::Ascending}}, false);
    // The context hands back the record it already holds for that key, not a new one.
    EXPECT_EQ(noRefresh[0].get(), first[0].get());
    EXPECT_EQ(noRefresh[0]->valueForKey("dlogNom").toString(), "changé");
    EXPECT_EQ(m_ec->updatedObjects().size(), 1);

    // Refresh YES: the same object takes the database's value.
    const EOArray refresh = fetch(*m_ec, "Login", "dlogKey <= 2", {}, {{"dlogKey", EOCompare::Ascending}}, true);
    EXPECT_EQ(refresh[0].get(), first[0].get());
    EXPECT_EQ(refresh[0]->valueForKey("dlogNom").toString(), "DUPONT");
    // Taking the database's values also clears the record's pending change.
    EXPECT_FALSE(m_ec->hasChanges());

    // A record reached through a relationship is the one fetched directly.
    const EOArray droits = fetch(*m_ec, "Droit", "dlogKey = 1");
    ASSERT_FALSE(droits.isEmpty());
    // The relationship's destination is the instance first[0], not a copy of it.
    EXPECT_EQ(droits[0]->valueForKey("toLogin").value<EOObject>().get(), first[0].get());
}

// Records live in their fetch's memory: one kept after its fetch, its context and the other
// records are gone still holds its values, and refreshing or reverting a record many times
// rewrites its values where they are.
TEST_F(EODatabaseTest, RecordsOutliveTheirFetchAndRefreshInPlace)
{
    // Filled inside the block; the context and the fetch's other records are destroyed at its end.
    EOObject kept;
    {
        EOEditingContext ec(&m_group);
        const EOArray all = fetch(ec, "Login", "", {}, {{"dlogKey", EOCompare::Ascending}});
        ASSERT_GE(all.size(), 2);
        kept = all[1];
    }
    EXPECT_EQ(kept->valueForKey("dlogKey").toInt(), 2);
    EXPECT_FALSE(kept->valueForKey("dlogNom").toString().isEmpty());

    const EOArray first = fetch(*m_ec, "Login", "dlogKey = 1");
    ASSERT_EQ(first.size(), 1);
    // Even rounds refetch with refresh on and odd rounds revert; either way the stored value comes
    // back into the same instance.
    for (int i = 0; i < 50; ++i) {
        first[0]->takeValueForKey(QStringLiteral("essai %1").arg(i), "dlogNom");
        if (i % 2)
            m_ec->revert();
        else
            EXPECT_EQ(fetch(*m_ec, "Login", "dlogKey = 1")[0].get(), first[0].get());
        EXPECT_EQ(first[0]->valueForKey("dlogNom").toString(), "DUPONT");
    }
}

TEST_F(EODatabaseTest, KeyPathJoinsAndSortOrderings)
{
    // Three levels across two joins, with ddipKey last to break ties so that the expected order is
    // total.
    const EOSortOrderings sort{{"toHabilitation.toDiplome.fgraCode", EOCompare::CaseInsensitiveDescending},
                               {"toLogin.dlogNom", EOCompare::CaseInsensitiveAscending},
                               {"ddipKey", EOCompare::Ascending}};
    const EOArray r = fetch(*m_ec, "Droit", "toHabilitation.fspnKey = %@ and fannKey = %@", {1000, 2005}, sort);
    // Habilitations 10 and 11 (speciality 1000) of year 2005 (odd rows): i % 5 in {0,1} and i odd.
    QSet<int> expected;
    // For example, i = 1 gives 101, i = 5 gives 105 and i = 11 gives 111, while i = 3 is skipped
    // because 3 % 5 is 3.
    for (int i = 1; i < 60; i += 2)
        if (i % 5 <= 1)
            expected.insert(100 + i);
    EXPECT_EQ(keySet(r, "ddipKey"), expected);
    // The database delivered them in the order the in-memory sort gives.
    EXPECT_EQ(keys(r, "ddipKey"), keys(sortedArrayUsingKeyOrderArray(r, sort), "ddipKey"));
    // Among LIC, MAS, DOC and the empty code, case-insensitive descending order puts MAS first.
    EXPECT_EQ(r.first()->valueForKeyPath("toHabilitation.toDiplome.fgraCode").toString(), "MAS");
    // An unknown key or relationship raises, naming what it could not find.
    const struct {
        const char *format;
        const char *message;
    } unknown[] = {{"toHabilitation.nope = 1", "Clé toHabilitation.nope inconnue de l'entité Droit"},
                   {"toHabilitation = 1", "Clé toHabilitation inconnue de l'entité Droit"},
                   {"toNope.x = 1", "Relation toNope inconnue de l'entité Droit"},
                   {"toHabilitation.toNope.x = 1", "Relation toNope inconnue de l'entité Habilitation"}};
    // Each fetch must throw: reaching ADD_FAILURE means it did not, and the catch compares the
    // full French reason.
    for (const auto &c : unknown) {
        try {
            fetch(*m_ec, "Droit", QString::fromUtf8(c.format));
            ADD_FAILURE() << c.format;
        } catch (const foundation::Exception &e) {
            EXPECT_EQ(e.reason(), QString::fromUtf8(c.message)) << c.format;
        }
    }
    // An unknown entity name raises as well.
    EXPECT_THROW(fetch(*m_ec, "Nope", {}), foundation::Exception);
}

// Fetches with the same orderings share the clauses the orderings decide, whatever joins
// their conditions asked for first: each answer is its own condition's, in its order.
TEST_F(EODatabaseTest, FetchesWithTheSameOrderingsKeepTheirOwnConditions)
{
    // All 60 rights, the pool that each expected answer is filtered from.
    const EOArray all = fetch(*m_ec, "Droit", {});
    ASSERT_EQ(all.size(), 60);
    const EOSortOrderings sort{{"toLogin.dlogNom", EOCompare::CaseInsensitiveAscending},
                               {"ddipKey", EOCompare::Ascending}};
    const struct {
        const char *format;
        QVariant value;
    } cases[] = {{"fannKey = %@", 2005},
                 {"toHabilitation.fspnKey = %@", 1000},
                 {"toHabilitation.fspnKey = %@", 1001},
                 {"toLogin.dlogValide = %@", "O"},
                 {"toHabilitation.toDiplome.fgraCode = %@", "MAS"},
                 {"toHabilitation.toDiplome.fgraCode = %@", "LIC"},
                 {"fannKey = %@", 2006}};
    // A limit of 0 leaves the expected list whole, and 5 cuts it to the first five after sorting,
    // so the database must apply the order before the limit.
    for (int limit : {0, 5})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.format) + " " + c.value.toString().toStdString() + " limit "
                         + std::to_string(limit));
            const EOQualifierPtr q = EOQualifier::qualifierWithQualifierFormat(QString::fromUtf8(c.format), {c.value});
            EOFetchSpecification fetchSpec("Droit", q, sort);
            fetchSpec.setFetchLimit(limit);
            const EOArray fetched = m_ec->objectsWithFetchSpecification(fetchSpec);
            EOArray expected;
            for (const auto &r : all)
                if (q->evaluateWithObject(*r))
                    expected.append(r);
            expected = sortedArrayUsingKeyOrderArray(expected, sort);
            if (limit > 0 && expected.size() > limit)
                expected.resize(limit);
            // A non-empty expectation keeps an empty fetch from passing by matching an empty list.
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_EQ(keys(fetched, "ddipKey"), keys(expected, "ddipKey"));
        }
}

TEST_F(EODatabaseTest, RelationshipsAreResolvedInBatches)
{
    const EOArray droits = fetch(*m_ec, "Droit", {});
    ASSERT_EQ(droits.size(), 60);
    // Clearing the recorded statements here means only what the key-path reads trigger is counted.
    m_statements.clear();
    QSet<QString> logins;
    for (const auto &d : droits)
        logins.insert(d->valueForKeyPath("toLogin.dlogLogin").toString());
    EXPECT_EQ(logins.size(), 6);
    // Sixty records pointing at six logins must cost a single SELECT, not one per record or one
    // per login.
    EXPECT_EQ(selectCount(), 1) << m_statements.join("\n").toStdString();

    // Two levels: one query per relationship, whatever the number of records.
    m_statements.clear();
    QSet<QString> codes;
    for (const auto &d : droits)
        codes.insert(d->valueForKeyPath("toHabilitation.toDiplome.fgraCode").toString());
    // The empty string is what the path gives where it meets no diploma.
    EXPECT_EQ(codes, QSet<QString>({"LIC", "MAS", "DOC", ""}));
    EXPECT_EQ(selectCount(), 2);

    // Destinations already held are not read again; a null foreign key gives no record.
    m_statements.clear();
    const EOArray again = fetch(*m_ec, "Droit", "fhabKey = 14");
    EXPECT_FALSE(again.first()->valueForKeyPath("toHabilitation.toDiplome").isValid());
    EXPECT_EQ(again.first()->valueForKeyPath("toHabilitation.fhabKey").toInt(), 14);
    // Only the fetch itself runs a query, because habilitation 14 is already held from the reads
    // above.
    EXPECT_EQ(selectCount(), 1);

    // Changing a foreign key reads the new destination.
    again.first()->takeValueForKey(3, "dlogKey");
    EXPECT_EQ(again.first()->valueForKeyPath("toLogin.dlogLogin").toString(), "obrien");
}

TEST_F(EODatabaseTest, SaveChangesWritesInOneTransaction)
{
    const EOArray logins = fetch(*m_ec, "Login", "dlogKey <= 2", {}, {{"dlogKey", EOCompare::Ascending}});
    logins[0]->takeValueForKey("NOUVEAU", "dlogNom");
    const EOClassDescription *cd = EOClassDescription::classDescriptionForEntityName("Login");
    EXPECT_EQ(cd, nullptr); // the test model is not in the default group
    // No class description is registered for Login, so the new record is a generic one built on
    // the test model's entity.
    auto fresh = std::make_shared<EOGenericRecord>(m_model->entityNamed("Login"));
    fresh->takeValueForKey("nouveau", "dlogLogin");
    fresh->takeValueForKey("O", "dlogValide");
    m_ec->insertObject(fresh);
    const EOArray droits = fetch(*m_ec, "Droit", "ddipKey = 101");
    m_ec->deleteObject(droits.first());
    EXPECT_EQ(m_ec->insertedObjects().size(), 1);
    EXPECT_EQ(m_ec->deletedObjects().size(), 1);
    m_statements.clear();
    // One update, one insert and one delete go through a single transaction.
    m_ec->saveChanges();
    EXPECT_FALSE(m_ec->hasChanges());
    EXPECT_EQ(m_statements.count("BEGIN IMMEDIATE"), 1);
    EXPECT_EQ(m_statements.count("COMMIT"), 1);
    EXPECT_EQ(rows("SELECT DLOG_NOM FROM T_LOGIN WHERE DLOG_KEY = 1").first().first().toString(), "NOUVEAU");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM T_DROIT WHERE DDIP_KEY = 101").first().first().toInt(), 0);
    // Seven logins existed, so the generated key is 8, and it is written back onto the inserted
    // record.
    EXPECT_EQ(fresh->valueForKey("dlogKey").toInt(), 8); // the key the database gave
    // The inserted record is now registered under its key, so a fetch returns that same instance.
    EXPECT_EQ(fetch(*m_ec, "Login", "dlogLogin = 'nouveau'").first().get(), fresh.get());

    // A failure rolls everything back and keeps the pending changes.
    logins[1]->takeValueForKey("CHANGE", "dlogNom");
    logins[0]->takeValueForKey("obrien", "dlogLogin"); // unique index violation
    // The inner catch checks the error's name and reason, then rethrows so EXPECT_THROW still sees
    // the exception.
    EXPECT_THROW(
        {
            try {
                m_ec->saveChanges();
            } catch (const foundation::Exception &e) {
                EXPECT_EQ(e.name(), foundation::kDatabaseException);
                EXPECT_TRUE(e.reason().contains("UNIQUE")) << e.reason().toStdString();
                throw;
            }
        },
        foundation::Exception);
    // Login 2's change was part of the failed save, so it never reached the table.
    EXPECT_EQ(rows("SELECT DLOG_NOM FROM T_LOGIN WHERE DLOG_KEY = 2").first().first().toString(), "Durand");
    EXPECT_EQ(m_ec->updatedObjects().size(), 2);
    EXPECT_EQ(logins[1]->valueForKey("dlogNom").toString(), "CHANGE");
    // The failed save leaves no transaction open on the adaptor context.
    EXPECT_FALSE(m_ec->databaseContextForEntity(m_model->entityNamed("Login"))->adaptorContext()->hasOpenTransaction());

    // Revert brings back the values last read.
    m_ec->revert();
    EXPECT_FALSE(m_ec->hasChanges());
    EXPECT_EQ(logins[0]->valueForKey("dlogLogin").toString(), "dupont");
    EXPECT_EQ(logins[1]->valueForKey("dlogNom").toString(), "Durand");
}

TEST_F(EODatabaseTest, SaveInsideAnOpenTransactionFollowsIt)
{
    EOAdaptorContext *ac = m_ec->databaseContextForEntity(m_model->entityNamed("Login"))->adaptorContext();
    ac->beginTransaction();
    ac->beginTransaction(); // no nesting
    const EOArray logins = fetch(*m_ec, "Login", "dlogKey = 3");
    logins[0]->takeValueForKey("TEMP", "dlogNom");
    // Inside the caller's transaction, the save writes its changes but neither commits nor closes
    // the transaction.
    m_ec->saveChanges();
    EXPECT_TRUE(ac->hasOpenTransaction());
    ac->rollbackTransaction();
    EXPECT_FALSE(ac->hasOpenTransaction());
    // Rolling back removes the save's write, so the stored value is the original one.
    EXPECT_EQ(rows("SELECT DLOG_NOM FROM T_LOGIN WHERE DLOG_KEY = 3").first().first().toString(), "O'BRIEN");
}

TEST_F(EODatabaseTest, StoredProcedures)
{
    // The procedure body runs as C++ on the connection: arguments are read by the lowercase names
    // the caller passes, and whatever goes into out becomes the return values.
    registerSQLiteProcedure("pTestInsLogin", [](QSqlDatabase &db, const QVariantMap &args, QVariantMap &out) {
        QSqlQuery q(db);
        q.prepare("INSERT INTO T_LOGIN (DLOG_LOGIN, DLOG_VALIDE) VALUES (?, 'O')");
        q.addBindValue(args.value("dloglogin"));
        // A failed insert raises with the database's own text, and a login starting with "refus"
        // raises only after its row is written.
        if (!q.exec())
            throw foundation::Exception(foundation::kDatabaseException, "DEV-20001: " + q.lastError().databaseText());
        if (args.value("dloglogin").toString().startsWith("refus"))
            throw foundation::Exception(foundation::kDatabaseException, "DEV-20002: Login refusé");
        out.insert("dlogkey", q.lastInsertId());
        out.insert("returnValue", 1);
    });
    EOAdaptorChannel
        *ch = m_ec->databaseContextForEntity(m_model->entityNamed("Login"))->availableChannel()->adaptorChannel();
    EOStoredProcedure *p = m_model->storedProcedureNamed("pTestInsLogin");
    ASSERT_TRUE(p);
    // dlogkey goes in as a null in-out argument and comes back as the new row's key.
    ch->executeStoredProcedure(p, {{"dloglogin", "proc"}, {"dlogkey", foundation::nullValue()}});
    // Seven logins exist, so the inserted row gets key 8.
    EXPECT_EQ(ch->returnValuesForLastStoredProcedureInvocation().value("dlogkey").toInt(), 8);
    EXPECT_EQ(ch->returnValuesForLastStoredProcedureInvocation().value("returnValue").toInt(), 1);
    // The call opened and closed its own transaction.
    EXPECT_FALSE(ch->adaptorContext()->hasOpenTransaction());
    EXPECT_EQ(rows("SELECT COUNT(*) FROM T_LOGIN WHERE DLOG_LOGIN = 'proc'").first().first().toInt(), 1);

    // A refusal after a write: exception with the database's message, nothing written.
    try {
        ch->executeStoredProcedure(p, {{"dloglogin", "refus1"}});
        ADD_FAILURE() << "no exception";
    } catch (const foundation::Exception &e) {
        EXPECT_EQ(e.name(), foundation::kDatabaseException);
        EXPECT_EQ(e.reason(), "DEV-20002: Login refusé");
    }
    // A failed call leaves no return values behind from the earlier successful call.
    EXPECT_TRUE(ch->returnValuesForLastStoredProcedureInvocation().isEmpty());
    EXPECT_EQ(rows("SELECT COUNT(*) FROM T_LOGIN WHERE DLOG_LOGIN = 'refus1'").first().first().toInt(), 0);

    // Inside a caller's transaction: a refused call undoes only itself; the caller decides.
    ch->adaptorContext()->beginTransaction();
    ch->executeStoredProcedure(p, {{"dloglogin", "dans"}});
    EXPECT_THROW(ch->executeStoredProcedure(p, {{"dloglogin", "refus2"}}), foundation::Exception);
    EXPECT_TRUE(ch->adaptorContext()->hasOpenTransaction());
    ch->adaptorContext()->commitTransaction();
    // 'dans' stays and only the failed call's 'refus2' row was undone, so one row matches after
    // the commit.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM T_LOGIN WHERE DLOG_LOGIN IN ('dans', 'refus2')").first().first().toInt(), 1);

    // A database error inside the procedure, and a procedure nobody registered.
    EXPECT_THROW(ch->executeStoredProcedure(p, {{"dloglogin", "proc"}}), foundation::Exception);
    EXPECT_THROW(ch->executeStoredProcedure(m_model->storedProcedureNamed("pTestUnknown"), {}), foundation::Exception);
    // After either failure no transaction is left open.
    EXPECT_FALSE(ch->adaptorContext()->hasOpenTransaction());
}

TEST_F(EODatabaseTest, RawRowsAndChannelFetching)
{
    // Raw SQL is run against the model named EOTEST, and the columns come back keyed by position
    // as Attribute0, Attribute1 and so on.
    const QList<QVariantMap> raw = m_ec->rawRowsWithSQL("select DLOG_LOGIN, DLOG_NOM from T_LOGIN where DLOG_KEY = 5",
                                                        "EOTEST");
    ASSERT_EQ(raw.size(), 1);
    EXPECT_EQ(raw[0].value("Attribute0").toString(), "martin");
    // SQL NULL arrives as the foundation null value, not as an invalid QVariant.
    EXPECT_TRUE(foundation::isNullValue(raw[0].value("Attribute1")));
    EXPECT_THROW(m_ec->rawRowsWithSQL("select * from NOPE", "EOTEST"), foundation::Exception);
    // Bad SQL and an unknown model name both raise.
    EXPECT_THROW(m_ec->rawRowsWithSQL("select 1", "NOPE"), foundation::Exception);

    EOAdaptorChannel
        *ch = m_ec->databaseContextForEntity(m_model->entityNamed("Login"))->availableChannel()->adaptorChannel();
    if (!ch->isOpen())
        ch->openChannel();
    EXPECT_TRUE(ch->isOpen());
    ch->evaluateExpression(ch->expressionForString("select FDIP_KEY, FGRA_CODE from T_DIPLOME order by FDIP_KEY"));
    // Once Diplome's attributes are given, rows are keyed by attribute name rather than column
    // name and carry typed values, such as an int key.
    ch->setAttributesToFetch(m_model->entityNamed("Diplome")->attributes());
    EXPECT_TRUE(ch->isFetchInProgress());
    QList<QVariantMap> rowsRead;
    // An empty map marks the end of the rows and ends the fetch.
    for (QVariantMap row = ch->fetchRowWithZone(); !row.isEmpty(); row = ch->fetchRowWithZone())
        rowsRead << row;
    EXPECT_FALSE(ch->isFetchInProgress());
    ASSERT_EQ(rowsRead.size(), 3);
    EXPECT_EQ(rowsRead[1].value("fgraCode").toString(), "MAS");
    EXPECT_EQ(rowsRead[2].value("fdipKey").typeId(), QMetaType::Int);

    // Cancelling in the middle ends the fetch.
    ch->evaluateExpression(ch->expressionForString("select FDIP_KEY, FGRA_CODE from T_DIPLOME"));
    EXPECT_FALSE(ch->fetchRowWithZone().isEmpty());
    // After cancelFetch, the next read returns an empty map instead of the remaining rows.
    ch->cancelFetch();
    EXPECT_FALSE(ch->isFetchInProgress());
    EXPECT_TRUE(ch->fetchRowWithZone().isEmpty());
    // An unknown column raises when the expression is evaluated.
    EXPECT_THROW(ch->evaluateExpression(ch->expressionForString("select nope from T_DIPLOME")), foundation::Exception);
}

TEST(EOModelLoading, ReportsFaultsInFrench)
{
    // Each malformed model must raise with a reason containing its fragment. The cases are
    // unreadable JSON, an entity without externalName, a primary key naming an absent attribute,
    // and a relationship to an entity that does not exist.
    const struct {
        const char *json;
        const char *reasonPart;
    } cases[] = {
        {"{", "illisible"},
        {"{\"entities\": [{\"name\": \"A\", \"attributes\": []}]}", "externalName"},
        {"{\"entities\": [{\"name\": \"A\", \"externalName\": \"A\", \"attributes\": [{\"name\": \"x\", \"columnName\": \"X\"}],"
         " \"primaryKeyAttributes\": [\"y\"]}]}",
         "clé primaire y"},
        {"{\"entities\": [{\"name\": \"A\", \"externalName\": \"A\", \"attributes\": [{\"name\": \"x\", \"columnName\": \"X\"}],"
         " \"relationships\": [{\"name\": \"toB\", \"destination\": \"B\", \"joins\": [{\"sourceAttribute\": \"x\", \"destinationAttribute\": \"y\"}]}]}]}",
         "inconnue B"},
    };
    for (const auto &c : cases) {
        try {
            EOModelGroup group;
            // Either reading the model or adding it to the group may raise; both are inside the
            // try.
            group.addModel(EOModel::modelWithJSON(c.json, "M"));
            ADD_FAILURE() << c.json;
        } catch (const foundation::Exception &e) {
            EXPECT_TRUE(e.reason().contains(QString::fromUtf8(c.reasonPart))) << e.reason().toStdString();
        }
    }
    EXPECT_THROW(EOModel::modelWithFile("/nonexistent/M.json"), foundation::Exception);
    // The model file supplies the precision, column names, widths, relationship destinations,
    // procedure argument directions and read-only flag checked below.
    auto m = EOModel::modelWithFile(eotest::sourceFile("TestModel.json"));
    EXPECT_EQ(m->name(), "EOTEST");
    const EOAttribute *a = m->entityNamed("Droit")->attributeNamed("fannKey");
    EXPECT_EQ(a->precision(), 4);
    EXPECT_EQ(a->columnName(), "FANN_KEY");
    EXPECT_EQ(m->entityNamed("Login")->attributeNamed("dlogLogin")->width(), 30);
    EXPECT_EQ(m->entityNamed("Droit")->relationshipNamed("toLogin")->destinationEntity()->name(), "Login");
    EXPECT_EQ(m->storedProcedureNamed("pTestInsLogin")->arguments().first().direction,
              EOStoredProcedureArgument::Direction::InOut);
    EXPECT_TRUE(m->entityNamed("VPersonne")->isReadOnly());
}
