/*
 * Tests the preferences module of a started Superviseur. Colours are stored as two '<'-separated
 * lists, codes and colours in step. The tests cover colour lookup in those lists and
 * locale-independent colour text. They also cover the panel listing valid vocations and edits that
 * are confirmed, refused or failing: a confirmed edit writes the preference row, adds an audit row
 * and refreshes the module. Each fixture seeds a temporary database and a temporary defaults file
 * before the application starts, and `prefs` refers to the module owned by `app`.
 */
#include "services/UtilPreferences.h"

#include "app/Superviseur.h"
#include "db/Database.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/appkit/ColorWell.h"
#include "platform/appkit/Graphics.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EODisplayGroup.h"
#include "support/DevadaTestBundle.h"
#include "support/ScriptedPresenterScope.h"

#include <QLocale>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <clocale>

namespace {

// The program started on a small database; its preferences module as it loaded it.
class PreferencesTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so defaultsDir, bundle and alerts exist before
    // demarrer runs; `prefs` binds to the module that `app` owns.
    PreferencesTest() : app(demarrer()), prefs(*app->utilPreferences()) {}

    std::unique_ptr<Superviseur> demarrer()
    {
        // A defaults file inside the temporary directory keeps stored user defaults from reaching
        // the next test.
        foundation::UserDefaults::standardUserDefaults().useFile(defaultsDir.filePath("defaults.ini"));
        // Login key 0 is the one whose preference row the helpers below write and read.
        bundle.exec("INSERT INTO ORVI_DROIT_LOGIN (DLOG_KEY, DLOG_LOGIN, DLOG_VALIDE) VALUES (0, 'devada', 'N')");
        bundle.exec("INSERT INTO ORVI_FORMATION_ANNEE (FANN_KEY, FANN_DEBUT, FANN_COURANTE) VALUES (2024, 2024, 'O')");
        // V3 is not valid ('N'). The panel lists V2 ('01') before V1 ('02') and leaves V3 out,
        // giving the two items checked in the panel test.
        bundle.exec("INSERT INTO ORVI_FORMATION_VOCATION VALUES ('V1', 'Sciences', '02', 'O'), "
                    "('V2', 'Lettres', '01', 'O'), ('V3', 'Ancienne', '00', 'N')");
        // The authorisation parameter holds the current operating-system user.
        bundle.exec("INSERT INTO MERIS_PARAMETRES (PARAM_KEY, PARAM_VALUE) VALUES ('ORVI_DROITS_AUTORISATION', '"
                    + devada::db::operatingSystemUser() + "'), ('KEVA_USER', 'NON')");
        auto started = std::make_unique<Superviseur>();
        // A failed nib load fails the test, but the application is still returned, so the fixture
        // stays usable.
        EXPECT_TRUE(started->loadMainNib());
        started->finishLaunching();
        return started;
    }
    // The audit rows: operation, table, record.
    QList<QStringList> audits() const
    {
        QList<QStringList> out;
        // The "fixture-" prefix plus the bundle path rebuilds the name of the bundle's own
        // connection.
        QSqlQuery q(QSqlDatabase::database("fixture-" + bundle.path()));
        EXPECT_TRUE(q.exec("SELECT DMOU_OPERATION, DMOU_TABLE, DMOU_ENREGISTREMENT FROM ORVI_DROIT_MOUCHARD "
                           "ORDER BY DMOU_KEY"));
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
        return out;
    }
    // Each refresh leaves one journal entry under this text, so the count equals the number of
    // refreshes.
    int rafraichissements() const { return int(app->journal().count("UtilPreferences rafraichirElements")); }
    void preferences(const QString &codes, const QString &colours)
    {
        // The row is written behind the module's back, so selectionnerEOD follows to make it read
        // the row again.
        bundle.exec(QStringLiteral("INSERT INTO ORVI_DROIT_PREFERENCE VALUES (0, '%1', '%2')").arg(codes, colours));
        prefs.selectionnerEOD();
    }
    // The user picks an item of the vocation list.
    void choisir(int index)
    {
        // Both the selection and the activated signal are sent, as a user's pick would give both.
        prefs.comboBox()->selectItemAtIndex(index);
        emit prefs.comboBox()->activated(index);
    }
    QString couleursStockees()
    {
        // Codes and colours are joined by one space, e.g. "V1 1.00000000+0.00000000+0.00000000".
        return bundle.value("SELECT FVOC_CODES || ' ' || FVOC_COULEURS FROM ORVI_DROIT_PREFERENCE WHERE DLOG_KEY = 0")
            .toString();
    }

    QTemporaryDir defaultsDir;
    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope alerts;
    std::unique_ptr<Superviseur> app;
    UtilPreferences &prefs;
};

TEST_F(PreferencesTest, LookupReadsTheColourInStepWithTheCode)
{
    const QColor parDefaut = UtilPreferences::couleurParDefaut();
    // With no preference row at all, any code gets the default colour.
    EXPECT_EQ(prefs.chercherDansCouleurs("fvocCouleurs", "fvocCodes", "A"), parDefaut); // no record

    // There are four codes and three colours. B is the second code, so it takes the second colour
    // 0+0.5+1; D has no colour in step with it.
    preferences("A<B<C<D", "1.00000000+0.00000000+0.00000000<0.00000000+0.50000000+1.00000000<"
                           "0.00000000+0.00000000+0.00000000");
    struct Case {
        QString code;
        QColor expected;
    };
    const QList<Case> cases = {
        {"B", appkit::colorWithDeviceRed(0, 0.5, 1, 1)},
        {"A", QColor(255, 0, 0)},
        {"E", parDefaut}, // not in the list
        {"D", parDefaut}, // no colour in step with it
        {"", parDefaut},
        {"b", parDefaut}, // codes compare exactly
    };
    for (const Case &c : cases)
        EXPECT_EQ(prefs.chercherDansCouleurs("fvocCouleurs", "fvocCodes", c.code), c.expected) << c.code.toStdString();
    // The default colour is (21, 94, 200) out of 255, which is 0.08235294+0.36862746+0.78431374 as
    // text.
    EXPECT_EQ(parDefaut, QColor::fromRgbF(21 / 255.0, 94 / 255.0, 200 / 255.0));
}

TEST_F(PreferencesTest, ColoursAreWrittenWithEightDecimalsWhateverTheLocale)
{
    const QLocale before;
    // The French locale writes decimals with a comma, so both Qt's default locale and the C
    // numeric locale are switched. Both are restored at the end.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_EQ(UtilPreferences::texteCouleur(QColor(255, 0, 0)), "1.00000000+0.00000000+0.00000000");
    EXPECT_EQ(UtilPreferences::texteCouleur(UtilPreferences::couleurParDefaut()), "0.08235294+0.36862746+0.78431374");
    // A CMYK colour with no cyan and full magenta and yellow is written as its RGB form, pure red.
    EXPECT_EQ(UtilPreferences::texteCouleur(QColor::fromCmykF(0, 1, 1, 0)), "1.00000000+0.00000000+0.00000000");
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);
}

TEST_F(PreferencesTest, PanelListsValidVocationsAndShowsTheChosenColour)
{
    // The nib check reports nothing for this module.
    EXPECT_EQ(appkit::checkNib("UtilPreferences", &prefs), QStringList());
    preferences("V1", "0.00000000+1.00000000+0.00000000");
    prefs.afficher();
    ASSERT_TRUE(prefs.panel()->isVisible());
    ASSERT_EQ(prefs.comboBox()->numberOfItems(), 2); // by coding, valid only
    EXPECT_EQ(prefs.comboBox()->itemObjectValueAtIndex(0).toString(), "V2 ---> Lettres");
    EXPECT_EQ(prefs.comboBox()->itemObjectValueAtIndex(1).toString(), "V1 ---> Sciences");
    // Index 1 is V1, whose stored colour is green.
    choisir(1);
    EXPECT_EQ(prefs.colorWell()->color(), QColor(0, 255, 0));
    // V2 has no stored colour, so the well shows the default.
    choisir(0);
    EXPECT_EQ(prefs.colorWell()->color(), UtilPreferences::couleurParDefaut());

    // Opening it again while it is open changes nothing.
    bundle.exec("INSERT INTO ORVI_FORMATION_VOCATION VALUES ('V4', 'Santé', '03', 'O')");
    // V4 is valid, yet a second afficher on the open panel keeps the two items and the selection.
    prefs.afficher();
    EXPECT_EQ(prefs.comboBox()->numberOfItems(), 2);
    EXPECT_EQ(prefs.comboBox()->indexOfSelectedItem(), 0);
}

TEST_F(PreferencesTest, ConfirmedChangesAreStoredAuditedAndShown)
{
    prefs.afficher();
    choisir(1); // V1
    // The colour panel opened by activating the well answers red.
    alerts.presenter.answerNextColorPanel(QColor(255, 0, 0));
    prefs.colorWell()->activate();
    // NSAlertAlternateReturn answers "OUI", the second of the buttons NON and OUI.
    alerts.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "MODIFICATION");
    prefs.modifierVocation(nullptr);
    EXPECT_EQ(alerts.presenter.alerts().last().message, "Confirmez-vous la Modification de  : V1 ?");
    EXPECT_EQ(alerts.presenter.alerts().last().buttons, QStringList({"NON", "OUI"}));
    EXPECT_EQ(couleursStockees(), "V1 1.00000000+0.00000000+0.00000000");
    EXPECT_EQ(audits(), QList<QStringList>({{"MODIFIER", "ORVI_DROIT_PREFERENCE", "V1"}}));
    EXPECT_EQ(rafraichissements(), 1);
    // Refreshed from the database: the tree's lookups see the new colour.
    EXPECT_EQ(app->chercherDansCouleurs("fvocCouleurs", "fvocCodes", "V1"), QColor(255, 0, 0));

    // V2 is saved with the default colour the well shows, so the codes become V1<V2.
    choisir(0); // V2, then back to the default colour for V1
    alerts.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "MODIFICATION");
    prefs.modifierVocation(nullptr);
    choisir(1);
    EXPECT_EQ(prefs.colorWell()->color(), QColor(255, 0, 0));
    alerts.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "MODIFICATION");
    // razVocation keeps V1 in the list but gives it the default colour. Three audit rows follow:
    // two modifications and this reset.
    prefs.razVocation(nullptr);
    EXPECT_EQ(couleursStockees(), "V1<V2 0.08235294+0.36862746+0.78431374<0.08235294+0.36862746+0.78431374");
    EXPECT_EQ(prefs.colorWell()->color(), UtilPreferences::couleurParDefaut());
    EXPECT_EQ(audits().size(), 3);
}

TEST_F(PreferencesTest, RefusalsAndFailuresStoreNothing)
{
    prefs.afficher();
    // No vocation chosen.
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "IMPOSSIBLE...");
    prefs.razVocation(nullptr);
    EXPECT_EQ(alerts.presenter.alerts().last().message, "Il n'y a rien dans la selection !");

    // NON (the default answer).
    choisir(1);
    // NSAlertDefaultReturn answers NON, so nothing is stored.
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "MODIFICATION");
    prefs.modifierVocation(nullptr);

    // The procedure refuses a vocation it does not know: its error panel, then nothing more.
    prefs.comboBox()->addItemWithObjectValue("ZZ ---> Inconnue");
    choisir(2);
    alerts.presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "MODIFICATION");
    alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
    prefs.modifierVocation(nullptr);

    // None of the three attempts leaves a row, an audit or a refresh.
    EXPECT_EQ(bundle.value("SELECT count(*) FROM ORVI_DROIT_PREFERENCE").toInt(), 0);
    EXPECT_TRUE(audits().isEmpty());
    EXPECT_EQ(rafraichissements(), 0);
}

} // namespace
