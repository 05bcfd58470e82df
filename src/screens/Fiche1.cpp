/*
 * Runs the login-management screen. The display group oconstEOD shows the OrviDroitLogin records
 * in a table, and the selected record is copied into the login, surname, first-name and validity
 * fields. The add, modify and delete actions call stored procedures through the data bus. Setup
 * goes constructor, awakeFromNib, load, then loadNotifications, after which a person chosen in the
 * UtilPersonnes sub-screen triggers an add. Either the confirmation step or a successful add sets
 * myPrimaryKey, which the procedures and the change report read.
 */
#include "screens/Fiche1.h"

#include "base/General.h"
#include "base/ZELApplicationOC.h"
#include "databus/DatabaseNames.h"
#include "databus/ZELDataBusOC.h"
#include "platform/appkit/ComboBox.h"
#include "platform/foundation/StringFormat.h"
#include "platform/appkit/Graphics.h"
#include "platform/appkit/Presenter.h"
#include "platform/appkit/TableColumn.h"
#include "platform/appkit/TextField.h"
#include "services/UtilPersonnes.h"

#include "ui_Fiche1.h"

APPKIT_REGISTER_NIB(Fiche1)
APPKIT_REGISTER_CLASS(Fiche1)

namespace {

// Attribute keys of a login record, used by the sorting, the bold rendering and the copy of the
// selection into the fields.
const QString kDlogKey = QStringLiteral("dlogKey");
const QString kDlogLogin = QStringLiteral("dlogLogin");
const QString kDlogNom = QStringLiteral("dlogNom");
const QString kDlogPrenom = QStringLiteral("dlogPrenom");
const QString kDlogValide = QStringLiteral("dlogValide");
const QString kSeparateur = QStringLiteral(" ---> ");

ZELApplicationOC *base() { return ZELApplicationOC::sharedApplicationBase(); }
ZELDataBusOC *bus() { return base()->superDataBus(); }

// Pairs keys and values by position and stops at the shorter list: keys (a, b, c) with values (1,
// 2) give {a: 1, b: 2}.
QVariantMap dictionnaire(const QStringList &keys, const QVariantList &values)
{
    QVariantMap d;
    for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i)
        d.insert(keys.at(i), values.at(i));
    return d;
}

} // namespace

Fiche1::Fiche1()
{
    bindOutlet(QStringLiteral("oconstEOD"), &oconstEOD);
    bindOutlet(QStringLiteral("oconstTBV"), &oconstTBV);
    bindOutlet(QStringLiteral("oconstTLogin"), &oconstTLogin);
    bindOutlet(QStringLiteral("oconstTNom"), &oconstTNom);
    bindOutlet(QStringLiteral("oconstTPrenom"), &oconstTPrenom);
    bindOutlet(QStringLiteral("oconstTValide"), &oconstTValide);
    bindOutlet(QStringLiteral("toUtilPersonnes"), &toUtilPersonnes);
    bindAction(QStringLiteral("ajouterConstante:"), [this](QObject *sender) { ajouterConstante(sender); });
    bindAction(QStringLiteral("modifierConstante:"), [this](QObject *sender) { modifierConstante(sender); });
    bindAction(QStringLiteral("supprimerConstante:"), [this](QObject *sender) { supprimerConstante(sender); });
}

Fiche1::~Fiche1()
{
    // The table and the display group outlive this object by a little.
    if (oconstEOD)
        oconstEOD->setDelegate(nullptr);
    if (m_tableGuard)
        m_tableGuard->setDelegate(nullptr);
}

void Fiche1::awakeFromNib()
{
    m_tableGuard = oconstTBV;
    // The validity is chosen from the list, never typed.
    if (oconstTValide)
        oconstTValide->setEditable(false);
    // Sorts by surname, then first name, then login, all ignoring case, so two rows with the same
    // surname are ordered by first name.
    mySort = {eo::EOSortOrdering::sortOrderingWithKey(kDlogNom, eo::EOCompare::CaseInsensitiveAscending),
              eo::EOSortOrdering::sortOrderingWithKey(kDlogPrenom, eo::EOCompare::CaseInsensitiveAscending),
              eo::EOSortOrdering::sortOrderingWithKey(kDlogLogin, eo::EOCompare::CaseInsensitiveAscending)};
    oconstEOD->setSortOrderings(mySort);
}

void Fiche1::load()
{
    // selectionShouldChangeInTableView answers this flag, so it must be true before the table
    // takes a selection.
    TVSetEnabled = true;
    // The sub-screen is loaded and started here, but its kPersonneIsSelected notification is
    // observed only once loadNotifications runs.
    appkit::loadNibNamed(QStringLiteral("UtilPersonnes"), toUtilPersonnes);
    toUtilPersonnes->load();
    toUtilPersonnes->loadNotifications();
    oconstEOD->setDelegate(this);
    oconstTBV->setDelegate(this);
    initialiserValidite();
    selectionnerEOD();
}

void Fiche1::loadNotifications()
{
    // Listens to kPersonneIsSelected from toUtilPersonnes only. Each such notification runs an add
    // with the fields as they stand.
    m_personneChoisie = foundation::NotificationCenter::defaultCenter().addObserver(
        [this](const foundation::Notification &n) { executerNotification(n); }, kPersonneIsSelected, toUtilPersonnes);
}

void Fiche1::initialiserValidite()
{
    oconstTValide->setUsesDataSource(false);
    oconstTValide->removeAllItems();
    oconstTValide->addItemWithObjectValue(foundation::stringWithFormatArgs(QStringLiteral("%@%@%@"), databus::kOui,
                                                                           kSeparateur, QStringLiteral("Valide")));
    oconstTValide->addItemWithObjectValue(foundation::stringWithFormatArgs(QStringLiteral("%@%@%@"), databus::kNon,
                                                                           kSeparateur, QStringLiteral("Non Valide")));
    oconstTValide->selectItemAtIndex(0);
    oconstTValide->setObjectValue(oconstTValide->objectValueOfSelectedItem());
}

void Fiche1::selectionnerEOD()
{
    // Both selections are cleared before the new fetch, so no stale row or object stays selected.
    oconstTBV->deselectAll();
    oconstEOD->setSelectedObjects({});
    // Key 0 is the application's own login: never listed.
    myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(QStringLiteral("dlogKey > 0"), {});
    // The fetch gets no ordering; sorting is left to the display group's orderings.
    myResult = bus()->fetchEntityName(databus::kOrviDroitLogin, myQualifier, {});
    oconstEOD->setSelectsFirstObjectAfterFetch(true);
    oconstEOD->setObjectArray(myResult);
}

// Reloads the list and keeps the selected row where it can. With row 7 selected and 5 rows after
// the reload, i is clamped to 5 and then to the last row, 4. With nothing selected, row 0 is
// taken; an empty list gets no selection.
void Fiche1::rafraichirElements()
{
    int i = oconstTBV->selectedRow();
    if (i < 0)
        i = 0;
    selectionnerEOD();
    const int n = int(oconstEOD->displayedObjects().size());
    if (n < i)
        i = n;
    if (i == n)
        i = i - 1;
    if (n != 0)
        oconstTBV->selectRow(i, false);
}

bool Fiche1::verifierConstantes()
{
    ZELApplicationOC *app = base();
    // The three fields are checked against their entity attributes in order, and && stops at the
    // first invalid one.
    return app->valeurValide(oconstTNom->stringValue(), QStringLiteral("OrviDroitLogin.dlogNom"))
           && app->valeurValide(oconstTPrenom->stringValue(), QStringLiteral("OrviDroitLogin.dlogPrenom"))
           && app->valeurValide(oconstTLogin->stringValue(), QStringLiteral("OrviDroitLogin.dlogLogin"));
}

void Fiche1::executerNotification(const foundation::Notification &) { ajouterConstante(nullptr); }

// ---- changes --------------------------------------------------------------------------------

void Fiche1::ajouterConstante(QObject *)
{
    // Nothing is sent unless the fields are valid, and nothing is reported unless the procedure
    // succeeds. The new key is read from the procedure's result under "dlogkey", so the report
    // names the created login.
    if (!verifierConstantes())
        return;
    if (!executerProcedureAjouter())
        return;
    myPrimaryKey = bus()->myExecutedProcResult().value(QStringLiteral("dlogkey"));
    signalerChangement(QStringLiteral("AJOUTER"));
}

bool Fiche1::executerProcedureAjouter()
{
    ZELApplicationOC *app = base();
    myKeysArray = {QStringLiteral("dlogkey"), QStringLiteral("dloglogin"), QStringLiteral("dlognom"),
                   QStringLiteral("dlogprenom"), QStringLiteral("dlogvalide")};
    // The key is sent as 0 and the procedure's result supplies the real one. The five values
    // follow the order of myKeysArray, since dictionnaire pairs them by position.
    myObjectsArray = {0, app->recupererChaine(oconstTLogin->stringValue()),
                      app->recupererChaine(oconstTNom->stringValue()),
                      app->recupererChaine(oconstTPrenom->stringValue()), app->recupererValeur(0, oconstTValide)};
    return bus()->executerProcedure(databus::kPLmdInsDlogin, dictionnaire(myKeysArray, myObjectsArray));
}

void Fiche1::modifierConstante(QObject *)
{
    // The confirmation also stores the selected login's key in myPrimaryKey, which the procedure
    // sends.
    if (!confirmerPourSelection(QStringLiteral("MODIFICATION"),
                                QStringLiteral("Confirmez-vous la Modification de  : %@ ?")))
        return;
    if (!executerProcedureModifier())
        return;
    signalerChangement(QStringLiteral("MODIFIER"));
}

// Only the validity changes: the surname, first-name and login fields are not sent.
bool Fiche1::executerProcedureModifier()
{
    myKeysArray = {QStringLiteral("dlogkey"), QStringLiteral("dlogvalide")};
    myObjectsArray = {myPrimaryKey, base()->recupererValeur(0, oconstTValide)};
    return bus()->executerProcedure(databus::kPLmdUpdDlogin, dictionnaire(myKeysArray, myObjectsArray));
}

void Fiche1::supprimerConstante(QObject *)
{
    if (!confirmerPourSelection(QStringLiteral("SUPPRESSION"),
                                QStringLiteral("Confirmez-vous la Suppression de  : %@ ?")))
        return;
    if (!executerProcedureSupprimer())
        return;
    signalerChangement(QStringLiteral("SUPPRIMER"));
}

bool Fiche1::executerProcedureSupprimer()
{
    myKeysArray = {QStringLiteral("dlogkey")};
    myObjectsArray = {myPrimaryKey};
    return bus()->executerProcedure(databus::kPLmdDelDlogin, dictionnaire(myKeysArray, myObjectsArray));
}

bool Fiche1::confirmerPourSelection(const QString &title, const QString &format)
{
    // With no displayed row or no selected object, the action is refused with an alert and nothing
    // is stored.
    if (oconstEOD->displayedObjects().isEmpty() || oconstEOD->selectedObjects().isEmpty()) {
        appkit::NSRunAlertPanel(QStringLiteral("IMPOSSIBLE..."), QStringLiteral("Il n'y a rien dans la sélection !"),
                                QStringLiteral("OK"), QString(), QString());
        return false;
    }
    myPrimaryKey = oconstEOD->selectedObjectValueForKey(kDlogKey);
    myCode = oconstEOD->selectedObjectValueForKey(kDlogLogin).toString();
    // The default button is "NON" and the second is "OUI", and the format's %@ receives the login
    // in myCode. Any answer other than the default one confirms.
    return appkit::NSRunAlertPanel(title, format, QStringLiteral("NON"), QStringLiteral("OUI"), QString(), myCode)
           != appkit::NSAlertDefaultReturn;
}

void Fiche1::signalerChangement(const QString &operation)
{
    General *general = General::shared();
    // Without a shared General object, the change goes unreported.
    if (!general)
        return;
    // The key is written with %@, that is by its description. It is logged with the table and the
    // operation (AJOUTER, MODIFIER or SUPPRIMER) before the other modules are told about that
    // table.
    general->repercuterMouchard(foundation::stringWithFormatArgs(QStringLiteral("%@"), myPrimaryKey),
                                databus::kTableDroitLogin, operation);
    general->mettreAJourLesAutresModules(databus::kTableDroitLogin);
}

// ---- table and display group ------------------------------------------------------------------

bool Fiche1::selectionShouldChangeInTableView(appkit::TableView *) { return TVSetEnabled; }

void Fiche1::tableViewWillDisplayCell(appkit::TableView *tableView, appkit::Cell *cell, appkit::TableColumn *, int row)
{
    // Logins that are not valid stand out in bold.
    const bool nonValide = tableView == oconstTBV && row < oconstEOD->displayedObjects().size()
                           && oconstEOD->valueForObjectAtIndex(row, kDlogValide).toString() == databus::kNon;
    cell->setFont(appkit::fontWithName(nonValide ? QStringLiteral("Helvetica-Bold") : QStringLiteral("Helvetica"), 12));
    // Selected rows draw no background so the table's selection shows; other rows take the scroll
    // view's background and black text.
    if (tableView->isRowSelected(row)) {
        cell->setDrawsBackground(false);
    } else {
        cell->setBackgroundColor(tableView->enclosingScrollView()->backgroundColor());
        cell->setTextColor(appkit::blackColor());
        cell->setDrawsBackground(true);
    }
}

void Fiche1::tableViewColumnDidMove(const foundation::Notification &notification)
{
    auto *tableView = static_cast<appkit::TableView *>(const_cast<void *>(notification.object));
    if (tableView != oconstTBV)
        return;
    // The list is sorted by its columns from left to right.
    eo::EOSortOrderings orderings;
    // Columns dragged into the order login, surname, first name sort by login, then surname, then
    // first name; each key is the one bound to the column's value aspect.
    for (const appkit::TableColumn *column : oconstTBV->tableColumns())
        orderings.append(eo::EOSortOrdering::sortOrderingWithKey(
            column->displayGroupKeyForAspect(QStringLiteral("value")), eo::EOCompare::CaseInsensitiveAscending));
    oconstEOD->setSortOrderings(orderings);
    oconstEOD->updateDisplayedObjects();
}

void Fiche1::tableViewSelectionDidChange(const foundation::Notification &notification)
{
    if (notification.object != static_cast<const void *>(oconstTBV))
        return;
    // The group's selection is cleared first. When the table has no selected row or the list is
    // empty, it stays empty and the fields keep their last contents.
    oconstEOD->setSelectionIndexes({});
    myIndex = oconstTBV->selectedRow();
    const int n = int(oconstEOD->displayedObjects().size());
    if (myIndex == -1 || n == 0)
        return;
    // A row past the displayed objects falls back to the first one.
    if (myIndex + 1 > n)
        myIndex = 0;
    oconstEOD->setSelectionIndexes({myIndex});
    ZELApplicationOC *app = base();
    // The selected login fills the three text fields, and its validity picks the matching item in
    // oconstTValide.
    oconstTLogin->setStringValue(app->recupererChaine(oconstEOD->selectedObjectValueForKey(kDlogLogin)));
    oconstTNom->setStringValue(app->recupererChaine(oconstEOD->selectedObjectValueForKey(kDlogNom)));
    oconstTPrenom->setStringValue(app->recupererChaine(oconstEOD->selectedObjectValueForKey(kDlogPrenom)));
    app->selectionnerValeur(app->recupererChaine(oconstEOD->selectedObjectValueForKey(kDlogValide)), oconstTValide);
}

void Fiche1::displayGroupDidChangeSelectedObjects(eo::EODisplayGroup *displayGroup)
{
    if (displayGroup != oconstEOD)
        return;
    // The handler's own change of the selection must not come back here.
    oconstEOD->setDelegate(nullptr);
    // The notification names oconstTBV as its object, so the check in tableViewSelectionDidChange
    // lets it through.
    tableViewSelectionDidChange(
        foundation::Notification{appkit::kTableViewSelectionDidChangeNotification, oconstTBV, {}});
    oconstEOD->setDelegate(this);
}
