#include "screens/Fiche3.h"
#include "screens/Fiche4.h"

#include "DroitsFixture.h"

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
        foundation::NotificationCenter::defaultCenter().postNotificationName(
            UtilArbre::kArbreDidChange, screen.arbre(), {{"Key", key}, {"KeyBis", QString()}});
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
    EXPECT_EQ(appkit::checkRegisteredNibs(), QStringList());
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
    selectRows({0, 1, 3});  // records 32, 31, 30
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
    byLogin.loginTable()->selectRow(1, false);  // dupont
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
    byLogin.loginTable()->selectRow(1, false);  // dupont
    pump();
    ASSERT_TRUE(keys(byLogin.droits()).contains(12));

    chooseLeaf(40);  // record 12 only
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
    selectRows({1, 3});  // records 31 and 30
    screen.droitsDidDelete(nullptr);
    pump();
    EXPECT_EQ(screen.modeleDroits().myObjectsArray().first(), "31$30$");
    EXPECT_EQ(keys(screen.droits()), QList<int>({32, 33}));
    app->refresh.pop_back();
}

TEST_F(Fiche3Test, RefreshKeepsTheRowAndColumnMoveReSorts)
{
    chooseLeaf(1234);
    selectRows({2});  // record 33
    bundle.exec("UPDATE ORVI_DROIT_DIPLOME SET DDIP_BILAN = 'A' WHERE DDIP_KEY = 33");
    screen.rafraichirElements();
    pump();
    EXPECT_EQ(screen.droitsTable()->selectedRow(), 2);
    EXPECT_EQ(shownTag(matrix("ddipBilan")), 0);  // read again from the database

    // Login first: by login, then surname, first name and level.
    screen.droitsTable()->horizontalHeader()->moveSection(2, 0);
    pump();
    EXPECT_EQ(keys(screen.droits()), QList<int>({33, 30, 32, 31}));
}

} // namespace
