#pragma once
// The rights-by-diploma screen: for the diploma specialisation chosen in the habilitation
// tree and the reference year, every rights record (one per login and habilitation), with the
// nine rights matrices to set them, a delete action, and the diploma type the tree shows.
#include "platform/appkit/SwapView.h"
#include "platform/appkit/TableView.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/ModeleDroits.h"

class UtilArbre;

class Fiche3 : public appkit::SwapViewItem, public eo::EODisplayGroupDelegate, public appkit::TableViewDelegate {
public:
    Fiche3();
    ~Fiche3() override;

    void awakeFromNib() override;
    void load();
    void loadNotifications();
    void setTVEnabled(bool yn) { TVSetEnabled = yn; }
    // Builds the tree again for the diploma type, from its first column.
    void initialiserArbre();
    void executerNotification(const foundation::Notification &notification);

    // Starts the tree again and empties the list.
    void selectionnerEOD();
    // Lists the rights records of the specialisation `key` for the reference year (none for 0).
    void selectionnerDroitLogin(const QVariant &key);
    // Reads the same specialisation's records again and selects the same row.
    void rafraichirElements();
    void dipTypeWillChange(QObject *sender);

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

    eo::EODisplayGroup *droits() const { return droitLoginEOD; }
    appkit::TableView *droitsTable() const { return droitLoginTBV; }
    appkit::Matrix *typeDiplome() const { return dipType; }
    UtilArbre *arbre() const { return toUtilArbre; }
    const ModeleDroits &modeleDroits() const { return m_droits; }
    const eo::EOQualifierPtr &lastQualifier() const { return myQualifier; }
    const QVariant &primaryKey() const { return myPrimaryKey; }
    int typeArbre() const { return fdipType; }

private:
    eo::EODisplayGroup *droitLoginEOD = nullptr;
    appkit::TableView *droitLoginTBV = nullptr;
    appkit::Matrix *dipType = nullptr;
    UtilArbre *toUtilArbre = nullptr;
    // Where the tree's view is placed.
    QWidget *arbreZone = nullptr;
    eo::EOQualifierPtr myQualifier;
    eo::EOArray myResult;
    eo::EOSortOrderings mySort;
    QFont myFont;
    QVariant myPrimaryKey = 0;
    bool TVSetEnabled = false;
    int fdipType = 0;
    foundation::ObserverToken m_anneeObservee;
    foundation::ObserverToken m_arbreObserve;
    ModeleDroits m_droits;
};
