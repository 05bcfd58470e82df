#pragma once
// The logins screen: the staff logins the rights applications know. A login is added for a
// person chosen in the person search, made valid or not valid, or deleted; every change goes
// through its stored procedure, is audited and refreshes the four screens.
#include "platform/appkit/SwapView.h"
#include "platform/appkit/TableView.h"
#include "platform/eo/EODisplayGroup.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>

namespace appkit {
class ComboBox;
class TextField;
} // namespace appkit

class UtilPersonnes;

class Fiche1 : public appkit::SwapViewItem, public appkit::TableViewDelegate, public eo::EODisplayGroupDelegate {
public:
    Fiche1();
    ~Fiche1() override;

    void awakeFromNib() override;
    void load();
    void loadNotifications();
    void setTVEnabled(bool enabled) { TVSetEnabled = enabled; }
    void initialiserValidite();
    void selectionnerEOD();
    // Re-reads the logins and selects the same row again (the last one when the list shrank).
    void rafraichirElements();
    bool verifierConstantes();
    void executerNotification(const foundation::Notification &notification);

    void ajouterConstante(QObject *sender);
    bool executerProcedureAjouter();
    void modifierConstante(QObject *sender);
    bool executerProcedureModifier();
    void supprimerConstante(QObject *sender);
    bool executerProcedureSupprimer();

    bool selectionShouldChangeInTableView(appkit::TableView *tableView) override;
    void tableViewWillDisplayCell(appkit::TableView *tableView, appkit::Cell *cell, appkit::TableColumn *column,
                                  int row) override;
    void tableViewColumnDidMove(const foundation::Notification &notification) override;
    void tableViewSelectionDidChange(const foundation::Notification &notification) override;
    void displayGroupDidChangeSelectedObjects(eo::EODisplayGroup *displayGroup) override;

    eo::EODisplayGroup *logins() const { return oconstEOD; }
    appkit::TableView *table() const { return oconstTBV; }
    UtilPersonnes *personnes() const { return toUtilPersonnes; }
    const eo::EOSortOrderings &sortOrderings() const { return mySort; }

private:
    // Asks for confirmation of a change to the selected login; answers NO when there is no
    // selection or the user says "NON".
    bool confirmerPourSelection(const QString &title, const QString &format);
    // Audit row and refresh of the screens after a change that succeeded.
    void signalerChangement(const QString &operation);

    eo::EODisplayGroup *oconstEOD = nullptr;
    appkit::TableView *oconstTBV = nullptr;
    appkit::TextField *oconstTLogin = nullptr;
    appkit::TextField *oconstTNom = nullptr;
    appkit::TextField *oconstTPrenom = nullptr;
    appkit::ComboBox *oconstTValide = nullptr;
    UtilPersonnes *toUtilPersonnes = nullptr;

    bool TVSetEnabled = false;
    eo::EOSortOrderings mySort;
    eo::EOQualifierPtr myQualifier;
    eo::EOArray myResult;
    QStringList myKeysArray;
    QVariantList myObjectsArray;
    QVariant myPrimaryKey;
    QString myCode;
    int myIndex = -1;

    foundation::ObserverToken m_personneChoisie;
    // The table's view may go first (with the window that shows it).
    QPointer<appkit::TableView> m_tableGuard;
};
