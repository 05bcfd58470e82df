/*
 * Keeps the user's colour for each vocation. The agent's row of kOrviDroitPreference holds two
 * parallel lists joined by "<", in fvocCodes and fvocCouleurs, and each colour is three components
 * joined by "+". chercherDansCouleurs reads the first displayed row of oconstEOD, which
 * selectionnerEOD fills. On the panel, picking a vocation in vocationCB shows its colour in
 * vocationCW. The save actions store a colour through kPLmdUpdDpreference after confirmation, then
 * report to the audit trail and to the other modules.
 */
#include "services/UtilPreferences.h"

#include "base/General.h"
#include "base/ZELApplicationOC.h"
#include "databus/DatabaseNames.h"
#include "databus/ZELDataBusOC.h"
#include "platform/appkit/ColorWell.h"
#include "platform/appkit/Graphics.h"
#include "platform/appkit/Presenter.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/foundation/Value.h"

#include "ui_UtilPreferences.h"

APPKIT_REGISTER_NIB(UtilPreferences)
APPKIT_REGISTER_CLASS(UtilPreferences)

namespace {

const QString kCouleurs = QStringLiteral("fvocCouleurs");
const QString kCodes = QStringLiteral("fvocCodes");
const QString kSeparateurListe = QStringLiteral("<");
const QString kSeparateurComposantes = QStringLiteral("+");

ZELApplicationOC *base() { return ZELApplicationOC::sharedApplicationBase(); }

// Without General the agent is 0, and both the preference fetch and the saving use that value.
int agent() { return General::shared() ? General::shared()->agent() : 0; }

} // namespace

QColor UtilPreferences::couleurParDefaut()
{
    // Components on a 0–255 scale: red 21, green 94, blue 200, fully opaque.
    return appkit::colorWithCalibratedRed(21 / 255.0, 94 / 255.0, 200 / 255.0, 1);
}

QString UtilPreferences::texteCouleur(const QColor &colour)
{
    // Components in single precision, as the colour holds them; the text never depends on
    // the locale. A colour of another space is converted to red, green and blue first.
    const QColor rgb = colour.toRgb();
    // Example: a red of 21/255 is written 0.08235294, and pure red gives
    // "1.00000000+0.00000000+0.00000000".
    return QString::asprintf("%.8f+%.8f+%.8f", double(rgb.redF()), double(rgb.greenF()), double(rgb.blueF()));
}

UtilPreferences::UtilPreferences() : m_oconstEOD(std::make_unique<eo::EODisplayGroup>())
{
    oconstEOD = m_oconstEOD.get();
    bindOutlet(QStringLiteral("oconstPanel"), &oconstPanel);
    bindOutlet(QStringLiteral("vocationCB"), &vocationCB);
    bindOutlet(QStringLiteral("vocationCW"), &vocationCW);
    bindAction(QStringLiteral("modifierVocation:"), [this](QObject *sender) { modifierVocation(sender); });
    bindAction(QStringLiteral("razVocation:"), [this](QObject *sender) { razVocation(sender); });
}

UtilPreferences::~UtilPreferences()
{
    // Stops the combo box from calling back into this object once it is gone.
    if (vocationCB)
        vocationCB->setDelegate(nullptr);
}

void UtilPreferences::load()
{
    if (vocationCB)
        vocationCB->setDelegate(this);
    selectionnerEOD();
}

void UtilPreferences::selectionnerEOD()
{
    myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(QStringLiteral("dlogKey = %d"), {agent()});
    myResult = base()->superDataBus()->fetchEntityName(databus::kOrviDroitPreference, myQualifier, {});
    oconstEOD->setObjectArray(myResult);
}

void UtilPreferences::rafraichirElements()
{
    // A hidden panel is not refreshed; afficher fetches again when it shows the panel.
    if (!oconstPanel || !oconstPanel->isVisible())
        return;
    selectionnerEOD();
    afficherCouleurChoisie();
}

void UtilPreferences::afficher()
{
    // An already visible panel is left as it is, with no new fetch.
    if (!oconstPanel || oconstPanel->isVisible())
        return;
    selectionnerEOD();
    initialiserConstantes();
    configurerConstantes();
    oconstPanel->makeKeyAndOrderFront();
}

void UtilPreferences::initialiserVocation()
{
    vocationCB->setUsesDataSource(false);
    vocationCB->removeAllItems();
}

void UtilPreferences::configurerVocation()
{
    mySort = {
        eo::EOSortOrdering::sortOrderingWithKey(QStringLiteral("fvocCodage"), eo::EOCompare::CaseInsensitiveAscending)};
    ZELDataBusOC *bus = base()->superDataBus();
    // Only valid vocations are listed, sorted by fvocCodage ignoring case; each item reads "code
    // ---> libelle".
    myQualifier = bus->newCondition(QStringLiteral("fvocValidite = 'O'"));
    myResult = bus->fetchEntityName(databus::kOrviFormationVocation, myQualifier, mySort);
    for (const eo::EOObject &vocation : std::as_const(myResult))
        vocationCB->addItemWithObjectValue(
            base()->recupererChaine(vocation->valueForKey(QStringLiteral("fvocCode"))) + QStringLiteral(" ---> ")
            + base()->recupererChaine(vocation->valueForKey(QStringLiteral("fvocLibelle"))));
}

QColor UtilPreferences::chercherDansCouleurs(const QString &colourKey, const QString &codeKey, const QString &code)
{
    const eo::EOArray &records = oconstEOD->displayedObjects();
    // With no preference row, every code takes the default colour.
    if (records.isEmpty())
        return couleurParDefaut();
    const eo::EOObject &record = records.first();
    // Example: codes "A<B<C" and colours "1+0+0<0+1+0<0+0+1". Code "B" is at index 1, so its
    // colour is "0+1+0", pure green. The match is exact and case-sensitive.
    const QStringList codes = base()->recupererChaine(record->valueForKey(codeKey)).split(kSeparateurListe);
    const qsizetype i = codes.indexOf(code);
    if (i < 0)
        return couleurParDefaut();
    // Lists out of step, or an entry that is not three components: the default colour.
    const QStringList colours = base()->recupererChaine(record->valueForKey(colourKey)).split(kSeparateurListe);
    // A colour list shorter than the code list gives an empty entry here, which splits into a
    // single part.
    const QStringList parts = colours.value(i).split(kSeparateurComposantes);
    if (parts.size() < 3)
        return couleurParDefaut();
    // Each component is the leading number of its text; components after the third are ignored.
    return appkit::colorWithDeviceRed(float(foundation::leadingDouble(parts[0])),
                                      float(foundation::leadingDouble(parts[1])),
                                      float(foundation::leadingDouble(parts[2])), 1);
}

QString UtilPreferences::codeChoisi() { return base()->recupererValeur(0, vocationCB); }

void UtilPreferences::afficherCouleurChoisie()
{
    if (vocationCW)
        vocationCW->setColor(chercherDansCouleurs(kCouleurs, kCodes, codeChoisi()));
}

void UtilPreferences::comboBoxSelectionDidChange(const foundation::Notification &n)
{
    // Reacts only to selection changes of its own combo box.
    if (n.object != static_cast<const void *>(vocationCB))
        return;
    afficherCouleurChoisie();
}

void UtilPreferences::modifierVocation(QObject *) { enregistrerCouleur(vocationCW->color()); }

void UtilPreferences::razVocation(QObject *) { enregistrerCouleur(couleurParDefaut()); }

void UtilPreferences::enregistrerCouleur(const QColor &colour)
{
    const QString code = codeChoisi();
    // With nothing chosen, an alert is shown and nothing is saved.
    if (code.isEmpty()) {
        appkit::NSRunAlertPanel(QStringLiteral("IMPOSSIBLE..."), QStringLiteral("Il n'y a rien dans la selection !"),
                                QStringLiteral("OK"), QString(), QString());
        return;
    }
    // Kept even when the user then declines.
    myPrimaryKey = code;
    // NON is the default button, so the default return means a refusal; only OUI goes on to save.
    if (appkit::NSRunAlertPanel(QStringLiteral("MODIFICATION"),
                                QStringLiteral("Confirmez-vous la Modification de  : %@ ?"), QStringLiteral("NON"),
                                QStringLiteral("OUI"), QString(), code)
        == appkit::NSAlertDefaultReturn)
        return;
    // A failed procedure skips both the audit row and the other modules' update.
    if (!executerProcedureModifierVocation(colour))
        return;
    if (General *general = General::shared()) {
        general->repercuterMouchard(code, databus::kTableDroitPreference, QStringLiteral("MODIFIER"));
        general->mettreAJourLesAutresModules(databus::kTableDroitPreference);
    }
}

bool UtilPreferences::executerProcedureModifierVocation(const QColor &colour)
{
    myKeysArray = {QStringLiteral("dlogkey"), QStringLiteral("fvoccode"), QStringLiteral("fvoccouleur")};
    // Paired by index with the three keys above. The colour goes as texteCouleur's text, and the
    // code is read from the combo box again.
    myObjectsArray = {agent(), codeChoisi(), texteCouleur(colour)};
    QVariantMap arguments;
    for (int i = 0; i < myKeysArray.size(); ++i)
        arguments.insert(myKeysArray[i], myObjectsArray[i]);
    return base()->superDataBus()->executerProcedure(databus::kPLmdUpdDpreference, arguments);
}
