#pragma once
// The rights-by-login screen: the valid logins, and for the chosen one its rights records of
// the reference year, one per diploma habilitation, with the nine rights matrices to set them
// and a delete action.
#include "platform/appkit/SwapView.h"
#include "platform/appkit/TableView.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/ModeleDroits.h"

class Fiche4 : public appkit::SwapViewItem, public eo::EODisplayGroupDelegate, public appkit::TableViewDelegate {
public:
    Fiche4();
    ~Fiche4() override;

    void awakeFromNib() override;
    void load();
    void loadNotifications();
    void setTVEnabled(bool yn) { TVSetEnabled = yn; }
    void executerNotification(const foundation::Notification &notification);

    // Lists the valid logins.
    void selectionnerEOD();
    // Lists the rights records of the login `dlogKey` for the reference year.
    void selectionnerDroitDiplome(const QVariant &dlogKey);
    // Reads the logins again and selects the same login row.
    void rafraichirElements();

    void positionnerDroits() { m_droits.positionnerDroits(); }
    static int recupererTag(const QVariant &valeur) { return ModeleDroits::recupererTag(valeur); }
    void droitDidChangeSelection(QObject *sender) { m_droits.droitDidChangeSelection(sender); }
    void droitsDidDelete(QObject *sender) { m_droits.droitsDidDelete(sender); }
    bool executerSupprimerDroits(const QString &chaine) { return m_droits.executerSupprimerDroits(chaine); }

    bool selectionShouldChangeInTableView(appkit::TableView *tableView) override;
    void tableViewWillDisplayCell(appkit::TableView *tableView, appkit::Cell *cell, appkit::TableColumn *column,
                                  int row) override;
    void tableViewColumnDidMove(const foundation::Notification &notification) override;
    void tableViewSelectionDidChange(const foundation::Notification &notification) override;
    void displayGroupDidChangeSelectedObjects(eo::EODisplayGroup *displayGroup) override;

    eo::EODisplayGroup *logins() const { return loginEOD; }
    eo::EODisplayGroup *droits() const { return droitDiplomeEOD; }
    appkit::TableView *loginTable() const { return loginTBV; }
    appkit::TableView *droitsTable() const { return droitDiplomeTBV; }
    const ModeleDroits &modeleDroits() const { return m_droits; }
    const eo::EOQualifierPtr &lastQualifier() const { return myQualifier; }

private:
    void suivreLogins();

    eo::EODisplayGroup *loginEOD = nullptr;
    eo::EODisplayGroup *droitDiplomeEOD = nullptr;
    appkit::TableView *loginTBV = nullptr;
    appkit::TableView *droitDiplomeTBV = nullptr;
    eo::EOQualifierPtr myQualifier;
    eo::EOArray myResult;
    eo::EOSortOrderings mySort;
    QFont myFont;
    bool TVSetEnabled = false;
    int myIndex = -1;
    foundation::ObserverToken m_anneeObservee;
    ModeleDroits m_droits;
};
