// The object layer on PostgreSQL: the program's model on a fresh database with the procedure
// fixture, read and written through an editing context, procedures and raw SQL through the
// adaptor channel, the Oracle-dialect rewrite, and a connection lost in the middle of a session.
#include "PgFixture.h"

#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EODatabaseContext.h"
#include "platform/eo/EOEditingContext.h"
#include "platform/eo/EOFetchSpecification.h"
#include "platform/eo/EOGenericRecord.h"
#include "platform/eo/EOModel.h"
#include "platform/eo/EOOracleSQLRewriter.h"
#include "platform/eo/EOQualifier.h"
#include "platform/eo/EOSortOrdering.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <limits>

using namespace eo;

namespace {

// Runs the program's object layer against this test's fresh database: the model is read from the
// source tree, pointed at that database, and reached through one editing context and the adaptor
// that serves it.
class PgAdaptorTest : public PgTest {
protected:
    // The order is fixed: fixture rows first, then the model with its connection dictionary
    // rewritten, then the group, the editing context and finally the adaptor, which is looked up
    // through the two of them.
    void SetUp() override
    {
        PgTest::SetUp();
        // With no server or a failed base set-up there is no database to point the model at, so
        // nothing else is built and m_model stays null.
        if (IsSkipped() || HasFatalFailure())
            return;
        loadFixture();
        // The model file is found under DEVADA_SOURCE_DIR; if it cannot be opened the ASSERT ends
        // SetUp here.
        QFile f(qEnvironmentVariable("DEVADA_SOURCE_DIR") + QStringLiteral("/db/DEVADA.json"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        auto model = EOModel::modelWithJSON(f.readAll(), QStringLiteral("DEVADA"));
        // Only the URL entry of the model's connection dictionary is replaced; its other entries
        // are kept. The URL is the server's, with its path set to "/" plus this test's database
        // name.
        QVariantMap cd = model->connectionDictionary();
        QUrl url(pgtest::serverURL());
        url.setPath(QLatin1Char('/') + database);
        cd.insert(QStringLiteral("URL"), url.toString());
        model->setConnectionDictionary(cd);
        // The group takes the model and answers a pointer to it, which is kept so that TearDown
        // can remove the model again.
        m_model = m_group.addModel(std::move(model));
        m_ec = std::make_unique<EOEditingContext>(&m_group);
        // The adaptor is the one of the database context registered for this model and this
        // editing context; the first test checks that it is the PostgreSQL one.
        m_adaptor = EODatabaseContext::registeredDatabaseContextForModel(m_model, m_ec.get())->adaptor();
    }
    // The editing context is released first, while the model it was built on is still in the
    // group; the base TearDown runs last.
    void TearDown() override
    {
        m_ec.reset();
        // m_model is null when SetUp returned early, and then there is nothing to remove.
        if (m_model)
            m_group.removeModel(m_model);
        PgTest::TearDown();
    }
    // Fetches every record of the entity when the format is empty, otherwise those matching the
    // qualifier built from the format and its arguments, in the given order.
    EOArray fetch(const QString &entity, const QString &format, const QVariantList &args = {},
                  const EOSortOrderings &sort = {})
    {
        auto request = EOFetchSpecification::fetchSpecificationWithEntityName(
            entity, format.isEmpty() ? nullptr : EOQualifier::qualifierWithQualifierFormat(format, args), sort);
        // Refetched objects are refreshed, so the values read are the database's even for records
        // the editing context already holds.
        request.setRefreshesRefetchedObjects(true);
        return m_ec->objectsWithFetchSpecification(request);
    }
    // The adaptor channel of the database context serving OrviDroitLogin, used for procedures and
    // raw statements.
    EOAdaptorChannel *channel()
    {
        return m_ec->databaseContextForEntity(m_model->entityNamed("OrviDroitLogin"))
            ->availableChannel()
            ->adaptorChannel();
    }

    EOModelGroup m_group;
    EOModel *m_model = nullptr;
    std::unique_ptr<EOEditingContext> m_ec;
    EOAdaptor *m_adaptor = nullptr;
};

// The key of each record as an int, in the order the records were fetched.
QList<int> keys(const EOArray &records, const QString &key)
{
    QList<int> k;
    for (const auto &r : records)
        k << r->valueForKey(key).toInt();
    return k;
}

} // namespace

TEST_F(PgAdaptorTest, TheModelChoosesPostgreSQLByItsConnectionDictionary)
{
    EXPECT_EQ(m_adaptor->name(), "PostgreSQL");
}

TEST_F(PgAdaptorTest, FetchesFilterSortAndFollowRelationshipsInTheDatabase)
{
    // Of the fixture's valid logins with a key above 0, only keys 5 and 3 remain, and the
    // descending login order puts 5 first.
    const EOArray valid = fetch("OrviDroitLogin", "dlogValide = %@ and dlogKey > %@", {"O", 0},
                                {{"dlogLogin", EOCompare::Descending}});
    EXPECT_EQ(keys(valid, "dlogKey"), (QList<int>{5, 3}));
    EXPECT_EQ(valid[0]->valueForKey("dlogNom").toString(), "MARTIN");
    // An integer column comes back as an Int, not a wider or text type.
    EXPECT_EQ(valid[0]->valueForKey("dlogKey").typeId(), QMetaType::Int);

    // Through two relationships, joined in one SELECT, read back by key path.
    const EOArray rights = fetch("OrviDroitDiplome", "toOrviDroitLogin.dlogLogin = %@", {"dupont"},
                                 {{"ddipKey", EOCompare::Ascending}});
    EXPECT_EQ(keys(rights, "ddipKey"), (QList<int>{12, 16}));
    EXPECT_EQ(rights[0]->valueForKeyPath("toOrviDroitLogin.dlogPrenom").toString(), "Anne");
    // A NULL column may come back either as a null or as an invalid QVariant; both are accepted.
    EXPECT_TRUE(rights[1]->valueForKey("ddipComplements").isNull()
                || !rights[1]->valueForKey("ddipComplements").isValid());
}

TEST_F(PgAdaptorTest, SavesUpdateInsertWithTheDatabasesKeyAndDelete)
{
    const EOArray rights = fetch("OrviDroitDiplome", "ddipKey = 15");
    ASSERT_EQ(rights.size(), 1);
    rights[0]->takeValueForKey(QStringLiteral("A"), QStringLiteral("ddipEdt"));
    // The new record gets its three foreign keys but no ddipKey, so the key must come from the
    // database during saveChanges.
    auto created = std::make_shared<EOGenericRecord>(m_model->entityNamed("OrviDroitDiplome"));
    for (const auto &[key, value] : QVariantMap{{"dlogKey", 5}, {"fhabKey", 7}, {"fannKey", 2024}}.asKeyValueRange())
        created->takeValueForKey(value, key);
    m_ec->insertObject(created);
    m_ec->deleteObject(fetch("OrviDroitDiplome", "ddipKey = 12").first());
    m_ec->saveChanges();
    const int key = created->valueForKey("ddipKey").toInt();
    // The fixture's rights keys end at 16 and new keys continue after them, so the database's key
    // is above 16.
    EXPECT_GT(key, 16);
    // Row 12 is deleted, 15 carries the updated 'A', 16 keeps its 'I', and the inserted row has a
    // NULL DDIP_EDT, shown as '-' by coalesce.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT DDIP_KEY, coalesce(DDIP_EDT, '-') FROM ORVI_DROIT_DIPLOME ORDER BY DDIP_KEY")),
        (QList<QVariantList>{{15, "A"}, {16, "I"}, {key, "-"}}));
}

TEST_F(PgAdaptorTest, ProceduresAnswerTheirOutputsAndARefusalUndoesOnlyItself)
{
    EOAdaptorChannel *ch = channel();
    EOStoredProcedure *insert = m_model->storedProcedureNamed("pLmdInsDlogin");
    // A NULL dlogkey is passed in and the procedure answers the new key as an output; the
    // fixture's logins end at 6, so the key is above 6.
    ch->executeStoredProcedure(
        insert,
        {{"dlogkey", foundation::nullValue()}, {"dloglogin", "neuf"}, {"dlognom", "NEUF"}, {"dlogvalide", "O"}});
    const QVariant key = ch->returnValuesForLastStoredProcedureInvocation().value("dlogkey");
    EXPECT_EQ(key.typeId(), QMetaType::Int);
    EXPECT_GT(key.toInt(), 6);
    // Called outside any transaction, the procedure runs in one of its own that is finished on
    // return.
    EXPECT_FALSE(ch->adaptorContext()->hasOpenTransaction());

    // Inside the caller's transaction: the refused call is undone alone and the transaction goes on.
    ch->adaptorContext()->beginTransaction();
    ch->executeStoredProcedure(m_model->storedProcedureNamed("pLmdUpdDlogin"), {{"dlogkey", 5}, {"dlogvalide", "N"}});
    try {
        // "NEUF" is refused as a duplicate of the login "neuf" inserted just above; the expected
        // reason is the server's own message.
        ch->executeStoredProcedure(insert, {{"dloglogin", "NEUF"}, {"dlogvalide", "O"}});
        ADD_FAILURE() << "accepted";
    } catch (const foundation::Exception &e) {
        EXPECT_EQ(e.name(), foundation::kDatabaseException);
        EXPECT_EQ(e.reason(), "DEV-20002: Ce login existe déjà.");
    }
    // The caller's transaction is still open after the refusal, and committing it keeps the
    // earlier update of login 5 to 'N'.
    EXPECT_TRUE(ch->adaptorContext()->hasOpenTransaction());
    ch->adaptorContext()->commitTransaction();
    EXPECT_EQ(value("SELECT DLOG_VALIDE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = 5"), "N");
}

TEST_F(PgAdaptorTest, RawRowsReadTheParameterSchemaAndTheChannelReadsEveryResultSet)
{
    // Raw rows name their columns Attribute0, Attribute1, … by position, whatever the SELECT calls
    // them.
    const QList<QVariantMap> raw = m_ec->rawRowsWithSQL(
        "select param_value from MERIS.MERIS_PARAMETRES where param_key = 'KEVA_USER'", "DEVADA");
    ASSERT_EQ(raw.size(), 1);
    EXPECT_EQ(raw[0].value("Attribute0").toString(), "NON");
    EXPECT_THROW(m_ec->rawRowsWithSQL("select nope from MERIS.MERIS_PARAMETRES", "DEVADA"), foundation::Exception);
    // Integers of every width at their limits, from the server's text form.
    const QList<QVariantMap> integers = m_ec->rawRowsWithSQL(
        "select '-9223372036854775808'::bigint, '9223372036854775807'::bigint, '-32768'::int2, 0::int4", "DEVADA");
    ASSERT_EQ(integers.size(), 1);
    EXPECT_EQ(integers[0].value("Attribute0").toLongLong(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(integers[0].value("Attribute1").toLongLong(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(integers[0].value("Attribute2").toLongLong(), -32768);
    EXPECT_EQ(integers[0].value("Attribute3").toLongLong(), 0);

    EOAdaptorChannel *ch = channel();
    // The channel may already be open from an earlier use of the context; it is opened only when
    // it is not.
    if (!ch->isOpen())
        ch->openChannel();
    // Two statements in one string yield two result sets; the outer loop goes on while a fetch is
    // in progress, and the inner one reads rows until an empty row ends the current set.
    ch->evaluateExpression(ch->expressionForString(
        "select FANN_KEY from ORVI_FORMATION_ANNEE where FANN_KEY > 0 order by 1; select DLOG_LOGIN from ORVI_DROIT_LOGIN "
        "where DLOG_KEY = 6"));
    // With no attributes to fetch, the columns are again named by position.
    ch->setAttributesToFetch({});
    QStringList read;
    while (ch->isFetchInProgress())
        for (QVariantMap row = ch->fetchRowWithZone(); !row.isEmpty(); row = ch->fetchRowWithZone())
            read << row.value("Attribute0").toString();
    EXPECT_EQ(read, (QStringList{"2023", "2024", "DURAND"}));
}

TEST_F(PgAdaptorTest, TreeQueryOfTheAssignmentScreenGivesTheSameLeavesAsOnSQLite)
{
    // Each query is written in the Oracle dialect (UNIQUE, START WITH … CONNECT BY PRIOR) and
    // handed to rawRowsWithSQL unchanged, which must run it on PostgreSQL.
    auto leaves = [&](int year, const QString &code) {
        const QString oracle =
            QStringLiteral(
                "SELECT UNIQUE annee, null, code, droit, key_char, key_int, libelle, lmd, niveau, pere, vocation "
                "FROM v_orvi_habilitation_arbre WHERE ((annee is null) or (annee = %1)) "
                "AND niveau = 3 AND lmd != 'C' START WITH code = '%2' CONNECT BY PRIOR code = pere ")
                .arg(year)
                .arg(code);
        const QList<QVariantMap> rows = m_ec->rawRowsWithSQL(oracle, "DEVADA");
        QList<int> keys;
        for (const QVariantMap &r : rows) {
            // The selected null literal, the second column, must come back as the foundation null
            // value.
            EXPECT_TRUE(foundation::isNullValue(r.value("Attribute1")));
            keys << r.value("Attribute5").toInt();
        }
        // The query has no ORDER BY, so the keys are sorted before they are compared.
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    // The hand-worked answers of the SQLite test, on the same fixture.
    EXPECT_EQ(leaves(2024, "D1"), (QList<int>{1000, 1002}));
    EXPECT_EQ(leaves(2023, "D1"), (QList<int>{1000}));
    EXPECT_EQ(leaves(2024, "DIP1"), (QList<int>{1000}));
    EXPECT_EQ(leaves(2024, "1003"), (QList<int>{1003}));
    EXPECT_EQ(leaves(2024, "D2"), (QList<int>{1003}));
    // A start code matching no row gives no leaves at all.
    EXPECT_EQ(leaves(2024, "nothing"), (QList<int>{}));
}

TEST_F(PgAdaptorTest, HierarchicalWalkIsDepthFirstWithLevelsAndStopsOnLoops)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("CREATE TABLE n (id INTEGER, parent INTEGER, name TEXT)"));
    // Two trees, A(1) with C(3) and D(4) below it and E(5) below C, and B(2) with F(6); X(7) and
    // Y(8) are each other's parent, a loop with no NULL-parent root.
    ASSERT_TRUE(q.exec("INSERT INTO n VALUES (1, NULL, 'A'), (2, NULL, 'B'), (3, 1, 'C'), (4, 1, 'D'), "
                       "(5, 3, 'E'), (6, 2, 'F'), (7, 8, 'X'), (8, 7, 'Y')"));
    // Each row is joined as Attribute0:Attribute1:… until a column index is missing.
    auto run = [&](const QString &oracle) {
        QStringList out;
        for (const QVariantMap &r : m_ec->rawRowsWithSQL(oracle, "DEVADA")) {
            QStringList row;
            for (int i = 0; r.contains(QStringLiteral("Attribute%1").arg(i)); ++i)
                row << r.value(QStringLiteral("Attribute%1").arg(i)).toString();
            out << row.join(QLatin1Char(':'));
        }
        return out;
    };
    // Depth-first from each root: A at level 1, its child C at 2, C's child E at 3, then D, then B
    // and F.
    const QStringList expected = {"A:1", "C:2", "E:3", "D:2", "B:1", "F:2"};
    EXPECT_EQ(run("SELECT name, LEVEL FROM n START WITH parent IS NULL CONNECT BY PRIOR id = parent"), expected);
    // The lower-case spelling, the PRIOR on the right-hand side and the clauses in reverse order
    // must all give the same walk.
    EXPECT_EQ(run("select name, level from n connect by parent = prior id start with parent is null"), expected);
    // WHERE filters rows after the walk rather than cutting it: C is dropped, but E is still
    // reached through it.
    EXPECT_EQ(run("SELECT name FROM n WHERE name <> 'C' START WITH id = 1 CONNECT BY PRIOR id = parent"),
              (QStringList{"A", "E", "D"}));
    // LEVEL can be used in WHERE, and an ORDER BY replaces the walk's order: B, the only other
    // level-1 row besides A, is dropped too.
    EXPECT_EQ(run("SELECT name FROM n WHERE LEVEL >= 2 START WITH parent IS NULL CONNECT BY PRIOR id = parent "
                  "ORDER BY name DESC"),
              (QStringList{"F", "E", "D", "C"}));
    // Starting at X, the walk reaches Y and then would reach X again; NOCYCLE stops there, so X
    // appears only once.
    EXPECT_EQ(run("SELECT name, LEVEL FROM n START WITH id = 7 CONNECT BY NOCYCLE PRIOR id = parent"),
              (QStringList{"X:1", "Y:2"}));
}

// The server ends the program's connection (a restart, a network cut): the next statement fails
// with a clear French message, and the one after reconnects and works.
TEST_F(PgAdaptorTest, ALostConnectionFailsClearlyThenReconnects)
{
    // This first fetch makes sure the program's connection is open before its server process is
    // ended.
    EXPECT_EQ(fetch("OrviDroitLogin", "dlogKey = 3").size(), 1);
    // Ends every server process of this database whose application name is 'devada', and requires
    // at least one.
    ASSERT_GT(count("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                    "WHERE application_name = 'devada' AND datname = current_database()"),
              0);
    try {
        fetch("OrviDroitLogin", "dlogKey = 5");
        ADD_FAILURE() << "no failure";
    } catch (const foundation::Exception &e) {
        EXPECT_EQ(e.name(), foundation::kDatabaseException);
        EXPECT_TRUE(e.reason().startsWith("La connexion au serveur PostgreSQL est perdue")) << e.reason().toStdString();
    }
    // The failure leaves no transaction open on the channel.
    EXPECT_FALSE(channel()->adaptorContext()->hasOpenTransaction());
    // The next fetch reconnects, and so does the procedure call after it.
    EXPECT_EQ(fetch("OrviDroitLogin", "dlogKey = 5").size(), 1);
    channel()->executeStoredProcedure(m_model->storedProcedureNamed("pLmdUpdDlogin"),
                                      {{"dlogkey", 5}, {"dlogvalide", "N"}});
    EXPECT_EQ(value("SELECT DLOG_VALIDE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = 5"), "N");
}

// The SQL the PostgreSQL factory writes selects what the in-memory evaluation selects: null-safe
// comparisons, like with literal % _ \ typed by the user, case folding of accented letters.
TEST_F(PgAdaptorTest, ConditionsInSQLAgreeWithTheInMemoryEvaluation)
{
    QSqlQuery q(db);
    // Rows whose values hold the pattern characters _ and %, a backslash, a quote, accented
    // capitals and lower-case letters, and NULL first names.
    ASSERT_TRUE(
        q.exec("INSERT INTO ORVI_DROIT_LOGIN (DLOG_KEY, DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM, DLOG_VALIDE) VALUES "
               "(7, 'x_y', '50%', NULL, 'O'), (8, 'xay', 'O''BRIEN', 'Élodie', 'O'), (9, 'a\\b', 'DU*', 'émile', 'N'), "
               "(10, 'eric', 'ÉRIC', NULL, 'O')"));
    const EOArray all = fetch("OrviDroitLogin", {});
    // The four fixture logins (0, 3, 5, 6) and the four just inserted.
    ASSERT_EQ(all.size(), 8);
    // Each case is checked twice against the same expected keys, once by the SQL fetch and once by
    // evaluating the qualifier on the records in memory. For example, ? matches one character, so
    // "x?y" gives 7 and 8, while "x_y" matches only the literal underscore of 7. In the "!= Anne"
    // case the NULL first names of 7 and 10 are kept.
    const struct {
        const char *format;
        QVariantList args;
        QSet<int> expected;
    } cases[] = {
        {"dlogLogin like %@", {"DUR*"}, {6}},
        {"dlogLogin caseInsensitiveLike %@", {"DU*"}, {3, 6}},
        {"dlogNom like %@", {"DU*"}, {3, 6, 9}},
        {"dlogNom like %@", {"DU\\*"}, {}},
        {"dlogLogin like %@", {"x_y"}, {7}},
        {"dlogLogin like %@", {"x?y"}, {7, 8}},
        {"dlogNom like %@", {"50%"}, {7}},
        {"dlogNom caseInsensitiveLike %@", {"*'b*"}, {8}},
        {"dlogLogin like %@", {"a\\*"}, {9}},
        {"dlogNom caseInsensitiveLike %@", {"éric"}, {10}},
        {"dlogPrenom caseInsensitiveLike %@", {"é*"}, {8, 9}},
        {"dlogPrenom = nil", {}, {7, 10}},
        {"dlogPrenom != %@", {"Anne"}, {0, 5, 6, 7, 8, 9, 10}},
        {"dlogLogin = %@", {"x' or '1' = '1"}, {}},
        {"dlogKey > %@ and not dlogValide = 'N'", {"4"}, {5, 7, 8, 10}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + (c.args.isEmpty() ? "" : c.args.first().toString().toStdString()));
        const EOQualifierPtr qualifier = EOQualifier::qualifierWithQualifierFormat(QString::fromUtf8(c.format), c.args);
        const EOArray fetched = m_ec->objectsWithFetchSpecification(
            EOFetchSpecification("OrviDroitLogin", qualifier, {}));
        const QList<int> k = keys(fetched, "dlogKey");
        EXPECT_EQ(QSet<int>(k.cbegin(), k.cend()), c.expected);
        QSet<int> inMemory;
        for (const auto &r : all)
            if (qualifier->evaluateWithObject(*r))
                inMemory.insert(r->valueForKey("dlogKey").toInt());
        EXPECT_EQ(inMemory, c.expected);
    }
    // Thousands of keys in one condition (bound lists under the protocol's limit).
    QVariantList many;
    // 5000 bound values in one IN list; the eight existing keys all lie in 0..4999, so all eight
    // are fetched.
    for (int k = 0; k < 5000; ++k)
        many << k;
    EXPECT_EQ(fetch("OrviDroitLogin", "dlogKey in %@", {QVariant(many)}).size(), 8);
    // Case-insensitive ordering, nulls first, as in memory.
    const EOSortOrderings sort{{"dlogPrenom", EOCompare::CaseInsensitiveAscending}, {"dlogKey", EOCompare::Ascending}};
    // The server's case-insensitive order must equal sortedArrayUsingKeyOrderArray on the same
    // records, ties being broken by key.
    EXPECT_EQ(keys(fetch("OrviDroitLogin", {}, {}, sort), "dlogKey"),
              keys(sortedArrayUsingKeyOrderArray(all, sort), "dlogKey"));
    // A case-insensitive order on a number is its numeric order (no text folding of a number).
    EXPECT_EQ(keys(fetch("OrviDroitLogin", {}, {}, {{"dlogKey", EOCompare::CaseInsensitiveDescending}}), "dlogKey"),
              (QList<int>{10, 9, 8, 7, 6, 5, 3, 0}));
}
