// The editing context's read path (rows stepped through the SQLite C API on the driver's own
// connection): the statements it sends, the records it links from joined rows, the values it
// types, its errors, and that it shares the connection's transactions.
#include "EOTestFixture.h"

#include "platform/eo/EOQualifier.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

#include <QSet>

#include <limits>

using namespace eo;
using eotest::EODatabaseTest;

namespace {

EOArray fetchSorted(EOEditingContext &ec, const QString &entity, const QString &format, const EOSortOrderings &sort,
                    bool refresh = true)
{
    auto fetchSpec = EOFetchSpecification::fetchSpecificationWithEntityName(
        entity, format.isEmpty() ? nullptr : EOQualifier::qualifierWithQualifierFormat(format, {}), sort);
    fetchSpec.setRefreshesRefetchedObjects(refresh);
    fetchSpec.setUsesDistinct(true);
    return ec.objectsWithFetchSpecification(fetchSpec);
}

// Runs statements on a connection of its own (another program writing the file).
void execElsewhere(const QString &path, const QStringList &statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString &s : statements)
            ASSERT_TRUE(q.exec(s)) << s.toStdString() << " : " << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
}

// One login per value, written by another connection: `valuesFormat` gives the row's values,
// %1 its key (counted from `firstKey`), %2 the value.
void insertLogins(const QString &path, const QString &valuesFormat, int firstKey, const QStringList &values)
{
    QStringList inserts;
    for (qsizetype i = 0; i < values.size(); ++i)
        inserts << QStringLiteral("INSERT INTO T_LOGIN (DLOG_KEY, DLOG_LOGIN, DLOG_NOM, DLOG_VALIDE) VALUES (")
                       + valuesFormat.arg(firstKey + i).arg(values[i]) + QLatin1Char(')');
    execElsewhere(path, inserts);
}

const EOSortOrderings kByDiplomaCode{{"toHabilitation.toDiplome.fgraCode", EOCompare::CaseInsensitiveAscending},
                                     {"ddipKey", EOCompare::Ascending}};

} // namespace

TEST_F(EODatabaseTest, SortedFetchThroughTwoRelationshipsSendsOneSelect)
{
    m_statements.clear();
    const EOArray droits = fetchSorted(*m_ec, "Droit", "fannKey = 2005", kByDiplomaCode);
    ASSERT_EQ(droits.size(), 30);
    QStringList codes;
    for (const EOObject &d : droits) {
        codes << d->valueForKeyPath("toHabilitation.toDiplome.fgraCode").toString();
        // Each record is linked to its own habilitation, not to the one of a neighbouring row.
        EXPECT_EQ(d->valueForKeyPath("toHabilitation.fhabKey"), d->valueForKey("fhabKey"));
    }
    EXPECT_EQ(selectCount(), 1) << m_statements.join("\n").toStdString();
    // Habilitation 14 has no diploma: its rights come first (NULL sorts first), then DOC, LIC, MAS.
    QStringList sorted = codes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a < b; });
    EXPECT_EQ(codes, sorted);
    EXPECT_EQ(codes.first(), "");
    EXPECT_EQ(codes.last(), "MAS");
}

// A joined destination's key is read from its source's foreign key: a row whose destination
// columns are all NULL cannot tell a missing destination from one holding nothing but its key,
// and leaves the relationship to be resolved by its key.
TEST_F(EODatabaseTest, JoinedDestinationsHoldingOnlyTheirKey)
{
    execElsewhere(
        m_path,
        {"INSERT INTO T_DIPLOME VALUES (4, NULL)", "INSERT INTO T_HABIL VALUES (15, NULL, NULL, 4)",
         "INSERT INTO T_HABIL VALUES (16, NULL, NULL, NULL)",
         "INSERT INTO T_DROIT VALUES (200, 1, 15, 2099, 'A'), (201, 1, 16, 2099, 'A'), (202, 1, 999, 2099, 'A')"});
    const EOArray droits = fetchSorted(*m_ec, "Droit", "fannKey = 2099", kByDiplomaCode);
    ASSERT_EQ(droits.size(), 3);
    QHash<int, EOObject> byKey;
    for (const EOObject &d : droits)
        byKey.insert(d->valueForKey("ddipKey").toInt(), d);
    EXPECT_EQ(byKey[200]->valueForKeyPath("toHabilitation.fhabKey").toInt(), 15);
    EXPECT_EQ(byKey[200]->valueForKeyPath("toHabilitation.toDiplome.fdipKey").toInt(), 4);
    EXPECT_FALSE(byKey[200]->valueForKeyPath("toHabilitation.toDiplome.fgraCode").isValid());
    EXPECT_EQ(byKey[201]->valueForKeyPath("toHabilitation.fhabKey").toInt(), 16);
    EXPECT_FALSE(byKey[201]->valueForKeyPath("toHabilitation.toDiplome").isValid());
    // A foreign key naming no row: no destination, and none made up from the NULL columns.
    EXPECT_EQ(byKey[202]->valueForKey("fhabKey").toInt(), 999);
    EXPECT_FALSE(byKey[202]->valueForKey("toHabilitation").isValid());
    EXPECT_FALSE(m_ec->objectForPrimaryKey(m_model->entityNamed("Habilitation"), {999}));
}

TEST_F(EODatabaseTest, JoinedRowsRespectRecordsKeptInMemory)
{
    const EOSortOrderings byLogin{{"toLogin.dlogNom", EOCompare::CaseInsensitiveAscending},
                                  {"ddipKey", EOCompare::Ascending}};
    const EOArray first = fetchSorted(*m_ec, "Droit", "ddipKey = 100 or ddipKey = 106", byLogin);
    ASSERT_EQ(first.size(), 2);
    const EOObject droit = first[0]->valueForKey("ddipKey").toInt() == 100 ? first[0] : first[1];
    ASSERT_EQ(droit->valueForKeyPath("toLogin.dlogLogin").toString(), "dupont");

    // Refresh NO with a foreign key changed in memory: the joined row names login 1, the
    // record keeps login 3 and resolves the relationship by its own value.
    droit->takeValueForKey(3, "dlogKey");
    m_statements.clear();
    const EOArray again = fetchSorted(*m_ec, "Droit", "ddipKey = 100 or ddipKey = 106", byLogin, false);
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(droit->valueForKey("dlogKey").toInt(), 3);
    EXPECT_EQ(droit->valueForKeyPath("toLogin.dlogLogin").toString(), "obrien");
    const EOObject other = again[0].get() == droit.get() ? again[1] : again[0];
    EXPECT_EQ(other->valueForKeyPath("toLogin.dlogLogin").toString(), "dupont");

    // A destination pending deletion gives no record, whether it comes joined in the rows
    // (sorted through it) or from a batch read (not joined). A context of its own per way.
    for (const EOSortOrderings &sort : {byLogin, EOSortOrderings{{"ddipKey", EOCompare::Ascending}}}) {
        SCOPED_TRACE(sort.first().key.toStdString());
        EOEditingContext ec(&m_group);
        const EOArray logins = fetchSorted(ec, "Login", "dlogKey = 1", {});
        ASSERT_EQ(logins.size(), 1);
        ec.deleteObject(logins.first());
        const EOArray rows = fetchSorted(ec, "Droit", "dlogKey = 1", sort);
        ASSERT_EQ(rows.size(), 10);
        for (const EOObject &d : rows) {
            EXPECT_FALSE(d->valueForKey("toLogin").isValid());
            EXPECT_FALSE(d->valueForKeyPath("toLogin.dlogLogin").isValid());
        }
        // The deletion forgotten, the relationship finds its record again.
        ec.revert();
        EXPECT_EQ(rows.first()->valueForKey("toLogin").value<EOObject>().get(), logins.first().get());
    }
}

TEST_F(EODatabaseTest, NonAsciiCaseInsensitiveOrderMatchesQStringCompare)
{
    const QStringList names{"émile", "Émile", "Eva",         "ÉVA",         "zoé",         "Zoe",
                            "Æble",  "aeble", "ß",           "SS",          "\u212Aelvin", "kelvin",
                            "Ölund", "oLUND", "\U00010400x", "\U00010428y", "İz",          "iz"};
    insertLogins(m_path, QStringLiteral("%1, 'u%1', '%2', 'X'"), 100, names);

    const EOSortOrderings sort{{"dlogNom", EOCompare::CaseInsensitiveAscending}};
    const EOArray fetched = fetchSorted(*m_ec, "Login", "dlogValide = 'X'", sort);
    const EOArray sorted = sortedArrayUsingKeyOrderArray(fetched, sort);
    QStringList read;
    for (const EOObject &r : sorted)
        read << r->valueForKey("dlogNom").toString();
    // Every text read back exactly, and in an order QString::compare agrees with pair by pair.
    QStringList expected = names, got = read;
    expected.sort();
    got.sort();
    EXPECT_EQ(got, expected);
    for (qsizetype i = 0; i < read.size(); ++i)
        for (qsizetype j = i + 1; j < read.size(); ++j)
            EXPECT_LE(QString::compare(read[i], read[j], Qt::CaseInsensitive), 0)
                << read[i].toStdString() << " / " << read[j].toStdString();
}

// The database's order differs from the in-memory one only on a later key (the surnames are
// equal, the logins differ by an accented capital): the order check must look that far and sort.
TEST_F(EODatabaseTest, InMemorySortCorrectsTheDatabaseOnALaterKey)
{
    const QStringList logins{"Éb", "ec", "éa", "Ed"};
    insertLogins(m_path, QStringLiteral("%1, '%2', 'DUBOIS', 'Y'"), 200, logins);

    const EOSortOrderings sort{{"dlogNom", EOCompare::CaseInsensitiveAscending},
                               {"dlogLogin", EOCompare::CaseInsensitiveAscending}};
    auto loginsOf = [](const EOArray &records) {
        QStringList read;
        for (const EOObject &r : records)
            read << r->valueForKey("dlogLogin").toString();
        return read;
    };
    const EOArray fromDatabase = fetchSorted(*m_ec, "Login", "dlogValide = 'Y'", sort);
    const QStringList expected{"ec", "Ed", "éa", "Éb"};
    ASSERT_NE(loginsOf(fromDatabase), expected); // SQLite folds ASCII letters only
    EXPECT_EQ(loginsOf(sortedArrayUsingKeyOrderArray(fromDatabase, sort)), expected);
}

TEST_F(EODatabaseTest, EveryColumnTypeReadsBackAsTheDriverWouldType)
{
    execElsewhere(
        m_path,
        {
            "INSERT INTO T_VALEUR VALUES (1, 2147483647, 3.141592653589793, 12.34, 'Élodie Ærø 漢字 😀', '2024-02-29 23:59:58', X'00FF41')",
            "INSERT INTO T_VALEUR VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL)",
            "INSERT INTO T_VALEUR VALUES (3, 9007199254740993, 2, 7, '', '2024-03-01', 42)",
            "INSERT INTO T_VALEUR VALUES (4, '', -0.5, 2.5, 'x', '2024-13-45 99:99:99', 1.5)",
            "INSERT INTO T_VALEUR VALUES (5, 2.6, '1e3', 'abc', 120, '2024-05-06T07:08:09', 'texte')",
            "INSERT INTO T_VALEUR VALUES (6, -9223372036854775808, 1e300, -3, 'O''Brien\nligne', '2024-05-06 07:08:09.250', '')",
        });
    const EOEntity *entity = m_model->entityNamed("Valeur");
    const EOArray records = fetchSorted(*m_ec, "Valeur", {}, {{"valKey", EOCompare::Ascending}});
    ASSERT_EQ(records.size(), 6);

    // The same values through Qt's driver and the former conversion: same value, same type.
    QList<QVariantList> driverRows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("driver"));
        db.setDatabaseName(m_path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(
            q.exec("SELECT V_KEY, V_ENTIER, V_REEL, V_DECIMAL, V_TEXTE, V_DATE, V_AUTRE FROM T_VALEUR ORDER BY V_KEY"));
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < 7; ++i)
                row << (q.isNull(i) ? QVariant() : q.value(i));
            driverRows << row;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("driver"));
    ASSERT_EQ(driverRows.size(), 6);
    for (qsizetype r = 0; r < records.size(); ++r)
        for (const EOAttribute *a : entity->attributes()) {
            SCOPED_TRACE("row " + std::to_string(r + 1) + " " + a->name().toStdString());
            const QVariant mine = records[r]->valueForKey(a->name());
            const QVariant former = valueForAttribute(*a, driverRows[r][a->index()]);
            EXPECT_EQ(mine.typeId(), former.typeId());
            EXPECT_EQ(mine, former);
        }

    // And what those values are.
    const EOObject &one = records[0], &two = records[1], &three = records[2], &six = records[5];
    EXPECT_EQ(one->valueForKey("valEntier").typeId(), QMetaType::Int);
    EXPECT_EQ(one->valueForKey("valEntier").toInt(), 2147483647);
    EXPECT_EQ(one->valueForKey("valReel").toDouble(), 3.141592653589793);
    EXPECT_EQ(one->valueForKey("valDecimal").toDouble(), 12.34);
    EXPECT_EQ(one->valueForKey("valTexte").toString(), QStringLiteral("Élodie Ærø 漢字 😀"));
    EXPECT_EQ(one->valueForKey("valDate").toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)));
    EXPECT_EQ(one->valueForKey("valAutre").toByteArray(), QByteArray("\x00\xff\x41", 3));
    for (const EOAttribute *a : entity->attributes()) {
        if (a->name() != "valKey") {
            EXPECT_FALSE(two->valueForKey(a->name()).isValid()) << a->name().toStdString();
        }
    }
    EXPECT_EQ(three->valueForKey("valEntier").typeId(), QMetaType::LongLong);
    EXPECT_EQ(three->valueForKey("valEntier").toLongLong(), 9007199254740993LL);
    EXPECT_EQ(three->valueForKey("valTexte").toString(), QString(""));
    EXPECT_FALSE(three->valueForKey("valTexte").toString().isNull()); // empty, not NULL: saved back as ''
    EXPECT_EQ(three->valueForKey("valDate").toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    EXPECT_EQ(six->valueForKey("valEntier").toLongLong(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(six->valueForKey("valTexte").toString(), "O'Brien\nligne");

    // Raw rows keep the stored classes (integer → qlonglong, real → double, text, blob), NULL → the null value.
    const QList<QVariantMap> raw = m_ec->rawRowsWithSQL(
        "SELECT V_KEY, V_ENTIER, V_REEL, V_DECIMAL, V_TEXTE, V_DATE, V_AUTRE FROM T_VALEUR ORDER BY V_KEY", "EOTEST");
    ASSERT_EQ(raw.size(), 6);
    for (qsizetype r = 0; r < raw.size(); ++r)
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE("raw row " + std::to_string(r + 1) + " column " + std::to_string(i));
            const QVariant v = raw[r].value(QStringLiteral("Attribute%1").arg(i));
            if (!driverRows[r][i].isValid()) {
                EXPECT_TRUE(foundation::isNullValue(v));
                continue;
            }
            EXPECT_EQ(v.typeId(), driverRows[r][i].typeId());
            EXPECT_EQ(v, driverRows[r][i]);
        }
}

TEST_F(EODatabaseTest, RefusedStatementsRaiseWithTheDatabaseMessage)
{
    const struct {
        const char *sql;
        const char *message;
    } cases[] = {
        {"select nope from T_LOGIN", "no such column: nope"},         // refused when prepared
        {"select abs(-9223372036854775807 - 1)", "integer overflow"}, // refused while stepping
        {"select 1; select 2", "Une seule instruction"},
        {"select * from T_LOGIN where DLOG_KEY = ?", "Nombre de valeurs"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            m_ec->rawRowsWithSQL(QString::fromUtf8(c.sql), "EOTEST");
            ADD_FAILURE() << "no exception";
        } catch (const foundation::Exception &e) {
            EXPECT_EQ(e.name(), foundation::kDatabaseException);
            EXPECT_TRUE(e.reason().contains(QLatin1String(c.message))) << e.reason().toStdString();
        }
    }
    // A statement that failed while stepping runs again with other values.
    EOAdaptorChannel
        *channel = m_ec->databaseContextForEntity(m_model->entityNamed("Login"))->availableChannel()->adaptorChannel();
    const QString sql = "SELECT abs(? - 1) FROM T_LOGIN WHERE DLOG_KEY = 1";
    try {
        channel->selectRows(EOSQLExpression(sql, {std::numeric_limits<qlonglong>::min() + 1}),
                            [](const EOAdaptorRow &) {});
        ADD_FAILURE() << "no exception";
    } catch (const foundation::Exception &e) {
        EXPECT_EQ(e.name(), foundation::kDatabaseException);
        EXPECT_EQ(e.reason(), "integer overflow");
    }
    QList<qlonglong> values;
    channel->selectRows(EOSQLExpression(sql, {qlonglong(-4)}),
                        [&](const EOAdaptorRow &row) { values << row.value(0).toLongLong(); });
    EXPECT_EQ(values, QList<qlonglong>({5}));
}

TEST_F(EODatabaseTest, ReadsShareTheConnectionsTransactionsAndSurviveItsClosing)
{
    EOAdaptorContext *ac = m_ec->databaseContextForEntity(m_model->entityNamed("Login"))->adaptorContext();
    EOAdaptorChannel *channel = ac->adaptorChannel();
    ac->beginTransaction();
    channel->executeUpdate(EOSQLExpression("INSERT INTO T_LOGIN (DLOG_KEY, DLOG_LOGIN) VALUES (50, 'provisoire')"));
    // Written through the driver inside the transaction: the fetch sees it, another connection does not.
    EXPECT_EQ(fetchSorted(*m_ec, "Login", "dlogLogin = 'provisoire'", {}).size(), 1);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM T_LOGIN WHERE DLOG_KEY = 50").first().first().toInt(), 0);
    ac->rollbackTransaction();
    EXPECT_EQ(m_ec->rawRowsWithSQL("SELECT COUNT(*) FROM T_LOGIN WHERE DLOG_KEY = 50", "EOTEST")
                  .first()
                  .value("Attribute0")
                  .toInt(),
              0);

    // A read started while another read of the same text is under way gets a statement of its own.
    const EOSQLExpression all("SELECT DLOG_KEY FROM T_LOGIN WHERE DLOG_KEY <= ? ORDER BY DLOG_KEY", {3});
    QList<int> outer, inner;
    channel->selectRows(all, [&](const EOAdaptorRow &row) {
        outer << row.value(0).toInt();
        if (outer.size() == 1)
            channel->selectRows(all, [&](const EOAdaptorRow &r) { inner << r.value(0).toInt(); });
    });
    EXPECT_EQ(outer, QList<int>({1, 2, 3}));
    EXPECT_EQ(inner, QList<int>({1, 2, 3}));

    // A reader that raises leaves the statement ready for the next read.
    EXPECT_THROW(channel->selectRows(all, [](const EOAdaptorRow &) { throw foundation::Exception("Test", "arrêt"); }),
                 foundation::Exception);
    inner.clear();
    channel->selectRows(all, [&](const EOAdaptorRow &r) { inner << r.value(0).toInt(); });
    EXPECT_EQ(inner, QList<int>({1, 2, 3}));

    // A new connection dictionary closes the connection (its statements finalized); reads reopen it.
    m_adaptor->setConnectionDictionary(m_adaptor->connectionDictionary());
    EXPECT_EQ(fetchSorted(*m_ec, "Login", {}, {}).size(), 7);
}

// Texts met again in a column are shared rather than read anew: every row must still answer its
// own text, whether its column repeats a few texts (accents and case apart), repeats little,
// or never repeats (which stops the sharing after a while).
TEST_F(EODatabaseTest, RepeatedTextsReadBackExactly)
{
    const QStringList names{"Élodie", "élodie", "Elodie", "ÉLODIE", "Zoé", "Zoe", "", "a b"};
    const QList<QVariantMap> rows = m_ec->rawRowsWithSQL(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
        "SELECT i, CASE i % 8 WHEN 0 THEN 'Élodie' WHEN 1 THEN 'élodie' WHEN 2 THEN 'Elodie' WHEN 3 THEN 'ÉLODIE' "
        "WHEN 4 THEN 'Zoé' WHEN 5 THEN 'Zoe' WHEN 6 THEN '' ELSE 'a b' END, 'nom' || (i * 7919 % 613), 'login' || i, "
        "CASE i % 3 WHEN 0 THEN 'A' WHEN 1 THEN 'i' ELSE 'é' END FROM n",
        "EOTEST");
    ASSERT_EQ(rows.size(), 3000);
    for (int i = 0; i < 3000; ++i) {
        const QVariantMap &r = rows[i];
        ASSERT_EQ(r.value("Attribute1").toString(), names[i % 8]) << i;
        ASSERT_EQ(r.value("Attribute2").toString(), QStringLiteral("nom%1").arg(i * 7919 % 613)) << i;
        ASSERT_EQ(r.value("Attribute3").toString(), QStringLiteral("login%1").arg(i)) << i;
        ASSERT_EQ(r.value("Attribute4").toString(), QStringList({"A", "i", "é"})[i % 3]) << i;
    }
}

// A list of records may be kept while the database stack closes: the records then outlive
// their context and model, and are released without them.
TEST_F(EODatabaseTest, RecordsOutliveTheirContextAndModel)
{
    EOArray kept = fetchSorted(*m_ec, "Droit", "fannKey = 2005", kByDiplomaCode);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_FALSE(kept.first()->valueForKeyPath("toLogin.dlogLogin").toString().isEmpty());
    m_ec.reset();
    m_group.removeModel(m_model);
    m_model = nullptr;
    // The records and the logins they hold go now, with texts and keys among their values
    // (the model's memory is freed: a release reading it fails here, or under a memory checker).
    kept.clear();
    EXPECT_TRUE(kept.isEmpty());
}
