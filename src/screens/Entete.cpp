/*
 * Builds the header's year selector. load clears the combo box, fills it from a fetch of the
 * formation-year entity sorted newest fannDebut first, selects a year, makes itself the combo's
 * delegate and announces the selection. Each later selection change goes through
 * comboBoxSelectionDidChange to sendNotifications, which posts "selectionDidChange" with the year
 * under "Year". anneeReference reads the selected year back as a number.
 */
#include "screens/Entete.h"

#include "base/ZELApplicationOC.h"
#include "databus/DatabaseNames.h"
#include "databus/ZELDataBusOC.h"
#include "platform/eo/EOSortOrdering.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include "ui_Entete.h"

APPKIT_REGISTER_NIB(Entete)

Entete::Entete() { bindOutlet(QStringLiteral("dipAnnee"), &dipAnnee); }

void Entete::awakeFromNib()
{
    // The years are chosen from the list, never typed.
    if (dipAnnee)
        dipAnnee->setEditable(false);
}

void Entete::load()
{
    initialiserAnnee();
    configurerAnnee();
    // The delegate is set only after the list is filled and a year selected, and the first
    // announcement is made explicitly by the next call.
    dipAnnee->setDelegate(this);
    sendNotifications();
}

void Entete::loadNotifications() {}

void Entete::initialiserAnnee()
{
    dipAnnee->setUsesDataSource(false);
    dipAnnee->removeAllItems();
}

void Entete::configurerAnnee()
{
    const eo::EOSortOrderings sort{
        eo::EOSortOrdering::sortOrderingWithKey(QStringLiteral("fannDebut"), eo::EOCompare::CaseInsensitiveDescending)};
    ZELDataBusOC *bus = ZELApplicationOC::sharedApplicationBase()->superDataBus();
    // Only years whose fannKey is above 0 are fetched; the descending sort puts the newest
    // fannDebut at index 0, the fallback selection.
    myResult = bus->fetchEntityName(databus::kOrviFormationAnnee, bus->newCondition(QStringLiteral("fannKey > 0")),
                                    sort);
    // The last year marked current wins; none marked: the newest, listed first.
    int selected = 0;
    for (int i = 0; i < int(myResult.size()); ++i) {
        dipAnnee->insertItemWithObjectValue(myResult.at(i)->valueForKey(QStringLiteral("fannDebut")), i);
        if (myResult.at(i)->valueForKey(QStringLiteral("fannCourante")).toString() == databus::kOui)
            selected = i;
    }
    dipAnnee->selectItemAtIndex(selected);
    // Copies the selected item into the displayed value, so the box shows the chosen year.
    dipAnnee->setObjectValue(dipAnnee->objectValueOfSelectedItem());
}

void Entete::sendNotifications()
{
    // With no year at all there is no selected item: the announcement carries the reference
    // year the modules would read, 0.
    QVariant year = dipAnnee->objectValueOfSelectedItem();
    if (!year.isValid())
        year = anneeReference();
    foundation::NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("selectionDidChange"), this,
                                                                         {{QStringLiteral("Year"), year}});
}

QVariant Entete::anneeReference()
{
    if (!dipAnnee)
        return {};
    if (dipAnnee->numberOfItems() == 0)
        return 0;
    // The selected item's text is cut at its first non-digit, so "2023-2024" gives 2023; a text
    // with no leading number gives 0.
    return foundation::leadingInteger(appkit::ComboBox::textOf(dipAnnee->objectValueOfSelectedItem()));
}

void Entete::comboBoxSelectionDidChange(const foundation::Notification &) { sendNotifications(); }
