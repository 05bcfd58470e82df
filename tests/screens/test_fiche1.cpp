#include "screens/Fiche1.h"

#include "base/General.h"
#include "platform/appkit/Cell.h"
#include "platform/appkit/ComboBox.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EODisplayGroup.h"
#include "services/UtilPersonnes.h"
#include "support/DevadaTestBundle.h"
#include "support/ScriptedPresenterScope.h"

#include <QApplication>
#include <QHeaderView>

namespace {

// The application object as the logins screen sees it: relays recorded, and a refresh of the
// logins re-reads the screen as the program does.
class TestApplication : public ZELApplicationOC, public General {
public:
    TestApplication() { General::setShared(this); }
    ~TestApplication() override { General::setShared(nullptr); }

    void mettreAJourLesAutresModules(const QString &table) override
    {
        relays << "refresh " + table;
        if (table == "ORVI_DROIT_LOGIN" && fiche)
            fiche->rafraichirElements();
    }
    void repercuterMouchard(const QVariant &record, const QString &table, const QString &operation) override
    {
        relays << operation + " " + table + " " + record.toString();
    }
    void deminiaturiserApplication() override {}
    void miniaturiserApplication() override {}
    void quitterApplication() override {}
    QColor chercherDansCouleurs(const QString &, const QString &, const QString &) override { return {}; }
    QVariant anneeReference() override { return {}; }
    QVariantMap parameters() const override { return {}; }
    QString userName() const override { return "testeur"; }
    int agent() const override { return 0; }

    Fiche1 *fiche = nullptr;
    QStringList relays;
};

class Fiche1Test : public ::testing::Test {
protected:
    Fiche1Test()
    {
        // Key 0 is the application's own login.
        bundle.exec("INSERT INTO ORVI_DROIT_LOGIN (DLOG_KEY, DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM, DLOG_VALIDE) VALUES "
                    "(0, 'devada', 'APPLICATION', '', 'O'), (11, 'mdupont', 'DUPONT', 'Marc', 'O'), "
                    "(12, 'pmartin', 'MARTIN', 'Paul', 'O'), (13, 'adupont', 'Dupont', 'Anne', 'N'), "
                    "(14, 'zdupond', 'Dupond', 'Zoé', 'O')");
        bundle.exec("INSERT INTO ORVI_INDIVIDU (PERS_ID, NOM_USUEL, PRENOM) VALUES (1, 'MARTIN', 'Julie'), "
                    "(2, 'MARTIN', 'Paul')");
        bundle.exec("INSERT INTO ORVI_COMPTE (CPT_ORDRE, PERS_ID, CPT_LOGIN) VALUES (1, 1, 'jmartin'), (2, 2, 'pmartin')");
        app = std::make_unique<TestApplication>();
        app->initAccesBase();
        app->fiche = &fiche;
        EXPECT_TRUE(appkit::loadNibNamed("Fiche1", &fiche));
        fiche.load();
        fiche.loadNotifications();
        pump();
    }

    static void pump() { QApplication::processEvents(); }
    QStringList shown() const
    {
        QStringList logins;
        for (int i = 0; i < fiche.logins()->displayedObjects().size(); ++i)
            logins << fiche.logins()->valueForObjectAtIndex(i, "dlogLogin").toString();
        return logins;
    }
    void select(int row)
    {
        fiche.table()->selectRow(row, false);
        pump();
    }
    QString column(const QString &sql) const { return bundle.value(sql).toString(); }
    int count(const QString &sql) const { return bundle.value(sql).toInt(); }
    appkit::TextField *field(const char *name) const
    {
        return fiche.view()->findChild<appkit::TextField *>(name);
    }
    appkit::ComboBox *validite() const { return fiche.view()->findChild<appkit::ComboBox *>("oconstTValide"); }
    bool drawnBold(int row)
    {
        appkit::TextFieldCell cell;
        fiche.tableViewWillDisplayCell(fiche.table(), &cell, fiche.table()->tableColumns().first(), row);
        return cell.font().bold();
    }
    QString selectedLogin() const { return fiche.logins()->selectedObjectValueForKey("dlogLogin").toString(); }

    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope alerts;
    std::unique_ptr<TestApplication> app;
    Fiche1 fiche;
};

TEST_F(Fiche1Test, ListsTheLoginsSortedAndFollowsTheSelection)
{
    // Key 0 is never listed; the order ignores case.
    EXPECT_EQ(shown(), QStringList({"zdupond", "adupont", "mdupont", "pmartin"}));
    EXPECT_EQ(validite()->numberOfItems(), 2);
    EXPECT_EQ(validite()->itemObjectValueAtIndex(1).toString(), "N ---> Non Valide");
    // Right after loading nothing is selected and the combo box shows "O".
    EXPECT_EQ(fiche.table()->selectedRow(), -1);
    EXPECT_EQ(validite()->stringValue(), "O ---> Valide");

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
    select(1);  // a login that is not valid: the combo box shows "N"
    UtilPersonnes *search = fiche.personnes();
    search->ouvrirWindow(nullptr);
    search->field()->setStringValue("mar");
    search->chercher(nullptr);
    pump();
    search->fermerWindow(nullptr);  // no row selected: the first, Julie MARTIN
    pump();

    const QString key = column("SELECT DLOG_KEY FROM ORVI_DROIT_LOGIN WHERE DLOG_LOGIN = 'jmartin'");
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(column("SELECT DLOG_NOM || '/' || DLOG_PRENOM || '/' || DLOG_VALIDE FROM ORVI_DROIT_LOGIN "
                     "WHERE DLOG_LOGIN = 'jmartin'"),
              "MARTIN/Julie/N");
    EXPECT_EQ(app->relays, QStringList({"AJOUTER ORVI_DROIT_LOGIN " + key, "refresh ORVI_DROIT_LOGIN"}));
    EXPECT_EQ(shown(), QStringList({"zdupond", "adupont", "mdupont", "jmartin", "pmartin"}));
    // The selection stays on the same row, not on the new login.
    EXPECT_EQ(fiche.table()->selectedRow(), 1);
    EXPECT_TRUE(search->window()->isVisible());

    // A person who already has a login: the procedure refuses, nothing more happens.
    search->tbv()->selectRow(1, false);
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
    search->fermerWindow(nullptr);
    EXPECT_EQ(app->relays.size(), 2);
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOGIN"), 6);
}

TEST_F(Fiche1Test, SurnameTooLongStopsBeforeAnyProcedure)
{
    field("oconstTNom")->setStringValue(QString(61, 'N'));
    field("oconstTPrenom")->setStringValue(QString(41, 'P'));  // never checked: the surname failed first
    field("oconstTLogin")->setStringValue("nouveau");
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "Attention...");
    fiche.ajouterConstante(nullptr);

    ASSERT_EQ(alerts.presenter.alerts().size(), 1);
    EXPECT_EQ(alerts.presenter.alerts().first().message, "Erreur sur la longueur du champ : dlogNom - 60 maximum");
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOGIN WHERE DLOG_LOGIN = 'nouveau'"), 0);
    EXPECT_TRUE(app->relays.isEmpty());
}

TEST_F(Fiche1Test, ModifyConfirmedSendsOnlyTheValidity)
{
    select(2);  // mdupont
    field("oconstTNom")->setStringValue("AUTRE");
    field("oconstTLogin")->setStringValue("autre");
    app->selectionnerValeur("N", validite());

    // "NON", the default button, changes nothing.
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "MODIFICATION");
    fiche.modifierConstante(nullptr);
    EXPECT_EQ(alerts.presenter.alerts().last().message, "Confirmez-vous la Modification de  : mdupont ?");
    EXPECT_EQ(alerts.presenter.alerts().last().buttons, QStringList({"NON", "OUI"}));
    EXPECT_EQ(column("SELECT DLOG_VALIDE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = 11"), "O");
    EXPECT_TRUE(app->relays.isEmpty());

    alerts.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "MODIFICATION");
    fiche.modifierConstante(nullptr);
    pump();
    EXPECT_EQ(column("SELECT DLOG_LOGIN || '/' || DLOG_NOM || '/' || DLOG_VALIDE FROM ORVI_DROIT_LOGIN "
                     "WHERE DLOG_KEY = 11"),
              "mdupont/DUPONT/N");
    EXPECT_EQ(app->relays, QStringList({"MODIFIER ORVI_DROIT_LOGIN 11", "refresh ORVI_DROIT_LOGIN"}));
    EXPECT_EQ(selectedLogin(), "mdupont");
    EXPECT_EQ(field("oconstTNom")->stringValue(), "DUPONT");
    EXPECT_TRUE(drawnBold(2));
}

TEST_F(Fiche1Test, ModifyOrDeleteWithNothingSelectedIsImpossible)
{
    for (auto action : {&Fiche1::modifierConstante, &Fiche1::supprimerConstante}) {
        fiche.table()->deselectAll();
        pump();
        alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "IMPOSSIBLE...");
        (fiche.*action)(nullptr);
        EXPECT_EQ(alerts.presenter.alerts().last().message, "Il n'y a rien dans la sélection !");
        EXPECT_EQ(alerts.presenter.alerts().last().buttons, QStringList({"OK"}));
    }
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOGIN"), 5);
    EXPECT_TRUE(app->relays.isEmpty());
}

TEST_F(Fiche1Test, DeleteKeepsTheRowPosition)
{
    bundle.exec("INSERT INTO ORVI_DROIT_LOGIN (DLOG_KEY, DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM, DLOG_VALIDE) VALUES "
                "(15, 'zzorro', 'ZORRO', 'Diego', 'O')");
    fiche.rafraichirElements();
    select(4);  // the last of five
    alerts.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "SUPPRESSION");
    fiche.supprimerConstante(nullptr);
    pump();
    EXPECT_EQ(alerts.presenter.alerts().last().message, "Confirmez-vous la Suppression de  : zzorro ?");
    EXPECT_EQ(count("SELECT count(*) FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = 15"), 0);
    EXPECT_EQ(app->relays, QStringList({"SUPPRIMER ORVI_DROIT_LOGIN 15", "refresh ORVI_DROIT_LOGIN"}));
    EXPECT_EQ(fiche.table()->selectedRow(), 3);
    EXPECT_EQ(selectedLogin(), "pmartin");

    // The only login deleted: an empty list with nothing selected.
    bundle.exec("DELETE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY IN (11, 12, 13)");
    fiche.rafraichirElements();
    pump();
    ASSERT_EQ(shown(), QStringList({"zdupond"}));
    alerts.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "SUPPRESSION");
    fiche.supprimerConstante(nullptr);
    pump();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(fiche.table()->selectedRow(), -1);
    EXPECT_TRUE(fiche.logins()->selectionIndexes().isEmpty());
}

TEST_F(Fiche1Test, UnknownValidityEmptiesTheComboAndTheRefusedModifyChangesNothing)
{
    bundle.exec("PRAGMA ignore_check_constraints = ON");
    bundle.exec("INSERT INTO ORVI_DROIT_LOGIN (DLOG_KEY, DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM, DLOG_VALIDE) VALUES "
                "(16, 'xancien', 'ANCIEN', 'Xavier', 'X')");
    fiche.rafraichirElements();
    pump();
    const QStringList before = shown();
    select(0);  // ANCIEN
    ASSERT_EQ(selectedLogin(), "xancien");
    EXPECT_EQ(validite()->stringValue(), "");
    EXPECT_EQ(validite()->indexOfSelectedItem(), -1);

    // The empty code is refused by the procedure: its error panel, then nothing.
    alerts.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "MODIFICATION");
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
    fiche.modifierConstante(nullptr);
    pump();
    EXPECT_EQ(column("SELECT DLOG_VALIDE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = 16"), "X");
    EXPECT_TRUE(app->relays.isEmpty());
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(selectedLogin(), "xancien");
}

TEST_F(Fiche1Test, MovingAColumnSortsByTheColumnsFromLeftToRight)
{
    fiche.table()->horizontalHeader()->moveSection(0, 1);  // surname after first name
    pump();
    EXPECT_EQ(shown(), QStringList({"adupont", "mdupont", "pmartin", "zdupond"}));
}

TEST(Fiche1Form, EveryActionAnsweredAndEveryOutletConnected)
{
    testsupport::DevadaTestBundle bundle;
    TestApplication app;
    app.initAccesBase();
    EXPECT_EQ(appkit::checkRegisteredNibs(), QStringList());
}

} // namespace
