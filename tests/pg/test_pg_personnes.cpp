// The person search on PostgreSQL: the criteria list the same persons in the same order as on
// SQLite, the directory read a page at a time gives what one fetch gives, and every page comes
// from the sorted surname index and the accounts' index without sorting the answer apart.
#include "PgFixture.h"

#include "services/PersonCases.h"
#include "services/UtilPersonnes.h"

#include "platform/appkit/TextField.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/eo/EOPostgreSQLAdaptor.h"
#include "support/DevadaTestBundle.h"
#include "support/ScriptedPresenterScope.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUrl>

namespace {

class PgPersonnesTest : public PgTest {
protected:
    void SetUp() override
    {
        PgTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const QString &statement : person_cases::fixtureStatements()) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
        }
        QUrl url(pgtest::serverURL());
        url.setPath(QLatin1Char('/') + database);
        // The bundle's model reaches the server the way the program's does.
        qputenv("DEVADA_DATABASE", url.toString().toUtf8());
        app = std::make_unique<ZELApplicationOC>();
        ASSERT_TRUE(app->initAccesBase());
        qunsetenv("DEVADA_DATABASE");
        personnes.setChampsPersonne(&nom, &prenom, &login);
        ASSERT_TRUE(appkit::loadNibNamed("UtilPersonnes", &personnes));
    }
    void TearDown() override
    {
        app.reset();
        PgTest::TearDown();
    }

    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope alerts;
    std::unique_ptr<ZELApplicationOC> app;
    appkit::TextField nom, prenom, login;
    UtilPersonnes personnes;
};

TEST_F(PgPersonnesTest, CriteriaListTheSamePersonsInTheSameOrderAsOnSQLite)
{
    for (const person_cases::Criterion &c : person_cases::criteria()) {
        personnes.field()->setStringValue(c.typed);
        personnes.chercher(nullptr);
        for (int turn = 0; turn < 1000 && personnes.personnes()->canFetchMore(); ++turn)
            QApplication::processEvents();
        EXPECT_EQ(person_cases::logins(personnes.personnes()->displayedObjects()), c.logins) << c.typed;
    }
}

TEST_F(PgPersonnesTest, PagesOfTheDirectoryGiveWhatOneFetchGives) { person_cases::expectPagesMatchOneFetch(); }

// With the planner told to avoid scans and sorts wherever it can (the fixture is too small for
// it to care otherwise), each page reads the sorted index: at most the few accounts of one person
// are put in order (an incremental sort), never the answer.
TEST_F(PgPersonnesTest, PagesComeFromTheSortedIndexWithoutSortingTheAnswer)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("SET enable_seqscan = off"));
    ASSERT_TRUE(q.exec("SET enable_sort = off"));
    const eo::EOPostgreSQLSQLFactory &factory = eo::EOPostgreSQLSQLFactory::shared();
    const QList<eo::EOSQLExpression> statements = person_cases::pageStatements(pgtest::model(), factory);
    for (qsizetype i = 0; i < statements.size() - 1; ++i) {
        QString sql = statements[i].statement();
        for (const QVariant &v : statements[i].bindings())
            sql.replace(sql.indexOf(QLatin1Char('?')), 1, factory.quotedLiteral(v));
        ASSERT_TRUE(q.exec("EXPLAIN " + sql)) << sql.toStdString();
        QString plan;
        while (q.next())
            plan += q.value(0).toString() + "\n";
        EXPECT_TRUE(plan.contains("orvi_individu_tri") && plan.contains("orvi_compte_pers"))
            << sql.toStdString() << "\n" << plan.toStdString();
        static const QRegularExpression sortNode("(^|->)\\s*Sort\\s+\\(", QRegularExpression::MultilineOption);
        EXPECT_FALSE(sortNode.match(plan).hasMatch()) << sql.toStdString() << "\n" << plan.toStdString();
    }
}

} // namespace
