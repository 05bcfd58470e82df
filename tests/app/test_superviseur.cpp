#include "app/Superviseur.h"

#include "identity/LoopbackServers.h"
#include "platform/appkit/ComboBox.h"
#include "platform/appkit/Host.h"
#include "platform/appkit/Matrix.h"
#include "platform/appkit/SwapView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EOAdaptor.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "screens/Entete.h"
#include "screens/Fiche1.h"
#include "screens/Fiche3.h"
#include "services/UtilPersonnes.h"
#include "services/UtilPreferences.h"
#include "support/DevadaTestBundle.h"
#include "support/ScriptedPresenterScope.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

namespace {

const QString kOsUser = appkit::NSUserName().toLower();

// One installation: configuration, a small database (three years, 2008 current, the
// access list and "KEVA_USER"), private user defaults, and the scripted presenter.
struct Installation {
    explicit Installation(const QByteArray &config = testsupport::kDefaultConfig) : bundle(config.constData())
    {
        foundation::UserDefaults::standardUserDefaults().useFile(defaultsDir.filePath("defaults.ini"));
        bundle.exec("INSERT INTO ORVI_FORMATION_ANNEE (FANN_KEY, FANN_DEBUT, FANN_COURANTE) VALUES "
                    "(0, 0, 'N'), (2007, 2007, 'N'), (2008, 2008, 'O'), (2009, 2009, 'N')");
    }
    void param(const QString &key, const QString &value) const
    {
        bundle.exec(
            QStringLiteral("INSERT INTO MERIS_PARAMETRES (PARAM_KEY, PARAM_VALUE) VALUES ('%1', '%2')").arg(key, value));
    }
    // Loads the main interface file and finishes launching: the whole start-up runs.
    std::unique_ptr<Superviseur> start() const
    {
        auto app = std::make_unique<Superviseur>();
        EXPECT_TRUE(app->loadMainNib());
        app->finishLaunching();
        return app;
    }
    int count(const QString &sql) const { return bundle.value(sql).toInt(); }

    QTemporaryDir defaultsDir;
    testsupport::DevadaTestBundle bundle;
    testsupport::ScriptedPresenterScope alerts;
};

// Records the notifications of the given names, in order.
struct Listener {
    explicit Listener(const QStringList &names)
    {
        for (const QString &name : names)
            foundation::NotificationCenter::defaultCenter().addObserver(
                this, [this](const foundation::Notification &n) { received << n; }, name);
    }
    ~Listener() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
    QStringList names() const
    {
        QStringList out;
        for (const foundation::Notification &n : received)
            out << n.name;
        return out;
    }
    QList<foundation::Notification> received;
};

const QStringList kYearNames{"selectionDidChange", "bySuperviseurToFiche1", "bySuperviseurToFiche2",
                             "bySuperviseurToFiche3", "bySuperviseurToFiche4"};

TEST(Startup, RunsInOrderAndShowsTheHeaderAndTheFirstScreen)
{
    Installation inst;
    inst.param("ORVI_DROITS_AUTORISATION", kOsUser);
    inst.param("KEVA_USER", "NON");
    Listener years(kYearNames);
    const auto app = inst.start();

    EXPECT_EQ(app->journal(), (QStringList{"openAdaptor",
                                           "UtilAgent.nib",
                                           "UtilMouchard.nib",
                                           "UtilClient.nib",
                                           "UtilPreferences.nib",
                                           "loadIdentification",
                                           "delegate",
                                           "Entete.nib",
                                           "Fiche1.nib",
                                           "Fiche2.nib",
                                           "Fiche3.nib",
                                           "Fiche4.nib",
                                           "UtilPreferences load",
                                           "Fiche1 load",
                                           "Fiche2 load",
                                           "Fiche3 load",
                                           "Fiche4 load",
                                           "UtilMouchard loadNotifications",
                                           "UtilPreferences loadNotifications",
                                           "Entete loadNotifications",
                                           "Fiche1 loadNotifications",
                                           "Fiche2 loadNotifications",
                                           "Fiche3 loadNotifications",
                                           "Fiche4 loadNotifications",
                                           "first tab",
                                           "Entete load"}));
    // The header's first announcement reached the screens, once each, in order.
    EXPECT_EQ(years.names(), kYearNames);
    for (const foundation::Notification &n : years.received) {
        EXPECT_EQ(n.object, static_cast<const void *>(app->entete()));
        EXPECT_EQ(n.userInfo, (QVariantMap{{"Year", 2008}}));
    }
    EXPECT_EQ(app->anneeReference(), 2008);

    EXPECT_TRUE(app->superWindow()->isVisible());
    EXPECT_EQ(app->superWindow()->title(), app->superTitle());
    EXPECT_TRUE(app->superTitle().startsWith("DEVADA - ("));
    EXPECT_EQ(app->headerArea()->contentView(), app->entete()->view());
    EXPECT_EQ(app->tabArea()->contentView(), app->fiche1()->view());
    EXPECT_EQ(app->tabs()->selectedColumn(), 0);
    EXPECT_EQ(app->tabTitle()->stringValue(), "Logins connus des applications de scolarité");
    EXPECT_FALSE(app->identificationPanel()->isVisible());
    EXPECT_EQ(app->delegate(), app.get());
    EXPECT_TRUE(app->tbvSetEnabled());
    EXPECT_EQ(app->userName(), kOsUser);
    EXPECT_EQ(app->agent(), 0);
    EXPECT_EQ(General::shared(), app.get());
    EXPECT_TRUE(inst.alerts.presenter.alerts().isEmpty());
}

TEST(Startup, FormsAreWiredUp)
{
    Installation inst;
    Superviseur app;
    EXPECT_EQ(appkit::checkRegisteredNibs([&app](const QString &ownerClass) -> appkit::NibOwner * {
                  return ownerClass == "Superviseur" ? &app : nullptr;
              }),
              QStringList());
    // The menu items' actions are the application object's.
    QStringList selectors;
    for (QAction *action : app.superWindow()->findChildren<QAction *>())
        if (action->property("action").isValid())
            selectors << action->property("action").toString();
    EXPECT_EQ(selectors.size(), 4);
    for (const QString &selector : selectors)
        EXPECT_TRUE(app.respondsToSelector(selector)) << selector.toStdString();
}

TEST(Startup, IdentificationAndAccessList)
{
    // The identity service refuses "faux" with errno 12, accepts "vide" with no errno, and
    // answers errno 0 otherwise; it knows no connection information.
    testsupport::TestHttpServer keva([](const testsupport::HttpExchange &ex) {
        const QJsonObject in = QJsonDocument::fromJson(ex.body).object();
        testsupport::HttpAnswer answer;
        if (ex.path.endsWith("/connection"))
            answer.body = "null";
        else if (in.value("login") == "faux")
            answer.body = R"({"errno":12,"msg":"Mot de passe incorrect"})";
        else if (in.value("login") == "vide")
            answer.body = R"({"msg":"sans errno"})";
        else
            answer.body = R"({"errno":0})";
        return answer;
    });
    const QByteArray withKeva = QByteArray(testsupport::kDefaultConfig) + "\"KEVA_URL\" = \"" + keva.baseUrl().toUtf8()
                                + "\";";
    testsupport::TestLauncher launcher(
        [](const QByteArray &) -> std::optional<QByteArray> { return QByteArray("OK Dupont\n"); });

    const QString refused = "Vous ne pouvez pas utiliser l'application des DEVADA.\nContactez le service informatique !";
    struct Case {
        const char *what;
        bool sso;         // the single-sign-on launcher answers "Dupont"
        QString kevaUser; // "KEVA_USER" (null: no row)
        bool service;     // an identity service is configured
        QString typed;    // login typed in the panel ("": only the password; null: the panel is closed)
        QString user;     // localUser afterwards
        bool panel;
        QString alertTitle; // null: no alert
        QString alertMessage;
        bool started;
    };
    const Case cases[] = {
        {"single sign-on name kept as it came: Dupont is not in the list as such",
         true,
         "OUI",
         false,
         {},
         "Dupont",
         false,
         "PROBLEME ...",
         refused,
         false},
        {"operating-system name", false, "NON", false, {}, kOsUser, false, {}, {}, true},
        {"no KEVA_USER row", false, {}, false, {}, kOsUser, false, {}, {}, true},
        {"lower-case oui is not OUI", false, "oui", false, {}, kOsUser, false, {}, {}, true},
        {"OUI: typed login lowered, the list's Dupont lets it in",
         false,
         "OUI",
         false,
         "DUPONT",
         "dupont",
         true,
         {},
         {},
         true},
        {"YES opens the panel too", false, "YES", false, "martin", "martin", true, {}, {}, true},
        {"the panel offers the operating-system name", false, "OUI", false, "", kOsUser, true, {}, {}, true},
        {"typed login not in the list", false, "OUI", false, "durand", "durand", true, "PROBLEME ...", refused, false},
        {"service answers errno 0", false, "OUI", true, "dupont", "dupont", true, {}, {}, true},
        {"service answers no errno", false, "OUI", true, "vide", "vide", true, {}, {}, true},
        {"service refuses", false, "OUI", true, "faux", "faux", true, "", "ERREUR 12 : Mot de passe incorrect...",
         false},
        {"panel closed without validating", false, "OUI", false, {}, kOsUser, true, {}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Installation inst(c.service ? withKeva : QByteArray(testsupport::kDefaultConfig));
        for (const char *allowed : {"Dupont", "martin", "vide"})
            inst.param("ORVI_DROITS_AUTORISATION", allowed);
        inst.param("ORVI_DROITS_AUTORISATION", kOsUser);
        if (!c.kevaUser.isNull())
            inst.param("KEVA_USER", c.kevaUser);
        if (c.sso) {
            foundation::UserDefaults::standardUserDefaults().setObject(launcher.port(), "QXAppDockPort");
            foundation::UserDefaults::standardUserDefaults().setObject("T-1", "QXAppDockTicket");
        }
        if (!c.alertTitle.isNull())
            inst.alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, c.alertTitle);

        auto &presenter = inst.alerts.presenter;
        if (c.panel && c.typed.isNull())
            presenter.closeNextPanel({}, "panneauIdentification");
        else if (c.panel && c.typed.isEmpty())
            presenter.answerNextPanel({{"bigPasswd", "s3cret"}}, "boutonValider", "panneauIdentification");
        else if (c.panel)
            presenter.answerNextPanel({{"bigLogin", c.typed}, {"bigPasswd", "s3cret"}}, "boutonValider",
                                      "panneauIdentification");
        auto app = std::make_unique<Superviseur>();
        ASSERT_TRUE(app->loadMainNib());
        app->finishLaunching();

        EXPECT_EQ(app->userName(), c.user);
        EXPECT_EQ(app->journal().contains("openIdentification"), c.panel);
        if (c.panel) {
            EXPECT_EQ(presenter.modalPanels(), QStringList{"panneauIdentification"});
            EXPECT_EQ(app->identificationPanel()->title(), app->superTitle());
            EXPECT_FALSE(app->identificationPanel()->isVisible());
            EXPECT_EQ(app->passwordField()->echoMode(), QLineEdit::Password);
        }
        const auto &shown = presenter.alerts();
        ASSERT_EQ(shown.size(), c.alertTitle.isNull() ? 0 : 1);
        if (!shown.isEmpty()) {
            EXPECT_EQ(shown[0].message, c.alertMessage);
            EXPECT_EQ(shown[0].buttons, QStringList{"OK"});
        }
        // A refusal ends the program at once, without the quit confirmation.
        EXPECT_EQ(presenter.terminations(), c.started ? QList<int>{} : QList<int>{0});
        EXPECT_EQ(app->journal().contains("Entete load"), c.started);
        EXPECT_EQ(app->delegate() == app.get(), c.started);
        if (c.sso) {
            foundation::UserDefaults::standardUserDefaults().setObject(QString(), "QXAppDockPort");
            foundation::UserDefaults::standardUserDefaults().setObject(QString(), "QXAppDockTicket");
        }
    }
}

// The program started on the operating-system user, as every morning.
class Running : public ::testing::Test {
protected:
    Running()
    {
        inst.param("ORVI_DROITS_AUTORISATION", kOsUser);
        app = inst.start();
    }
    QAction *menu(const QString &name) const { return app->superWindow()->findChild<QAction *>(name); }
    QStringList journalSince(qsizetype from) const { return app->journal().mid(from); }
    int openConnections() const { return inst.count("SELECT count(*) FROM ORVI_DROIT_LOCK WHERE DLOK_FIN IS NULL"); }

    Installation inst;
    std::unique_ptr<Superviseur> app;
};

TEST_F(Running, QuitAsksAndClosesTheClientConnection)
{
    const QString question = "Etes-vous sur de vouloir quitter l'application ?";
    app->loadClient();
    ASSERT_EQ(openConnections(), 1);
    auto &presenter = inst.alerts.presenter;

    // NON, from the menu: the program goes on.
    presenter.answerNextAlert(appkit::NSAlertAlternateReturn, "ATTENTION");
    menu("actionQuitter")->trigger();
    ASSERT_EQ(presenter.alerts().size(), 1);
    EXPECT_EQ(presenter.alerts()[0].message, question);
    EXPECT_EQ(presenter.alerts()[0].buttons, (QStringList{"OUI", "NON"}));
    EXPECT_TRUE(presenter.terminations().isEmpty());
    EXPECT_EQ(openConnections(), 1);

    // OUI while the closing procedure fails (the database refuses the change): its error panel, and the
    // program stays open; the window's close box asks the same.
    inst.bundle.exec(
        "CREATE TRIGGER REFUS BEFORE UPDATE ON ORVI_DROIT_LOCK BEGIN SELECT RAISE(ABORT, 'base indisponible'); END");
    presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ATTENTION");
    presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
    EXPECT_FALSE(app->superWindow()->close());
    EXPECT_TRUE(presenter.terminations().isEmpty());
    EXPECT_TRUE(app->superWindow()->isVisible());
    inst.bundle.exec("DROP TRIGGER REFUS");

    // OUI with the database back: the row is closed and the program ends.
    presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ATTENTION");
    app->superWindow()->close();
    EXPECT_EQ(presenter.terminations(), QList<int>{0});
    EXPECT_EQ(openConnections(), 0);
    EXPECT_EQ(presenter.alerts().size(), 4);
}

TEST_F(Running, QuitterApplicationEndsWithoutAsking)
{
    app->loadClient();
    app->quitterApplication();
    EXPECT_EQ(inst.alerts.presenter.terminations(), QList<int>{0});
    EXPECT_TRUE(inst.alerts.presenter.alerts().isEmpty());
    EXPECT_EQ(openConnections(), 1);
}

TEST_F(Running, ChoosingAYearReachesTheFourScreensInOrder)
{
    Listener choice({"selectionDidChange"});
    Listener relayed(kYearNames.mid(1));
    appkit::ComboBox *combo = app->entete()->annees();
    ASSERT_EQ(combo->numberOfItems(), 3);
    combo->setCurrentIndex(2);
    emit combo->activated(2); // the user's choice
    EXPECT_EQ(choice.names(), kYearNames.mid(0, 1));
    EXPECT_EQ(relayed.names(), kYearNames.mid(1));
    for (const foundation::Notification &n : choice.received + relayed.received) {
        EXPECT_EQ(n.object, static_cast<const void *>(app->entete()));
        EXPECT_EQ(n.userInfo, (QVariantMap{{"Year", 2007}}));
    }
    EXPECT_EQ(app->anneeReference(), 2007);
}

TEST_F(Running, TabsShowTheirScreenAndTitle)
{
    app->tabs()->performClick(0, 2);
    EXPECT_EQ(app->tabArea()->contentView(), app->fiche3()->view());
    EXPECT_EQ(app->tabTitle()->stringValue(), "Droits des logins sur un diplôme");
    app->tabTitle()->setStringValue("autre");
    app->tabs()->performClick(0, 2); // the tab already shown: the title only
    EXPECT_EQ(app->tabArea()->contentView(), app->fiche3()->view());
    EXPECT_EQ(app->tabTitle()->stringValue(), "Droits des logins sur un diplôme");
}

TEST_F(Running, RefreshRequestsReachTheModulesConcerned)
{
    const struct {
        const char *table;
        QStringList sent;
    } cases[] = {
        {"ORVI_DROIT_LOGIN",
         {"Fiche1 rafraichirElements", "Fiche2 rafraichirElements", "Fiche3 rafraichirElements",
          "Fiche4 rafraichirElements"}},
        {"ORVI_DROIT_DIPLOME", {"Fiche3 rafraichirElements", "Fiche4 rafraichirElements"}},
        {"ORVI_DROIT_PREFERENCE", {"UtilPreferences rafraichirElements"}},
        {"orvi_droit_login", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        const qsizetype from = app->journal().size();
        app->mettreAJourLesAutresModules(c.table);
        EXPECT_EQ(journalSince(from), c.sent) << c.table;
    }
}

TEST_F(Running, ChangeReportsBecomeAuditRows)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    app->repercuterMouchard(QString("42"), "ORVI_DROIT_LOGIN", "AJOUTER");
    app->repercuterMouchard(QString("LMD"), "ORVI_DROIT_PREFERENCE", "MODIFIER");
    // Another poster with the same five entries is audited the same way.
    int other = 0;
    foundation::NotificationCenter::defaultCenter().postNotificationName("avertirMouchard", &other,
                                                                         {{"Qui", 7},
                                                                          {"Application", "AUTRE"},
                                                                          {"Operation", "SUPPRIMER"},
                                                                          {"Table", "ORVI_DROIT_LOGIN"},
                                                                          {"Enregistrement", "43"}});
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    QSqlQuery q(QSqlDatabase::database("fixture-" + inst.bundle.path()));
    ASSERT_TRUE(q.exec("SELECT DLOG_KEY, DMOU_APPLICATION, DMOU_OPERATION, DMOU_TABLE, DMOU_ENREGISTREMENT, DMOU_QUAND "
                       "FROM ORVI_DROIT_MOUCHARD ORDER BY DMOU_KEY"));
    const QList<QStringList> expected{{"0", "DEVADA", "AJOUTER", "ORVI_DROIT_LOGIN", "42"},
                                      {"0", "DEVADA", "MODIFIER", "ORVI_DROIT_PREFERENCE", "LMD"},
                                      {"7", "AUTRE", "SUPPRIMER", "ORVI_DROIT_LOGIN", "43"}};
    for (const QStringList &row : expected) {
        ASSERT_TRUE(q.next());
        for (int i = 0; i < row.size(); ++i)
            EXPECT_EQ(q.value(i).toString(), row[i]);
        const QDateTime when = QDateTime::fromString(q.value(5).toString(), Qt::ISODate);
        EXPECT_TRUE(when >= before && when <= after) << q.value(5).toString().toStdString();
    }
    EXPECT_FALSE(q.next());

    // A refused row: the data bus's panel once, nothing written.
    inst.alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
    app->repercuterMouchard(QString("44"), "ORVI_DROIT_LOGIN", "EFFACER");
    EXPECT_EQ(inst.alerts.presenter.alerts().size(), 1);
    EXPECT_EQ(inst.count("SELECT count(*) FROM ORVI_DROIT_MOUCHARD"), 3);
}

TEST(Startup, PreferencesOpenOnlyOnceIdentified)
{
    Installation inst;
    inst.param("ORVI_DROITS_AUTORISATION", kOsUser);
    Superviseur app;
    ASSERT_TRUE(app.loadMainNib());
    QAction *preferences = app.superWindow()->findChild<QAction *>("actionPreferences");
    preferences->trigger();
    EXPECT_FALSE(app.journal().contains("UtilPreferences afficher"));
    app.finishLaunching();
    preferences->trigger();
    EXPECT_EQ(app.journal().last(), "UtilPreferences afficher");
}

TEST(Startup, LoginTableCheckWhenRun)
{
    const QString os = kOsUser;
    const struct {
        const char *what;
        QStringList logins; // rows of the login table, all valid
        QString message;    // null: accepted
    } cases[] = {
        {"one row: its key is the agent number", {os}, {}},
        {"no row", {"autre"}, "Vous n'etes pas autorise a utiliser l'application.\nContactez le service informatique !"},
        {"two rows", {os, os.toUpper()}, "Vous etes autorise plus d'une fois.\nContactez le service informatique !"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Installation inst;
        inst.param("ORVI_DROITS_AUTORISATION", kOsUser);
        // Rows written before logins were unique whatever their case.
        inst.bundle.exec("DROP INDEX ORVI_DROIT_LOGIN_LOGIN_NOCASE");
        for (const QString &login : c.logins)
            inst.bundle.exec(
                QStringLiteral("INSERT INTO ORVI_DROIT_LOGIN (DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM, DLOG_VALIDE) "
                               "VALUES ('%1', 'NOM', 'Prenom', 'O')")
                    .arg(login));
        const auto app = inst.start();
        if (!c.message.isNull())
            inst.alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "PROBLEME ...");
        app->loadDroits();
        if (c.message.isNull()) {
            EXPECT_EQ(
                app->agent(),
                inst.count(QStringLiteral("SELECT DLOG_KEY FROM ORVI_DROIT_LOGIN WHERE DLOG_LOGIN = '%1'").arg(os)));
            EXPECT_NE(app->agent(), 0);
            EXPECT_TRUE(inst.alerts.presenter.terminations().isEmpty());
        } else {
            ASSERT_EQ(inst.alerts.presenter.alerts().size(), 1);
            EXPECT_EQ(inst.alerts.presenter.alerts()[0].message, c.message);
            EXPECT_EQ(inst.alerts.presenter.terminations(), QList<int>{0});
        }
    }
}

TEST_F(Running, ReduireMiniaturisesTheMainWindow)
{
    menu("actionReduire")->trigger();
    EXPECT_TRUE(app->superWindow()->isMiniaturized());
    app->deminiaturiserApplication();
    EXPECT_FALSE(app->superWindow()->isMiniaturized());
}

} // namespace

// A read that fails inside an event handler (here a view gone from the database) ends with the
// error panel; the waiting title and the wait cursor go, and the program goes on.
TEST_F(Running, AFailedReadInAnEventIsShownAndTheProgramGoesOn)
{
    inst.bundle.exec("DROP VIEW V_ORVI_PERSONNES");
    UtilPersonnes *search = app->fiche1()->personnes();
    inst.alerts.presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
    QTimer::singleShot(0, [&] { search->chercher(nullptr); });
    QCoreApplication::processEvents();
    ASSERT_EQ(inst.alerts.presenter.alerts().size(), 1);
    const QString message = inst.alerts.presenter.alerts().first().message;
    EXPECT_TRUE(message.startsWith("Erreur de la base de données : ")) << message.toStdString();
    EXPECT_TRUE(message.contains("V_ORVI_PERSONNES")) << message.toStdString();
    EXPECT_EQ(app->superWindow()->title(), app->superTitle());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(inst.alerts.presenter.terminations().isEmpty());
    // The program goes on: the next choice of year reaches the screens.
    appkit::ComboBox *combo = app->entete()->annees();
    combo->setCurrentIndex(2);
    emit combo->activated(2);
    EXPECT_EQ(app->anneeReference(), 2007);
}

// Quitting while another desk holds the database's write lock: the closing fails, its panel
// shows, and the program ends (there was no row to lose); a plain refusal keeps it open (above).
TEST_F(Running, QuitEndsAfterThePanelWhenTheDatabaseCannotBeWritten)
{
    QVariantMap connection = app->superAdaptor()->connectionDictionary();
    connection.insert("busyTimeout", 200);
    app->superAdaptor()->setConnectionDictionary(connection);
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other-desk");
    other.setDatabaseName(inst.bundle.databasePath());
    ASSERT_TRUE(other.open());
    ASSERT_TRUE(QSqlQuery(other).exec("BEGIN IMMEDIATE"));
    auto &presenter = inst.alerts.presenter;
    presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ATTENTION");
    presenter.answerNextAlert(appkit::NSAlertDefaultReturn, "ERREUR...");
    app->superWindow()->close();
    ASSERT_EQ(presenter.alerts().size(), 2);
    EXPECT_TRUE(presenter.alerts()[1].message.contains("occupée par un autre poste"))
        << presenter.alerts()[1].message.toStdString();
    EXPECT_EQ(presenter.terminations(), QList<int>{0});
    QSqlQuery(other).exec("ROLLBACK");
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase("other-desk");
}

// Without "APP_ALIAS" in the configuration, audit and client rows name the program itself.
TEST(Startup, RowsNameTheProgramWhenTheConfigurationHasNoAlias)
{
    Installation inst("\"DEFAULT_TITLE\" = \"DEVADA\";\n\"APP_ID\" = \"DEVADA\";\n\"DEFAULT_PREFIXE\" = \"ORVI\";\n");
    inst.param("ORVI_DROITS_AUTORISATION", kOsUser);
    auto app = inst.start();
    app->loadClient();
    app->repercuterMouchard(QString("42"), "ORVI_DROIT_LOGIN", "AJOUTER");
    EXPECT_EQ(inst.bundle.value("SELECT group_concat(DMOU_APPLICATION) FROM ORVI_DROIT_MOUCHARD").toString(), "DEVADA");
    EXPECT_EQ(inst.bundle.value("SELECT group_concat(DLOK_APPLICATION) FROM ORVI_DROIT_LOCK").toString(), "DEVADA");
}
