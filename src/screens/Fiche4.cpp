/*
 * Runs the rights-by-login screen. Valid logins are listed, and the row chosen in the login table
 * decides whose rights records for the reference year m_droits lists. The year-change notification
 * fetches the logins again. Whenever the screen moves the login list's selection itself, it
 * detaches as that list's delegate, so its own changes do not call it back. The table and the
 * list's selection are kept in step from both sides. load attaches the delegates and expects all
 * four outlets to be bound.
 */
#include "screens/Fiche4.h"

#include "base/General.h"
#include "base/ZELApplicationOC.h"
#include "databus/DatabaseNames.h"
#include "databus/ZELDataBusOC.h"
#include "screens/Listes.h"

#include "ui_Fiche4.h"

APPKIT_REGISTER_NIB(Fiche4)
APPKIT_REGISTER_CLASS(Fiche4)

namespace {
const QString kBySuperviseur = QStringLiteral("bySuperviseurToFiche4");

eo::EOSortOrdering croissant(const QString &key)
{
    return eo::EOSortOrdering::sortOrderingWithKey(key, eo::EOCompare::CaseInsensitiveAscending);
}
} // namespace

Fiche4::Fiche4() : m_droits(this, droitDiplomeEOD, droitDiplomeTBV)
{
    bindOutlet(QStringLiteral("loginEOD"), &loginEOD);
    bindOutlet(QStringLiteral("droitDiplomeEOD"), &droitDiplomeEOD);
    bindOutlet(QStringLiteral("loginTBV"), &loginTBV);
    bindOutlet(QStringLiteral("droitDiplomeTBV"), &droitDiplomeTBV);
}

Fiche4::~Fiche4()
{
    // Each display group and table is detached only if it still points to this screen.
    for (eo::EODisplayGroup *dg : {loginEOD, droitDiplomeEOD})
        if (dg && dg->delegate() == this)
            dg->setDelegate(nullptr);
    for (appkit::TableView *tv : {loginTBV, droitDiplomeTBV})
        if (tv && tv->delegate() == this)
            tv->setDelegate(nullptr);
}

void Fiche4::awakeFromNib()
{
    myFont = listes::policeDesLignes();
    if (loginEOD)
        loginEOD->setSortOrderings({croissant(QStringLiteral("dlogNom")), croissant(QStringLiteral("dlogPrenom")),
                                    croissant(QStringLiteral("dlogLogin"))});
    const QString diplome = QStringLiteral(
        "toOrviFormationHabilitation.toOrviFormationSpecialisation.toOrviFormationDiplome.");
    // Rights records sort by the diploma's grade, domain, mention and specialisation, then by
    // habilitation level.
    mySort = {croissant(diplome + QStringLiteral("fgraCode")), croissant(diplome + QStringLiteral("fdomCode")),
              croissant(diplome + QStringLiteral("fdipMention")), croissant(diplome + QStringLiteral("fdipSpecialite")),
              croissant(QStringLiteral("toOrviFormationHabilitation.fhabNiveau"))};
    m_droits.preparer(mySort);
}

void Fiche4::load()
{
    TVSetEnabled = true;
    loginEOD->setDelegate(this);
    droitDiplomeEOD->setDelegate(this);
    loginTBV->setDelegate(this);
    droitDiplomeTBV->setDelegate(this);
}

void Fiche4::loadNotifications()
{
    m_anneeObservee = foundation::NotificationCenter::defaultCenter().addObserver(
        [this](const foundation::Notification &n) { executerNotification(n); }, kBySuperviseur);
}

void Fiche4::executerNotification(const foundation::Notification &notification)
{
    if (notification.name == kBySuperviseur)
        selectionnerEOD();
}

void Fiche4::selectionnerEOD()
{
    // Both the table's and the list's selections are cleared before the fetch replaces the list.
    loginTBV->deselectAll();
    loginEOD->setSelectionIndexes({});
    // Logins with a key of 0 or less are offered too: only their validity counts here.
    myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(QStringLiteral("dlogValide = 'O'"), {});
    // The fetch uses the login list's own sort orderings, so records arrive in display order.
    myResult = ZELApplicationOC::sharedApplicationBase()->superDataBus()->fetchEntityName(
        databus::kOrviDroitLogin, myQualifier, loginEOD->sortOrderings());
    loginEOD->setObjectArray(myResult);
}

void Fiche4::selectionnerDroitDiplome(const QVariant &dlogKey)
{
    // General::shared() is used without a check here.
    myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(QStringLiteral("dlogKey = %@ and fannKey = %@"),
                                                                {dlogKey, General::shared()->anneeReference()});
    myResult = m_droits.lister(myQualifier);
}

void Fiche4::rafraichirElements()
{
    // The rights list follows the login row through the table's selection.
    listes::relireEnGardantLaLigne(loginTBV, [this] { selectionnerEOD(); });
}

bool Fiche4::selectionShouldChangeInTableView(appkit::TableView *tableView)
{
    (void)tableView;
    return TVSetEnabled;
}

void Fiche4::tableViewWillDisplayCell(appkit::TableView *tableView, appkit::Cell *cell, appkit::TableColumn *column,
                                      int row)
{
    (void)column;
    listes::dessinerCellule(tableView, cell, row, myFont);
}

void Fiche4::tableViewColumnDidMove(const foundation::Notification &notification)
{
    // Only the table whose column moved is re-sorted by its new column order.
    if (notification.object == loginTBV) {
        loginEOD->setSortOrderings(listes::ordresDesColonnes(loginTBV));
        loginEOD->updateDisplayedObjects();
    } else if (notification.object == droitDiplomeTBV) {
        droitDiplomeEOD->setSortOrderings(listes::ordresDesColonnes(droitDiplomeTBV));
        droitDiplomeEOD->updateDisplayedObjects();
    }
}

void Fiche4::tableViewSelectionDidChange(const foundation::Notification &notification)
{
    if (notification.object == loginTBV)
        suivreLogins();
    // The two checks are independent, and a notification matches at most one table.
    if (notification.object == droitDiplomeTBV)
        m_droits.suivreTable();
}

// The login table's row decides the login whose rights are listed. Our own changes of the
// login list's selection call nothing back.
void Fiche4::suivreLogins()
{
    loginEOD->setDelegate(nullptr);
    loginEOD->setSelectionIndexes({});
    myIndex = loginTBV->selectedRow();
    const int n = int(loginEOD->displayedObjects().size());
    // With no row or no logins, the rights list is emptied so it does not show the previous
    // login's rights.
    if (myIndex == -1 || n == 0) {
        loginEOD->setDelegate(this);
        // No login chosen: no login's rights are shown either.
        m_droits.vider();
        return;
    }
    // A row past the end falls back to the first login. For example, row 7 with 5 logins selects
    // index 0.
    if (myIndex + 1 > n)
        myIndex = 0;
    loginEOD->setSelectionIndexes({myIndex});
    loginEOD->setDelegate(this);
    selectionnerDroitDiplome(loginEOD->selectedObjectValueForKey(QStringLiteral("dlogKey")));
}

// The login list's selection changed without the table (the first login selected after a
// fetch): the table shows it at once and the rights follow.
void Fiche4::displayGroupDidChangeSelectedObjects(eo::EODisplayGroup *displayGroup)
{
    if (displayGroup != loginEOD)
        return;
    // The list's indexes are sorted before they are compared with the table's selected rows. If
    // they match, the table already shows this selection.
    QList<int> wanted = loginEOD->selectionIndexes();
    std::sort(wanted.begin(), wanted.end());
    if (wanted == loginTBV->selectedRowEnumerator())
        return; // the table made the change and tells us itself
    // Detached so that the table's resynchronisation and suivreLogins do not call back into this
    // method while it is running.
    loginEOD->setDelegate(nullptr);
    loginTBV->synchronizeSelectionWithDisplayGroup();
    tableViewSelectionDidChange(
        foundation::Notification{appkit::kTableViewSelectionDidChangeNotification, loginTBV, {}});
    loginEOD->setDelegate(this);
}
