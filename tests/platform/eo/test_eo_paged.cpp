// Reading an answer a page at a time: the keyset condition that starts a page after a row, the
// pages of a paged fetch (one statement each, read again by key once let go), a display group
// showing them, and the prefix range that lets the index giving the order find the rows.
#include "EOTestFixture.h"

#include "platform/eo/EODisplayGroup.h"
#include "platform/eo/EOPagedFetch.h"
#include "platform/eo/EOQualifiers.h"
#include "platform/eo/EOSQLExpression.h"
#include "platform/foundation/Exception.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlQuery>

using namespace eo;
using eotest::EODatabaseTest;

namespace {

QList<int> keys(const EOArray &records)
{
    QList<int> k;
    for (const auto &r : records)
        k << r->valueForKey("dlogKey").toInt();
    return k;
}

EOSortOrderings byName()
{
    return {{"dlogNom", EOCompare::CaseInsensitiveAscending}, {"dlogKey", EOCompare::Ascending}};
}

// The statements sent since `from` that begin with `prefix`.
QStringList sentSince(const QStringList &statements, qsizetype from, const char *prefix)
{
    QStringList sent;
    for (qsizetype i = from; i < statements.size(); ++i)
        if (statements[i].startsWith(QLatin1String(prefix)))
            sent << statements[i];
    return sent;
}

} // namespace

// Every row of the table is taken as the position in turn: the database selects the rows that
// come after it in the order, as the in-memory evaluation does (nil first when ascending, last
// when descending; case folded for a case-insensitive key; dates, numbers and texts).
TEST_F(EODatabaseTest, KeysetConditionSelectsTheRowsAfterAPosition)
{
    const EOSortOrderings orders[] = {
        byName(),
        {{"dlogNom", EOCompare::Descending}, {"dlogKey", EOCompare::Ascending}},
        {{"dlogValide", EOCompare::Ascending},
         {"dlogNom", EOCompare::CaseInsensitiveDescending},
         {"dlogKey", EOCompare::Descending}},
        {{"dlogQuand", EOCompare::CaseInsensitiveAscending}, {"dlogKey", EOCompare::Ascending}},
    };
    const EOArray all = m_ec->objectsWithFetchSpecification(EOFetchSpecification("Login", nullptr, {}));
    ASSERT_EQ(all.size(), 7);
    for (const EOSortOrderings &order : orders)
        for (const EOObject &position : all) {
            QVariantList values;
            for (const EOSortOrdering &o : order)
                values << position->valueForKey(o.key);
            const auto after = std::make_shared<EOKeysetQualifier>(order, values);
            SCOPED_TRACE(after->description().toStdString());
            QSet<int> inMemory;
            for (const EOObject &r : all)
                if (after->evaluateWithObject(*r))
                    inMemory.insert(r->valueForKey("dlogKey").toInt());
            const EOArray sorted = sortedArrayUsingKeyOrderArray(all, order);
            const QList<int> later = keys(sorted.mid(sorted.indexOf(position) + 1));
            EXPECT_EQ(inMemory, QSet<int>(later.cbegin(), later.cend()));
            // In SQL, in the order, alone and beside another condition.
            EXPECT_EQ(keys(m_ec->objectsWithFetchSpecification(EOFetchSpecification("Login", after, order))), later);
            const auto valid = EOQualifier::qualifierWithQualifierFormat("dlogValide = 'O'");
            QList<int> validLater;
            for (const EOObject &r : sorted.mid(sorted.indexOf(position) + 1))
                if (r->valueForKey("dlogValide") == "O")
                    validLater << r->valueForKey("dlogKey").toInt();
            EXPECT_EQ(keys(m_ec->objectsWithFetchSpecification(EOFetchSpecification(
                          "Login", std::make_shared<EOAndQualifier>(QList<EOQualifierPtr>{valid, after}), order))),
                      validLater);
        }
}

TEST_F(EODatabaseTest, PagesAreOneStatementEachAndAreReadAgainByKeyOnceLetGo)
{
    EOPagedFetch fetch(EOFetchSpecification("Login", nullptr, {{"dlogNom", EOCompare::CaseInsensitiveAscending}}),
                       &m_group, 3);
    // The primary key completes the order.
    EXPECT_EQ(fetch.sortOrderings(), byName());
    m_statements.clear();
    EOArray rows = fetch.fetchNextPage();
    rows.append(fetch.fetchNextPage());
    EXPECT_FALSE(fetch.isComplete());
    rows.append(fetch.fetchNextPage());
    EXPECT_TRUE(fetch.isComplete());
    EXPECT_TRUE(fetch.fetchNextPage().isEmpty());
    const QStringList pages = sentSince(m_statements, 0, "SELECT");
    ASSERT_EQ(pages.size(), 3);
    for (const QString &page : pages)
        EXPECT_TRUE(page.endsWith("LIMIT ?")) << page.toStdString();
    // Nil first, case ignored, the key between equal names.
    EXPECT_EQ(keys(rows), QList<int>({5, 4, 7, 1, 6, 2, 3}));
    EXPECT_EQ(rows.first()->entityName(), "Login");

    fetch.setResidentRows(0);
    EXPECT_EQ(fetch.numberOfPagesHoldingRecords(), 0);
    // A row of a page that let its records go reads them again, once for the whole page.
    const qsizetype before = m_statements.size();
    EXPECT_EQ(rows[0]->valueForKey("dlogLogin"), "martin");
    EXPECT_EQ(rows[1]->valueForKeyPath("dlogNom"), "50%");
    EXPECT_EQ(rows[2]->valueForKey("dlogLogin"), "a\\b");
    const QStringList again = sentSince(m_statements, before, "SELECT");
    ASSERT_EQ(again.size(), 1);
    EXPECT_TRUE(again.first().contains(" IN (")) << again.first().toStdString();
    EXPECT_EQ(fetch.numberOfPagesHoldingRecords(), 1);
    // A row whose record has left the database meanwhile answers nothing; its page's others do.
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(m_path);
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(QSqlQuery(other).exec("DELETE FROM T_DROIT WHERE DLOG_KEY = 1"));
        ASSERT_TRUE(QSqlQuery(other).exec("DELETE FROM T_LOGIN WHERE DLOG_KEY = 1"));
    }
    QSqlDatabase::removeDatabase("other");
    EXPECT_FALSE(rows[3]->valueForKey("dlogLogin").isValid());
    EXPECT_EQ(rows[4]->valueForKey("dlogLogin"), "xay");
}

TEST_F(EODatabaseTest, OnlyAnEntityWithOneIntegerKeyIsReadByPages)
{
    EXPECT_THROW(EOPagedFetch(EOFetchSpecification("VPersonne", nullptr, {}), &m_group), foundation::Exception);
    EXPECT_THROW(EOPagedFetch(EOFetchSpecification("Inconnue", nullptr, {}), &m_group), foundation::Exception);
}

// A display group shows a paged fetch as it comes: the first page at once, then page after page
// appended (the rows shown stay, so does the selection), in the fetch's order; the event loop
// reads the rest in the background.
TEST_F(EODatabaseTest, DisplayGroupShowsAPagedFetchPageAfterPage)
{
    EODisplayGroup dg;
    dg.setSortOrderings({{"dlogNom", EOCompare::CaseInsensitiveAscending}});
    dg.setFetchesInBackground(false);
    // An order that does not begin with the display group's is refused, the list unchanged.
    dg.setObjectArray({makeDictionaryObject({{"dlogKey", 99}})});
    EXPECT_THROW(dg.setPagedFetch(std::make_shared<EOPagedFetch>(
                     EOFetchSpecification("Login", nullptr, {{"dlogLogin", EOCompare::Ascending}}), &m_group, 2)),
                 foundation::Exception);
    EXPECT_EQ(keys(dg.displayedObjects()), QList<int>({99}));

    QList<std::pair<int, int>> appended;
    QObject::connect(&dg, &EODisplayGroup::displayedObjectsWillAppend, [&](int first, int last) {
        appended.append({first, last});
    });
    dg.setPagedFetch(std::make_shared<EOPagedFetch>(EOFetchSpecification("Login", nullptr, byName()), &m_group, 2));
    EXPECT_EQ(keys(dg.displayedObjects()), QList<int>({5, 4}));
    EXPECT_EQ(dg.selectionIndexes(), QList<int>({0}));
    EXPECT_TRUE(dg.canFetchMore());
    dg.setSelectionIndexes({1});
    dg.fetchMore();
    EXPECT_EQ(keys(dg.displayedObjects()), QList<int>({5, 4, 7, 1}));
    EXPECT_EQ(appended, (QList<std::pair<int, int>>{{2, 3}}));
    EXPECT_EQ(dg.selectionIndexes(), QList<int>({1}));
    // Nothing is sorted again in memory, and the paging goes on.
    dg.updateDisplayedObjects();
    EXPECT_EQ(keys(dg.displayedObjects()), QList<int>({5, 4, 7, 1}));
    EXPECT_TRUE(dg.canFetchMore());

    dg.setFetchesInBackground(true);
    for (int turn = 0; turn < 100 && dg.canFetchMore(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(dg.canFetchMore());
    EXPECT_EQ(keys(dg.displayedObjects()), QList<int>({5, 4, 7, 1, 6, 2, 3}));
    EXPECT_EQ(dg.allObjects().size(), 7);
    EXPECT_EQ(dg.selectedObject(), dg.displayedObjects().at(1));

    // A page that fails leaves the list as it was; a plain array ends the paging.
    EXPECT_THROW(dg.setPagedFetch(std::make_shared<EOPagedFetch>(
                     EOFetchSpecification("Login", EOQualifier::qualifierWithQualifierFormat("inconnue = 1"), byName()),
                     &m_group)),
                 foundation::Exception);
    EXPECT_EQ(dg.displayedObjects().size(), 7);
    dg.setPagedFetch(std::make_shared<EOPagedFetch>(EOFetchSpecification("Login", nullptr, byName()), &m_group, 2));
    dg.setObjectArray({});
    EXPECT_FALSE(dg.canFetchMore());
    EXPECT_EQ(dg.pagedFetch(), nullptr);
}

// A `like` on the key the answer is sorted by, case-insensitively, is also bounded in that
// collation: the index giving the order then finds the rows, and nothing is sorted apart.
TEST_F(EODatabaseTest, PrefixSearchSortedByItsColumnReadsTheOrderedIndex)
{
    const auto statement = [&](const char *pattern, const EOQualifierPtr &also = nullptr) {
        EOEntity *e = m_model->entityNamed("Login");
        EOSQLSelectBuilder b(e, m_adaptor->sqlFactory());
        EOQualifierPtr q = EOQualifier::qualifierWithQualifierFormat("dlogNom like %@", {QString::fromUtf8(pattern)});
        if (also)
            q = std::make_shared<EOAndQualifier>(QList<EOQualifierPtr>{q, also});
        return b.selectExpression({"t0.DLOG_KEY"}, q.get(), byName(), false, 2);
    };
    const EOSQLExpression dup = statement("DUP*");
    EXPECT_TRUE(dup.statement().contains("t0.DLOG_NOM COLLATE NOCASE >= ? AND t0.DLOG_NOM COLLATE NOCASE < ?"))
        << dup.statement().toStdString();
    EXPECT_EQ(dup.bindings(), QVariantList({"DUP", "DUQ", "dup", "duq", 2}));
    // Without a plain beginning every text is at or after the empty one; a character that is not
    // ASCII ends the beginning folded.
    EXPECT_EQ(statement("*T").bindings(), QVariantList({"*T", "", 2}));
    EXPECT_EQ(statement("DÉ*").bindings().mid(2), QVariantList({"d", "e", 2}));
    // After a position on that key, the position bounds the range from below.
    const auto after = std::make_shared<EOKeysetQualifier>(byName(), QVariantList{"DUPONT", 1});
    EXPECT_EQ(statement("*", after).bindings().first(), "*");
    EXPECT_FALSE(statement("*", after).bindings().contains(""));

    for (const char *pattern : {"DUP*", "*T", "D?P*"}) {
        const EOSQLExpression x = statement(pattern, after);
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "plan");
        db.setDatabaseName(m_path);
        ASSERT_TRUE(db.open());
        QSqlQuery plan(db);
        ASSERT_TRUE(plan.prepare("EXPLAIN QUERY PLAN " + x.statement()));
        for (const QVariant &v : x.bindings())
            plan.addBindValue(v);
        ASSERT_TRUE(plan.exec());
        QString text;
        while (plan.next())
            text += plan.value(3).toString() + "\n";
        EXPECT_TRUE(text.contains("T_LOGIN_NOM_NC") && !text.contains("TEMP B-TREE")) << pattern << "\n"
                                                                                      << text.toStdString();
        plan = QSqlQuery();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("plan");
    }
}

// Read in the background, rows reach the views a few times a second rather than page after
// page (each append costs a table in proportion to the rows it shows); a view asking for more
// gets the rows read already without a statement.
TEST_F(EODatabaseTest, RowsReadInTheBackgroundReachTheViewsAFewTimesASecond)
{
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(m_path);
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(
            QSqlQuery(other).exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                                  "INSERT INTO T_LOGIN (DLOG_KEY, DLOG_LOGIN, DLOG_NOM) SELECT 100 + i, 'l' || i, "
                                  "printf('NOM%05d', i) FROM n"));
    }
    QSqlDatabase::removeDatabase("other");
    EODisplayGroup dg;
    dg.setFetchesInBackground(false);
    int appends = 0;
    QObject::connect(&dg, &EODisplayGroup::displayedObjectsAppended, [&] { ++appends; });
    dg.setPagedFetch(std::make_shared<EOPagedFetch>(EOFetchSpecification("Login", nullptr, byName()), &m_group, 2));
    dg.setFetchesInBackground(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(dg.canFetchMore());
    const qsizetype read = dg.pagedFetch()->numberOfRowsRead();
    EXPECT_GT(read, 2);
    EXPECT_EQ(dg.displayedObjects().size(), 2);
    dg.setFetchesInBackground(false);
    m_statements.clear();
    dg.fetchMore();
    EXPECT_EQ(dg.displayedObjects().size(), read);
    EXPECT_TRUE(m_statements.isEmpty());
    EXPECT_EQ(appends, 1);

    dg.setFetchesInBackground(true);
    int turns = 0;
    for (; turns < 100000 && dg.canFetchMore(); ++turns)
        QCoreApplication::processEvents();
    EXPECT_EQ(dg.displayedObjects().size(), 20007);
    EXPECT_LT(appends, 2 + turns / 4) << turns << " turns";
    EXPECT_EQ(keys(dg.displayedObjects()).mid(0, 3), QList<int>({5, 4, 7}));
}
