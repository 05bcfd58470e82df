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

// On a directory of some tens of thousands with its statistics, each page reads the sorted index
// from its position: at most the few accounts of one person are put in order (an incremental
// sort), never the answer, whatever the pattern and wherever the page starts.
TEST_F(PgPersonnesTest, PagesComeFromTheSortedIndexWithoutSortingTheAnswer)
{
    QSqlQuery q(db);
    // Surnames the patterns find by thousands, as a real directory's would be.
    ASSERT_TRUE(
        q.exec("INSERT INTO ORVI_INDIVIDU (PERS_ID, NOM_USUEL, PRENOM) SELECT 100 + i, (ARRAY['DUPONT', 'DUPOND', "
               "'DUMONT', 'MARTIN', 'AUGUSTIN', 'ÉTIENNE', 'BERTIN', 'DURAND', 'LEROY', 'ADAM'])[1 + i % 10], "
               "'Prénom' || (i % 50) FROM generate_series(1, 40000) i"));
    ASSERT_TRUE(q.exec("INSERT INTO ORVI_COMPTE (CPT_ORDRE, PERS_ID, CPT_LOGIN, CPT_VALIDE) SELECT PERS_ID, PERS_ID, "
                       "'login' || PERS_ID, 'O' FROM ORVI_INDIVIDU WHERE PERS_ID > 100"));
    ASSERT_TRUE(q.exec("VACUUM ANALYZE ORVI_INDIVIDU"));
    ASSERT_TRUE(q.exec("VACUUM ANALYZE ORVI_COMPTE"));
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
        EXPECT_TRUE(plan.contains("Index Only Scan using orvi_individu_tri") && plan.contains("orvi_compte_pers"))
            << sql.toStdString() << "\n"
            << plan.toStdString();
        static const QRegularExpression sortNode("(^|->)\\s*Sort\\s+\\(", QRegularExpression::MultilineOption);
        EXPECT_FALSE(sortNode.match(plan).hasMatch()) << sql.toStdString() << "\n" << plan.toStdString();
    }
}

} // namespace
