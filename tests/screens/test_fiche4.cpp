#include "screens/Fiche4.h"

#include "DroitsFixture.h"

#include "platform/appkit/Nib.h"
#include "platform/appkit/TableView.h"
#include "platform/foundation/Value.h"

#include <QHeaderView>

namespace {

using testsupport::pump;

class Fiche4Test : public ::testing::Test, public testsupport::DroitsFixture {
public:
    Fiche4Test()
    {
        EXPECT_TRUE(appkit::loadNibNamed("Fiche4", &screen));
        screen.load();
        screen.loadNotifications();
        app->refresh.push_back([this] { screen.rafraichirElements(); });
    }
    ~Fiche4Test() override { app->refresh.clear(); }

    void announceYear() { DroitsFixture::announceYear("bySuperviseurToFiche4"); }
    void chooseLogin(int row)
    {
        screen.loginTable()->selectRow(row, false);
        pump();
    }
    void selectRights(const QList<int> &rows)
    {
        screen.droitsTable()->deselectAll();
        for (int r : rows)
            screen.droitsTable()->selectRow(r, true);
        pump();
    }
    appkit::Matrix *matrix(const QString &outlet) const { return screen.modeleDroits().matrice(outlet); }

    Fiche4 screen;
};

TEST_F(Fiche4Test, FormsAreComplete)
{
    EXPECT_EQ(appkit::checkNib("Fiche4", &screen), QStringList());
    EXPECT_EQ(appkit::checkRegisteredNibs(), QStringList());
}

TEST_F(Fiche4Test, ValidLoginsThenTheChosenLoginsRightsOfTheYearInDiplomaOrder)
{
    // Nothing is read before the year is announced.
    EXPECT_TRUE(screen.logins()->displayedObjects().isEmpty());
    announceYear();
    // Valid logins only, key 0 included, by surname without regard to case.
    EXPECT_EQ(texts(screen.logins(), "dlogLogin"), QStringList({"devada", "dupont", "durand", "amartin"}));
    // The first login is chosen at once; the table shows it.
    EXPECT_EQ(screen.loginTable()->selectedRow(), 0);
    EXPECT_TRUE(screen.droits()->displayedObjects().isEmpty());

    chooseLogin(1);
    EXPECT_EQ(screen.lastQualifier()->description(),
              eo::EOQualifier::qualifierWithQualifierFormat("dlogKey = %@ and fannKey = %@", {5, 2005})->description());
    // Grade, domain, mention, speciality (without regard to case), then level; 2004 left out.
    EXPECT_EQ(keys(screen.droits()), QList<int>({16, 12, 18, 32, 15, 17}));
    EXPECT_TRUE(screen.droits()->selectedObjects().isEmpty());

    chooseLogin(3);
    EXPECT_EQ(keys(screen.droits()), QList<int>({33, 30, 20}));
}

TEST_F(Fiche4Test, MatricesShowTheFirstSelectedRecordsRights)
{
    const QVariant null = QVariant::fromValue(foundation::NullValue());
    for (const auto &[value, tag] : std::vector<std::pair<QVariant, int>>{
             {"A", 0}, {"I", 1}, {QVariant(), 1}, {null, 1}, {"", 1}, {"a", 1}, {"X", 1}})
        EXPECT_EQ(Fiche4::recupererTag(value), tag) << value.toString().toStdString();

    announceYear();
    chooseLogin(1);
    // Nothing selected: no right is shown.
    EXPECT_EQ(shownTag(matrix("ddipBilan")), -1);
    // The first selected record counts: 15 (Bilan "A", Edt null), then 16.
    selectRights({4, 5});
    EXPECT_EQ(shownTag(matrix("ddipBilan")), 0);
    EXPECT_EQ(shownTag(matrix("ddipEdt")), 1);
    EXPECT_EQ(shownTag(matrix("ddipExamens")), 1);
    selectRights({0, 4});
    EXPECT_EQ(shownTag(matrix("ddipBilan")), 1);
}

TEST_F(Fiche4Test, EachMatrixWritesItsOwnRightOnEverySelectedRecord)
{
    announceYear();
    chooseLogin(1);
    selectRights({0, 1}); // records 16 and 12
    const auto &droits = ModeleDroits::droits();
    for (int i = 0; i < ModeleDroits::kNombreDroits; ++i) {
        const QString column = columnOf(droits[size_t(i)].attribut);
        SCOPED_TRACE(droits[size_t(i)].matrice.toStdString());
        click(matrix(droits[size_t(i)].matrice), 0);
        for (int key : {16, 12}) {
            EXPECT_EQ(stored(key, column), "A");
            // The rights after it are untouched.
            for (int j = i + 1; j < ModeleDroits::kNombreDroits; ++j)
                EXPECT_EQ(stored(key, columnOf(droits[size_t(j)].attribut)), "I");
        }
        EXPECT_EQ(stored(18, column), "I"); // not selected
    }
    click(matrix("ddipExamens"), 1);
    EXPECT_EQ(stored(16, "DDIP_EXAMENS"), "I");
    EXPECT_EQ(stored(12, "DDIP_EXAMENS"), "I");
    EXPECT_EQ(screen.droits()->valueForObjectAtIndex(0, "ddipExamens").toString(), "I");

    // With no record selected a click changes nothing and the matrix goes back.
    selectRights({});
    click(matrix("ddipGroupes"), 1);
    EXPECT_EQ(shownTag(matrix("ddipGroupes")), -1);
    EXPECT_EQ(stored(16, "DDIP_GROUPES"), "A");
}

// A save the database refuses writes nothing: the panel shows the database's message and the
// records and matrices take back what the database holds.
TEST_F(Fiche4Test, FailedSaveShowsThePanelAndKeepsWhatTheDatabaseHolds)
{
    const std::vector<std::pair<const char *, std::function<void()>>> causes = {
        {"record deleted meanwhile", [this] { bundle.exec("DELETE FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = 12"); }},
        {"value refused", [this] { matrix("ddipExamens")->cellWithTag(0)->setTitle("Z"); }},
    };
    announceYear();
    chooseLogin(1);
    for (const auto &[name, breakIt] : causes) {
        SCOPED_TRACE(name);
        screen.rafraichirElements(); // the list as the database holds it
        pump();
        selectRights({0, 1, 2}); // records 16, 12 and 18 (16, 18 and 32 once 12 is gone)
        breakIt();
        alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
        click(matrix("ddipExamens"), 0);
        ASSERT_FALSE(alerts.presenter.alerts().isEmpty());
        EXPECT_FALSE(alerts.presenter.alerts().last().message.isEmpty());
        for (int key : {16, 18, 32})
            EXPECT_EQ(stored(key, "DDIP_EXAMENS"), "I");
        for (int row : {0, 1, 2})
            EXPECT_EQ(screen.droits()->valueForObjectAtIndex(row, "ddipExamens").toString(), "I");
        EXPECT_EQ(shownTag(matrix("ddipExamens")), 1);
    }
    EXPECT_EQ(alerts.presenter.alerts().size(), 2);
}

TEST_F(Fiche4Test, DeletionSendsTheKeyChainAndRefreshesKeepingTheLogin)
{
    announceYear();
    chooseLogin(1);
    // Nothing selected: refused with a panel.
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "IMPOSSIBLE...");
    screen.droitsDidDelete(nullptr);
    ASSERT_EQ(alerts.presenter.alerts().size(), 1);
    EXPECT_EQ(alerts.presenter.alerts().first().message, "Il n'y a rien dans la sélection !");
    EXPECT_TRUE(app->refreshes.isEmpty());

    selectRights({1, 4}); // records 12 and 15; no confirmation is asked
    screen.droitsDidDelete(nullptr);
    pump();
    EXPECT_EQ(screen.modeleDroits().myObjectsArray(), QVariantList({"12$15$", 5, "DEVADA"}));
    EXPECT_EQ(app->refreshes, QStringList({"ORVI_DROIT_DIPLOME"}));
    EXPECT_EQ(bundle.value("SELECT count(*) FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY IN (12, 15)").toInt(), 0);
    EXPECT_EQ(bundle.value("SELECT group_concat(DMOU_ENREGISTREMENT) FROM ORVI_DROIT_MOUCHARD").toString(), "12,15");
    // The same login stays chosen and its list is read again.
    EXPECT_EQ(screen.loginTable()->selectedRow(), 1);
    EXPECT_EQ(keys(screen.droits()), QList<int>({16, 18, 32, 17}));
}

TEST_F(Fiche4Test, RefreshKeepsTheLoginRowOrTheLastOne)
{
    announceYear();
    chooseLogin(3);
    screen.rafraichirElements();
    pump();
    EXPECT_EQ(screen.loginTable()->selectedRow(), 3);
    EXPECT_EQ(keys(screen.droits()), QList<int>({33, 30, 20}));
    // The list became shorter than the selected row: the last login is chosen.
    bundle.exec("UPDATE ORVI_DROIT_LOGIN SET DLOG_VALIDE = 'N' WHERE DLOG_KEY IN (6, 7)");
    screen.rafraichirElements();
    pump();
    EXPECT_EQ(screen.loginTable()->selectedRow(), 1);
    EXPECT_EQ(keys(screen.droits()), QList<int>({16, 12, 18, 32, 15, 17}));
    // No valid login left: nothing chosen, nothing listed.
    bundle.exec("UPDATE ORVI_DROIT_LOGIN SET DLOG_VALIDE = 'N'");
    screen.rafraichirElements();
    pump();
    EXPECT_EQ(screen.loginTable()->selectedRow(), -1);
    EXPECT_TRUE(screen.droits()->displayedObjects().isEmpty());
}

TEST_F(Fiche4Test, ColumnMoveReSortsOnlyItsOwnList)
{
    announceYear();
    chooseLogin(1);
    // Login first in the login table.
    screen.loginTable()->horizontalHeader()->moveSection(2, 0);
    pump();
    EXPECT_EQ(texts(screen.logins(), "dlogLogin"), QStringList({"amartin", "devada", "dupont", "durand"}));
    EXPECT_EQ(keys(screen.droits()), QList<int>({16, 12, 18, 32, 15, 17}));
    // Level first in the rights table: the login list keeps its order.
    screen.droitsTable()->horizontalHeader()->moveSection(4, 0);
    pump();
    EXPECT_EQ(keys(screen.droits()), QList<int>({16, 32, 15, 12, 17, 18}));
    EXPECT_EQ(texts(screen.logins(), "dlogLogin"), QStringList({"amartin", "devada", "dupont", "durand"}));
}

} // namespace
