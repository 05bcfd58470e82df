/*
 * Owns the main window and runs the program's start-up and end. NSApplicationMain builds the
 * application, refuses unknown arguments, creates the default database when needed, loads the main
 * interface and calls finishLaunching. openAdaptor runs on the did-finish-launching notification
 * that awakeFromNib observes. It checks the database, identifies the user, checks the rights,
 * loads the other interface files and their notifications, and shows the first tab. While running,
 * year changes and table updates are relayed to the Fiche screens, and changes are reported
 * through the avertirMouchard notification. Quitting goes through terminate and
 * applicationShouldTerminate.
 */
#include "app/Superviseur.h"

#include "app/CommandLine.h"
#include "app/DefaultDatabase.h"
#include "app/QuitOnceShown.h"
#include "app/StartupTiming.h"
#include "databus/DatabaseNames.h"
#include "databus/ZELDataBusOC.h"
#include "platform/appkit/Graphics.h"
#include "platform/appkit/Host.h"
#include "platform/appkit/Matrix.h"
#include "platform/appkit/Presenter.h"
#include "platform/appkit/SwapView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Translations.h"
#include "screens/Entete.h"
#include "screens/Fiche1.h"
#include "screens/Fiche2.h"
#include "screens/Fiche3.h"
#include "screens/Fiche4.h"
#include "screens/UtilReconduction.h"
#include "services/UtilAgent.h"
#include "services/UtilClient.h"
#include "services/UtilMouchard.h"
#include "services/UtilPreferences.h"

#include <QAction>
#include <QApplication>
#include <QSessionManager>

#include "ui_MainMenu.h"

APPKIT_REGISTER_NIB(MainMenu)
// The modules the main interface file creates.
APPKIT_REGISTER_CLASS(UtilAgent)
APPKIT_REGISTER_CLASS(UtilMouchard)
APPKIT_REGISTER_CLASS(UtilClient)
APPKIT_REGISTER_CLASS(UtilPreferences)
APPKIT_REGISTER_CLASS(Entete)
APPKIT_REGISTER_CLASS(Fiche1)
APPKIT_REGISTER_CLASS(Fiche2)
APPKIT_REGISTER_CLASS(Fiche3)
APPKIT_REGISTER_CLASS(Fiche4)
APPKIT_REGISTER_CLASS(UtilReconduction)

namespace {
// Main window title while the start-up sequence runs.
const QString kInitialisationTitle = QStringLiteral("Initialisation de l'application des DEVADA - Version L.M.D....");
// Title of the panels that refuse the user.
const QString kProbleme = QStringLiteral("PROBLEME ...");
} // namespace

Superviseur::Superviseur()
{
    // Registered before anything else, so code reaching General::shared() during start-up finds
    // this object. The destructor clears it only if it still points here.
    General::setShared(this);
    // Quitting goes through terminate only, never through the last window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setFont(appkit::systemFontOfSize(12));

    // Each outlet name is bound to the member the loaded interface file fills; loadMainNib fails
    // if any stays unconnected.
    bindOutlet(QStringLiteral("myWindow"), &myWindow);
    bindOutlet(QStringLiteral("panneauIdentification"), &panneauIdentification);
    bindOutlet(QStringLiteral("myView1"), &myView1);
    bindOutlet(QStringLiteral("myView2"), &myView2);
    bindOutlet(QStringLiteral("ongletMatrix"), &ongletMatrix);
    bindOutlet(QStringLiteral("bigLogin"), &bigLogin);
    bindOutlet(QStringLiteral("bigPasswd"), &bigPasswd);
    bindOutlet(QStringLiteral("txtTitre"), &txtTitre);
    bindOutlet(QStringLiteral("txtTitre1"), &txtTitre1);
    bindOutlet(QStringLiteral("txtTitre2"), &txtTitre2);
    bindOutlet(QStringLiteral("txtTitre3"), &txtTitre3);
    bindOutlet(QStringLiteral("txtTitre4"), &txtTitre4);
    bindOutlet(QStringLiteral("toUtilAgent"), &toUtilAgent);
    bindOutlet(QStringLiteral("toUtilMouchard"), &toUtilMouchard);
    bindOutlet(QStringLiteral("toUtilClient"), &toUtilClient);
    bindOutlet(QStringLiteral("toUtilPreferences"), &toUtilPreferences);
    bindOutlet(QStringLiteral("toEntete"), &toEntete);
    bindOutlet(QStringLiteral("toFiche1"), &toFiche1);
    bindOutlet(QStringLiteral("toFiche2"), &toFiche2);
    bindOutlet(QStringLiteral("toFiche3"), &toFiche3);
    bindOutlet(QStringLiteral("toFiche4"), &toFiche4);

    // Actions whose names end with a colon pass their sender on; the others drop it.
    bindAction(QStringLiteral("validerIdentification:"), [this](QObject *s) { validerIdentification(s); });
    bindAction(QStringLiteral("loadOngletBox:"), [this](QObject *s) { loadOngletBox(s); });
    bindAction(QStringLiteral("loadPreferences:"), [this](QObject *s) { loadPreferences(s); });
    bindAction(QStringLiteral("loadReconduction:"), [this](QObject *s) { loadReconduction(s); });
    bindAction(QStringLiteral("miniaturiserApplication"), [this](QObject *) { miniaturiserApplication(); });
    bindAction(QStringLiteral("deminiaturiserApplication"), [this](QObject *) { deminiaturiserApplication(); });
    bindAction(QStringLiteral("quitterApplication"), [this](QObject *) { quitterApplication(); });
    bindAction(QStringLiteral("rien"), [this](QObject *) { rien(); });
    bindAction(QStringLiteral("loadDroits"), [this](QObject *) { loadDroits(); });
    bindAction(QStringLiteral("loadClient"), [this](QObject *) { loadClient(); });

    // The end of the user's session asks like the Quitter menu; a refusal keeps the session.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        // When interaction is not allowed no panel can be shown, so the handler returns and the
        // session goes on ending.
        if (!manager.allowsInteraction())
            return;
        terminate(this);
        manager.release();
        // The cancel is sent whatever the panel answered, after release has given the interaction
        // back to the session manager.
        manager.cancel();
    });
}

// Undoes what the object set on itself, each only when it still points here, so another object
// that took the delegate or the shared slot keeps it.
Superviseur::~Superviseur()
{
    if (myWindow)
        myWindow->removeEventFilter(this);
    if (delegate() == this)
        setDelegate(nullptr);
    if (General::shared() == this)
        General::setShared(nullptr);
}

int Superviseur::NSApplicationMain(int argc, char *argv[])
{
    appkit::EventLoopApplication qapp(argc, argv);
    startuptiming::mark("QApplication");
    // Qt's dialogs and buttons in French; an argument the program does not know ends it.
    foundation::installQtFrenchTranslations();
    // QApplication::arguments() no longer holds Qt's own options such as -platform, so only the
    // program's arguments can be refused.
    if (const std::optional<devada::app::CommandLineAnswer> refused = devada::app::refusal(QApplication::arguments()))
        return devada::app::print(*refused);
    Superviseur app;
    // A failure to create the default database is only logged. The start-up goes on and reports
    // the missing database as it reports any.
    const QString notCreated = devada::app::createDefaultDatabaseIfAbsent();
    if (!notCreated.isEmpty())
        foundation::NSLog(notCreated);
    if (!app.loadMainNib())
        return 1;
    startuptiming::mark("interface");
    // Armed before finishLaunching, so the start-up's alerts are answered too.
    quitonceshown::arm(app.superWindow());
    // The start-up runs before the event loop: a failure there ends the program after its panel.
    try {
        app.finishLaunching();
    } catch (...) {
        // The exception's description fills the %@ of the message.
        appkit::NSRunAlertPanel(QStringLiteral("ERREUR..."), QStringLiteral("%@\nLe programme s'arrête."),
                                QStringLiteral("OK"), QString(), QString(),
                                appkit::describeException(std::current_exception()));
        return 1;
    }
    startuptiming::mark("start-up");
    // In a timing run, the program ends right after the main window's first paint through
    // quitterApplication, without the quit panel.
    startuptiming::endAfterFirstPaint(app.superWindow(), [] { General::shared()->quitterApplication(); });
    return QApplication::exec();
}

bool Superviseur::loadMainNib()
{
    // The main interface counts as loaded only when every outlet bound in the constructor has been
    // filled.
    return appkit::loadNibNamed(QStringLiteral("MainMenu"), this) && unconnectedOutlets().isEmpty();
}

void Superviseur::awakeFromNib()
{
    // The setup runs once, and only after myWindow is connected; any later call does nothing.
    if (m_awake || !myWindow)
        return;
    m_awake = true;
    // The observer's token is kept in m_launching. openAdaptor runs when
    // NSApplicationDidFinishLaunchingNotification is posted.
    m_launching = foundation::NotificationCenter::defaultCenter().addObserver(
        [this](const foundation::Notification &) { openAdaptor(); },
        QStringLiteral("NSApplicationDidFinishLaunchingNotification"));
    // Lets eventFilter turn the main window's close box into a quit request.
    myWindow->installEventFilter(this);
    connecterMenus();
}

// Menu items name their action in the property "action", as controls do.
void Superviseur::connecterMenus()
{
    // Only QActions inside the main window with a non-empty "action" property are connected. Each
    // trigger goes through tryToPerform, with the action as sender.
    for (QAction *action : myWindow->findChildren<QAction *>()) {
        const QString selector = action->property("action").toString();
        if (!selector.isEmpty())
            connect(action, &QAction::triggered, this, [this, selector, action] { tryToPerform(selector, action); });
    }
}

bool Superviseur::eventFilter(QObject *watched, QEvent *event)
{
    // Closing the main window is a request to quit: it asks, and a refusal keeps it open.
    if (watched == myWindow && event->type() == QEvent::Close) {
        // ignore keeps the window open and returning true stops the event; terminate alone decides
        // whether the program ends.
        event->ignore();
        terminate(this);
        return true;
    }
    return BugFixApplication::eventFilter(watched, event);
}

// ---- start-up ---------------------------------------------------------------------------

void Superviseur::openAdaptor()
{
    note(QStringLiteral("openAdaptor"));
    myWindow->center();
    myWindow->setTitle(kInitialisationTitle);
    myWindow->makeKeyAndOrderFront(this);
    // A database that cannot be used has been reported and the end asked for.
    if (!initAccesBase())
        return;
    // initIdentification may open the login panel. arreter sets m_arrete when the user is refused
    // or closes that panel, and each later stage checks it before going on.
    initIdentification();
    if (m_arrete)
        return;
    // Until this flag is set, loadPreferences and loadReconduction do nothing.
    TBVSetEnabled = true;
    // The delegate, whose applicationShouldTerminate asks before quitting, is set only after
    // loadIdentification has accepted the user.
    setDelegate(nullptr);
    loadUtilitaires();
    loadConstantes();
    loadIdentification();
    if (m_arrete)
        return;
    setDelegate(this);
    note(QStringLiteral("delegate"));
    loadNibs();
    loadNotifications();
    note(QStringLiteral("first tab"));
    // The first tab is selected and loadOngletBox called directly, so the first Fiche view is
    // shown without a click.
    ongletMatrix->selectCellAtRow(0, 0);
    loadOngletBox(ongletMatrix);
    loadEnteteBox();
}

void Superviseur::arreter()
{
    // m_arrete stops the remaining stages of openAdaptor and openIdentification. The end then
    // comes with status 0 and no quit panel.
    m_arrete = true;
    endWithoutConfirmation(0);
}

void Superviseur::initIdentification()
{
    // A CAS user name, when there is one, is the identity and no panel is shown. Otherwise the
    // local account name in lower case is used.
    localUser = getCASUserName();
    if (!localUser.isEmpty())
        return;
    const QVariant keva = getStringValue(QStringLiteral("KEVA_USER"), databus::kTableMerisParametres);
    localUser = appkit::NSUserName().toLower();
    const QString value = recupererChaine(keva);
    // Only YES or OUI in KEVA_USER asks for the login panel. Any other value, or none, keeps the
    // local account name as it is.
    if (value == QLatin1String("YES") || value == QLatin1String("OUI"))
        openIdentification();
}

void Superviseur::openIdentification()
{
    note(QStringLiteral("openIdentification"));
    panneauIdentification->center();
    panneauIdentification->makeKeyAndOrderFront(this);
    panneauIdentification->setTitle(superTitle());
    bigLogin->setStringValue(localUser);
    bigPasswd->selectText(this);
    // Closed without validating: the password was never checked, so the program ends.
    if (runModalForWindow(panneauIdentification) != appkit::NSRunStoppedResponse && !m_arrete) {
        panneauIdentification->orderOut(this);
        arreter();
    }
}

void Superviseur::validerIdentification(QObject *)
{
    // The login is lowered, like the local account name, so loadIdentification's lower-case
    // comparison matches it.
    localUser = bigLogin->stringValue().toLower();
    stopModal();
    panneauIdentification->orderOut(this);
    const QVariant answer = ZELApplicationOC::initIdentification(localUser, bigPasswd->stringValue());
    // An answer that is not a map is ignored, and the start-up goes on with the login as typed.
    if (answer.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap identity = answer.toMap();
    // An errno above 0 is a refusal: the number and message are shown, then the program ends.
    if (identity.value(QStringLiteral("errno")).toInt() > 0) {
        appkit::NSRunAlertPanel(QString(), QStringLiteral("ERREUR %@ : %@..."), QStringLiteral("OK"), QString(),
                                QString(), identity.value(QStringLiteral("errno")),
                                identity.value(QStringLiteral("msg")));
        arreter();
    }
}

void Superviseur::loadUtilitaires()
{
    // These four are loaded before the rights are checked. A file that fails to load is only
    // logged, and the sequence goes on.
    const std::pair<QString, appkit::NibOwner *> nibs[] = {{QStringLiteral("UtilAgent"), toUtilAgent},
                                                           {QStringLiteral("UtilMouchard"), toUtilMouchard},
                                                           {QStringLiteral("UtilClient"), toUtilClient},
                                                           {QStringLiteral("UtilPreferences"), toUtilPreferences}};
    for (const auto &[name, owner] : nibs) {
        note(name + QStringLiteral(".nib"));
        if (!appkit::loadNibNamed(name, owner))
            foundation::NSLog(QStringLiteral(">>>>> Interface %1 non chargée").arg(name));
    }
}

void Superviseur::loadConstantes() {}

void Superviseur::loadIdentification()
{
    note(QStringLiteral("loadIdentification"));
    bool allowed = false;
    // Every STRING value of ORVI_DROITS_AUTORISATION is lowered and compared with localUser; one
    // match is enough. No match gives the panel and the end.
    for (const eo::EOObject &record : getValues(QStringLiteral("ORVI_DROITS_AUTORISATION"), QStringLiteral("STRING")))
        if (recupererChaine(record->valueForKey(QStringLiteral("paramValue"))).toLower() == localUser)
            allowed = true;
    if (!allowed) {
        appkit::NSRunAlertPanel(
            kProbleme, QStringLiteral("%@"), QStringLiteral("OK"), QString(), QString(),
            QStringLiteral(
                "Vous ne pouvez pas utiliser l'application des DEVADA.\nContactez le service informatique !"));
        arreter();
    }
}

void Superviseur::loadDroits()
{
    // Two results are refused: no login for the user, or more than one. Any other value stays in
    // localAgent, which names the user in mouchard reports and server connections.
    localAgent = toUtilAgent->verifierAutorisation(localUser);
    QString message;
    if (localAgent == UtilAgent::kAucunLogin)
        message = QStringLiteral(
            "Vous n'etes pas autorise a utiliser l'application.\nContactez le service informatique !");
    else if (localAgent == UtilAgent::kPlusieursLogins)
        message = QStringLiteral("Vous etes autorise plus d'une fois.\nContactez le service informatique !");
    if (!message.isEmpty()) {
        appkit::NSRunAlertPanel(kProbleme, QStringLiteral("%@"), QStringLiteral("OK"), QString(), QString(), message);
        arreter();
    }
}

void Superviseur::loadNibs()
{
    // The screen files are loaded first; each screen's load is then called through envoyer,
    // UtilPreferences first.
    const std::pair<QString, appkit::NibOwner *> nibs[] = {{QStringLiteral("Entete"), toEntete},
                                                           {QStringLiteral("Fiche1"), toFiche1},
                                                           {QStringLiteral("Fiche2"), toFiche2},
                                                           {QStringLiteral("Fiche3"), toFiche3},
                                                           {QStringLiteral("Fiche4"), toFiche4}};
    for (const auto &[name, owner] : nibs) {
        note(name + QStringLiteral(".nib"));
        if (!appkit::loadNibNamed(name, owner))
            foundation::NSLog(QStringLiteral(">>>>> Interface %1 non chargée").arg(name));
    }
    envoyer(QStringLiteral("UtilPreferences load"), [this] { toUtilPreferences->load(); });
    envoyer(QStringLiteral("Fiche1 load"), [this] { toFiche1->load(); });
    envoyer(QStringLiteral("Fiche2 load"), [this] { toFiche2->load(); });
    envoyer(QStringLiteral("Fiche3 load"), [this] { toFiche3->load(); });
    envoyer(QStringLiteral("Fiche4 load"), [this] { toFiche4->load(); });
}

void Superviseur::loadNotifications()
{
    // Every selectionDidChange notification is passed on by initialiserLesAutresModules, for as
    // long as m_yearChanges keeps the observer.
    m_yearChanges = foundation::NotificationCenter::defaultCenter().addObserver(
        [this](const foundation::Notification &n) { initialiserLesAutresModules(n); },
        QStringLiteral("selectionDidChange"));
    envoyer(QStringLiteral("UtilMouchard loadNotifications"), [this] { toUtilMouchard->loadNotifications(); });
    envoyer(QStringLiteral("UtilPreferences loadNotifications"), [this] { toUtilPreferences->loadNotifications(); });
    envoyer(QStringLiteral("Entete loadNotifications"), [this] { toEntete->loadNotifications(); });
    envoyer(QStringLiteral("Fiche1 loadNotifications"), [this] { toFiche1->loadNotifications(); });
    envoyer(QStringLiteral("Fiche2 loadNotifications"), [this] { toFiche2->loadNotifications(); });
    envoyer(QStringLiteral("Fiche3 loadNotifications"), [this] { toFiche3->loadNotifications(); });
    envoyer(QStringLiteral("Fiche4 loadNotifications"), [this] { toFiche4->loadNotifications(); });
}

void Superviseur::loadEnteteBox()
{
    myView1->setContentView(toEntete->view());
    envoyer(QStringLiteral("Entete load"), [this] { toEntete->load(); });
}

// ---- while running ----------------------------------------------------------------------

void Superviseur::loadOngletBox(QObject *)
{
    const int column = ongletMatrix->selectedColumn();
    appkit::TextField *const titles[] = {txtTitre1, txtTitre2, txtTitre3, txtTitre4};
    QWidget *const views[] = {toFiche1->view(), toFiche2->view(), toFiche3->view(), toFiche4->view()};
    // A column outside 0 to 3 empties the tab view instead of indexing past the arrays.
    if (column < 0 || column > 3) {
        myView2->setContentView(nullptr);
        return;
    }
    txtTitre->setStringValue(titles[column]->stringValue());
    // The view is swapped only when it differs, so choosing the tab already shown leaves its view
    // untouched.
    if (myView2->contentView() != views[column])
        myView2->setContentView(views[column]);
}

void Superviseur::initialiserLesAutresModules(const foundation::Notification &notification)
{
    auto &center = foundation::NotificationCenter::defaultCenter();
    // Each change is posted again under four names, one per Fiche, with the original object and
    // userInfo.
    for (const char *name :
         {"bySuperviseurToFiche1", "bySuperviseurToFiche2", "bySuperviseurToFiche3", "bySuperviseurToFiche4"})
        center.postNotificationName(QString::fromLatin1(name), notification.object, notification.userInfo);
}

void Superviseur::mettreAJourLesAutresModules(const QString &table)
{
    const auto fiche1 = [this] { toFiche1->rafraichirElements(); };
    const auto fiche2 = [this] { toFiche2->rafraichirElements(); };
    const auto fiche3 = [this] { toFiche3->rafraichirElements(); };
    const auto fiche4 = [this] { toFiche4->rafraichirElements(); };
    // The changed table picks the screens to refresh: preferences refresh UtilPreferences, logins
    // refresh all four Fiches, diplomas refresh Fiche3 and Fiche4. Any other table refreshes
    // nothing.
    if (table == databus::kTableDroitPreference)
        envoyer(QStringLiteral("UtilPreferences rafraichirElements"),
                [this] { toUtilPreferences->rafraichirElements(); });
    if (table == databus::kTableDroitLogin) {
        envoyer(QStringLiteral("Fiche1 rafraichirElements"), fiche1);
        envoyer(QStringLiteral("Fiche2 rafraichirElements"), fiche2);
        envoyer(QStringLiteral("Fiche3 rafraichirElements"), fiche3);
        envoyer(QStringLiteral("Fiche4 rafraichirElements"), fiche4);
    }
    if (table == databus::kTableDroitDiplome) {
        envoyer(QStringLiteral("Fiche3 rafraichirElements"), fiche3);
        envoyer(QStringLiteral("Fiche4 rafraichirElements"), fiche4);
    }
}

void Superviseur::repercuterMouchard(const QVariant &record, const QString &table, const QString &operation)
{
    // The report gives who (localAgent), from which application alias, the operation, the table
    // and the record, for observers of avertirMouchard.
    const QVariantMap report{{QStringLiteral("Qui"), localAgent},
                             {QStringLiteral("Application"), appAlias()},
                             {QStringLiteral("Operation"), operation},
                             {QStringLiteral("Table"), table},
                             {QStringLiteral("Enregistrement"), record}};
    foundation::NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("avertirMouchard"), this,
                                                                         report);
}

void Superviseur::loadPreferences(QObject *)
{
    if (TBVSetEnabled)
        envoyer(QStringLiteral("UtilPreferences afficher"), [this] { toUtilPreferences->afficher(); });
}

void Superviseur::loadReconduction(QObject *)
{
    if (!TBVSetEnabled)
        return;
    // UtilReconduction is built and its interface loaded on first use, then kept. If loading fails
    // it is dropped, so the next call tries again.
    if (!m_reconduction) {
        m_reconduction = std::make_unique<UtilReconduction>();
        if (!appkit::loadNibNamed(QStringLiteral("UtilReconduction"), m_reconduction.get())) {
            foundation::NSLog(QStringLiteral(">>>>> Interface UtilReconduction non chargée"));
            m_reconduction.reset();
            return;
        }
    }
    // The logins selected in the logins screen or in the rights-by-login screen.
    const int column = ongletMatrix->selectedColumn();
    // Only tabs 0 and 3 contribute logins; any other tab sends an empty string.
    eo::EODisplayGroup *logins = column == 0 ? toFiche1->logins() : column == 3 ? toFiche4->logins() : nullptr;
    QString chaine;
    if (logins)
        for (const eo::EOObject &login : logins->selectedObjects())
            chaine += recupererChaine(login->valueForKey(QStringLiteral("dlogKey"))) + QLatin1Char('$');
    envoyer(QStringLiteral("UtilReconduction afficher"),
            [this, chaine] { m_reconduction->afficher(chaine.isEmpty() ? chaine : chaine + QLatin1Char('$')); });
}

void Superviseur::loadClient()
{
    // A refused server connection ends the program without the quit panel.
    if (!toUtilClient->connectionAuServeur(localAgent, appkit::Host::currentHost().name(), appAlias()))
        quitterApplication();
}

QColor Superviseur::chercherDansCouleurs(const QString &colourKey, const QString &codeKey, const QString &code)
{
    return toUtilPreferences->chercherDansCouleurs(colourKey, codeKey, code);
}

// Gives an invalid QVariant while toEntete is not connected.
QVariant Superviseur::anneeReference() { return toEntete ? toEntete->anneeReference() : QVariant(); }

// Gives an empty map when no parameters dictionary is available.
QVariantMap Superviseur::parameters() const { return parametersDictionary().value_or(QVariantMap()); }

QString Superviseur::userName() const { return localUser; }

QString Superviseur::appAlias() const
{
    const QString alias = recupererChaine(configurationValue(QStringLiteral("APP_ALIAS")));
    // APP_ALIAS from the configuration, or "DEVADA" when it is empty or absent.
    return alias.isEmpty() ? QStringLiteral("DEVADA") : alias;
}

void Superviseur::miniaturiserApplication() { myWindow->miniaturize(this); }

void Superviseur::deminiaturiserApplication() { myWindow->deminiaturize(this); }

// ---- end of the program -----------------------------------------------------------------

bool Superviseur::applicationShouldTerminate(appkit::Application *)
{
    // Only the default button, OUI, lets the quit go ahead; NON keeps the program running.
    if (appkit::NSRunAlertPanel(QStringLiteral("ATTENTION"),
                                QStringLiteral("Etes-vous sur de vouloir quitter l'application ?"),
                                QStringLiteral("OUI"), QStringLiteral("NON"), QString())
        != appkit::NSAlertDefaultReturn)
        return false;
    // A successful disconnection of the client row lets the program end.
    if (toUtilClient->deconnectionDuServeur(localAgent, appkit::Host::currentHost().name(), appAlias()))
        return true;
    // A database that cannot be written or reached keeps nobody: the start-up opened no client
    // row, so the closing had nothing to lose. Any other refusal keeps the program open.
    return !superDataBus()->canWrite();
}

void Superviseur::quitterApplication()
{
    // Ends with status 0 through endWithoutConfirmation, after clearing the delegate. Used for a
    // refused server connection and at the end of a timing run.
    setDelegate(nullptr);
    endWithoutConfirmation(0);
}
