#pragma once
// The preferences panel: each user's colour for every vocation. Keeps the connected user's
// preference record, stores a chosen colour through "pLmdUpdDpreference" and answers the
// colour lookups of the other modules (through the application object).
#include "platform/appkit/ComboBox.h"
#include "platform/appkit/Nib.h"
#include "platform/eo/EOQualifier.h"
#include "platform/eo/EOSortOrdering.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

namespace eo {
class EODisplayGroup;
}
namespace appkit {
class ColorWell;
class Panel;
} // namespace appkit

class UtilPreferences : public appkit::NibOwner, public appkit::ComboBoxDelegate {
public:
    // The colour of the tree's nodes, and of what has no colour of the user's.
    static QColor couleurParDefaut();
    // A colour as stored: red, green and blue from 0 to 1 with 8 decimals ("r+g+b").
    static QString texteCouleur(const QColor &colour);

    UtilPreferences();
    ~UtilPreferences() override;

    void awakeFromNib() override {}
    void load();
    void loadNotifications() {}
    // After a change of the preference table: refetches and shows the chosen colour again,
    // when the panel is open.
    void rafraichirElements();
    // Opens the panel (nothing happens when it is already open).
    void afficher();
    void selectionnerEOD();
    void initialiserConstantes() { initialiserVocation(); }
    void configurerConstantes() { configurerVocation(); }
    void initialiserVocation();
    void configurerVocation();

    // The user's colour for `code`, from the lists of the preference record named by the
    // two keys ("fvocCouleurs", "fvocCodes"); the default tree colour when there is none.
    QColor chercherDansCouleurs(const QString &colourKey, const QString &codeKey, const QString &code);

    void comboBoxSelectionDidChange(const foundation::Notification &n) override;
    // Actions of the panel's buttons.
    void modifierVocation(QObject *sender);
    void razVocation(QObject *sender);
    bool executerProcedureModifierVocation(const QColor &colour);

    // Outlets and working state, for the application object and tests.
    appkit::Panel *panel() const { return oconstPanel; }
    appkit::ComboBox *comboBox() const { return vocationCB; }
    appkit::ColorWell *colorWell() const { return vocationCW; }
    eo::EODisplayGroup *displayGroup() const { return oconstEOD; }
    const QString &lastPrimaryKey() const { return myPrimaryKey; }

private:
    // Asks for confirmation, stores `colour` for the chosen vocation and tells the others.
    void enregistrerCouleur(const QColor &colour);
    QString codeChoisi();
    void afficherCouleurChoisie();

    appkit::Panel *oconstPanel = nullptr;
    eo::EODisplayGroup *oconstEOD = nullptr;
    appkit::ComboBox *vocationCB = nullptr;
    appkit::ColorWell *vocationCW = nullptr;
    eo::EOQualifierPtr myQualifier;
    eo::EOArray myResult;
    eo::EOSortOrderings mySort;
    QStringList myKeysArray;
    QVariantList myObjectsArray;
    QString myPrimaryKey;
    std::unique_ptr<eo::EODisplayGroup> m_oconstEOD;
};
