#include "screens/Fiche3.h"
#include "screens/Fiche4.h"

#include "DroitsFixture.h"

#include "app/Superviseur.h"
#include "platform/appkit/Browser.h"
#include "support/ScreenFixture.h"

#include "platform/appkit/Nib.h"
#include "platform/appkit/TableView.h"
#include "services/UtilArbre.h"

#include <QHeaderView>

namespace {

using testsupport::pump;

class Fiche3Test : public ::testing::Test, public testsupport::DroitsFixture {
public:
    Fiche3Test()
    {
        EXPECT_TRUE(appkit::loadNibNamed("Fiche3", &screen));
        screen.load();
        screen.loadNotifications();
        app->refresh.push_back([this] { screen.rafraichirElements(); });
        DroitsFixture::announceYear("bySuperviseurToFiche3");
    }
    ~Fiche3Test() override { app->refresh.clear(); }

    // The tree announces a leaf (or 0 for a node), as its browser action does.
    void chooseLeaf(int key)
    {
        foundation::NotificationCenter::defaultCenter().postNotificationName(UtilArbre::kArbreDidChange, screen.arbre(),
                                                                             {{"Key", key}, {"KeyBis", QString()}});
        pump();
    }
    void selectRows(const QList<int> &rows)
    {
        screen.droitsTable()->deselectAll();
        for (int r : rows)
            screen.droitsTable()->selectRow(r, true);
        pump();
    }
    appkit::Matrix *matrix(const QString &outlet) const { return screen.modeleDroits().matrice(outlet); }

    Fiche3 screen;
};

TEST_F(Fiche3Test, FormsAreComplete)
{
    EXPECT_EQ(appkit::checkNib("Fiche3", &screen), QStringList());
    EXPECT_EQ(appkit::checkNib("UtilArbre", screen.arbre()), QStringList());
}

TEST_F(Fiche3Test, ALeafListsItsRecordsOfTheYearByLoginThenLevel)
{
    chooseLeaf(1234);
    EXPECT_EQ(screen.lastQualifier()->description(),
              eo::EOQualifier::qualifierWithQualifierFormat("toOrviFormationHabilitation.fspnKey = %@ and fannKey = %@",
                                                            {1234, 2005})
                  ->description());
    // Surname without regard to case, first name, login, then level; the 2004 record left out.
    EXPECT_EQ(keys(screen.droits()), QList<int>({32, 31, 33, 30}));
    EXPECT_TRUE(screen.droits()->selectedObjects().isEmpty());
    // A node of the first or second column: nothing listed.
    chooseLeaf(0);
    EXPECT_TRUE(screen.droits()->displayedObjects().isEmpty());
    EXPECT_EQ(screen.primaryKey().toInt(), 0);
}

TEST_F(Fiche3Test, DiplomaTypeAndYearRestartTheTreeAndEmptyTheList)
{
    appkit::Matrix *type = screen.typeDiplome();
    chooseLeaf(1234);
    // The type already shown: nothing happens.
    type->performClick(0, 0);
    pump();
    EXPECT_EQ(keys(screen.droits()).size(), 4);
    EXPECT_EQ(screen.arbre()->type(), "O");
    // The other type: the tree shows the other diplomas, the list empties.
    type->performClick(0, 1);
    pump();
    EXPECT_EQ(screen.typeArbre(), 1);
    EXPECT_EQ(screen.arbre()->type(), "N");
    EXPECT_TRUE(screen.droits()->displayedObjects().isEmpty());
    // A new year: the tree starts again, the list empties.
    chooseLeaf(1234);
    DroitsFixture::announceYear("bySuperviseurToFiche3");
    EXPECT_TRUE(screen.droits()->displayedObjects().isEmpty());
    EXPECT_EQ(screen.typeArbre(), 1);
}

TEST_F(Fiche3Test, ARightClickedSetsItOnTheThreeSelectedRecordsOnly)
{
    chooseLeaf(1234);
    selectRows({0, 1, 3}); // records 32, 31, 30
    EXPECT_EQ(shownTag(matrix("ddipExamens")), 1);
    click(matrix("ddipExamens"), 0);
    for (int key : {32, 31, 30}) {
        EXPECT_EQ(stored(key, "DDIP_EXAMENS"), "A");
        for (const ModeleDroits::Droit &d : ModeleDroits::droits()) {
            if (d.attribut != "ddipExamens") {
                EXPECT_EQ(stored(key, columnOf(d.attribut)), "I") << d.attribut.toStdString();
            }
        }
    }
    EXPECT_EQ(stored(33, "DDIP_EXAMENS"), "I");
    // The other screen shows the same value for the same login.
    Fiche4 byLogin;
    ASSERT_TRUE(appkit::loadNibNamed("Fiche4", &byLogin));
    byLogin.load();
    byLogin.selectionnerEOD();
    pump();
    byLogin.loginTable()->selectRow(1, false); // dupont
    pump();
    const int row = int(keys(byLogin.droits()).indexOf(32));
    ASSERT_GE(row, 0);
    byLogin.droitsTable()->selectRow(row, false);
    pump();
    EXPECT_EQ(shownTag(byLogin.modeleDroits().matrice("ddipExamens")), 0);
}

TEST_F(Fiche3Test, DeletionRefreshesBothRightsScreens)
{
    Fiche4 byLogin;
    ASSERT_TRUE(appkit::loadNibNamed("Fiche4", &byLogin));
    byLogin.load();
    app->refresh.push_back([&byLogin] { byLogin.rafraichirElements(); });
    byLogin.selectionnerEOD();
    pump();
    byLogin.loginTable()->selectRow(1, false); // dupont
    pump();
    ASSERT_TRUE(keys(byLogin.droits()).contains(12));

    chooseLeaf(40); // record 12 only
    selectRows({0});
    screen.droitsDidDelete(nullptr);
    pump();
    EXPECT_EQ(screen.modeleDroits().myKeysArray(), QStringList({"ddipchaine", "dmouqui", "dmouapp"}));
    EXPECT_EQ(screen.modeleDroits().myObjectsArray().first(), "12$");
    // The list became empty: no row selected. The other screen lost the record too.
    EXPECT_TRUE(screen.droits()->displayedObjects().isEmpty());
    EXPECT_EQ(screen.droitsTable()->selectedRow(), -1);
    EXPECT_FALSE(keys(byLogin.droits()).contains(12));

    chooseLeaf(1234);
    selectRows({1, 3}); // records 31 and 30
    screen.droitsDidDelete(nullptr);
    pump();
    EXPECT_EQ(screen.modeleDroits().myObjectsArray().first(), "31$30$");
    EXPECT_EQ(keys(screen.droits()), QList<int>({32, 33}));
    app->refresh.pop_back();
}

// Another desk changed or deleted a shown record after this screen listed it: the click is
// refused whole, and once the panel is closed the list and the matrices show what the database
// holds now, neither the values first listed nor this desk's attempt.
TEST_F(Fiche3Test, ARightOverAnotherDesksChangeIsRefusedAndTheDatabaseValuesShown)
{
    const QString conflict = QStringLiteral("modifié par un autre poste depuis son affichage");
    chooseLeaf(1234);
    selectRows({0, 1}); // records 32 and 31
    bundle.exec("UPDATE ORVI_DROIT_DIPLOME SET DDIP_EXAMENS = 'A' WHERE DDIP_KEY = 32");
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
    click(matrix("ddipGroupes"), 0);
    ASSERT_EQ(alerts.presenter.alerts().size(), 1);
    EXPECT_TRUE(alerts.presenter.alerts().first().message.contains(conflict))
        << alerts.presenter.alerts().first().message.toStdString();
    EXPECT_EQ(stored(32, "DDIP_GROUPES"), "I");
    EXPECT_EQ(stored(31, "DDIP_GROUPES"), "I");
    EXPECT_EQ(keys(screen.droits()), QList<int>({32, 31, 33, 30}));
    EXPECT_EQ(screen.droits()->selectionIndexes(), QList<int>({0, 1}));
    EXPECT_EQ(texts(screen.droits(), "ddipExamens"), QStringList({"A", "I", "I", "I"}));
    EXPECT_EQ(texts(screen.droits(), "ddipGroupes"), QStringList({"I", "I", "I", "I"}));
    EXPECT_EQ(shownTag(matrix("ddipExamens")), 0);
    EXPECT_EQ(shownTag(matrix("ddipGroupes")), 1);
    // The same records can be changed now.
    click(matrix("ddipGroupes"), 0);
    EXPECT_EQ(stored(32, "DDIP_GROUPES"), "A");
    EXPECT_EQ(stored(31, "DDIP_GROUPES"), "A");
    EXPECT_EQ(stored(32, "DDIP_EXAMENS"), "A");

    // A record deleted meanwhile leaves the list.
    selectRows({2}); // record 33
    bundle.exec("DELETE FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = 33");
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
    click(matrix("ddipBilan"), 0);
    ASSERT_EQ(alerts.presenter.alerts().size(), 2);
    EXPECT_TRUE(alerts.presenter.alerts().last().message.contains(conflict))
        << alerts.presenter.alerts().last().message.toStdString();
    EXPECT_EQ(keys(screen.droits()), QList<int>({32, 31, 30}));
    EXPECT_TRUE(screen.droits()->selectedObjects().isEmpty());
    EXPECT_EQ(shownTag(matrix("ddipBilan")), -1);
}

TEST_F(Fiche3Test, RefreshKeepsTheRowAndColumnMoveReSorts)
{
    chooseLeaf(1234);
    selectRows({2}); // record 33
    bundle.exec("UPDATE ORVI_DROIT_DIPLOME SET DDIP_BILAN = 'A' WHERE DDIP_KEY = 33");
    screen.rafraichirElements();
    pump();
    EXPECT_EQ(screen.droitsTable()->selectedRow(), 2);
    EXPECT_EQ(shownTag(matrix("ddipBilan")), 0); // read again from the database

    // Login first: by login, then surname, first name and level.
    screen.droitsTable()->horizontalHeader()->moveSection(2, 0);
    pump();
    EXPECT_EQ(keys(screen.droits()), QList<int>({33, 30, 32, 31}));
}

// The program on the demo database, as a user goes: in rights by diploma a leaf, three rows, a
// right; in rights by login the same login shows the same value; a deletion there leaves both.
class DemoJourney : public testsupport::ScreenFixture<Superviseur> {
protected:
    void startApplication() override
    {
        ASSERT_TRUE(app->loadMainNib());
        app->finishLaunching();
    }
    // A click on the row of the tree's column whose record has that code.
    void clickInTree(int column, const QString &code)
    {
        const eo::EOArray &records = app->fiche3()->arbre()->listeClefs().at(column);
        for (int row = 0; row < records.size(); ++row)
            if (records.at(row)->valueForKey("code").toString() == code) {
                app->fiche3()->arbre()->browser()->matrixInColumn(column)->performClick(row, 0);
                pump();
                return;
            }
        ADD_FAILURE() << "no " << code.toStdString() << " in column " << column;
    }
    static QList<int> keys(eo::EODisplayGroup *dg) { return testsupport::DroitsFixture::keys(dg); }
};

TEST_F(DemoJourney, ARightSetByDiplomaShowsByLoginAndADeletionLeavesBothScreens)
{
    // A leaf of the year with records of at least three valid logins, and its place in the tree.
    const QString leaf = bundle
                             .value("SELECT h.FSPN_KEY FROM ORVI_DROIT_DIPLOME d JOIN ORVI_FORMATION_HABILITATION h "
                                    "ON h.FHAB_KEY = d.FHAB_KEY JOIN ORVI_DROIT_LOGIN l ON l.DLOG_KEY = d.DLOG_KEY "
                                    "WHERE d.FANN_KEY = 2024 AND l.DLOG_VALIDE = 'O' GROUP BY h.FSPN_KEY "
                                    "HAVING count(*) >= 3 ORDER BY h.FSPN_KEY LIMIT 1")
                             .toString();
    ASSERT_FALSE(leaf.isEmpty());
    const QString parent =
        bundle.value(QString("SELECT PERE FROM V_ORVI_HABILITATION_ARBRE WHERE NIVEAU = 3 AND CODE = '%1'").arg(leaf))
            .toString();
    const bool otherType =
        bundle.value(QString("SELECT LMD FROM V_ORVI_HABILITATION_ARBRE WHERE CODE = '%1'").arg(leaf)).toString()
        == "N";
    const QString grandParent =
        bundle.value(QString("SELECT PERE FROM V_ORVI_HABILITATION_ARBRE WHERE NIVEAU = 2 AND CODE = '%1'").arg(parent))
            .toString();

    app->tabs()->performClick(0, 2);
    pump();
    Fiche3 *byDiploma = app->fiche3();
    ASSERT_EQ(app->tabArea()->contentView(), byDiploma->view());
    byDiploma->typeDiplome()->performClick(0, otherType ? 1 : 0);
    pump();
    clickInTree(0, grandParent);
    clickInTree(1, parent);
    clickInTree(2, leaf);
    ASSERT_GE(byDiploma->droits()->displayedObjects().size(), 3);

    // Three rows, the first of a valid login (the rights-by-login screen lists valid ones only).
    eo::EODisplayGroup *list = byDiploma->droits();
    int validRow = -1;
    for (int r = 0; r < list->displayedObjects().size() && validRow < 0; ++r)
        if (list->valueForObjectAtIndex(r, "toOrviDroitLogin.dlogValide") == "O")
            validRow = r;
    ASSERT_GE(validRow, 0);
    QList<int> rows = {validRow};
    for (int r = 0; rows.size() < 3; ++r)
        if (r != validRow)
            rows << r;
    for (int r : rows)
        byDiploma->droitsTable()->selectRow(r, true);
    pump();
    QList<int> chosen;
    for (const eo::EOObject &o : byDiploma->droits()->selectedObjects())
        chosen << o->valueForKey("ddipKey").toInt();
    ASSERT_EQ(chosen.size(), 3);
    const int record = list->valueForObjectAtIndex(validRow, "ddipKey").toInt();
    const QVariant login = list->valueForObjectAtIndex(validRow, "dlogKey");
    const QString granted =
        QString("SELECT count(*) FROM ORVI_DROIT_DIPLOME WHERE DDIP_EXAMENS = 'A' AND DDIP_KEY IN (%1, %2, %3)")
            .arg(chosen[0])
            .arg(chosen[1])
            .arg(chosen[2]);
    appkit::Matrix *examens = byDiploma->modeleDroits().matrice("ddipExamens");
    examens->performClick(0, 1);
    pump();
    EXPECT_EQ(bundle.value(granted).toInt(), 0);
    examens->performClick(0, 0);
    pump();
    EXPECT_EQ(bundle.value(granted).toInt(), 3);

    // Rights by login: the same login, the same record, the same value.
    app->tabs()->performClick(0, 3);
    pump();
    Fiche4 *byLogin = app->fiche4();
    int loginRow = -1;
    for (int r = 0; r < byLogin->logins()->displayedObjects().size() && loginRow < 0; ++r)
        if (byLogin->logins()->valueForObjectAtIndex(r, "dlogKey") == login)
            loginRow = r;
    ASSERT_GE(loginRow, 0);
    byLogin->loginTable()->selectRow(loginRow, false);
    pump();
    const int recordRow = int(keys(byLogin->droits()).indexOf(record));
    ASSERT_GE(recordRow, 0);
    byLogin->droitsTable()->selectRow(recordRow, false);
    pump();
    ASSERT_NE(byLogin->modeleDroits().matrice("ddipExamens")->selectedCell(), nullptr);
    EXPECT_EQ(byLogin->modeleDroits().matrice("ddipExamens")->selectedCell()->tag(), 0);

    // Deleted there: gone from the database and from both screens, without a confirmation.
    byLogin->droitsDidDelete(nullptr);
    pump();
    EXPECT_EQ(bundle.value(QString("SELECT count(*) FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = %1").arg(record)).toInt(),
              0);
    EXPECT_FALSE(keys(byLogin->droits()).contains(record));
    EXPECT_FALSE(keys(byDiploma->droits()).contains(record));
    EXPECT_TRUE(presenter.presenter.alerts().isEmpty());
}

// In the program, on the demo database: another desk changes a right of the rights record shown by
// login; a right clicked on that record here is refused, and once the panel is closed the screen
// shows the other desk's value and not its own attempt.
TEST_F(DemoJourney, ARightOverAnotherDesksChangeIsRefusedAndTheScreenShowsTheDatabase)
{
    app->tabs()->performClick(0, 3);
    pump();
    Fiche4 *byLogin = app->fiche4();
    const QVariant login = bundle.value("SELECT d.DLOG_KEY FROM ORVI_DROIT_DIPLOME d JOIN ORVI_DROIT_LOGIN l "
                                        "ON l.DLOG_KEY = d.DLOG_KEY WHERE d.FANN_KEY = 2024 AND l.DLOG_VALIDE = 'O' "
                                        "ORDER BY d.DDIP_KEY LIMIT 1");
    int loginRow = -1;
    for (int r = 0; r < byLogin->logins()->displayedObjects().size() && loginRow < 0; ++r)
        if (byLogin->logins()->valueForObjectAtIndex(r, "dlogKey") == login)
            loginRow = r;
    ASSERT_GE(loginRow, 0);
    byLogin->loginTable()->selectRow(loginRow, false);
    pump();
    ASSERT_FALSE(byLogin->droits()->displayedObjects().isEmpty());
    byLogin->droitsTable()->selectRow(0, false);
    pump();
    const int record = keys(byLogin->droits()).first();
    appkit::Matrix *groupes = byLogin->modeleDroits().matrice("ddipGroupes");
    appkit::Matrix *charges = byLogin->modeleDroits().matrice("ddipCharges");
    const int groupesShown = testsupport::DroitsFixture::shownTag(groupes);
    const int chargesShown = testsupport::DroitsFixture::shownTag(charges);
    ASSERT_GE(groupesShown, 0);
    ASSERT_GE(chargesShown, 0);
    const auto stored = [&](const char *column) {
        return bundle.value(QString("SELECT %1 FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = %2").arg(column).arg(record))
            .toString();
    };
    const QString groupesBefore = stored("DDIP_GROUPES");

    bundle.exec(QString("UPDATE ORVI_DROIT_DIPLOME SET DDIP_CHARGES = '%1' WHERE DDIP_KEY = %2")
                    .arg(chargesShown == 0 ? "I" : "A")
                    .arg(record));
    presenter.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
    testsupport::DroitsFixture::click(groupes, 1 - groupesShown);
    ASSERT_EQ(presenter.presenter.alerts().size(), 1);
    const QString message = presenter.presenter.alerts().first().message;
    EXPECT_TRUE(message.contains("modifié par un autre poste depuis son affichage")) << message.toStdString();
    EXPECT_EQ(stored("DDIP_GROUPES"), groupesBefore);
    EXPECT_EQ(keys(byLogin->droits()).first(), record);
    EXPECT_EQ(byLogin->droitsTable()->selectedRow(), 0);
    EXPECT_EQ(testsupport::DroitsFixture::shownTag(charges), 1 - chargesShown);
    EXPECT_EQ(testsupport::DroitsFixture::shownTag(groupes), groupesShown);
}

} // namespace
