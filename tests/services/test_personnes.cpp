/*
 * Tests the person search window against the shared directory of person_cases. The fixture writes
 * that directory, creates a ZELApplicationOC and its database access, hands the search the three
 * owner fields and loads its form, then records each kPersonneIsSelected announcement as
 * "surname/first name/login" read from those fields. `chercher` types a criterion, runs the search
 * and, unless told otherwise, pumps events until the list has no more to fetch. The tests cover
 * criteria, order, the double-click choice, the list surviving closings, and a large directory
 * read a page at a time.
 */
#include "services/UtilPersonnes.h"

#include "PersonCases.h"

#include "platform/appkit/Button.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/eo/EOPagedFetch.h"
#include "platform/eo/EOQualifier.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/DevadaTestBundle.h"
#include "support/ScriptedPresenterScope.h"

#include <QApplication>
#include <QLabel>
#include <QSqlQuery>
#include <QTest>

namespace {

class PersonnesTest : public ::testing::Test {
protected:
    PersonnesTest()
    {
        for (const QString &statement : person_cases::fixtureStatements())
            bundle.exec(statement);
        app = std::make_unique<ZELApplicationOC>();
        app->initAccesBase();
        // The owner fields are handed over before the form loads, as the form test does too.
        personnes.setChampsPersonne(&nom, &prenom, &login);
        EXPECT_TRUE(appkit::loadNibNamed("UtilPersonnes", &personnes));
        // Registered with `this` so the destructor can remove it and no later test posts into a
        // destroyed fixture.
        foundation::NotificationCenter::defaultCenter().addObserver(
            this,
            [this](const foundation::Notification &) {
                posted << nom.stringValue() + "/" + prenom.stringValue() + "/" + login.stringValue();
            },
            kPersonneIsSelected, &personnes);
    }
    ~PersonnesTest() override { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

    // Types the text and searches; the list is then read to its end.
    void chercher(const QString &typed, bool toTheEnd = true)
    {
        personnes.field()->setStringValue(typed);
        personnes.chercher(nullptr);
        QApplication::processEvents();
        for (int turn = 0; toTheEnd && turn < 1000 && personnes.personnes()->canFetchMore(); ++turn)
            QApplication::processEvents();
    }
    QStringList shownLogins() const { return person_cases::logins(personnes.personnes()->displayedObjects()); }
    QString count() const { return personnes.window()->findChild<QLabel *>("compteLabel")->text(); }

    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope alerts;
    std::unique_ptr<ZELApplicationOC> app;
    appkit::TextField nom, prenom, login;
    UtilPersonnes personnes;
    QStringList posted;
};

TEST_F(PersonnesTest, TypedTextIsAnUpperCasePrefixWhoseWildcardsKeepTheirMeaning)
{
    const struct {
        const char *typed;
        const char *value;
    } forms[] = {{"martin", "MARTIN*"}, {"", "*"}, {"du?ont", "DU?ONT*"}, {"*tin", "*TIN*"}, {"d'a%_", "D'A%_*"}};
    for (const auto &f : forms)
        EXPECT_EQ(UtilPersonnes::qualifierPourCritere(f.typed)->description(),
                  eo::EOQualifier::qualifierWithQualifierFormat("nomUsuel like %@", {f.value})->description());

    for (const person_cases::Criterion &c : person_cases::criteria()) {
        chercher(c.typed);
        EXPECT_EQ(shownLogins(), c.logins) << c.typed;
        const qsizetype n = c.logins.size();
        // Count wording: 0 gives "Aucune personne", 1 "1 personne", otherwise "n personnes".
        EXPECT_EQ(count(), n == 0   ? "Aucune personne"
                           : n == 1 ? "1 personne"
                                    : QString("%1 personnes").arg(n))
            << c.typed;
    }
}

TEST_F(PersonnesTest, PagesOfTheDirectoryGiveWhatOneFetchGives) { person_cases::expectPagesMatchOneFetch(); }

TEST_F(PersonnesTest, ListOrderedBySurnameThenFirstNameIgnoringCase)
{
    chercher("");
    QStringList shown;
    for (int i = 8; i < 12; ++i)
        shown << personnes.personnes()->valueForObjectAtIndex(i, "nomUsuel").toString() + " "
                     + personnes.personnes()->valueForObjectAtIndex(i, "prenom").toString();
    // Rows 8 to 11 of everyone(): a null first name shows as empty and sorts first, then persons 3
    // and 14 share "Anne", ordered by person.
    EXPECT_EQ(shown, QStringList({"Dupond Zoé", "DUPONT ", "Dupont Anne", "DUPONT Anne"}));
    EXPECT_EQ(personnes.personnes()->valueForObjectAtIndex(14, "nomUsuel").toString() + " "
                  + personnes.personnes()->valueForObjectAtIndex(14, "prenom").toString(),
              "DUPONT Marc");
}

TEST_F(PersonnesTest, DoubleClickFillsTheOwnerFieldsAndAnnouncesEachChoice)
{
    personnes.ouvrirWindow(nullptr);
    // "du" becomes "DU*", which leaves out "Dupont" and "Dupond" as case counts; row 0 is ldupre
    // and row 2 yduy.
    chercher("du");
    appkit::TableView *tbv = personnes.tbv();
    // A single click first selects row 2 through its centre point, then the double-click makes the
    // choice.
    const QPoint row2 = tbv->visualRect(tbv->model()->index(2, 1)).center();
    QTest::mouseClick(tbv->viewport(), Qt::LeftButton, {}, row2);
    QTest::mouseDClick(tbv->viewport(), Qt::LeftButton, {}, row2);
    EXPECT_EQ(posted, QStringList({"DU?Y/Yves/yduy"}));
    EXPECT_TRUE(personnes.window()->isVisible());

    // A second choice announces again; with no row selected the first row is taken.
    tbv->deselectAll();
    // With no row selected, closing takes row 0, ldupre.
    personnes.fermerWindow(nullptr);
    EXPECT_EQ(posted, QStringList({"DU?Y/Yves/yduy", "DU%PRE/Léa/ldupre"}));

    // An empty list has nobody to choose.
    chercher("zzz");
    // Closing on the empty "zzz" list announces nothing, leaving two entries.
    personnes.fermerWindow(nullptr);
    EXPECT_EQ(posted.size(), 2);
}

TEST_F(PersonnesTest, TheListStaysBetweenOpeningsUntilTheNextSearch)
{
    personnes.ouvrirWindow(nullptr);
    chercher("martin");
    ASSERT_EQ(shownLogins(), QStringList({"pmartin", "amartinez"}));
    // A weak pointer watches whether anything still holds the first record shown.
    std::weak_ptr<eo::EOEnterpriseObject> shown = personnes.personnes()->displayedObjects().first();

    // Closed by its close box, then by its button, and opened again: the same list, criterion
    // and count.
    personnes.window()->close();
    EXPECT_FALSE(personnes.window()->isVisible());
    personnes.ouvrirWindow(nullptr);
    personnes.window()->findChild<appkit::Button *>("fermerButton")->click();
    EXPECT_FALSE(personnes.window()->isVisible());
    personnes.ouvrirWindow(nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(personnes.window()->isVisible());
    EXPECT_EQ(shownLogins(), QStringList({"pmartin", "amartinez"}));
    EXPECT_EQ(personnes.tbv()->model()->rowCount(), 2);
    EXPECT_EQ(personnes.field()->stringValue(), "martin");
    EXPECT_EQ(count(), "2 personnes");
    EXPECT_FALSE(shown.expired());

    // The next search replaces the list, and nobody holds the previous one any more.
    chercher("D*X");
    EXPECT_EQ(shownLogins(), QStringList({"nduboix", "mduxal"}));
    EXPECT_TRUE(shown.expired());
}

// A directory of some thousands: the search shows its first page at once, the table asks for
// more when scrolled to its end, the rest comes in the background; in the list's order
// throughout, the choice working on any row, rows far away read again when their page let go.
TEST_F(PersonnesTest, ALargeDirectoryComesAPageAtATime)
{
    // Adds persons 101 to 1600 with accounts keyed by the same numbers, clear of the fixture's
    // keys; e.g. i = 301 gives person 401, "NOM001", "Prénom0".
    const int more = 1500;
    bundle.exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                        "INSERT INTO ORVI_INDIVIDU (PERS_ID, NOM_USUEL, PRENOM) "
                        "SELECT 100 + i, printf('NOM%03d', i % 300), printf('Prénom%d', i % 7) FROM n")
                    .arg(more));
    bundle.exec("INSERT INTO ORVI_COMPTE (CPT_ORDRE, PERS_ID, CPT_LOGIN, CPT_VALIDE) "
                "SELECT PERS_ID, PERS_ID, 'login' || PERS_ID, 'O' FROM ORVI_INDIVIDU WHERE PERS_ID > 100");
    QStringList expected;
    {
        // The extra connection is scoped so the database and query objects are gone before
        // removeDatabase is called.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "expected");
        db.setDatabaseName(bundle.databasePath());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(
            q.exec("SELECT CPT_LOGIN FROM V_ORVI_PERSONNES ORDER BY NOM_USUEL COLLATE NOCASE, PRENOM COLLATE NOCASE, "
                   "PERS_ID, CPT_ORDRE"));
        while (q.next())
            expected << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase("expected");
    // The fixture's 18 valid accounts plus the 1500 added ones.
    ASSERT_EQ(expected.size(), 18 + more);

    eo::EODisplayGroup *dg = personnes.personnes();
    // With background fetching off, only scrolling can bring the next page.
    dg->setFetchesInBackground(false);
    personnes.ouvrirWindow(nullptr);
    chercher("", false);
    const int page = eo::EOPagedFetch::kDefaultPageSize;
    EXPECT_EQ(shownLogins(), expected.mid(0, page));
    EXPECT_EQ(count(), QString("Au moins %1 personnes (lecture en cours…)").arg(page));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Scrolled to its end, the table asks for the next page.
    personnes.tbv()->scrollToBottom();
    // At most ten turns for a second page to arrive.
    for (int turn = 0; turn < 10 && dg->displayedObjects().size() == page; ++turn)
        QApplication::processEvents();
    EXPECT_EQ(shownLogins(), expected.mid(0, shownLogins().size()));
    EXPECT_GT(personnes.tbv()->model()->rowCount(), page);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    dg->setFetchesInBackground(true);
    for (int turn = 0; turn < 1000 && dg->canFetchMore(); ++turn)
        QApplication::processEvents();
    EXPECT_EQ(shownLogins(), expected);
    EXPECT_EQ(personnes.tbv()->model()->rowCount(), expected.size());
    // The full count uses French number grouping.
    EXPECT_EQ(count(), QString("%1 personnes").arg(QLocale(QLocale::French).toString(expected.size())));

    // A row far down, then one whose page let its records go.
    dg->pagedFetch()->setResidentRows(0);
    for (int row : {1400, 3}) {
        personnes.tbv()->selectRow(row, false);
        personnes.fermerWindow(personnes.tbv());
        EXPECT_EQ(login.stringValue(), expected[row]);
    }
    EXPECT_EQ(posted.size(), 2);
}

TEST(PersonnesForm, EveryActionAnsweredAndEveryOutletConnected)
{
    // The three fields belong to the owner of the search, whose own form connects them.
    appkit::TextField nom, prenom, login;
    UtilPersonnes personnes;
    personnes.setChampsPersonne(&nom, &prenom, &login);
    // The factory gives the configured search for UtilPersonnes and nullptr for any other owner
    // class.
    EXPECT_EQ(appkit::checkRegisteredNibs([&](const QString &ownerClass) -> appkit::NibOwner * {
                  return ownerClass == "UtilPersonnes" ? &personnes : nullptr;
              }),
              QStringList());
}

} // namespace
