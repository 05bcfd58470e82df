// Forms that describe a whole screen: table columns and their display group, matrix cells,
// objects of the owner's own connected across forms, and the check of every form.
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Matrix.h"
#include "platform/appkit/Nib.h"
#include "platform/appkit/SwapView.h"
#include "platform/appkit/TableColumn.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EODisplayGroup.h"
#include "support/ScriptedPresenterScope.h"
#include "ui_KitScreenForm.h"
#include "ui_KitSearchForm.h"

#include <QHeaderView>
#include <QPointer>
#include <gtest/gtest.h>

using namespace appkit;

namespace {

// A person search as the program writes it: its fields come from the screen's form, its
// window from its own form.
class KitSearch : public NibOwner {
public:
    TextField *nomField = nullptr;
    NibOwner *proprietaire = nullptr;
    eo::EODisplayGroup *listeEOD = nullptr;
    Window *fenetre = nullptr;
    int searches = 0;

    KitSearch()
    {
        bindOutlet("nomField", &nomField);
        bindOutlet("proprietaire", &proprietaire);
        bindOutlet("listeEOD", &listeEOD);
        bindOutlet("fenetre", &fenetre);
        bindAction("chercher:", [this](QObject *) { ++searches; });
        bindAction("fermer:", [](QObject *) {});
    }
};

class KitScreen : public NibOwner {
public:
    eo::EODisplayGroup *loginEOD = nullptr;
    TableView *loginTBV = nullptr;
    Matrix *droitMatrix = nullptr;
    TextField *nomField = nullptr;
    KitSearch *toRecherche = nullptr;
    QWidget *view = nullptr;
    QStringList performed;

    KitScreen()
    {
        bindOutlet("loginEOD", &loginEOD);
        bindOutlet("loginTBV", &loginTBV);
        bindOutlet("droitMatrix", &droitMatrix);
        bindOutlet("nomField", &nomField);
        bindOutlet("toRecherche", &toRecherche);
        bindOutlet("view", &view);
        for (const char *selector : {"choisirLogin:", "ouvrirLogin:", "changerDroit:"})
            bindAction(selector, [this, selector](QObject *) { performed << selector; });
    }
};

// The same screen with one action misspelt and one outlet the form does not have.
class MisspeltScreen : public NibOwner {
public:
    eo::EODisplayGroup *loginEOD = nullptr;
    Matrix *droitMatrice = nullptr;
    KitSearch *toRecherche = nullptr;

    MisspeltScreen()
    {
        bindOutlet("loginEOD", &loginEOD);
        bindOutlet("droitMatrice", &droitMatrice);
        bindOutlet("toRecherche", &toRecherche);
        for (const char *selector : {"choisirLogin:", "ouvrirLogin:", "changerDroits:"})
            bindAction(selector, [](QObject *) {});
    }
};

class FormsTest : public ::testing::Test {
protected:
    Application app;
    testsupport::ScriptedPresenterScope scope;
};

} // namespace

APPKIT_REGISTER_NIB(KitScreenForm)
APPKIT_REGISTER_NIB(KitSearchForm)
APPKIT_REGISTER_CLASS(KitScreen)
APPKIT_REGISTER_CLASS(KitSearch)

TEST_F(FormsTest, AScreenFormBuildsItsTableMatrixAndOwnedObject)
{
    QPointer<eo::EODisplayGroup> group;
    QPointer<TableView> table;
    {
        KitScreen screen;
        ASSERT_TRUE(loadNibNamed("KitScreenForm", &screen));
        ASSERT_TRUE(screen.loginTBV && screen.loginEOD && screen.droitMatrix && screen.toRecherche);
        table = screen.loginTBV;
        group = screen.loginEOD;

        // Columns as declared; an empty key is the identifier.
        QStringList columns;
        for (const TableColumn *c : screen.loginTBV->tableColumns())
            columns << QStringLiteral("%1|%2|%3|%4")
                           .arg(c->identifier(), c->title(), c->keyPath())
                           .arg(int(c->isEditable()));
        EXPECT_EQ(columns, QStringList({"dlogLogin|Login|dlogLogin|0", "nom|Nom|dlogNom|1"}));
        EXPECT_EQ(screen.loginTBV->tableColumnWithIdentifier("dlogLogin")->width(), 120);
        EXPECT_TRUE(screen.loginTBV->allowsMultipleSelection());
        EXPECT_FALSE(screen.loginTBV->horizontalHeader()->sectionsMovable());
        EXPECT_EQ(screen.loginTBV->doubleAction(), QStringLiteral("ouvrirLogin:"));

        // The display group is the table's and the owner's, knows its entity, and the
        // table follows it; an editable column writes into it.
        EXPECT_EQ(screen.loginTBV->displayGroup(), screen.loginEOD);
        EXPECT_EQ(screen.loginEOD->property("entity").toString(), QStringLiteral("OrviDroitLogin"));
        screen.loginEOD->setObjectArray({eo::makeDictionaryObject({{"dlogLogin", "jdupont"}, {"dlogNom", "Dupont"}}),
                                         eo::makeDictionaryObject({{"dlogLogin", "mmartin"}, {"dlogNom", "Martin"}})});
        QCoreApplication::processEvents();
        ASSERT_EQ(screen.loginTBV->numberOfRows(), 2);
        QAbstractItemModel *model = screen.loginTBV->model();
        EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
        EXPECT_TRUE(model->setData(model->index(1, 1), QStringLiteral("Martin-Roux")));
        EXPECT_EQ(screen.loginEOD->valueForObjectAtIndex(1, "dlogNom").toString(), QStringLiteral("Martin-Roux"));

        // A rights matrix: two radio cells A/I tagged 0/1, one always chosen.
        Matrix *m = screen.droitMatrix;
        ASSERT_EQ(m->cells().size(), 2);
        EXPECT_EQ(m->mode(), Matrix::Mode::Radio);
        EXPECT_EQ(m->cellAtRow(0, 0)->title() + m->cellAtRow(0, 1)->title(), QStringLiteral("AI"));
        EXPECT_EQ(m->cellWithTag(1), m->cellAtRow(0, 1));
        EXPECT_TRUE(m->cellAtRow(0, 0)->isButtonCell());
        EXPECT_EQ(m->selectedCell(), m->cellAtRow(0, 0));
        m->performClick(0, 1);
        EXPECT_EQ(m->selectedCell()->tag(), 1);
        EXPECT_EQ(screen.performed, QStringList({"changerDroit:"}));

        // The owned object: its outlets reach the screen's field, the screen and the group;
        // the screen's button targets it by name.
        KitSearch *search = screen.toRecherche;
        EXPECT_EQ(search->nomField, screen.nomField);
        EXPECT_EQ(search->proprietaire, &screen);
        EXPECT_EQ(search->listeEOD, screen.loginEOD);
        screen.view->findChild<Button *>("chercherButton")->performClick();
        EXPECT_EQ(search->searches, 1);

        // It then loads its own form with itself as owner; what the screen's form gave stays.
        ASSERT_TRUE(loadNibNamed("KitSearchForm", search));
        ASSERT_NE(search->fenetre, nullptr);
        EXPECT_EQ(search->nomField, screen.nomField);
        EXPECT_EQ(checkNib("KitScreenForm", &screen), QStringList());
        EXPECT_EQ(checkNib("KitSearchForm", search), QStringList());
    }
    EXPECT_TRUE(table.isNull());
    EXPECT_TRUE(group.isNull());
}

TEST_F(FormsTest, TheCheckFindsAMisspeltActionAndAnUnconnectedOutlet)
{
    MisspeltScreen screen;
    ASSERT_TRUE(loadNibNamed("KitScreenForm", &screen));
    ASSERT_TRUE(loadNibNamed("KitSearchForm", screen.toRecherche));
    EXPECT_EQ(checkNib("KitScreenForm", &screen),
              QStringList({"droitMatrix: its target does not answer \"changerDroit:\"",
                           "outlet droitMatrice is not connected"}));
    EXPECT_EQ(checkNib("KitSearchForm", &screen), QStringList({"KitSearchForm was not loaded with this owner"}));
}

TEST_F(FormsTest, TheApplicationOwnsTheModulesOfItsForm)
{
    // The main form's objects belong to the application, and each one's form loads later.
    KitScreen *toFiche = nullptr;
    app.bindOutlet("toFiche", &toFiche);
    registerNib("KitMainFormInCode", [](QWidget *root) {
        auto *placeholder = new QWidget(root);
        placeholder->setObjectName("toFiche");
        placeholder->setProperty("class", "KitScreen");
    });
    ASSERT_TRUE(loadNibNamed("KitMainFormInCode", &app));
    unregisterNib("KitMainFormInCode");
    ASSERT_NE(toFiche, nullptr);
    EXPECT_TRUE(app.nibObjects().isEmpty()); // the placeholder is gone
    EXPECT_EQ(toFiche->view, nullptr);       // not loaded until asked
    ASSERT_TRUE(loadNibNamed("KitScreenForm", toFiche));
    EXPECT_NE(toFiche->view, nullptr);
    EXPECT_EQ(checkNib("KitMainFormInCode", &app), QStringList());
}

TEST_F(FormsTest, EveryRegisteredFormPassesTheCheck)
{
    // The kit's test form sends one action along the chain, up to the application.
    app.bindAction("parLaChaine:", [](QObject *) {});
    EXPECT_EQ(checkRegisteredNibs(), QStringList());
}
