#pragma once
// The application object: runs the start-up (database, identification, access list, modules,
// main window), switches the tabs, relays the year, refresh requests and change reports
// between the modules, answers their questions, and ends the program after confirmation.
#include "base/General.h"
#include "platform/foundation/NotificationCenter.h"
#include "toolkit/app/BugFixApplication.h"

#include <QStringList>
#include <functional>
#include <memory>

class UtilAgent;
class UtilMouchard;
class UtilClient;
class UtilPreferences;
class Entete;
class Fiche1;
class Fiche2;
class Fiche3;
class Fiche4;
class UtilReconduction;

namespace appkit {
class Matrix;
class Panel;
class SwapView;
class TextField;
} // namespace appkit

class Superviseur : public BugFixApplication, public General, public appkit::ApplicationDelegate {
    Q_OBJECT
public:
    // The base's initialisation: configuration, time zone, first title.
    Superviseur();
    ~Superviseur() override;

    // Loads the main interface file (main window, identification panel and the nine
    // modules) with the application object as owner. The start-up runs when launching has
    // finished (finishLaunching).
    bool loadMainNib();
    // The program's main loop: the main interface file, the end of launching, the event loop.
    static int NSApplicationMain(int argc, char *argv[]);

    // Registers the start-up sequence for the end of launching.
    void awakeFromNib() override;

    // The start-up sequence.
    void openAdaptor();
    void initIdentification();
    void openIdentification();
    void validerIdentification(QObject *sender);
    void loadUtilitaires();
    void loadConstantes();
    void loadIdentification();
    void loadDroits();
    void loadNibs();
    void loadNotifications();
    void loadEnteteBox();

    void loadOngletBox(QObject *sender);
    void initialiserLesAutresModules(const foundation::Notification &notification);
    void loadPreferences(QObject *sender);
    // Opens the panel "Reconduire les droits" (loaded on first use), with the logins selected
    // in the current screen.
    void loadReconduction(QObject *sender);
    UtilReconduction *utilReconduction() const { return m_reconduction.get(); }
    void loadClient();
    bool applicationShouldTerminate(appkit::Application *sender) override;

    // What the modules ask of the application object.
    void mettreAJourLesAutresModules(const QString &table) override;
    void repercuterMouchard(const QVariant &record, const QString &table, const QString &operation) override;
    void deminiaturiserApplication() override;
    void miniaturiserApplication() override;
    void quitterApplication() override;
    QColor chercherDansCouleurs(const QString &colourKey, const QString &codeKey, const QString &code) override;
    QVariant anneeReference() override;
    QVariantMap parameters() const override;
    QString appAlias() const override;
    QString userName() const override;
    int agent() const override { return localAgent; }
    void rien() override {}

    bool tbvSetEnabled() const { return TBVSetEnabled; }
    // What the application object did and sent to its modules, in order ("openAdaptor",
    // "Fiche1.nib", "Fiche1 load", "Fiche3 rafraichirElements", ...).
    const QStringList &journal() const { return m_journal; }

    // The interface's objects and the modules.
    appkit::Panel *identificationPanel() const { return panneauIdentification; }
    appkit::TextField *loginField() const { return bigLogin; }
    appkit::TextField *passwordField() const { return bigPasswd; }
    appkit::SwapView *headerArea() const { return myView1; }
    appkit::SwapView *tabArea() const { return myView2; }
    appkit::Matrix *tabs() const { return ongletMatrix; }
    appkit::TextField *tabTitle() const { return txtTitre; }
    UtilAgent *utilAgent() const { return toUtilAgent; }
    UtilMouchard *utilMouchard() const { return toUtilMouchard; }
    UtilClient *utilClient() const { return toUtilClient; }
    UtilPreferences *utilPreferences() const { return toUtilPreferences; }
    Entete *entete() const { return toEntete; }
    Fiche1 *fiche1() const { return toFiche1; }
    Fiche2 *fiche2() const { return toFiche2; }
    Fiche3 *fiche3() const { return toFiche3; }
    Fiche4 *fiche4() const { return toFiche4; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connecterMenus();
    // Ends the program without confirmation (a refused or absent identification).
    void arreter();
    void note(const QString &what) { m_journal << what; }
    // Notes "Module message" in the journal, then sends it.
    void envoyer(const QString &what, const std::function<void()> &send)
    {
        note(what);
        send();
    }

    appkit::Panel *panneauIdentification = nullptr;
    appkit::SwapView *myView1 = nullptr;
    appkit::SwapView *myView2 = nullptr;
    appkit::Matrix *ongletMatrix = nullptr;
    appkit::TextField *bigLogin = nullptr;
    appkit::TextField *bigPasswd = nullptr;
    appkit::TextField *txtTitre = nullptr;
    appkit::TextField *txtTitre1 = nullptr;
    appkit::TextField *txtTitre2 = nullptr;
    appkit::TextField *txtTitre3 = nullptr;
    appkit::TextField *txtTitre4 = nullptr;
    UtilAgent *toUtilAgent = nullptr;
    UtilMouchard *toUtilMouchard = nullptr;
    UtilClient *toUtilClient = nullptr;
    UtilPreferences *toUtilPreferences = nullptr;
    Entete *toEntete = nullptr;
    Fiche1 *toFiche1 = nullptr;
    Fiche2 *toFiche2 = nullptr;
    Fiche3 *toFiche3 = nullptr;
    Fiche4 *toFiche4 = nullptr;
    std::unique_ptr<UtilReconduction> m_reconduction;
    QString localUser;
    bool TBVSetEnabled = false;
    int localAgent = 0;

    QStringList m_journal;
    foundation::ObserverToken m_launching;
    foundation::ObserverToken m_yearChanges;
    bool m_arrete = false;
    bool m_awake = false;
};
