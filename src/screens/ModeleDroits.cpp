/*
 * Gives both rights screens their shared rights model. It holds nine matrices bound by outlet
 * name, plus references to the screen's list and table pointer fields, which are read only when
 * used. lister and vider refill the list, and positionnerDroits then brings the matrices in line
 * with the selection. A click on a matrix writes that right into every selected record and saves
 * once. A refused save reverts the editing context, warns the user, then lists the stored
 * qualifier again and reselects the earlier records by key. Deletion sends a "$"-separated chain
 * of keys to a database procedure and, on success, asks the other modules to refresh.
 */
#include "screens/ModeleDroits.h"

#include "base/General.h"
#include "base/ZELApplicationOC.h"
#include "databus/DatabaseNames.h"
#include "databus/ZELDataBusOC.h"
#include "platform/appkit/Matrix.h"
#include "platform/appkit/Nib.h"
#include "platform/appkit/Presenter.h"
#include "platform/appkit/TableView.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/eo/EOEditingContext.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

namespace {
// The value stored for tag 0; any other stored value is shown as tag 1.
const QString kValeurAccordee = QStringLiteral("A");
}

// Built once on the first call. The array index is the matrix index used throughout: m_matrices[i]
// belongs to droits()[i].
const std::array<ModeleDroits::Droit, ModeleDroits::kNombreDroits> &ModeleDroits::droits()
{
    // The matrix of the third right is spelt with a capital P, its attribute is not.
    static const std::array<Droit, kNombreDroits> liste = {{
        {QStringLiteral("ddipStatistiques"), QStringLiteral("ddipStatistiques")},
        {QStringLiteral("ddipMaquettes"), QStringLiteral("ddipMaquettes")},
        {QStringLiteral("ddipIPedagogiques"), QStringLiteral("ddipIpedagogiques")},
        {QStringLiteral("ddipGroupes"), QStringLiteral("ddipGroupes")},
        {QStringLiteral("ddipExamens"), QStringLiteral("ddipExamens")},
        {QStringLiteral("ddipEdt"), QStringLiteral("ddipEdt")},
        {QStringLiteral("ddipBilan"), QStringLiteral("ddipBilan")},
        {QStringLiteral("ddipCharges"), QStringLiteral("ddipCharges")},
        {QStringLiteral("ddipComplements"), QStringLiteral("ddipComplements")},
    }};
    return liste;
}

ModeleDroits::ModeleDroits(appkit::NibOwner *ecran, eo::EODisplayGroup *const &liste, appkit::TableView *const &table)
    : m_liste(liste), m_table(table)
{
    for (int i = 0; i < kNombreDroits; ++i)
        ecran->bindOutlet(droits()[size_t(i)].matrice, &m_matrices[size_t(i)]);
    ecran->bindAction(QStringLiteral("droitDidChangeSelection:"),
                      [this](QObject *sender) { droitDidChangeSelection(sender); });
    ecran->bindAction(QStringLiteral("droitsDidDelete:"), [this](QObject *sender) { droitsDidDelete(sender); });
}

void ModeleDroits::preparer(const eo::EOSortOrderings &ordre)
{
    if (m_liste) {
        m_liste->setSortOrderings(ordre);
        m_liste->setSelectsFirstObjectAfterFetch(false);
    }
    for (appkit::Matrix *m : m_matrices)
        if (m) {
            m->setCellSize(QSizeF(38, 20));
            m->setIntercellSpacing(QSizeF(4, 0));
            m->sizeToCells();
        }
}

eo::EOArray ModeleDroits::lister(const eo::EOQualifierPtr &qualifier)
{
    // The qualifier is stored first so that relireApresEchec can list the same records again after
    // a refused save. Unlike preparer, this method does no null check, so call it only once the
    // form has loaded.
    m_qualifier = qualifier;
    m_table->deselectAll();
    m_liste->setSelectionIndexes({});
    // The record's key ends the order, so that records alike in every shown column keep their
    // rows from one reading to the next (a server returns such ties in any order).
    eo::EOSortOrderings ordre = m_liste->sortOrderings();
    // The key is appended to a local copy, so the list's own sort orderings stay without it.
    ordre << eo::EOSortOrdering::sortOrderingWithKey(QStringLiteral("ddipKey"), eo::EOCompare::Ascending);
    const eo::EOArray result = ZELApplicationOC::sharedApplicationBase()->superDataBus()->fetchEntityName(
        databus::kOrviDroitDiplome, qualifier, ordre);
    m_liste->setObjectArray(result);
    positionnerDroits();
    return result;
}

void ModeleDroits::vider()
{
    // With no qualifier kept, a later refused save leaves the emptied list alone rather than
    // reading it again.
    m_qualifier.reset();
    m_table->deselectAll();
    m_liste->setObjectArray({});
    positionnerDroits();
}

void ModeleDroits::suivreTable()
{
    const QList<int> rows = m_table->selectedRowEnumerator();
    // The list's selection is set only when it differs from the table's rows, which avoids a
    // needless selection change on the list.
    if (m_liste->selectionIndexes() != rows)
        m_liste->setSelectionIndexes(rows);
    positionnerDroits();
}

// Example: "A" gives 0; "N" gives 1; a null QVariant converts to an empty string and so also gives
// 1.
int ModeleDroits::recupererTag(const QVariant &valeur) { return valeur.toString() == kValeurAccordee ? 0 : 1; }

appkit::Matrix *ModeleDroits::matrice(const QString &outlet) const
{
    for (int i = 0; i < kNombreDroits; ++i)
        if (droits()[size_t(i)].matrice == outlet)
            return m_matrices[size_t(i)];
    return nullptr;
}

// Matches by address against the bound matrices only; any other sender, or a null slot, gives -1.
int ModeleDroits::indexOfMatrice(const QObject *sender) const
{
    for (int i = 0; i < kNombreDroits; ++i)
        if (m_matrices[size_t(i)] && static_cast<const QObject *>(m_matrices[size_t(i)]) == sender)
            return i;
    return -1;
}

void ModeleDroits::positionnerDroits()
{
    if (!m_liste)
        return;
    const bool aucun = m_liste->selectedObjects().isEmpty();
    for (int i = 0; i < kNombreDroits; ++i) {
        appkit::Matrix *m = m_matrices[size_t(i)];
        if (!m)
            continue;
        if (aucun)
            m->deselectAllCells();
        else
            m->selectCellWithTag(recupererTag(m_liste->selectedObjectValueForKey(droits()[size_t(i)].attribut)));
    }
}

void ModeleDroits::droitDidChangeSelection(QObject *sender)
{
    const int i = indexOfMatrice(sender);
    if (i < 0 || !m_liste)
        return;
    const eo::EOArray selection = m_liste->selectedObjects();
    // selectedCell can be null, for example when the click left no cell selected.
    const appkit::Cell *cell = m_matrices[size_t(i)]->selectedCell();
    if (selection.isEmpty() || !cell) {
        // Nothing to set: the matrices go back to what the list shows.
        positionnerDroits();
        return;
    }
    // The stored code is the clicked cell's title, passed through recupererChaine.
    const QString valeur = ZELApplicationOC::sharedApplicationBase()->recupererChaine(cell->title());
    // Every selected record gets the same value before the single save, so the save writes them
    // together or fails for all of them.
    for (const eo::EOObject &record : selection)
        m_liste->setValue(valeur, record, droits()[size_t(i)].attribut);
    // The table is reloaded only on success; after a failure annulerApresEchec has already
    // reloaded it.
    if (enregistrer() && m_table)
        m_table->reloadData();
}

bool ModeleDroits::enregistrer()
{
    QString message;
    try {
        // Saves the application's shared editing context, so any other pending change in it is
        // saved here too, and a failure reverts it as well.
        ZELApplicationOC::sharedApplicationBase()->superEditingContext()->saveChanges();
        return true;
    } catch (const foundation::Exception &e) {
        message = e.description();
    } catch (const std::exception &e) {
        // Exceptions of other types are not caught here and propagate to the caller.
        message = QString::fromUtf8(e.what());
    }
    annulerApresEchec(message);
    return false;
}

// A save that failed wrote nothing: the records drop this desk's changes and, once the panel
// is closed, are read again, since another desk may have changed or deleted them meanwhile.
void ModeleDroits::annulerApresEchec(const QString &message)
{
    // The revert comes before the reload, so the table shows the stored values rather than the
    // refused ones.
    ZELApplicationOC::sharedApplicationBase()->superEditingContext()->revert();
    if (m_table)
        m_table->reloadData();
    positionnerDroits();
    foundation::NSLog(QStringLiteral("ERREUR... ") + message);
    // The message is passed as the argument of "%@" and not used as the format itself, so a "%"
    // inside it is shown as text.
    appkit::NSRunAlertPanel(QStringLiteral("ERREUR..."), QStringLiteral("%@"), QStringLiteral("OK"), QString(),
                            QString(), message);
    relireApresEchec();
}

// Lists the same records again with the database's current values and selects again those
// that were selected and still exist. When the database cannot be read, the list stays as reverted.
void ModeleDroits::relireApresEchec()
{
    // With no qualifier, which is the case before the first lister or after vider, there is
    // nothing to read again.
    if (!m_qualifier || !m_liste || !m_table)
        return;
    QVariantList selectionnees;
    // The keys are gathered before lister runs, because lister clears the selection.
    for (const eo::EOObject &record : m_liste->selectedObjects())
        selectionnees << record->valueForKey(QStringLiteral("ddipKey"));
    try {
        lister(m_qualifier);
    } catch (const std::exception &e) {
        foundation::NSLog(QStringLiteral("ERREUR... ") + QString::fromUtf8(e.what()));
        return;
    }
    const eo::EOArray affichees = m_liste->displayedObjects();
    for (int r = 0; r < affichees.size(); ++r)
        if (selectionnees.contains(affichees.at(r)->valueForKey(QStringLiteral("ddipKey"))))
            m_table->selectRow(r, true);
    positionnerDroits();
}

void ModeleDroits::droitsDidDelete(QObject *sender)
{
    (void)sender;
    // The same warning is shown for an empty list and for a list with no selection.
    if (!m_liste || m_liste->displayedObjects().isEmpty() || m_liste->selectedObjects().isEmpty()) {
        appkit::NSRunAlertPanel(QStringLiteral("IMPOSSIBLE..."), QStringLiteral("Il n'y a rien dans la sélection !"),
                                QStringLiteral("OK"), QString(), QString());
        return;
    }
    QString chaine;
    for (const eo::EOObject &record : m_liste->selectedObjects())
        chaine += appkit::stringWithFormatArgs(QStringLiteral("%@$"), record->valueForKey(QStringLiteral("ddipKey")));
    if (executerSupprimerDroits(chaine))
        General::shared()->mettreAJourLesAutresModules(databus::kTableDroitDiplome);
}

bool ModeleDroits::executerSupprimerDroits(const QString &chaine)
{
    ZELApplicationOC *app = ZELApplicationOC::sharedApplicationBase();
    General *general = General::shared();
    // Parallel arrays: key i goes with value i. They stay in the members after the call, readable
    // through myKeysArray and myObjectsArray.
    m_keysArray = {QStringLiteral("ddipchaine"), QStringLiteral("dmouqui"), QStringLiteral("dmouapp")};
    m_objectsArray = {app->recupererChaine(chaine), QVariant(general->agent()), general->appAlias()};
    QVariantMap arguments;
    for (int i = 0; i < m_keysArray.size(); ++i)
        arguments.insert(m_keysArray.at(i), m_objectsArray.at(i));
    return app->superDataBus()->executerProcedure(databus::kPLmdDelDdiplome, arguments);
}
