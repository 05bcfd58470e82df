#include "services/UtilPersonnes.h"

#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/eo/EOQualifier.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/DevadaTestBundle.h"
#include "support/ScriptedPresenterScope.h"

#include <QApplication>
#include <QTest>

namespace {

class PersonnesTest : public ::testing::Test {
protected:
    PersonnesTest()
    {
        // Inserted out of order; surnames as the directory writes them, plus a few in mixed case
        // and a few holding the characters a pattern would read as wildcards.
        bundle.exec("INSERT INTO ORVI_INDIVIDU (PERS_ID, NOM_USUEL, PRENOM) VALUES "
                    "(1, 'DUPONT', 'Marc'), (2, 'MARTIN', 'Paul'), (3, 'Dupont', 'Anne'), (4, 'DU%PRE', 'Léa'), "
                    "(5, 'Dupond', 'Zoé'), (6, 'DU_VAL', 'Luc'), (7, 'D''ARC', 'Jeanne'), (8, 'DU*NE', 'Eve'), "
                    "(9, 'DU?Y', 'Yves'), (10, 'DUXAL', 'Max'), (11, 'DUBOIS', 'Inès')");
        bundle.exec("INSERT INTO ORVI_COMPTE (CPT_ORDRE, PERS_ID, CPT_LOGIN, CPT_VALIDE) VALUES "
                    "(1, 1, 'mdupont', 'O'), (2, 2, 'pmartin', 'O'), (3, 3, 'adupont', 'O'), (4, 4, 'ldupre', 'O'), "
                    "(5, 5, 'zdupond', 'O'), (6, 6, 'lduval', 'O'), (7, 7, 'jdarc', 'O'), (8, 8, 'edune', 'O'), "
                    "(9, 9, 'yduy', 'O'), (10, 10, 'mduxal', 'O'), (11, 11, 'iduboisferme', 'N')");
        app = std::make_unique<ZELApplicationOC>();
        app->initAccesBase();
        personnes.setChampsPersonne(&nom, &prenom, &login);
        EXPECT_TRUE(appkit::loadNibNamed("UtilPersonnes", &personnes));
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, [this](const foundation::Notification &) {
                posted << nom.stringValue() + "/" + prenom.stringValue() + "/" + login.stringValue();
            },
            kPersonneIsSelected, &personnes);
    }
    ~PersonnesTest() override { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

    void chercher(const QString &typed)
    {
        personnes.field()->setStringValue(typed);
        personnes.chercher(nullptr);
        QApplication::processEvents();
    }
    QStringList shownLogins() const
    {
        QStringList logins;
        for (int i = 0; i < personnes.personnes()->displayedObjects().size(); ++i)
            logins << personnes.personnes()->valueForObjectAtIndex(i, "cptLogin").toString();
        return logins;
    }

    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope alerts;
    std::unique_ptr<ZELApplicationOC> app;
    appkit::TextField nom, prenom, login;
    UtilPersonnes personnes;
    QStringList posted;
};

TEST_F(PersonnesTest, TypedTextIsAnUpperCasePrefixWithEveryCharacterLiteral)
{
    // The usual criterion reads as the qualifier language's prefix pattern.
    chercher("martin");
    EXPECT_EQ(personnes.lastQualifier()->description(),
              eo::EOQualifier::qualifierWithQualifierFormat("nomUsuel like %@", {"MARTIN*"})->description());
    chercher("");
    EXPECT_EQ(personnes.lastQualifier()->description(),
              eo::EOQualifier::qualifierWithQualifierFormat("nomUsuel like %@", {"*"})->description());

    const struct {
        const char *typed;
        QStringList logins;
    } cases[] = {
        {"martin", {"pmartin"}},
        {"dup", {"mdupont"}},          // the search is case-sensitive on the capitals typed
        {"du%", {"ldupre"}},           // neither % nor _ is a wildcard
        {"du_", {"lduval"}},
        {"du*", {"edune"}},            // nor * and ? : typed, they are characters of a surname
        {"du?", {"yduy"}},
        {"d'a", {"jdarc"}},            // a quote is part of the value
        {"dubois", {}},                // an account that is not valid is not in the directory
        {"", {"jdarc", "ldupre", "edune", "yduy", "lduval", "zdupond", "adupont", "mdupont", "mduxal", "pmartin"}},
    };
    for (const auto &c : cases) {
        chercher(c.typed);
        EXPECT_EQ(shownLogins(), c.logins) << c.typed;
    }
}

TEST_F(PersonnesTest, ListOrderedBySurnameThenFirstNameIgnoringCase)
{
    chercher("");
    QStringList shown;
    for (int i = 5; i < 8; ++i)
        shown << personnes.personnes()->valueForObjectAtIndex(i, "nomUsuel").toString() + " "
                + personnes.personnes()->valueForObjectAtIndex(i, "prenom").toString();
    EXPECT_EQ(shown, QStringList({"Dupond Zoé", "Dupont Anne", "DUPONT Marc"}));
}

TEST_F(PersonnesTest, DoubleClickFillsTheOwnerFieldsAndAnnouncesEachChoice)
{
    personnes.ouvrirWindow(nullptr);
    chercher("du");
    appkit::TableView *tbv = personnes.tbv();
    const QPoint row2 = tbv->visualRect(tbv->model()->index(2, 1)).center();
    QTest::mouseClick(tbv->viewport(), Qt::LeftButton, {}, row2);
    QTest::mouseDClick(tbv->viewport(), Qt::LeftButton, {}, row2);
    EXPECT_EQ(posted, QStringList({"DU?Y/Yves/yduy"}));
    EXPECT_TRUE(personnes.window()->isVisible());

    // A second choice announces again; with no row selected the first row is taken.
    tbv->deselectAll();
    personnes.fermerWindow(nullptr);
    EXPECT_EQ(posted, QStringList({"DU?Y/Yves/yduy", "DU%PRE/Léa/ldupre"}));

    // An empty list has nobody to choose.
    chercher("zzz");
    personnes.fermerWindow(nullptr);
    EXPECT_EQ(posted.size(), 2);
}

TEST_F(PersonnesTest, RecordsReleasedWhenReplacedOrWhenTheWindowCloses)
{
    personnes.ouvrirWindow(nullptr);
    chercher("");
    std::weak_ptr<eo::EOEnterpriseObject> first = personnes.personnes()->displayedObjects().first();
    chercher("martin");
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(shownLogins(), QStringList({"pmartin"}));

    personnes.window()->close();
    EXPECT_FALSE(personnes.window()->isVisible());
    EXPECT_TRUE(personnes.personnes()->displayedObjects().isEmpty());
    EXPECT_TRUE(personnes.lastResult().isEmpty());
}

TEST(PersonnesForm, EveryActionAnsweredAndEveryOutletConnected)
{
    // The three fields belong to the owner of the search, whose own form connects them.
    appkit::TextField nom, prenom, login;
    UtilPersonnes personnes;
    personnes.setChampsPersonne(&nom, &prenom, &login);
    EXPECT_EQ(appkit::checkRegisteredNibs([&](const QString &ownerClass) -> appkit::NibOwner * {
                  return ownerClass == "UtilPersonnes" ? &personnes : nullptr;
              }),
              QStringList());
}

} // namespace
