/*
 * Tests the diploma tree browser against a small habilitation tree written into a test database.
 * The fixture inserts the nodes, a login, colour preferences, two formation years and parameters,
 * then launches a Superviseur, loads the UtilArbre form and records the userInfo of every
 * kArbreDidChange posted by that tree into `posted`. The tests check which rows each column lists
 * for a year and a type, the font and colour of each cell, and when a change of leaf is announced.
 * Helpers click rows as a user would, pick the year in the header and rebuild the tree with
 * `show`.
 */
#include "services/UtilArbre.h"

#include "app/Superviseur.h"
#include "db/Database.h"
#include "platform/appkit/ComboBox.h"
#include "platform/foundation/UserDefaults.h"
#include "screens/Entete.h"
#include "platform/appkit/BrowserCell.h"
#include "platform/appkit/Graphics.h"
#include "platform/appkit/Matrix.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/DevadaTestBundle.h"
#include "support/ScriptedPresenterScope.h"

#include <QTemporaryDir>

namespace {

class ArbreTest : public ::testing::Test {
protected:
    // Every row is written before the Superviseur is created and launched and before the tree is
    // loaded, so each test starts from the same database; the defaults file lives in a temporary
    // directory and goes away with the fixture.
    ArbreTest()
    {
        // Domain D1 exists in both diploma structures; D2 only in 2023; D3 only in 2024.
        node(1, 0, "D1", "0", 1, "O", "Sciences", "");
        // Same code as node 1 but LMD "N": only the type-1 tree lists it, as the first test
        // expects.
        node(2, 0, "D1", "0", 1, "N", "Sciences (hors LMD)", "");
        node(3, 2023, "D2", "0", 1, "O", "Ancien domaine", "");
        node(4, 2024, "D3", "0", 1, "O", "Arts", "");
        node(10, 0, "G2", "D1", 2, "O", "Master Physique", "");
        node(11, 0, "G1", "D1", 2, "O", "Licence Chimie", "");
        node(12, 0, "G3", "D1", 2, "N", "DU Optique", "");
        // A specialisation hung directly under a domain: listed in no column.
        node(13, 2024, "999", "D1", 3, "O", "Hors niveau", "V1-H");
        node(20, 2024, "1236", "G1", 3, "O", "Spé C", "V1-X");
        node(21, 2024, "1234", "G1", 3, "O", "Spé A", "V1-H");
        node(22, 2024, "1235", "G1", 3, "O", "spé b", "V1-C");
        node(23, 2024, "1237", "G1", 3, "O", "Spé D", "V2");
        // A 2023 leaf under G1, expected to be left out while 2024 is the reference year.
        node(24, 2023, "1238", "G1", 3, "O", "Spé de 2023", "V1-H");
        // The connected user (agent 0) has chosen red for V1.
        bundle.exec("INSERT INTO ORVI_DROIT_LOGIN (DLOG_KEY, DLOG_LOGIN, DLOG_VALIDE) VALUES (0, 'devada', 'N')");
        bundle.exec("INSERT INTO ORVI_DROIT_PREFERENCE VALUES (0, 'V2<V1', "
                    "'0.00000000+1.00000000+0.00000000<1.00000000+0.00000000+0.00000000')");
        bundle.exec("INSERT INTO ORVI_FORMATION_ANNEE (FANN_KEY, FANN_DEBUT, FANN_COURANTE) VALUES "
                    "(2023, 2023, 'N'), (2024, 2024, 'O')");
        // The authorisation parameter names the operating-system user running the tests.
        bundle.exec("INSERT INTO MERIS_PARAMETRES (PARAM_KEY, PARAM_VALUE) VALUES ('ORVI_DROITS_AUTORISATION', '"
                    + devada::db::operatingSystemUser() + "'), ('KEVA_USER', 'NON')");
        foundation::UserDefaults::standardUserDefaults().useFile(defaultsDir.filePath("defaults.ini"));
        app = std::make_unique<Superviseur>();
        EXPECT_TRUE(app->loadMainNib());
        app->finishLaunching();
        EXPECT_TRUE(appkit::loadNibNamed("UtilArbre", &arbre));
        arbre.load();
        arbre.loadNotifications();
        // The observer filters on `&arbre` as sender, so a second UtilArbre's announcements never
        // reach `posted`; the token is kept as a member for the fixture's lifetime.
        observer = foundation::NotificationCenter::defaultCenter().addObserver(
            [this](const foundation::Notification &n) { posted << n.userInfo; }, UtilArbre::kArbreDidChange, &arbre);
    }

    // Builds one tree row; KEY_INT is the code only for level 3 and SQL NULL otherwise, e.g.
    // node(21, ..., "1234", ..., 3, ...) stores KEY_INT 1234, the Key later announced for "Spé A".
    // The multi-argument arg calls fill %3 %4 and %6 %7 %8 in order.
    void node(int ordre, int annee, const char *code, const char *pere, int niveau, const char *lmd,
              const QString &libelle, const char *vocation)
    {
        bundle.exec(QStringLiteral("INSERT INTO ORVI_HABILITATION_ARBRE (ARBRE_ORDRE, ANNEE, CODE, PERE, NIVEAU, LMD, "
                                   "LIBELLE, VOCATION, KEY_INT) VALUES (%1, %2, '%3', '%4', %5, '%6', '%7', '%8', %9)")
                        .arg(ordre)
                        .arg(annee)
                        .arg(code, pere)
                        .arg(niveau)
                        .arg(lmd, libelle, vocation)
                        .arg(niveau == 3 ? code : "NULL"));
    }
    // Returns an empty list when the column has no matrix, so a column not yet shown reads as
    // empty.
    QStringList titles(int column) const
    {
        QStringList out;
        const appkit::Matrix *m = arbre.browser()->matrixInColumn(column);
        for (int r = 0; m && r < m->numberOfRows(); ++r)
            out << m->cellAtRow(r, 0)->stringValue();
        return out;
    }
    // Expects the column to exist: matrixInColumn is used without a null check.
    appkit::BrowserCell *cell(int column, int row) const
    {
        return static_cast<appkit::BrowserCell *>(arbre.browser()->matrixInColumn(column)->cellAtRow(row, 0));
    }
    // A click on a row, as the user makes it.
    void click(int column, int row)
    {
        // Selecting alone is not taken as the user's choice here; doClick runs the browser's click
        // handling on that column's matrix.
        arbre.browser()->selectRow(row, column);
        arbre.browser()->doClick(arbre.browser()->matrixInColumn(column));
    }
    // The user chooses another year in the header.
    void choisirAnnee(int annee)
    {
        // Every item whose text contains the year is selected and its activated signal emitted;
        // the assertion then checks the application's reference year followed.
        appkit::ComboBox *annees = app->entete()->annees();
        for (int i = 0; i < annees->numberOfItems(); ++i)
            if (appkit::ComboBox::textOf(annees->itemObjectValueAtIndex(i)).contains(QString::number(annee))) {
                annees->selectItemAtIndex(i);
                emit annees->activated(i);
            }
        ASSERT_EQ(app->anneeReference(), annee);
    }
    // Initialisation and configuration are always called in this order to rebuild the tree for a
    // type.
    void show(int type)
    {
        arbre.initialiserArbreGlobal(type);
        arbre.configurerArbre();
    }

    // Members are destroyed in reverse order, so the tree goes before the application, and both
    // before the database bundle.
    QTemporaryDir defaultsDir;
    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope alerts;
    std::unique_ptr<Superviseur> app;
    UtilArbre arbre;
    QList<QVariantMap> posted;
    foundation::ObserverToken observer;
};

TEST_F(ArbreTest, ColumnsFollowTheYearTheTypeAndTheSelectedNode)
{
    EXPECT_EQ(appkit::checkNib("UtilArbre", &arbre), QStringList());
    show(0);
    // Year-0 and 2024 domains with LMD "O" are listed, by label: "Arts" (D3) before "Sciences"
    // (D1).
    EXPECT_EQ(titles(0), QStringList({"Arts", "Sciences"})); // year-0 and 2024 rows, lmd "O"
    choisirAnnee(2023);
    show(0);
    EXPECT_EQ(titles(0), QStringList({"Ancien domaine", "Sciences"}));
    choisirAnnee(2024);
    show(1);
    EXPECT_EQ(titles(0), QStringList({"Sciences (hors LMD)"}));
    // Row 0 of the type-1 tree is the non-LMD D1, whose only child is the LMD "N" node G3.
    click(0, 0);
    EXPECT_EQ(titles(1), QStringList({"DU Optique"}));

    show(0);
    click(0, 1);
    // Level 2 only (the level-3 row under the domain is not listed), by label.
    EXPECT_EQ(titles(1), QStringList({"Licence Chimie", "Master Physique"}));
    // listeClefs holds per column the records behind the cells in display order; G1 comes first
    // because "Licence Chimie" sorts before "Master Physique".
    EXPECT_EQ(arbre.listeClefs()[1].size(), 2);
    EXPECT_EQ(arbre.listeClefs()[1][0]->valueForKey("code").toString(), "G1");
    click(1, 0);
    // The reference year's leaves, by label whatever the case, not 2023's.
    EXPECT_EQ(titles(2), QStringList({"Spé A", "spé b", "Spé C", "Spé D"}));
    // Index 3 of column 2 is "Spé D", code 1237; column 3 stays empty because leaves open nothing.
    EXPECT_EQ(arbre.listeClefs()[2][3]->valueForKey("code").toString(), "1237");
    EXPECT_TRUE(arbre.listeClefs()[3].isEmpty());
    EXPECT_TRUE(cell(2, 0)->isLeaf());
    EXPECT_FALSE(cell(1, 0)->isLeaf());
    EXPECT_EQ(arbre.selectedRecord()->valueForKey("code").toString(), "G1");
}

TEST_F(ArbreTest, LeavesTakeTheUsersColourAndAFontByKind)
{
    show(0);
    click(0, 1);
    click(1, 0);
    struct Case {
        int row;
        QString font;
        QColor colour;
    };
    const QColor tree = UtilArbre::couleurParDefaut();
    // The kind letter after "-" in the vocation picks the font (X gives bold oblique, H, C or none
    // give bold); the prefix before it picks the user's colour.
    const QList<Case> cases = {{0, "Helvetica-Bold", QColor(255, 0, 0)},        // V1-H
                               {1, "Helvetica-Bold", QColor(255, 0, 0)},        // V1-C
                               {2, "Helvetica-BoldOblique", QColor(255, 0, 0)}, // V1-X
                               {3, "Helvetica-Bold", QColor(0, 255, 0)}};       // V2: no kind letter
    for (const Case &c : cases) {
        const appkit::AttributedString s = cell(2, c.row)->attributedStringValue();
        EXPECT_EQ(s.font, appkit::fontWithName(c.font, 10)) << c.row;
        EXPECT_EQ(s.foregroundColor, c.colour) << c.row;
    }
    // Nodes: always bold in the tree's colour.
    EXPECT_EQ(cell(1, 0)->attributedStringValue().foregroundColor, tree);
    EXPECT_EQ(cell(0, 1)->attributedStringValue().font, appkit::fontWithName("Helvetica-Bold", 10));
    EXPECT_EQ(tree, QColor::fromRgbF(21 / 255.0, 94 / 255.0, 200 / 255.0));
}

TEST_F(ArbreTest, OneAnnouncementPerChangeOfLeaf)
{
    show(0);
    // Building posts once with Key 0 and an empty KeyBis.
    ASSERT_EQ(posted.size(), 1); // building announces the empty selection
    EXPECT_EQ(posted.takeFirst(), (QVariantMap{{"Key", 0}, {"KeyBis", ""}}));

    click(0, 1);
    click(1, 0);
    EXPECT_TRUE(posted.isEmpty()); // nodes only: nothing changes
    click(2, 0);
    click(2, 0); // the same leaf again
    click(2, 1);
    // Of the last two clicks only the first posts: leaving the leaf announces Key 0, and clicking
    // another node keeps it at 0, giving three announcements in all.
    click(0, 0); // back to a node of column 0
    click(0, 1);
    ASSERT_EQ(posted.size(), 3);
    EXPECT_EQ(posted[0], (QVariantMap{{"Key", 1234}, {"KeyBis", ""}}));
    EXPECT_EQ(posted[1], (QVariantMap{{"Key", 1235}, {"KeyBis", ""}}));
    EXPECT_EQ(posted[2], (QVariantMap{{"Key", 0}, {"KeyBis", ""}}));
    // Key arrives as an int, though it comes from the level-3 code.
    EXPECT_EQ(posted[0]["Key"].typeId(), QMetaType::Int);

    // Refreshing announces the current leaf again.
    click(1, 0);
    // Row 2 of column 2 is "Spé C", code 1236.
    click(2, 2);
    posted.clear();
    arbre.rafraichirArbre();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0]["Key"], 1236);
    EXPECT_EQ(arbre.selectedRecord()->valueForKey("code").toString(), "1236");

    // A new type starts again from column 0 with one empty announcement.
    posted.clear();
    show(1);
    EXPECT_EQ(posted, QList<QVariantMap>({{{"Key", 0}, {"KeyBis", ""}}}));
    EXPECT_EQ(arbre.browser()->lastColumn(), 0);
    EXPECT_TRUE(arbre.listeClefs()[2].isEmpty());

    // Another screen's tree: its announcements are its own, and it has its own columns.
    posted.clear();
    // A second tree of the reference year and type 0 lists both domains, while `arbre`, rebuilt
    // for type 1, keeps its single domain.
    UtilArbre autre;
    ASSERT_TRUE(appkit::loadNibNamed("UtilArbre", &autre));
    autre.load();
    autre.initialiserArbreGlobal(0);
    autre.configurerArbre();
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_EQ(autre.listeClefs()[0].size(), 2);
    EXPECT_EQ(arbre.listeClefs()[0].size(), 1);
}

} // namespace
