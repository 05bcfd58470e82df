/*
 * Tests the Fiche1 logins screen through the whole Superviseur application. It runs first on a
 * small database built by Fiche1Test, then on the demo database through LoginsJourney. A last test
 * checks that every registered nib's actions and outlets resolve. Fiche1Test points user defaults
 * at a temporary file, inserts logins, persons, accounts, a current year and parameters, launches
 * the application and keeps its Fiche1. Each test drives the screen's actions with scripted alert
 * answers, pumps the event loop, and reads back the login table, the displayed list and the
 * ORVI_DROIT_MOUCHARD audit rows.
 */
#include "screens/Fiche1.h"

#include "app/Superviseur.h"

#include "platform/appkit/Cell.h"
#include "platform/appkit/Host.h"
#include "platform/appkit/ComboBox.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/foundation/UserDefaults.h"
#include "services/UtilPersonnes.h"
#include "support/DevadaTestBundle.h"
#include "support/ScreenFixture.h"
#include "support/ScriptedPresenterScope.h"

#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>
#include <functional>

namespace {

// The program's application object on a small database: the logins below, a few persons,
// the access list holding the workstation's user.
class Fiche1Test : public ::testing::Test {
protected:
    Fiche1Test()
    {
        // Each test gets a new temporary directory, so user defaults start from an empty file.
        // defaultsDir is declared first, so it exists before this call and is destroyed after
        // everything else.
        foundation::UserDefaults::standardUserDefaults().useFile(defaultsDir.filePath("defaults.ini"));
        // Key 0 is the application's own login.
        bundle.exec("INSERT INTO ORVI_DROIT_LOGIN (DLOG_KEY, DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM, DLOG_VALIDE) VALUES "
                    "(0, 'devada', 'APPLICATION', '', 'O'), (11, 'mdupont', 'DUPONT', 'Marc', 'O'), "
                    "(12, 'pmartin', 'MARTIN', 'Paul', 'O'), (13, 'adupont', 'Dupont', 'Anne', 'N'), "
                    "(14, 'zdupond', 'Dupond', 'Zoé', 'O')");
        bundle.exec("INSERT INTO ORVI_INDIVIDU (PERS_ID, NOM_USUEL, PRENOM) VALUES (1, 'MARTIN', 'Julie'), "
                    "(2, 'MARTIN', 'Paul')");
        bundle.exec(
            "INSERT INTO ORVI_COMPTE (CPT_ORDRE, PERS_ID, CPT_LOGIN) VALUES (1, 1, 'jmartin'), (2, 2, 'pmartin')");
        bundle.exec("INSERT INTO ORVI_FORMATION_ANNEE (FANN_KEY, FANN_DEBUT, FANN_COURANTE) VALUES (2008, 2008, 'O')");
        bundle.exec("INSERT INTO MERIS_PARAMETRES (PARAM_KEY, PARAM_VALUE) VALUES ('ORVI_DROITS_AUTORISATION', '"
                    + appkit::NSUserName().toLower() + "'), ('KEVA_USER', 'NON')");
        // fiche1() is read only after finishLaunching. The pump lets queued events run before any
        // test begins.
        app = std::make_unique<Superviseur>();
        EXPECT_TRUE(app->loadMainNib());
        app->finishLaunching();
        fiche = app->fiche1();
        pump();
    }

    // The audit rows written since the start, oldest first: "operation table record".
    QStringList audits() const
    {
        // Joins every audit row, ordered by DMOU_KEY, with '|'. With no rows group_concat yields
        // NULL, which reads as an empty string, and that is turned into an empty list rather than
        // a list holding one empty string.
        const QString rows = bundle
                                 .value(
                                     "SELECT group_concat(r, '|') FROM (SELECT DMOU_OPERATION || ' ' || DMOU_TABLE "
                                     "|| ' ' || DMOU_ENREGISTREMENT AS r FROM ORVI_DROIT_MOUCHARD ORDER BY DMOU_KEY)")
                                 .toString();
        return rows.isEmpty() ? QStringList() : rows.split('|');
    }
    static void pump() { QApplication::processEvents(); }
    // Lists the dlogLogin of each displayed object in the order the table shows them.
    QStringList shown() const
    {
        QStringList logins;
        for (int i = 0; i < fiche->logins()->displayedObjects().size(); ++i)
            logins << fiche->logins()->valueForObjectAtIndex(i, "dlogLogin").toString();
        return logins;
    }
    // Pumps after selecting so the form fields follow the new row before the test reads them.
    void select(int row)
    {
        fiche->table()->selectRow(row, false);
        pump();
    }
    QString column(const QString &sql) const { return bundle.value(sql).toString(); }
    int count(const QString &sql) const { return bundle.value(sql).toInt(); }
    appkit::TextField *field(const char *name) const { return fiche->view()->findChild<appkit::TextField *>(name); }
    appkit::ComboBox *validite() const { return fiche->view()->findChild<appkit::ComboBox *>("oconstTValide"); }
    // Has the screen's delegate method style a fresh cell for the first column of `row`, then
    // reads whether it chose bold. This checks the styling decision, not what is painted.
    bool drawnBold(int row)
    {
        appkit::TextFieldCell cell;
        fiche->tableViewWillDisplayCell(fiche->table(), &cell, fiche->table()->tableColumns().first(), row);
        return cell.font().bold();
    }
    QString selectedLogin() const { return fiche->logins()->selectedObjectValueForKey("dlogLogin").toString(); }

    QTemporaryDir defaultsDir;
    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope alerts;
    std::unique_ptr<Superviseur> app;
    Fiche1 *fiche = nullptr;
};

TEST_F(Fiche1Test, ListsTheLoginsSortedAndFollowsTheSelection)
{
    // Key 0 is never listed; the order ignores case.
    EXPECT_EQ(shown(), QStringList({"zdupond", "adupont", "mdupont", "pmartin"}));
    EXPECT_EQ(validite()->numberOfItems(), 2);
    EXPECT_EQ(validite()->itemObjectValueAtIndex(1).toString(), "N ---> Non Valide");
    // Right after loading nothing is selected and the combo box shows "O".
    EXPECT_EQ(fiche->table()->selectedRow(), -1);
    EXPECT_EQ(validite()->stringValue(), "O ---> Valide");

    // Row 1 is adupont, whose DLOG_VALIDE is 'N'.
    select(1);
    EXPECT_EQ(selectedLogin(), "adupont");
    EXPECT_EQ(field("oconstTNom")->stringValue(), "Dupont");
    EXPECT_EQ(field("oconstTPrenom")->stringValue(), "Anne");
    EXPECT_EQ(field("oconstTLogin")->stringValue(), "adupont");
    EXPECT_EQ(validite()->stringValue(), "N ---> Non Valide");
    // Logins that are not valid are drawn in bold.
    EXPECT_TRUE(drawnBold(1));
    EXPECT_FALSE(drawnBold(2));
}

TEST_F(Fiche1Test, ChoosingAPersonAddsTheLoginAtOnceWithTheValidityShown)
{
    select(1); // a login that is not valid: the combo box shows "N"
    UtilPersonnes *search = fiche->personnes();
    search->ouvrirWindow(nullptr);
    search->field()->setStringValue("mar");
    search->chercher(nullptr);
    pump();
    search->fermerWindow(nullptr); // no row selected: the first, Julie MARTIN
    pump();

    // The key is read back from the database because the insert chooses it.
    const QString key = column("SELECT DLOG_KEY FROM ORVI_DROIT_LOGIN WHERE DLOG_LOGIN = 'jmartin'");
    ASSERT_FALSE(key.isEmpty());
    // The new row takes 'N', the validity shown for adupont, rather than 'O'.
    EXPECT_EQ(column("SELECT DLOG_NOM || '/' || DLOG_PRENOM || '/' || DLOG_VALIDE FROM ORVI_DROIT_LOGIN "
                     "WHERE DLOG_LOGIN = 'jmartin'"),
              "MARTIN/Julie/N");
    EXPECT_EQ(audits(), QStringList({"AJOUTER ORVI_DROIT_LOGIN " + key}));
    // Under the surname MARTIN, Julie sorts before Paul, so jmartin lands just before pmartin.
    EXPECT_EQ(shown(), QStringList({"zdupond", "adupont", "mdupont", "jmartin", "pmartin"}));
    // The selection stays on the same row, not on the new login.
    EXPECT_EQ(fiche->table()->selectedRow(), 1);
    EXPECT_TRUE(search->window()->isVisible());

    // A person who already has a login: the procedure refuses, nothing more happens.
    search->tbv()->selectRow(1, false);
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
    search->fermerWindow(nullptr);
    EXPECT_EQ(audits().size(), 1);
    // Six rows: the five fixture logins plus jmartin.
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOGIN"), 6);
}

TEST_F(Fiche1Test, SurnameTooLongStopsBeforeAnyProcedure)
{
    // 61 characters, one over the 60 maximum the message names.
    field("oconstTNom")->setStringValue(QString(61, 'N'));
    field("oconstTPrenom")->setStringValue(QString(41, 'P')); // never checked: the surname failed first
    field("oconstTLogin")->setStringValue("nouveau");
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "Attention...");
    fiche->ajouterConstante(nullptr);

    ASSERT_EQ(alerts.presenter.alerts().size(), 1);
    EXPECT_EQ(alerts.presenter.alerts().first().message, "Erreur sur la longueur du champ : dlogNom - 60 maximum");
    // Nothing was inserted and no audit row was written, so the check stopped the add before any
    // database call.
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOGIN WHERE DLOG_LOGIN = 'nouveau'"), 0);
    EXPECT_TRUE(audits().isEmpty());
}

TEST_F(Fiche1Test, ModifyConfirmedSendsOnlyTheValidity)
{
    // Row 2 is mdupont, key 11, currently valid.
    select(2); // mdupont
    field("oconstTNom")->setStringValue("AUTRE");
    field("oconstTLogin")->setStringValue("autre");
    app->selectionnerValeur("N", validite());

    // "NON", the default button, changes nothing.
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "MODIFICATION");
    fiche->modifierConstante(nullptr);
    EXPECT_EQ(alerts.presenter.alerts().last().message, "Confirmez-vous la Modification de  : mdupont ?");
    EXPECT_EQ(alerts.presenter.alerts().last().buttons, QStringList({"NON", "OUI"}));
    EXPECT_EQ(column("SELECT DLOG_VALIDE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = 11"), "O");
    EXPECT_TRUE(audits().isEmpty());

    // The alternate return answers the second button, "OUI".
    alerts.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "MODIFICATION");
    fiche->modifierConstante(nullptr);
    pump();
    EXPECT_EQ(column("SELECT DLOG_LOGIN || '/' || DLOG_NOM || '/' || DLOG_VALIDE FROM ORVI_DROIT_LOGIN "
                     "WHERE DLOG_KEY = 11"),
              "mdupont/DUPONT/N");
    EXPECT_EQ(audits(), QStringList({"MODIFIER ORVI_DROIT_LOGIN 11"}));
    EXPECT_EQ(selectedLogin(), "mdupont");
    // The typed surname and login were not stored, and the fields show the record again, so the
    // surname reads "DUPONT".
    EXPECT_EQ(field("oconstTNom")->stringValue(), "DUPONT");
    // mdupont is now 'N', so its row is drawn bold.
    EXPECT_TRUE(drawnBold(2));
}

TEST_F(Fiche1Test, ModifyOrDeleteWithNothingSelectedIsImpossible)
{
    // Calls through lambdas, not member pointers: GCC 12's -fsanitize=vptr checks such a call
    // against a wrong object here and reports an error that is not there.
    const std::function<void()> actions[] = {[this] { fiche->modifierConstante(nullptr); },
                                             [this] { fiche->supprimerConstante(nullptr); }};
    for (const std::function<void()> &action : actions) {
        // Each action starts from an empty selection and expects the same panel with a single "OK"
        // button.
        fiche->table()->deselectAll();
        pump();
        alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "IMPOSSIBLE...");
        action();
        EXPECT_EQ(alerts.presenter.alerts().last().message, "Il n'y a rien dans la sélection !");
        EXPECT_EQ(alerts.presenter.alerts().last().buttons, QStringList({"OK"}));
    }
    // Still the five fixture logins and no audit row, so neither action reached the database.
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOGIN"), 5);
    EXPECT_TRUE(audits().isEmpty());
}

TEST_F(Fiche1Test, DeleteKeepsTheRowPosition)
{
    // ZORRO sorts after every other surname, so the five listed logins end with zzorro at row 4.
    bundle.exec("INSERT INTO ORVI_DROIT_LOGIN (DLOG_KEY, DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM, DLOG_VALIDE) VALUES "
                "(15, 'zzorro', 'ZORRO', 'Diego', 'O')");
    fiche->rafraichirElements();
    select(4); // the last of five
    alerts.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "SUPPRESSION");
    fiche->supprimerConstante(nullptr);
    pump();
    EXPECT_EQ(alerts.presenter.alerts().last().message, "Confirmez-vous la Suppression de  : zzorro ?");
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = 15"), 0);
    EXPECT_EQ(audits(), QStringList({"SUPPRIMER ORVI_DROIT_LOGIN 15"}));
    // Deleting the last row moves the selection to the new last row, 3 (pmartin), instead of
    // clearing it.
    EXPECT_EQ(fiche->table()->selectedRow(), 3);
    EXPECT_EQ(selectedLogin(), "pmartin");

    // The only login deleted: an empty list with nothing selected.
    bundle.exec("DELETE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY IN (11, 12, 13)");
    fiche->rafraichirElements();
    pump();
    ASSERT_EQ(shown(), QStringList({"zdupond"}));
    alerts.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "SUPPRESSION");
    fiche->supprimerConstante(nullptr);
    pump();
    EXPECT_TRUE(shown().isEmpty());
    // With the only listed row gone, neither the table nor the display group keeps a selection.
    EXPECT_EQ(fiche->table()->selectedRow(), -1);
    EXPECT_TRUE(fiche->logins()->selectionIndexes().isEmpty());
}

TEST_F(Fiche1Test, UnknownValidityEmptiesTheComboAndTheRefusedModifyChangesNothing)
{
    // Lifts SQLite CHECK constraints on this connection so that a code outside the combo's two
    // choices can be stored.
    bundle.exec("PRAGMA ignore_check_constraints = ON");
    bundle.exec("INSERT INTO ORVI_DROIT_LOGIN (DLOG_KEY, DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM, DLOG_VALIDE) VALUES "
                "(16, 'xancien', 'ANCIEN', 'Xavier', 'X')");
    fiche->rafraichirElements();
    pump();
    const QStringList before = shown();
    // ANCIEN sorts before every other surname, so it is row 0.
    select(0); // ANCIEN
    ASSERT_EQ(selectedLogin(), "xancien");
    // 'X' matches no combo item, so the combo shows empty text and index -1.
    EXPECT_EQ(validite()->stringValue(), "");
    EXPECT_EQ(validite()->indexOfSelectedItem(), -1);

    // The empty code is refused by the procedure: its error panel, then nothing.
    alerts.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "MODIFICATION");
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
    fiche->modifierConstante(nullptr);
    pump();
    EXPECT_EQ(column("SELECT DLOG_VALIDE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = 16"), "X");
    EXPECT_TRUE(audits().isEmpty());
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(selectedLogin(), "xancien");
}

TEST_F(Fiche1Test, MovingAColumnSortsByTheColumnsFromLeftToRight)
{
    // With first names leading, the order follows Anne, Marc, Paul, Zoé.
    fiche->table()->horizontalHeader()->moveSection(0, 1); // surname after first name
    pump();
    EXPECT_EQ(shown(), QStringList({"adupont", "mdupont", "pmartin", "zdupond"}));
}

// ---- the program's own application object on the demo database --------------------------

class LoginsJourney : public testsupport::ScreenFixture<Superviseur> {
protected:
    // Starts the application the same way as Fiche1Test, but on the database ScreenFixture
    // provides.
    void startApplication() override
    {
        ASSERT_TRUE(app->loadMainNib());
        app->finishLaunching();
    }
    // Counts audit rows for one operation on one ORVI_DROIT_LOGIN record. The key is compared as
    // quoted text.
    int audits(const QString &operation, const QString &key) const
    {
        return bundle
            .value(QStringLiteral("SELECT count(*) FROM ORVI_DROIT_MOUCHARD WHERE DMOU_OPERATION = '%1' "
                                  "AND DMOU_TABLE = 'ORVI_DROIT_LOGIN' AND DMOU_ENREGISTREMENT = '%2'")
                       .arg(operation, key))
            .toInt();
    }
};

TEST_F(LoginsJourney, AddFromTheSearchMakeNotValidThenDelete)
{
    Fiche1 *fiche = app->fiche1();
    // A person of the directory whose surname begins with DUP and who has no login yet.
    const QString login =
        bundle
            .value("SELECT CPT_LOGIN FROM V_ORVI_PERSONNES WHERE NOM_USUEL >= 'DUP' AND NOM_USUEL < 'DUQ' "
                   "AND CPT_LOGIN COLLATE NOCASE NOT IN (SELECT DLOG_LOGIN FROM ORVI_DROIT_LOGIN) "
                   "ORDER BY NOM_USUEL, PRENOM LIMIT 1")
            .toString();
    ASSERT_FALSE(login.isEmpty());

    UtilPersonnes *search = fiche->personnes();
    search->ouvrirWindow(nullptr);
    search->field()->setStringValue("dup");
    search->chercher(nullptr);
    pump();
    int row = -1;
    // Finds the person's row by login, since the position depends on the demo data.
    for (int i = 0; i < search->personnes()->displayedObjects().size() && row < 0; ++i)
        if (search->personnes()->valueForObjectAtIndex(i, "cptLogin").toString() == login)
            row = i;
    ASSERT_GE(row, 0);
    search->tbv()->selectRow(row, false);
    search->fermerWindow(search->tbv()); // the double click
    pump();

    const QString key =
        bundle.value(QStringLiteral("SELECT DLOG_KEY FROM ORVI_DROIT_LOGIN WHERE DLOG_LOGIN = '%1'").arg(login))
            .toString();
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(audits("AJOUTER", key), 1);
    // Finds the new login in the screen's list by its key, because the sorted position is not
    // known in advance.
    int shown = -1;
    for (int i = 0; i < fiche->logins()->displayedObjects().size() && shown < 0; ++i)
        if (fiche->logins()->valueForObjectAtIndex(i, "dlogKey").toString() == key)
            shown = i;
    ASSERT_GE(shown, 0);

    // "Non Valide" with Modifier: the row is drawn in bold.
    fiche->table()->selectRow(shown, false);
    pump();
    app->selectionnerValeur("N", fiche->view()->findChild<appkit::ComboBox *>("oconstTValide"));
    presenter.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "MODIFICATION");
    fiche->modifierConstante(nullptr);
    pump();
    EXPECT_EQ(
        bundle.value(QStringLiteral("SELECT DLOG_VALIDE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = %1").arg(key)).toString(),
        "N");
    EXPECT_EQ(audits("MODIFIER", key), 1);
    appkit::TextFieldCell cell;
    fiche->tableViewWillDisplayCell(fiche->table(), &cell, fiche->table()->tableColumns().first(), shown);
    EXPECT_TRUE(cell.font().bold());

    // Deleted: gone from the table and the database, audited.
    presenter.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "SUPPRESSION");
    fiche->supprimerConstante(nullptr);
    pump();
    EXPECT_EQ(
        bundle.value(QStringLiteral("SELECT count(*) FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = %1").arg(key)).toInt(), 0);
    EXPECT_EQ(audits("SUPPRIMER", key), 1);
    // Every remaining row is checked, so the deleted key must be absent everywhere in the list.
    for (int i = 0; i < fiche->logins()->displayedObjects().size(); ++i)
        EXPECT_NE(fiche->logins()->valueForObjectAtIndex(i, "dlogKey").toString(), key);
}

// Loads no screen itself. checkRegisteredNibs asks the callback for an owner for each owner class:
// it gets the application for "Superviseur" and null for any other. The test expects an empty list
// back.
TEST(Fiche1Form, EveryActionAnsweredAndEveryOutletConnected)
{
    testsupport::DevadaTestBundle bundle;
    Superviseur app;
    app.initAccesBase();
    EXPECT_EQ(appkit::checkRegisteredNibs([&app](const QString &ownerClass) -> appkit::NibOwner * {
                  return ownerClass == "Superviseur" ? &app : nullptr;
              }),
              QStringList());
}

} // namespace
