/*
 * Tests the Fiche2 screen inside a fully launched Superviseur that runs on a small fixture
 * database. The screen fills an upper basket with habilitations picked in a tree and a lower
 * basket with logins, then pairs the two baskets through a preview and a procedure. Each test
 * builds a new fixture: the defaults file and the database rows are in place before the
 * application launches, and the screen is the one the launched application owns. After each
 * simulated user action, pump() runs the queued events so the screen's reactions are done before
 * anything is checked.
 */
#include "screens/Fiche2.h"

#include "app/Superviseur.h"
#include "db/Database.h"
#include "screens/Entete.h"
#include "platform/foundation/UserDefaults.h"
#include "databus/ZELDataBusOC.h"
#include "platform/eo/EOAdaptor.h"
#include "platform/appkit/Browser.h"
#include "platform/appkit/Matrix.h"
#include "platform/appkit/SwapView.h"
#include "platform/foundation/NotificationCenter.h"
#include "services/UtilArbre.h"
#include "support/DevadaTestBundle.h"
#include "support/ScriptedPresenterScope.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>

namespace {

// Domain SCI has diplomas of the three kinds (LMD, other, complementary); LET one diploma;
// Q'A has a quote in its code. Specialisation 102's habilitation is closed; 101 has two levels
// in 2024 and one in 2023.
const char *const kFixture[] = {
    "INSERT INTO ORVI_DROIT_LOGIN (DLOG_KEY, DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM, DLOG_VALIDE) VALUES "
    "(0, 'devada', 'DEVADA', '', 'N'), (3, 'dupont', 'DUPONT', 'Jean', 'O'), (4, 'albert', 'ALBERT', 'Anne', 'O'), "
    "(5, 'martin', 'MARTIN', 'Paul', 'O'), (6, 'ancien', 'ANCIEN', 'Luc', 'N')",
    "INSERT INTO ORVI_FORMATION_ANNEE (FANN_KEY, FANN_DEBUT, FANN_FIN, FANN_COURANTE) VALUES "
    "(2023, 2023, 2024, 'N'), (2024, 2024, 2025, 'O')",
    "INSERT INTO ORVI_FORMATION_DOMAINE VALUES ('SCI', 'Sciences'), ('LET', 'Lettres'), ('QA', 'Quote')",
    "INSERT INTO ORVI_FORMATION_GRADE VALUES ('L', 'Licence'), ('M', 'Master'), ('DU', 'Diplome universitaire')",
    "INSERT INTO ORVI_FORMATION_DIPLOME (FDIP_KEY, FDIP_CODE, FDOM_CODE, FGRA_CODE, FDIP_MENTION, FDIP_SPECIALITE, "
    "FDIP_LIBELLE, FDIP_LMD) VALUES (1, 'M-PHY', 'SCI', 'M', 'Physique', 'Optique', 'Master Physique', 'O'), "
    "(2, 'DU-OPT', 'SCI', 'DU', 'Optique', 'Lasers', 'DU Optique', 'N'), "
    "(3, 'C-INF', 'SCI', 'L', 'Informatique', NULL, 'Complement', 'C'), "
    "(4, 'L-LET', 'LET', 'L', 'Lettres', 'Modernes', 'Licence Lettres', 'O'), "
    "(5, 'L-QA', 'QA', 'L', 'Quote', NULL, 'Licence Quote', 'O')",
    "INSERT INTO ORVI_FORMATION_SPECIALISATION VALUES (101, 1, 'Optique'), (102, 1, 'Photonique'), "
    "(201, 2, 'Lasers'), (301, 3, 'Info'), (401, 4, 'Modernes'), (501, 5, 'Quote')",
    "INSERT INTO ORVI_FORMATION_HABILITATION (FHAB_KEY, FSPN_KEY, FANN_KEY, FHAB_NIVEAU, FHAB_OUVERT) VALUES "
    "(7, 101, 2024, 1, 'O'), (8, 101, 2024, 2, 'O'), (9, 102, 2024, 1, 'N'), (10, 201, 2024, 1, 'O'), "
    "(11, 301, 2024, 1, 'O'), (12, 401, 2024, 1, 'O'), (13, 101, 2023, 1, 'O'), (14, 501, 2024, 1, 'O')",
    "INSERT INTO ORVI_HABILITATION_ARBRE (ARBRE_ORDRE, ANNEE, CODE, PERE, NIVEAU, LMD, LIBELLE, VOCATION, KEY_INT) "
    "VALUES (1, 0, 'SCI', '0', 1, 'O', 'Sciences', NULL, NULL), (2, 0, 'SCI', '0', 1, 'N', 'Sciences', NULL, NULL), "
    "(3, 0, 'SCI', '0', 1, 'C', 'Sciences', NULL, NULL), (4, 0, 'LET', '0', 1, 'O', 'Lettres', NULL, NULL), "
    "(5, 0, 'Q''A', '0', 1, 'O', 'Quote', NULL, NULL), "
    "(10, 0, 'M-PHY', 'SCI', 2, 'O', 'Master Physique', NULL, NULL), "
    "(11, 0, 'DU-OPT', 'SCI', 2, 'N', 'DU Optique', NULL, NULL), "
    "(12, 0, 'C-INF', 'SCI', 2, 'C', 'Complement', NULL, NULL), "
    "(13, 0, 'L-LET', 'LET', 2, 'O', 'Licence Lettres', NULL, NULL), "
    "(14, 0, 'L-QA', 'Q''A', 2, 'O', 'Licence Quote', NULL, NULL), "
    "(20, 2024, '101', 'M-PHY', 3, 'O', 'Optique', 'V1-H', 101), "
    "(21, 2023, '101', 'M-PHY', 3, 'O', 'Optique', 'V1-H', 101), "
    "(22, 2024, '102', 'M-PHY', 3, 'O', 'Photonique', 'V1-H', 102), "
    "(23, 2024, '201', 'DU-OPT', 3, 'N', 'Lasers', 'V2-H', 201), "
    "(24, 2024, '301', 'C-INF', 3, 'C', 'Info', 'V3-H', 301), "
    "(25, 2024, '401', 'L-LET', 3, 'O', 'Modernes', 'V4-H', 401), "
    "(26, 2024, '501', 'L-QA', 3, 'O', 'Quote', 'V4-H', 501)",
};

// The program started as every morning on a small database, the screen as it loaded it.
class Fiche2Test : public ::testing::Test {
protected:
    // app must exist before fiche is bound to the screen it owns. demarrer() can use defaultsDir
    // and bundle because members are built in declaration order, and both are declared above app.
    Fiche2Test() : app(demarrer()), fiche(*app->fiche2()) {}

    // Sets the defaults file, the fixture rows and the parameters before the Superviseur is
    // created, so its first load already reads them.
    std::unique_ptr<Superviseur> demarrer()
    {
        // Keeps settings in a file inside the temporary directory, which is removed with the
        // fixture, so no test sees another test's choices.
        foundation::UserDefaults::standardUserDefaults().useFile(defaultsDir.filePath("defaults.ini"));
        for (const char *sql : kFixture)
            bundle.exec(QString::fromUtf8(sql));
        bundle.exec("INSERT INTO MERIS_PARAMETRES (PARAM_KEY, PARAM_VALUE) VALUES ('ORVI_DROITS_AUTORISATION', '"
                    + devada::db::operatingSystemUser() + "'), ('KEVA_USER', 'NON')");
        auto started = std::make_unique<Superviseur>();
        // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function that
        // returns void.
        EXPECT_TRUE(started->loadMainNib());
        started->finishLaunching();
        // Lets the notifications queued by finishLaunching run before a test touches the screen.
        pump();
        return started;
    }
    // The user chooses another year in the header.
    void choisirAnnee(int annee)
    {
        // Every item whose text contains the year is selected and activated, since the loop does
        // not stop at the first match. The final ASSERT checks which year the application ended
        // on.
        appkit::ComboBox *annees = app->entete()->annees();
        for (int i = 0; i < annees->numberOfItems(); ++i)
            if (appkit::ComboBox::textOf(annees->itemObjectValueAtIndex(i)).contains(QString::number(annee))) {
                annees->selectItemAtIndex(i);
                // Selecting an item does not count as a user's choice, so the activation signal is
                // sent by hand, as a real pick would send it.
                emit annees->activated(i);
            }
        pump();
        ASSERT_EQ(app->anneeReference(), annee);
    }
    // The refresh requests the application object passed on to the rights screens.
    int rafraichissementsDesDroits() const { return int(app->journal().count("Fiche3 rafraichirElements")); }
    // A single processEvents pass: only events already queued when it is called are handled.
    static void pump() { QCoreApplication::processEvents(); }
    // Clicks, column after column, the rows with these labels in the screen's tree.
    void choisirDansArbre(const QStringList &labels)
    {
        // Each column of the browser only exists after the row in the previous column has been
        // clicked. That is why the matrix is looked up again on every pass and must not be null.
        appkit::Browser *browser = fiche.arbre()->browser();
        for (int column = 0; column < labels.size(); ++column) {
            const appkit::Matrix *m = browser->matrixInColumn(column);
            ASSERT_NE(m, nullptr) << column;
            int row = -1;
            // The row whose first cell shows the label is chosen, and if several rows match, the
            // last one wins. A missing label fails the test and names that label.
            for (int r = 0; r < m->numberOfRows(); ++r)
                if (m->cellAtRow(r, 0)->stringValue() == labels[column])
                    row = r;
            ASSERT_GE(row, 0) << labels[column].toStdString();
            browser->selectRow(row, column);
            // The click fires the browser's action, which loads the next column and tells the
            // screen which node is chosen.
            browser->doClick(browser->matrixInColumn(column));
        }
    }
    void remplirPanierHaut(const QStringList &labels)
    {
        choisirDansArbre(labels);
        // The action is called directly, so there is no sender and nullptr stands in its place.
        fiche.mettreFeuillesDansPanierDuHaut(nullptr);
        pump();
    }
    // Puts the valid logins of these rows (in the list's order) in the lower basket, one by one.
    void remplirPanierBas(const QList<int> &rows)
    {
        for (int row : rows) {
            // false replaces the selection rather than extending it, so each call adds exactly one
            // login.
            fiche.loginTable()->selectRow(row, false);
            fiche.mettreFeuillesDansPanierDuBas(nullptr);
            pump();
        }
    }
    // Reads the key from each displayed object, in display order, so the result also checks how
    // the list is sorted.
    static QList<int> cles(const eo::EODisplayGroup *dg, const char *key)
    {
        QList<int> out;
        for (const eo::EOObject &o : dg->displayedObjects())
            out << o->valueForKey(key).toInt();
        return out;
    }
    // Sorts a copy, for comparisons that must not depend on display order.
    static QList<int> trie(QList<int> keys)
    {
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // The condition is pasted into the SQL as written. The default 1 = 1 counts every right.
    int droits(const QString &condition = QStringLiteral("1 = 1"))
    {
        return bundle.value("SELECT count(*) FROM ORVI_DROIT_DIPLOME WHERE " + condition).toInt();
    }

    // Declared first so the defaults path exists before demarrer() runs.
    QTemporaryDir defaultsDir;
    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope alerts;
    std::unique_ptr<Superviseur> app;
    // A reference into the screen owned by app, valid for as long as app lives.
    Fiche2 &fiche;
};

TEST_F(Fiche2Test, UpperBasketTakesTheOpenHabilitationsUnderTheChosenNode)
{
    fiche.mettreFeuillesDansPanierDuHaut(nullptr); // no node chosen: nothing
    EXPECT_TRUE(fiche.panierHaut()->displayedObjects().isEmpty());

    // Every level-3 descendant of both types that is not complementary, open in the year:
    // computed here straight from the tables.
    QList<int> attendu;
    // Queries the fixture connection directly, so the expected set does not depend on how the
    // screen reads it.
    QSqlQuery q(QSqlDatabase::database("fixture-" + bundle.path()));
    ASSERT_TRUE(q.exec("SELECT h.FHAB_KEY FROM ORVI_HABILITATION_ARBRE f "
                       "JOIN ORVI_HABILITATION_ARBRE p ON p.CODE = f.PERE AND p.NIVEAU = 2 AND p.PERE = 'SCI' "
                       "JOIN ORVI_FORMATION_HABILITATION h ON h.FSPN_KEY = f.KEY_INT AND h.FANN_KEY = 2024 "
                       "AND h.FHAB_OUVERT = 'O' WHERE f.NIVEAU = 3 AND f.ANNEE = 2024 AND f.LMD != 'C'"));
    while (q.next())
        attendu << q.value(0).toInt();
    // The level-2 children of SCI are M-PHY, DU-OPT and C-INF. Leaf 301 is dropped as
    // complementary, and leaf 102's habilitation 9 is closed. That leaves 101 with habilitations 7
    // and 8, and 201 with habilitation 10.
    ASSERT_EQ(trie(attendu), QList<int>({7, 8, 10}));

    // One statement for the tree, one for the habilitations of every leaf, and the batch reads
    // of what the basket sorts by: never one per leaf.
    QStringList statements;
    app->superDataBus()->dataBusAdaptor()->setStatementObserver([&](const QString &sql) { statements << sql; });
    remplirPanierHaut({"Sciences"});
    app->superDataBus()->dataBusAdaptor()->setStatementObserver({});
    EXPECT_LE(statements.size(), 4) << statements.join("\n").toStdString();
    EXPECT_EQ(trie(cles(fiche.panierHaut(), "fhabKey")), attendu);
    // Sorted by domain, grade, mention, speciality, level.
    EXPECT_EQ(cles(fiche.panierHaut(), "fhabKey"), QList<int>({10, 7, 8}));
    const eo::EOArray avant = fiche.panierHaut()->displayedObjects();
    // Filling again from the same node must add no duplicates and keep the same objects.
    remplirPanierHaut({"Sciences"});
    EXPECT_EQ(fiche.panierHaut()->displayedObjects(), avant); // the same records, once each

    remplirPanierHaut({"Sciences", "Master Physique", "Photonique"}); // closed: adds nothing
    EXPECT_EQ(fiche.panierHaut()->displayedObjects().size(), 3);
    remplirPanierHaut({"Lettres", "Licence Lettres", "Modernes"}); // a leaf brings itself
    // The node's code Q'A holds a quote, yet its leaf still brings habilitation 14.
    remplirPanierHaut({"Quote"});                                  // a quote in the node's code
    EXPECT_EQ(trie(cles(fiche.panierHaut(), "fhabKey")), QList<int>({7, 8, 10, 12, 14}));
}

TEST_F(Fiche2Test, RemovalsTakeEverySelectedHabilitationButOneLogin)
{
    remplirPanierHaut({"Sciences"});
    // Rows 0 and 2 hold 10 and 8. The second call passes true to extend the selection, so only 7
    // remains after the removal.
    fiche.panierHautTable()->selectRow(0, false);
    fiche.panierHautTable()->selectRow(2, true);
    pump();
    fiche.retirerFeuillesDuPanierDuHaut(nullptr);
    EXPECT_EQ(cles(fiche.panierHaut(), "fhabKey"), QList<int>({7}));
    fiche.retirerFeuillesDuPanierDuHaut(nullptr); // nothing selected now
    EXPECT_EQ(fiche.panierHaut()->displayedObjects().size(), 1);

    // Logins 0 and 6 are invalid and left out. The rest are ordered by surname: ALBERT, DUPONT,
    // MARTIN.
    ASSERT_EQ(cles(fiche.logins(), "dlogKey"), QList<int>({4, 3, 5})); // valid ones, by name
    // Row 1 is added twice, which checks that a login already in the basket is not added again.
    remplirPanierBas({0, 1, 1, 2});
    EXPECT_EQ(cles(fiche.panierBas(), "dlogKey"), QList<int>({4, 3, 5})); // each login once
    fiche.panierBasTable()->selectRow(0, false);
    fiche.panierBasTable()->selectRow(2, true);
    pump();
    // Two rows are clicked but the basket keeps one selected object, so only one login is removed.
    EXPECT_EQ(fiche.panierBas()->selectedObjects().size(), 1);
    fiche.retirerFeuillesDuPanierDuBas(nullptr);
    EXPECT_EQ(fiche.panierBas()->displayedObjects().size(), 2);
}

TEST_F(Fiche2Test, AssociationShowsWhatItCreatesThenCallsTheProcedure)
{
    // Queues the answer to the next alert before the call that raises it.
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "IMPOSSIBLE...");
    fiche.associerPaniers(nullptr); // both baskets empty
    EXPECT_EQ(alerts.presenter.alerts().last().message, "Il n'y a rien dans la sélection !");

    remplirPanierHaut({"Sciences", "Master Physique", "Optique"});
    // Leaf Optique of 2024 brings 7 and 8, ordered by level, so row 1 is 8.
    fiche.panierHautTable()->selectRow(1, false); // keep habilitation 7 only
    pump();
    fiche.retirerFeuillesDuPanierDuHaut(nullptr);
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "IMPOSSIBLE...");
    fiche.associerPaniers(nullptr); // no login yet

    remplirPanierBas({1, 2}); // DUPONT (3), MARTIN (5)
    // Each key is followed by a $, and one more $ closes the string: keys 3 and 5 give 3$5$$.
    EXPECT_EQ(fiche.traiterPanierHaut(), "7$$");
    EXPECT_EQ(fiche.traiterPanierBas(), "3$5$$");
    // An existing right for login 3 on habilitation 7 makes the preview count 1 to create (login
    // 5) and 1 existing.
    bundle.exec("INSERT INTO ORVI_DROIT_DIPLOME (DLOG_KEY, FHAB_KEY, FANN_KEY) VALUES (3, 7, 2024)");

    // NON: nothing is called.
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ASSOCIATION");
    fiche.associerPaniers(nullptr);
    EXPECT_EQ(alerts.presenter.alerts().last().message,
              "Confirmez-vous l'association ?\n\nDroits à créer : 1\nDroits déjà existants : 1");
    EXPECT_EQ(alerts.presenter.alerts().last().buttons, QStringList({"NON", "OUI"}));
    EXPECT_EQ(droits(), 1);
    EXPECT_EQ(rafraichissementsDesDroits(), 0);

    // OUI: the procedure creates what the preview counted, for the year; the rights screens
    // are refreshed and the baskets stay.
    alerts.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "ASSOCIATION");
    fiche.associerPaniers(nullptr);
    EXPECT_EQ(droits(), 2);
    EXPECT_EQ(droits("DLOG_KEY = 5 AND FHAB_KEY = 7 AND FANN_KEY = 2024"), 1);
    // The procedure writes a single log row for the addition, under login key 0 and application
    // DEVADA.
    EXPECT_EQ(bundle
                  .value("SELECT count(*) FROM ORVI_DROIT_MOUCHARD WHERE DMOU_OPERATION = 'AJOUTER' "
                         "AND DLOG_KEY = 0 AND DMOU_APPLICATION = 'DEVADA'")
                  .toInt(),
              1);
    EXPECT_EQ(rafraichissementsDesDroits(), 1);
    // Both rights screens are refreshed, with Fiche4 last.
    EXPECT_EQ(app->journal().last(), "Fiche4 rafraichirElements");
    EXPECT_EQ(fiche.panierHaut()->displayedObjects().size(), 1);
    EXPECT_EQ(fiche.panierBas()->displayedObjects().size(), 2);

    // A failing procedure (a login deleted meanwhile): its error panel, nothing refreshed.
    remplirPanierHaut({"Sciences"});
    bundle.exec("DELETE FROM ORVI_DROIT_DIPLOME WHERE DLOG_KEY = 5");
    bundle.exec("DELETE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = 5");
    alerts.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "ASSOCIATION");
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
    fiche.associerPaniers(nullptr);
    // The preview is second to last because the error panel follows it.
    EXPECT_EQ(alerts.presenter.alerts()[alerts.presenter.alerts().size() - 2].message,
              "Confirmez-vous l'association ?\n\nDroits à créer : 5\nDroits déjà existants : 1");
    // The count stays 1, so none of the five rights were created.
    EXPECT_EQ(droits(), 1);
    EXPECT_EQ(rafraichissementsDesDroits(), 1);
}

TEST_F(Fiche2Test, ANewYearEmptiesTheUpperBasketOnly)
{
    remplirPanierHaut({"Sciences"});
    remplirPanierBas({0});
    // Changing the diploma type only rebuilds the tree: both baskets keep their contents.
    fiche.typesDeDiplome()->performClick(0, 1); // another diploma type: the tree only
    EXPECT_EQ(fiche.panierHaut()->displayedObjects().size(), 3);
    EXPECT_EQ(fiche.arbre()->type(), "N");

    choisirAnnee(2023);
    EXPECT_TRUE(fiche.panierHaut()->displayedObjects().isEmpty());
    EXPECT_EQ(fiche.panierBas()->displayedObjects().size(), 1);
    EXPECT_EQ(fiche.arbre()->browser()->lastColumn(), 0);
    remplirPanierHaut({"Sciences"});
    // In 2023 only habilitation 13, for specialisation 101, is open under Sciences.
    EXPECT_EQ(cles(fiche.panierHaut(), "fhabKey"), QList<int>({13}));
}

TEST_F(Fiche2Test, RefreshKeepsTheChosenLoginRowOrTheLast)
{
    fiche.loginTable()->selectRow(1, false);
    pump();
    bundle.exec(
        "INSERT INTO ORVI_DROIT_LOGIN (DLOG_KEY, DLOG_LOGIN, DLOG_NOM, DLOG_VALIDE) VALUES (7, 'zoe', 'ZOE', 'O')");
    // ZOE sorts after MARTIN, so row 1 still holds DUPONT (key 3) after the refresh.
    fiche.rafraichirElements();
    pump();
    EXPECT_EQ(fiche.loginTable()->selectedRow(), 1);
    EXPECT_EQ(fiche.logins()->selectedObject()->valueForKey("dlogKey").toInt(), 3);

    fiche.loginTable()->selectRow(3, false);
    pump();
    // Only ALBERT and DUPONT stay valid, so the chosen row 3 no longer exists.
    bundle.exec("UPDATE ORVI_DROIT_LOGIN SET DLOG_VALIDE = 'N' WHERE DLOG_KEY IN (5, 7)");
    fiche.rafraichirElements();
    pump();
    EXPECT_EQ(fiche.loginTable()->selectedRow(), 1); // the last row of the shorter list
    EXPECT_EQ(fiche.logins()->selectedObjects().size(), 1);
}

TEST_F(Fiche2Test, FormsAreWholeAndTabsShowTheTwoPages)
{
    // An empty list means the check found nothing to report, both for the screen and for its tree.
    EXPECT_EQ(appkit::checkNib("Fiche2", &fiche), QStringList());
    EXPECT_EQ(appkit::checkNib("UtilArbre", fiche.arbre()), QStringList());
    EXPECT_EQ(fiche.pages()->contentView(), fiche.pageHaut());
    // Tab 1 swaps in the lower page, and tab 0 brings back the upper page.
    fiche.onglets()->performClick(0, 1);
    EXPECT_EQ(fiche.pages()->contentView(), fiche.pageBas());
    fiche.onglets()->performClick(0, 0);
    EXPECT_EQ(fiche.pages()->contentView(), fiche.pageHaut());
}

} // namespace
