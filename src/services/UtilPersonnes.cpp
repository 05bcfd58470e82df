#include "services/UtilPersonnes.h"

#include "base/ZELApplicationOC.h"
#include "databus/DatabaseNames.h"
#include "databus/ZELDataBusOC.h"
#include "platform/foundation/StringFormat.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/eo/EOEditingContext.h"
#include "platform/foundation/NotificationCenter.h"
#include "toolkit/WaitCursor.h"

#include "ui_UtilPersonnes.h"

APPKIT_REGISTER_NIB(UtilPersonnes)
APPKIT_REGISTER_CLASS(UtilPersonnes)

namespace {

const QString kNomUsuel = QStringLiteral("nomUsuel");
const QString kPrenom = QStringLiteral("prenom");
const QString kCptLogin = QStringLiteral("cptLogin");

// The smallest text greater than every text that begins with `prefix` (empty: none).
QString successeur(QString prefix)
{
    while (!prefix.isEmpty()) {
        const char16_t last = prefix.back().unicode();
        prefix.chop(1);
        if (last < 0xFFFF)
            return prefix + QChar(char16_t(last + 1));
    }
    return prefix;
}

} // namespace

UtilPersonnes::UtilPersonnes()
{
    bindOutlet(QStringLiteral("personneEOD"), &personneEOD);
    bindOutlet(QStringLiteral("persNom"), &persNom);
    bindOutlet(QStringLiteral("persPrenom"), &persPrenom);
    bindOutlet(QStringLiteral("persLogin"), &persLogin);
    bindAction(QStringLiteral("ouvrirWindow:"), [this](QObject *sender) { ouvrirWindow(sender); });
}

UtilPersonnes::~UtilPersonnes()
{
    // The table outlives this object by a little: it must not ask it for looks any more.
    if (m_tbv)
        m_tbv->setDelegate(nullptr);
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
    if (personneEOD)
        personneEOD->setSortOrderings(mySort);
    // Closing the window by its close box forgets the list as its close button does.
    if (m_window)
        QObject::connect(m_window, &appkit::Window::windowWillClose, m_window, [this] { quitterWindow(m_window); });
}

void UtilPersonnes::ouvrirWindow(QObject *)
{
    if (m_window)
        m_window->makeKeyAndOrderFront();
}

eo::EOQualifierPtr UtilPersonnes::qualifierPourCritere(const QString &typed)
{
    const QString upper = typed.toUpper();
    // The common case, written as the qualifier language writes a prefix: the text and "*".
    if (!upper.contains(QLatin1Char('*')) && !upper.contains(QLatin1Char('?')))
        return eo::EOQualifier::qualifierWithQualifierFormat(QStringLiteral("nomUsuel like %@"),
                                                             {foundation::stringWithFormatArgs(QStringLiteral("%@*"), upper)});
    // A typed "*" or "?" would be a wildcard in a like pattern: the surnames that begin with
    // the text are then asked for as a range, where every character stands for itself.
    const QString high = successeur(upper);
    if (high.isEmpty())
        return eo::EOQualifier::qualifierWithQualifierFormat(QStringLiteral("nomUsuel >= %@"), {upper});
    return eo::EOQualifier::qualifierWithQualifierFormat(QStringLiteral("nomUsuel >= %@ and nomUsuel < %@"),
                                                         {upper, high});
}

void UtilPersonnes::chercher(QObject *)
{
    StartWaitCursor();
    myQualifier = qualifierPourCritere(m_field ? m_field->stringValue() : QString());
    auto editingContext = std::make_unique<eo::EOEditingContext>();
    eo::EOArray found = fetchPersonnes(editingContext.get());
    // The data bus put the arrow back once the rows were read; the list is still to be shown.
    StartWaitCursor();
    if (personneEOD)
        personneEOD->setObjectArray(found);
    myResult = std::move(found);
    // The previous search's records go with their editing context.
    m_editingContext = std::move(editingContext);
    StopWaitCursor();
}

// The persons of the condition, read by the data bus into `ec` with the waiting message in
// the main window's title. The database sorts them already (the display group then only
// checks the order).
eo::EOArray UtilPersonnes::fetchPersonnes(eo::EOEditingContext *ec)
{
    ZELApplicationOC *app = ZELApplicationOC::sharedApplicationBase();
    app->setMainWindowTitle(foundation::stringWithFormatArgs(QStringLiteral("Veuillez Patienter, RECHERCHE : %@ -> %@"),
                                                         databus::kVOrviPersonnes, myQualifier->description()));
    eo::EOArray found = app->superDataBus()->fetchArrayWithEOC(ec, databus::kVOrviPersonnes, myQualifier, mySort);
    app->setMainWindowTitle(app->superTitle());
    return found;
}

void UtilPersonnes::fermerWindow(QObject *)
{
    if (!personneEOD || !m_tbv)
        return;
    const QList<int> rows = m_tbv->selectedRowEnumerator();
    const int row = rows.isEmpty() ? 0 : rows.first();
    // An empty list has no person to choose.
    if (row >= personneEOD->displayedObjects().size())
        return;
    if (persNom)
        persNom->setStringValue(personneEOD->valueForObjectAtIndex(row, kNomUsuel).toString());
    if (persPrenom)
        persPrenom->setStringValue(personneEOD->valueForObjectAtIndex(row, kPrenom).toString());
    if (persLogin)
        persLogin->setStringValue(personneEOD->valueForObjectAtIndex(row, kCptLogin).toString());
    foundation::NotificationCenter::defaultCenter().postNotificationName(kPersonneIsSelected, this);
}

void UtilPersonnes::quitterWindow(QObject *sender)
{
    ControleurSaisie::quitterWindow(sender);
    oublierResultat();
}

void UtilPersonnes::oublierResultat()
{
    if (personneEOD)
        personneEOD->setObjectArray({});
    myResult.clear();
    m_editingContext.reset();
}

void UtilPersonnes::tableViewWillDisplayCell(appkit::TableView *tableView, appkit::Cell *cell, appkit::TableColumn *,
                                             int row)
{
    // The selected row keeps the table's highlight; the others take the table's background.
    if (tableView->isRowSelected(row)) {
        cell->setDrawsBackground(false);
    } else {
        cell->setBackgroundColor(tableView->enclosingScrollView()->backgroundColor());
        cell->setDrawsBackground(true);
    }
}
