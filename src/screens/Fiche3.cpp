/*
 * Runs the rights-by-diploma screen. The habilitation tree for the chosen diploma type decides
 * which specialisation's rights records, for the reference year, are listed. Listing, the rights
 * matrices and deletion are handled by m_droits (ModeleDroits), which this screen prepares with
 * its sort order and calls with a qualifier. The tree reports a chosen node through
 * kArbreDidChange with a "Key" in userInfo, and a year change resets the tree and empties the
 * list. load must run before loadNotifications, because the tree observer is registered for the
 * toUtilArbre that load fills.
 */
#include "screens/Fiche3.h"

#include "base/General.h"
#include "platform/appkit/Matrix.h"
#include "screens/Listes.h"
#include "services/UtilArbre.h"

#include <QLayout>

#include "ui_Fiche3.h"

APPKIT_REGISTER_NIB(Fiche3)
APPKIT_REGISTER_CLASS(Fiche3)

namespace {
const QString kBySuperviseur = QStringLiteral("bySuperviseurToFiche3");

eo::EOSortOrdering croissant(const QString &key)
{
    return eo::EOSortOrdering::sortOrderingWithKey(key, eo::EOCompare::CaseInsensitiveAscending);
}
} // namespace

Fiche3::Fiche3() : m_droits(this, droitLoginEOD, droitLoginTBV)
{
    bindOutlet(QStringLiteral("droitLoginEOD"), &droitLoginEOD);
    bindOutlet(QStringLiteral("droitLoginTBV"), &droitLoginTBV);
    bindOutlet(QStringLiteral("dipType"), &dipType);
    bindOutlet(QStringLiteral("toUtilArbre"), &toUtilArbre);
    bindOutlet(QStringLiteral("arbreZone"), &arbreZone);
    bindAction(QStringLiteral("dipTypeWillChange:"), [this](QObject *sender) { dipTypeWillChange(sender); });
}

Fiche3::~Fiche3()
{
    // The delegate is cleared only if it is still this screen, so a delegate set by someone else
    // is left alone.
    if (droitLoginEOD && droitLoginEOD->delegate() == this)
        droitLoginEOD->setDelegate(nullptr);
    if (droitLoginTBV && droitLoginTBV->delegate() == this)
        droitLoginTBV->setDelegate(nullptr);
}

void Fiche3::awakeFromNib()
{
    myFont = listes::policeDesLignes();
    // Rights records sort by login name, first name and login, then by habilitation level.
    mySort = {croissant(QStringLiteral("toOrviDroitLogin.dlogNom")),
              croissant(QStringLiteral("toOrviDroitLogin.dlogPrenom")),
              croissant(QStringLiteral("toOrviDroitLogin.dlogLogin")),
              croissant(QStringLiteral("toOrviFormationHabilitation.fhabNiveau"))};
    m_droits.preparer(mySort);
    if (dipType) {
        // Each type button is 170 by 22, and the matrix is resized to fit its cells.
        dipType->setCellSize(QSizeF(170, 22));
        dipType->sizeToCells();
    }
}

void Fiche3::load()
{
    TVSetEnabled = true;
    fdipType = 0;
    // The first column is selected to match fdipType 0.
    dipType->selectCellAtRow(0, 0);
    appkit::loadNibNamed(QStringLiteral("UtilArbre"), toUtilArbre);
    toUtilArbre->load();
    toUtilArbre->loadNotifications();
    // The tree's view takes its place in this screen's view.
    if (QWidget *arbreView = toUtilArbre->view()) {
        // arbreZone's layout is used without a check, so the interface file must give it one.
        arbreZone->layout()->addWidget(arbreView);
        arbreView->show();
    }
    initialiserArbre();
    droitLoginEOD->setDelegate(this);
    droitLoginTBV->setDelegate(this);
}

void Fiche3::loadNotifications()
{
    foundation::NotificationCenter &centre = foundation::NotificationCenter::defaultCenter();
    const auto handler = [this](const foundation::Notification &n) { executerNotification(n); };
    m_anneeObservee = centre.addObserver(handler, kBySuperviseur);
    // Tree changes are observed only when toUtilArbre posts them.
    m_arbreObserve = centre.addObserver(handler, UtilArbre::kArbreDidChange, toUtilArbre);
}

void Fiche3::initialiserArbre()
{
    toUtilArbre->initialiserArbreGlobal(fdipType);
    toUtilArbre->configurerArbre();
}

void Fiche3::executerNotification(const foundation::Notification &notification)
{
    if (notification.name == kBySuperviseur)
        selectionnerEOD();
    else if (notification.name == UtilArbre::kArbreDidChange)
        selectionnerDroitLogin(notification.userInfo.value(QStringLiteral("Key")));
}

void Fiche3::selectionnerEOD()
{
    myPrimaryKey = 0;
    initialiserArbre();
    selectionnerDroitLogin(0);
}

void Fiche3::selectionnerDroitLogin(const QVariant &key)
{
    // A value that is not a number reads as 0, which also counts as no leaf chosen.
    myPrimaryKey = key.toInt();
    // No leaf chosen: nothing to list, nothing to ask the database.
    if (myPrimaryKey.toInt() == 0) {
        m_droits.vider();
        myResult.clear();
        return;
    }
    // General::shared() is used without a check here.
    myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(
        QStringLiteral("toOrviFormationHabilitation.fspnKey = %@ and fannKey = %@"),
        {myPrimaryKey, General::shared()->anneeReference()});
    myResult = m_droits.lister(myQualifier);
}

void Fiche3::rafraichirElements()
{
    // The lambda re-reads the current specialisation, and the helper then restores the table row.
    listes::relireEnGardantLaLigne(droitLoginTBV, [this] { selectionnerDroitLogin(myPrimaryKey); });
}

void Fiche3::dipTypeWillChange(QObject *sender)
{
    (void)sender;
    const int type = dipType->selectedColumn();
    if (type == fdipType)
        return;
    fdipType = type;
    // The previous leaf belongs to the old tree, so the key and the list are reset along with it.
    myPrimaryKey = 0;
    initialiserArbre();
    selectionnerDroitLogin(0);
}

bool Fiche3::selectionShouldChangeInTableView(appkit::TableView *tableView)
{
    (void)tableView;
    return TVSetEnabled;
}

void Fiche3::tableViewWillDisplayCell(appkit::TableView *tableView, appkit::Cell *cell, appkit::TableColumn *column,
                                      int row)
{
    (void)column;
    listes::dessinerCellule(tableView, cell, row, myFont);
}

void Fiche3::tableViewColumnDidMove(const foundation::Notification &notification)
{
    if (notification.object != droitLoginTBV)
        return;
    droitLoginEOD->setSortOrderings(listes::ordresDesColonnes(droitLoginTBV));
    droitLoginEOD->updateDisplayedObjects();
}

void Fiche3::tableViewSelectionDidChange(const foundation::Notification &notification)
{
    if (notification.object == droitLoginTBV)
        m_droits.suivreTable();
}
