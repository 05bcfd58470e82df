/*
 * Runs the person search window. chercher turns the typed text into a surname-prefix condition and
 * gives personneEOD a paged fetch of kVOrviPersonnes, whose display-group signals keep
 * compteLabel's count current as pages arrive. A double click on the table reaches fermerWindow,
 * which copies the selected row's surname, first name and login into the owner's fields and posts
 * kPersonneIsSelected. awakeFromNib wires the table, the sort and the signals, and the destructor
 * undoes the delegate and the connections.
 */
#include "services/UtilPersonnes.h"

#include "base/ZELApplicationOC.h"
#include "databus/DatabaseNames.h"
#include "platform/foundation/StringFormat.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/eo/EOPagedFetch.h"
#include "platform/foundation/NotificationCenter.h"
#include "toolkit/WaitCursor.h"

#include "ui_UtilPersonnes.h"

#include <QLabel>
#include <QLocale>

APPKIT_REGISTER_NIB(UtilPersonnes)
APPKIT_REGISTER_CLASS(UtilPersonnes)

namespace {

const QString kNomUsuel = QStringLiteral("nomUsuel");
const QString kPrenom = QStringLiteral("prenom");
const QString kCptLogin = QStringLiteral("cptLogin");
const QString kPersId = QStringLiteral("persId");

// Groups digits the French way, with a space-like separator between 12 and 345 for 12345, whatever
// the system locale.
QString nombre(qsizetype n) { return QLocale(QLocale::French).toString(qlonglong(n)); }

} // namespace

UtilPersonnes::UtilPersonnes()
{
    bindOutlet(QStringLiteral("personneEOD"), &personneEOD);
    bindOutlet(QStringLiteral("persNom"), &persNom);
    bindOutlet(QStringLiteral("persPrenom"), &persPrenom);
    bindOutlet(QStringLiteral("persLogin"), &persLogin);
    bindOutlet(QStringLiteral("compteLabel"), &compteLabel);
    bindAction(QStringLiteral("ouvrirWindow:"), [this](QObject *sender) { ouvrirWindow(sender); });
}

UtilPersonnes::~UtilPersonnes()
{
    // The table outlives this object by a little: it must not ask it for looks any more.
    if (m_tbv)
        m_tbv->setDelegate(nullptr);
    // Removes the two connections made in awakeFromNib, whose lambdas capture this.
    if (personneEOD && compteLabel)
        QObject::disconnect(personneEOD, nullptr, compteLabel, nullptr);
}

void UtilPersonnes::awakeFromNib()
{
    if (m_tbv) {
        m_tbv->setTarget(this);
        m_tbv->setDoubleAction(QStringLiteral("fermerWindow:"));
        m_tbv->setDelegate(this);
    }
    mySort = {eo::EOSortOrdering::sortOrderingWithKey(kNomUsuel, eo::EOCompare::CaseInsensitiveAscending),
              eo::EOSortOrdering::sortOrderingWithKey(kPrenom, eo::EOCompare::CaseInsensitiveAscending)};
    if (personneEOD) {
        personneEOD->setSortOrderings(mySort);
        // The count follows the pages as they come.
        if (compteLabel) {
            // Both whole replacements and appended pages update the count. With compteLabel as
            // context, Qt drops the connections when the label is destroyed.
            QObject::connect(personneEOD, &eo::EODisplayGroup::displayedObjectsChanged, compteLabel,
                             [this] { afficherCompte(); });
            QObject::connect(personneEOD, &eo::EODisplayGroup::displayedObjectsAppended, compteLabel,
                             [this] { afficherCompte(); });
        }
    }
}

void UtilPersonnes::ouvrirWindow(QObject *)
{
    // Only brings the window forward; the list from the last search stays.
    if (m_window)
        m_window->makeKeyAndOrderFront();
}

// Example: typed "dup" gives nomUsuel like "DUP*", and empty text gives "*", every surname.
eo::EOQualifierPtr UtilPersonnes::qualifierPourCritere(const QString &typed)
{
    // The typed text in capitals and "*": the surnames that begin with it. A "*" or "?" typed
    // keeps its meaning in the pattern; the adaptor makes every other character literal.
    return eo::EOQualifier::qualifierWithQualifierFormat(
        QStringLiteral("nomUsuel like %@"), {foundation::stringWithFormatArgs(QStringLiteral("%@*"), typed.toUpper())});
}

eo::EOSortOrderings UtilPersonnes::ordreDeLecture() const
{
    eo::EOSortOrderings order = mySort;
    // persId comes last so that rows equal on surname and first name still have one fixed order,
    // keeping a person's rows together across pages.
    order.append(eo::EOSortOrdering::sortOrderingWithKey(kPersId, eo::EOCompare::Ascending));
    return order;
}

void UtilPersonnes::chercher(QObject *)
{
    StartWaitCursor();
    // A missing field reads as empty text, which searches every surname.
    myQualifier = qualifierPourCritere(m_field ? m_field->stringValue() : QString());
    // Without a display group the condition is still kept, but nothing is read.
    if (personneEOD)
        lirePremierePage();
    StopWaitCursor();
}

// The first page of the persons of the condition, with the waiting message in the main window's
// title while it is read; the display group reads the others.
void UtilPersonnes::lirePremierePage()
{
    ZELApplicationOC *app = ZELApplicationOC::sharedApplicationBase();
    // The title shows the entity and the condition only while setPagedFetch runs, then gets
    // superTitle back.
    app->setMainWindowTitle(foundation::stringWithFormatArgs(QStringLiteral("Veuillez Patienter, RECHERCHE : %@ -> %@"),
                                                             databus::kVOrviPersonnes, myQualifier->description()));
    personneEOD->setPagedFetch(std::make_shared<eo::EOPagedFetch>(
        eo::EOFetchSpecification(databus::kVOrviPersonnes, myQualifier, ordreDeLecture())));
    app->setMainWindowTitle(app->superTitle());
}

const eo::EOArray &UtilPersonnes::lastResult() const
{
    // A static empty array keeps the returned reference valid when there is no display group.
    static const eo::EOArray none;
    return personneEOD ? personneEOD->allObjects() : none;
}

QString UtilPersonnes::texteDuCompte() const
{
    // Empty before any search, so the label stays blank until the first chercher.
    if (!personneEOD || !myQualifier)
        return {};
    const qsizetype n = personneEOD->displayedObjects().size();
    // Examples: 250 rows with more to read give "Au moins 250 personnes (lecture en cours…)". Once
    // reading is complete, 0 gives "Aucune personne", 1 gives "1 personne" and 1234 gives "1 234
    // personnes".
    if (personneEOD->canFetchMore())
        return QStringLiteral("Au moins %1 personnes (lecture en cours…)").arg(nombre(n));
    if (n == 0)
        return QStringLiteral("Aucune personne");
    return n == 1 ? QStringLiteral("1 personne") : QStringLiteral("%1 personnes").arg(nombre(n));
}

void UtilPersonnes::afficherCompte()
{
    if (compteLabel)
        compteLabel->setText(texteDuCompte());
}

void UtilPersonnes::fermerWindow(QObject *)
{
    if (!personneEOD || !m_tbv)
        return;
    const QList<int> rows = m_tbv->selectedRowEnumerator();
    // No selection falls back on row 0.
    const int row = rows.isEmpty() ? 0 : rows.first();
    // An empty list has no person to choose.
    if (row >= personneEOD->displayedObjects().size())
        return;
    // Fields the owner did not set are skipped; the notification is posted anyway.
    if (persNom)
        persNom->setStringValue(personneEOD->valueForObjectAtIndex(row, kNomUsuel).toString());
    if (persPrenom)
        persPrenom->setStringValue(personneEOD->valueForObjectAtIndex(row, kPrenom).toString());
    if (persLogin)
        persLogin->setStringValue(personneEOD->valueForObjectAtIndex(row, kCptLogin).toString());
    // The notification carries this object and no user info.
    foundation::NotificationCenter::defaultCenter().postNotificationName(kPersonneIsSelected, this);
}

void UtilPersonnes::tableViewWillDisplayCell(appkit::TableView *tableView, appkit::Cell *cell, appkit::TableColumn *,
                                             int row)
{
    // The selected row keeps the table's highlight; the others take the table's background.
    if (tableView->isRowSelected(row)) {
        // Both branches set drawsBackground, so a cell's look depends only on whether its row is
        // selected now.
        cell->setDrawsBackground(false);
    } else {
        cell->setBackgroundColor(tableView->enclosingScrollView()->backgroundColor());
        cell->setDrawsBackground(true);
    }
}
