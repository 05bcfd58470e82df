/*
 * Runs the diploma-assignment screen, where open habilitations of the reference year are matched
 * with valid logins. Nodes chosen in the habilitation tree (UtilArbre) fill the upper basket with
 * open habilitations of their leaves, and logins selected in the login list fill the lower basket.
 * Associating the baskets shows a preview count, asks for confirmation, and then runs one stored
 * procedure with both baskets' keys. Outlets are bound by the constructor, awakeFromNib sets the
 * sort orders, load places the tree and attaches the delegates, and loadNotifications listens for
 * the year change. The fetches share myQualifier and myResult as scratch state.
 */
#include "screens/Fiche2.h"

#include "base/General.h"
#include "base/ZELApplicationOC.h"
#include "databus/DatabaseNames.h"
#include "databus/ZELDataBusOC.h"
#include "platform/appkit/Format.h"
#include "platform/appkit/Graphics.h"
#include "platform/appkit/Matrix.h"
#include "platform/appkit/Presenter.h"
#include "platform/appkit/TableColumn.h"
#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EOModel.h"
#include "services/UtilArbre.h"

#include <QSet>
#include <QVBoxLayout>

#include "ui_Fiche2.h"

APPKIT_REGISTER_NIB(Fiche2)
APPKIT_REGISTER_CLASS(Fiche2)

namespace {

// Name of the notification observed in loadNotifications. When it is posted, the tree is rebuilt,
// the valid logins are fetched again and the upper basket is emptied.
const QString kAnnonceAnnee = QStringLiteral("bySuperviseurToFiche2");
// Alert text shown by associerPaniers when either basket is empty.
const QString kAucuneSelection = QStringLiteral("Il n'y a rien dans la sélection !");

ZELApplicationOC *base() { return ZELApplicationOC::sharedApplicationBase(); }
ZELDataBusOC *bus() { return base()->superDataBus(); }
// Gives an invalid QVariant when General has no shared instance. mettreFeuillesDansPanierDuHaut
// stops on that value.
QVariant anneeReference() { return General::shared() ? General::shared()->anneeReference() : QVariant(); }

// Makes one case-insensitive ascending ordering per key, so the first key decides first and later
// keys only break ties.
eo::EOSortOrderings ordresCroissants(const QStringList &keys)
{
    eo::EOSortOrderings orderings;
    for (const QString &key : keys)
        orderings << eo::EOSortOrdering::sortOrderingWithKey(key, eo::EOCompare::CaseInsensitiveAscending);
    return orderings;
}

// The displayed records' values of `key`, in display order.
QVariantList valeurs(const eo::EODisplayGroup *dg, const QString &key)
{
    QVariantList out;
    for (const eo::EOObject &record : dg->displayedObjects())
        out << record->valueForKey(key);
    return out;
}

// Each key followed by "$", then one more "$".
QString chaine(const QVariantList &keys)
{
    // For example, keys 12 and 7 give "12$7$$", and an empty list gives "$".
    QString text;
    for (const QVariant &key : keys)
        text += appkit::stringWithFormatArgs(QStringLiteral("%@$"), key);
    return text + QLatin1Char('$');
}

// A value as raw SQL text may carry it, quoted by the engine's own rules.
QString litteral(const QVariant &value) { return bus()->dataBusAdaptor()->sqlFactory().quotedLiteral(value); }

} // namespace

// Outlet names are tied to member pointers, which are filled when the interface file loads.
// Selector names are tied to the screen's actions.
Fiche2::Fiche2()
{
    bindOutlet(QStringLiteral("f2SwapView"), &f2SwapView);
    bindOutlet(QStringLiteral("hautView"), &hautView);
    bindOutlet(QStringLiteral("basView"), &basView);
    bindOutlet(QStringLiteral("arbreZone"), &arbreZone);
    bindOutlet(QStringLiteral("ongletMatrix"), &ongletMatrix);
    bindOutlet(QStringLiteral("dipType"), &dipType);
    bindOutlet(QStringLiteral("panierHautEOD"), &panierHautEOD);
    bindOutlet(QStringLiteral("panierBasEOD"), &panierBasEOD);
    bindOutlet(QStringLiteral("loginEOD"), &loginEOD);
    bindOutlet(QStringLiteral("panierHautTBV"), &panierHautTBV);
    bindOutlet(QStringLiteral("panierBasTBV"), &panierBasTBV);
    bindOutlet(QStringLiteral("loginTBV"), &loginTBV);
    bindOutlet(QStringLiteral("toUtilArbre"), &toUtilArbre);
    // Wraps a member-function pointer so that the action name calls that method on this screen
    // with the sender.
    const auto action = [this](const char *selector, void (Fiche2::*method)(QObject *)) {
        bindAction(QString::fromLatin1(selector), [this, method](QObject *sender) { (this->*method)(sender); });
    };
    action("loadOngletBox:", &Fiche2::loadOngletBox);
    action("dipTypeWillChange:", &Fiche2::dipTypeWillChange);
    action("mettreFeuillesDansPanierDuHaut:", &Fiche2::mettreFeuillesDansPanierDuHaut);
    action("retirerFeuillesDuPanierDuHaut:", &Fiche2::retirerFeuillesDuPanierDuHaut);
    action("mettreFeuillesDansPanierDuBas:", &Fiche2::mettreFeuillesDansPanierDuBas);
    action("retirerFeuillesDuPanierDuBas:", &Fiche2::retirerFeuillesDuPanierDuBas);
    action("associerPaniers:", &Fiche2::associerPaniers);
}

// Detaches this screen from the login list and the three tables so none of them calls back into
// the destroyed object. The null checks cover outlets that were never bound.
Fiche2::~Fiche2()
{
    if (loginEOD)
        loginEOD->setDelegate(nullptr);
    for (appkit::TableView *table : {loginTBV, panierHautTBV, panierBasTBV})
        if (table)
            table->setDelegate(nullptr);
}

void Fiche2::awakeFromNib()
{
    // The login list and the lower basket both sort by name, then first name, then login.
    const QStringList parLogin = {QStringLiteral("dlogNom"), QStringLiteral("dlogPrenom"), QStringLiteral("dlogLogin")};
    if (loginEOD)
        loginEOD->setSortOrderings(ordresCroissants(parLogin));
    if (panierBasEOD) {
        panierBasEOD->setSortOrderings(ordresCroissants(parLogin));
        // Neither basket selects its first record after a fetch, so a basket has no selection
        // until the user clicks in it.
        panierBasEOD->setSelectsFirstObjectAfterFetch(false);
    }
    if (panierHautEOD) {
        panierHautEOD->setSortOrderings(ordresCroissants({QStringLiteral("toOrviFormationDiplome.fdomCode"),
                                                          QStringLiteral("toOrviFormationDiplome.fgraCode"),
                                                          QStringLiteral("toOrviFormationDiplome.fdipMention"),
                                                          QStringLiteral("toOrviFormationDiplome.fdipSpecialite"),
                                                          QStringLiteral("toOrviFormationHabilitation.fhabNiveau")}));
        panierHautEOD->setSelectsFirstObjectAfterFetch(false);
    }
}

// Expects every outlet to be bound, because loginEOD, the three tables and ongletMatrix are used
// here without checks.
void Fiche2::load()
{
    TVSetEnabled = true;
    // The tree starts on diploma type 0. dipTypeWillChange compares clicks against this value.
    fdipType = 0;
    appkit::loadNibNamed(QStringLiteral("UtilArbre"), toUtilArbre);
    toUtilArbre->load();
    toUtilArbre->loadNotifications();
    // The tree's view goes into arbreZone. If arbreZone has no layout yet, a vertical one without
    // margins is created first.
    if (arbreZone && toUtilArbre->view()) {
        if (!arbreZone->layout())
            (new QVBoxLayout(arbreZone))->setContentsMargins(0, 0, 0, 0);
        arbreZone->layout()->addWidget(toUtilArbre->view());
        toUtilArbre->view()->show();
    }
    initialiserArbre();
    loginEOD->setDelegate(this);
    for (appkit::TableView *table : {loginTBV, panierHautTBV, panierBasTBV})
        table->setDelegate(this);
    // Selects the first tab and then calls loadOngletBox, so the upper-basket page is shown from
    // the start.
    ongletMatrix->selectCellAtRow(0, 0);
    loadOngletBox(ongletMatrix);
}

void Fiche2::loadNotifications()
{
    m_annonceAnnee = foundation::NotificationCenter::defaultCenter().addObserver(
        [this](const foundation::Notification &n) { executerNotification(n); }, kAnnonceAnnee);
}

// The notification's content is ignored. Any year change resets the tree, the logins and the upper
// basket.
void Fiche2::executerNotification(const foundation::Notification &)
{
    initialiserArbre();
    selectionnerEOD();
    panierHautEOD->setObjectArray({});
}

void Fiche2::initialiserArbre()
{
    toUtilArbre->initialiserArbreGlobal(fdipType);
    toUtilArbre->configurerArbre();
}

void Fiche2::selectionnerEOD()
{
    // Both the table's and the display group's selections are cleared before the new list replaces
    // the old one.
    loginTBV->deselectAll();
    loginEOD->clearSelection();
    // Only logins marked valid ('O') are offered.
    myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(QStringLiteral("dlogValide = 'O'"), {});
    myResult = bus()->fetchEntityName(databus::kOrviDroitLogin, myQualifier, {});
    loginEOD->setObjectArray(myResult);
}

void Fiche2::rafraichirElements()
{
    // Example: row 5 is selected and 3 logins remain. n < row sets row to 3, and n == row then
    // moves it to 2, the last row. With row 1 and 3 logins, row 1 stays selected. An empty list
    // selects nothing.
    int row = qMax(0, loginTBV->selectedRow());
    selectionnerEOD();
    const int n = int(loginEOD->displayedObjects().size());
    if (n < row)
        row = n;
    if (n == row)
        row = row - 1;
    if (n != 0)
        loginTBV->selectRow(row, false);
}

void Fiche2::loadOngletBox(QObject *)
{
    // Column 0 shows the upper-basket page and column 1 the lower-basket page. Any other column
    // leaves page null, which empties the swap view.
    QWidget *page = nullptr;
    switch (ongletMatrix->selectedColumn()) {
    case 0: page = hautView; break;
    case 1: page = basView; break;
    default: break;
    }
    if (f2SwapView->contentView() != page)
        f2SwapView->setContentView(page);
}

void Fiche2::dipTypeWillChange(QObject *)
{
    // A click on the type already shown does not rebuild the tree.
    if (dipType->selectedColumn() == fdipType)
        return;
    fdipType = dipType->selectedColumn();
    initialiserArbre();
}

QString Fiche2::requeteDescendants(const QString &code, const QVariant &annee) const
{
    // Uses Oracle's hierarchical query. START WITH and CONNECT BY PRIOR walk from the chosen code
    // down through every row whose pere is its parent's code. The WHERE clause then keeps only
    // level-3 rows, not marked lmd 'C', for the given year or for no year. Both values go in
    // through litteral, and the year is read as an integer.
    return QStringLiteral(
               "SELECT UNIQUE annee, null, code, droit, key_char, key_int, libelle, lmd, niveau, pere, vocation ")
           + QStringLiteral("FROM ") + databus::kViewHabilitationArbre + QLatin1Char(' ')
           + appkit::stringWithFormatArgs(QStringLiteral("WHERE ((annee is null) or (annee = %@)) "),
                                          litteral(annee.toInt()))
           + QStringLiteral("AND niveau = 3 AND lmd != 'C' ")
           + appkit::stringWithFormatArgs(QStringLiteral("START WITH code = %@ "), litteral(code))
           + QStringLiteral("CONNECT BY PRIOR code = pere ");
}

eo::EOArray Fiche2::habilitationsOuvertes(const QVariantList &fspnKeys, const QVariant &annee)
{
    // An empty key list returns an empty array without querying the database.
    if (fspnKeys.isEmpty())
        return {};
    // A single IN qualifier fetches the open habilitations of the year for every given
    // specialisation key. myQualifier keeps this qualifier afterwards.
    myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(
        QStringLiteral("fspnKey in %@ and fannKey = %@ and toOrviFormationHabilitation.fhabOuvert = 'O'"),
        {QVariant(fspnKeys), annee});
    return bus()->fetchEntityName(databus::kVOrviFormationHabilitation, myQualifier, {});
}

void Fiche2::mettreFeuillesDansPanierDuHaut(QObject *)
{
    // Without a chosen node there is nothing to take.
    const eo::EOObject node = toUtilArbre->selectedRecord();
    const QVariant annee = anneeReference();
    if (!node || !annee.isValid())
        return;
    // The basket keeps what it already holds, and new habilitations are added after it. Presence
    // is judged by object identity, not by key.
    eo::EOArray contenu = panierHautEOD->displayedObjects();
    QSet<const eo::EOEnterpriseObject *> presents;
    for (const eo::EOObject &record : std::as_const(contenu))
        presents.insert(record.get());

    const QList<QVariantMap> rows = bus()->executeSQLQuery(
        requeteDescendants(base()->recupererChaine(node->valueForKey(QStringLiteral("code"))), annee),
        databus::kVOrviHabilitationArbre);
    QVariantList feuilles;
    // keyInt of each row returned by the tree query is the leaf's key passed to
    // habilitationsOuvertes.
    for (const QVariantMap &row : rows)
        feuilles << row.value(QStringLiteral("keyInt"));
    // One query for every leaf instead of one per leaf.
    myResult = habilitationsOuvertes(feuilles, annee);
    // An habilitation that is already in the basket, or that appears twice in the result, is added
    // only once.
    for (const eo::EOObject &habilitation : std::as_const(myResult))
        if (!presents.contains(habilitation.get())) {
            presents.insert(habilitation.get());
            contenu << habilitation;
        }
    panierHautEOD->setObjectArray(contenu);
}

// Removes the selected records from the displayed list by comparing identities. With no selection,
// nothing changes.
void Fiche2::retirerSelection(eo::EODisplayGroup *dg)
{
    const eo::EOArray selection = dg->selectedObjects();
    if (selection.isEmpty())
        return;
    QSet<const eo::EOEnterpriseObject *> retires;
    for (const eo::EOObject &record : selection)
        retires.insert(record.get());
    eo::EOArray contenu;
    for (const eo::EOObject &record : dg->displayedObjects())
        if (!retires.contains(record.get()))
            contenu << record;
    dg->setObjectArray(contenu);
}

void Fiche2::retirerFeuillesDuPanierDuHaut(QObject *) { retirerSelection(panierHautEOD); }

void Fiche2::retirerFeuillesDuPanierDuBas(QObject *) { retirerSelection(panierBasEOD); }

void Fiche2::mettreFeuillesDansPanierDuBas(QObject *)
{
    // Selected logins are appended in selection order, skipping any already in the lower basket.
    eo::EOArray contenu = panierBasEOD->displayedObjects();
    for (const eo::EOObject &login : loginEOD->selectedObjects())
        if (std::none_of(contenu.cbegin(), contenu.cend(), [&](const eo::EOObject &o) { return o == login; }))
            contenu << login;
    panierBasEOD->setObjectArray(contenu);
}

void Fiche2::associerPaniers(QObject *)
{
    // Both baskets must hold at least one record. Otherwise an alert is shown and nothing is
    // written.
    if (panierHautEOD->displayedObjects().isEmpty() || panierBasEOD->displayedObjects().isEmpty()) {
        appkit::NSRunAlertPanel(QStringLiteral("IMPOSSIBLE..."), kAucuneSelection, QStringLiteral("OK"), QString(),
                                QString());
        return;
    }
    if (!confirmerAssociation())
        return;
    // Other modules are told that the diploma-rights table changed, but only after the procedure
    // succeeds and only when General exists.
    if (executerProcedureAssocier() && General::shared())
        General::shared()->mettreAJourLesAutresModules(databus::kTableDroitDiplome);
}

bool Fiche2::confirmerAssociation()
{
    const Apercu apercu = apercuAssociation();
    // "NON" is the default button and "OUI" the alternate one, so only OUI
    // (NSAlertAlternateReturn) confirms. The two counts come from apercuAssociation.
    return appkit::NSRunAlertPanel(QStringLiteral("ASSOCIATION"),
                                   QStringLiteral("Confirmez-vous l'association ?\n\n"
                                                  "Droits à créer : %d\nDroits déjà existants : %d"),
                                   QStringLiteral("NON"), QStringLiteral("OUI"), QString(), apercu.aCreer,
                                   apercu.existants)
           == appkit::NSAlertAlternateReturn;
}

Fiche2::Apercu Fiche2::apercuAssociation()
{
    const QVariantList habilitations = valeurs(panierHautEOD, QStringLiteral("fhabKey"));
    const QVariantList logins = valeurs(panierBasEOD, QStringLiteral("dlogKey"));
    Apercu apercu;
    // Example: 3 habilitations and 2 logins make 6 pairs. If 4 matching rights rows already exist
    // for the year, 2 are reported as rights to create.
    const int paires = int(habilitations.size() * logins.size());
    // If either basket is empty, both counts stay at their defaults and no query is run.
    if (paires == 0)
        return apercu;
    // Names from the model, values through the engine's quoting: the keys are the records'.
    const eo::EOEntity *droits = bus()->dataBusModel()->entityNamed(databus::kOrviDroitDiplome);
    const auto colonne = [droits](const char *key) {
        return droits->attributeNamed(QString::fromLatin1(key))->columnName();
    };
    const auto liste = [](const QVariantList &keys) {
        QStringList literals;
        for (const QVariant &key : keys)
            literals << litteral(key.toInt());
        return literals.join(QStringLiteral(", "));
    };
    // Counts the rights rows of the reference year whose login and habilitation are both among the
    // baskets' keys. Table and column names come from the model entity.
    const QString requete = QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = %3 AND %4 IN (%5) AND %6 IN (%7)")
                                .arg(droits->externalName(), colonne("fannKey"), litteral(anneeReference().toInt()),
                                     colonne("dlogKey"), liste(logins), colonne("fhabKey"), liste(habilitations));
    const QList<QVariantMap> rows = bus()->executeSQLQuery(requete);
    // The count is read from the column named Attribute0, and an empty result counts as 0.
    apercu.existants = rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("Attribute0")).toInt();
    apercu.aCreer = paires - apercu.existants;
    return apercu;
}

bool Fiche2::executerProcedureAssocier()
{
    // Argument names are paired with the values below by position, so both lists must keep the
    // same length and order. In order, the values are the habilitation key string, the login key
    // string, the agent, the application alias and the year.
    myKeysArray = {QStringLiteral("fhabchaine"), QStringLiteral("dlogchaine"), QStringLiteral("dmouqui"),
                   QStringLiteral("dmouapp"), QStringLiteral("fannkey")};
    myObjectsArray = {base()->recupererChaine(traiterPanierHaut()), base()->recupererChaine(traiterPanierBas()),
                      General::shared() ? General::shared()->agent() : 0,
                      General::shared() ? General::shared()->appAlias() : QString(), anneeReference().toInt()};
    QVariantMap arguments;
    for (int i = 0; i < myKeysArray.size(); ++i)
        arguments.insert(myKeysArray[i], myObjectsArray[i]);
    return bus()->executerProcedure(databus::kPLmdTrmntDdiplome, arguments);
}

// Example: habilitation keys 5 and 9 become "5$9$$" before being passed to recupererChaine.
QString Fiche2::traiterPanierHaut() { return chaine(valeurs(panierHautEOD, QStringLiteral("fhabKey"))); }

QString Fiche2::traiterPanierBas() { return chaine(valeurs(panierBasEOD, QStringLiteral("dlogKey"))); }

// Table selections change only while TVSetEnabled is true, which load sets.
bool Fiche2::selectionShouldChangeInTableView(appkit::TableView *) { return TVSetEnabled; }

// Every cell gets the same font. Selected rows draw no background so the selection highlight
// shows, and other rows take the scroll view's background with black text.
void Fiche2::tableViewWillDisplayCell(appkit::TableView *tableView, appkit::Cell *cell, appkit::TableColumn *, int row)
{
    cell->setFont(appkit::fontWithName(QStringLiteral("Helvetica"), 12));
    if (tableView->isRowSelected(row)) {
        cell->setDrawsBackground(false);
        return;
    }
    cell->setDrawsBackground(true);
    cell->setBackgroundColor(tableView->enclosingScrollView()->backgroundColor());
    cell->setTextColor(appkit::blackColor());
}

// Maps each of the three tables to its display group, and any other table to null.
eo::EODisplayGroup *Fiche2::displayGroupOfTable(const appkit::TableView *tableView) const
{
    if (tableView == loginTBV)
        return loginEOD;
    if (tableView == panierHautTBV)
        return panierHautEOD;
    if (tableView == panierBasTBV)
        return panierBasEOD;
    return nullptr;
}

void Fiche2::tableViewColumnDidMove(const foundation::Notification &n)
{
    // Only the table that sent the notification is re-sorted, so its display group is never null
    // here.
    for (appkit::TableView *table : {loginTBV, panierHautTBV, panierBasTBV}) {
        if (n.object != static_cast<const void *>(table))
            continue;
        // The columns' left-to-right order becomes the sort order.
        QStringList keys;
        for (const appkit::TableColumn *column : table->tableColumns())
            keys << column->displayGroupKeyForAspect(QStringLiteral("value"));
        mySort = ordresCroissants(keys);
        eo::EODisplayGroup *dg = displayGroupOfTable(table);
        dg->setSortOrderings(mySort);
        dg->updateDisplayedObjects();
    }
}

void Fiche2::selectionnerUneLigne(appkit::TableView *tableView, eo::EODisplayGroup *dg)
{
    // Single-row selection. When the table has no selected row or the list is empty, the display
    // group is left without a selection.
    dg->clearSelection();
    myIndex = tableView->selectedRow();
    const int count = int(dg->displayedObjects().size());
    if (myIndex == -1 || count == 0)
        return;
    // A row past the end falls back to the first record. For example, row 4 with 3 records selects
    // index 0.
    if (myIndex + 1 > count)
        myIndex = 0;
    dg->setSelectionIndexes({myIndex});
}

void Fiche2::tableViewSelectionDidChange(const foundation::Notification &n)
{
    if (n.object == static_cast<const void *>(panierHautTBV)) {
        // Several rows at once in the upper basket.
        if (!panierHautEOD->selectionIndexes().isEmpty())
            panierHautEOD->setSelectionIndexes(panierHautTBV->selectedRowEnumerator());
    } else if (n.object == static_cast<const void *>(panierBasTBV)) {
        selectionnerUneLigne(panierBasTBV, panierBasEOD);
    } else if (n.object == static_cast<const void *>(loginTBV)) {
        selectionnerUneLigne(loginTBV, loginEOD);
    }
}

void Fiche2::displayGroupDidChangeSelectedObjects(eo::EODisplayGroup *dg)
{
    if (dg != loginEOD)
        return;
    // The table's selected row wins; detached meanwhile so that this does not come back here.
    loginEOD->setDelegate(nullptr);
    // A made-up selection-change notification for loginTBV reuses the login table's path in
    // tableViewSelectionDidChange.
    tableViewSelectionDidChange({appkit::kTableViewSelectionDidChangeNotification, loginTBV, {}});
    loginEOD->setDelegate(this);
}
