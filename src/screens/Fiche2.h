#pragma once
// The diploma-assignment screen (second tab): the user fills an upper basket with open
// habilitations of the reference year taken from the habilitation tree, a lower basket with
// valid logins, and associates both baskets in one stored procedure call, after a preview of
// how many rights records that creates.
#include "platform/appkit/SwapView.h"
#include "platform/appkit/TableView.h"
#include "platform/eo/EODisplayGroup.h"
#include "platform/foundation/NotificationCenter.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace appkit {
class Matrix;
}
class UtilArbre;

class Fiche2 : public appkit::SwapViewItem, public appkit::TableViewDelegate, public eo::EODisplayGroupDelegate {
public:
    // What an association would do: rights records it creates, and those that already exist.
    struct Apercu {
        int aCreer = 0;
        int existants = 0;
    };

    Fiche2();
    ~Fiche2() override;

    void awakeFromNib() override;
    void load();
    void loadNotifications();
    // Logins changed elsewhere: fetches them again, keeping the selected row.
    void rafraichirElements();
    void executerNotification(const foundation::Notification &n);
    void setTVEnabled(bool yn) { TVSetEnabled = yn; }

    // Actions of the form's controls.
    void loadOngletBox(QObject *sender);
    void dipTypeWillChange(QObject *sender);
    void mettreFeuillesDansPanierDuHaut(QObject *sender);
    void retirerFeuillesDuPanierDuHaut(QObject *sender);
    void mettreFeuillesDansPanierDuBas(QObject *sender);
    void retirerFeuillesDuPanierDuBas(QObject *sender);
    void associerPaniers(QObject *sender);

    void initialiserArbre();
    void selectionnerEOD();
    bool executerProcedureAssocier();
    // The baskets' keys, each followed by "$", then one more "$".
    QString traiterPanierHaut();
    QString traiterPanierBas();
    // Counts, in one query, the login × habilitation pairs of the baskets that have a rights
    // record of the reference year already.
    Apercu apercuAssociation();

    bool selectionShouldChangeInTableView(appkit::TableView *tableView) override;
    void tableViewWillDisplayCell(appkit::TableView *tableView, appkit::Cell *cell, appkit::TableColumn *column,
                                  int row) override;
    void tableViewColumnDidMove(const foundation::Notification &n) override;
    void tableViewSelectionDidChange(const foundation::Notification &n) override;
    void displayGroupDidChangeSelectedObjects(eo::EODisplayGroup *dg) override;

    // Outlets, for the application object and tests.
    UtilArbre *arbre() const { return toUtilArbre; }
    eo::EODisplayGroup *panierHaut() const { return panierHautEOD; }
    eo::EODisplayGroup *panierBas() const { return panierBasEOD; }
    eo::EODisplayGroup *logins() const { return loginEOD; }
    appkit::TableView *panierHautTable() const { return panierHautTBV; }
    appkit::TableView *panierBasTable() const { return panierBasTBV; }
    appkit::TableView *loginTable() const { return loginTBV; }
    appkit::Matrix *onglets() const { return ongletMatrix; }
    appkit::Matrix *typesDeDiplome() const { return dipType; }
    appkit::SwapView *pages() const { return f2SwapView; }
    QWidget *pageHaut() const { return hautView; }
    QWidget *pageBas() const { return basView; }

private:
    // The tree statement that lists the level-3 descendants of the node `code` for the year.
    QString requeteDescendants(const QString &code, const QVariant &annee) const;
    // The open habilitations of the year of these specialisations.
    eo::EOArray habilitationsOuvertes(const QVariantList &fspnKeys, const QVariant &annee);
    // The baskets' contents minus their selected records.
    void retirerSelection(eo::EODisplayGroup *dg);
    bool confirmerAssociation();
    eo::EODisplayGroup *displayGroupOfTable(const appkit::TableView *tableView) const;
    void selectionnerUneLigne(appkit::TableView *tableView, eo::EODisplayGroup *dg);

    appkit::SwapView *f2SwapView = nullptr;
    QWidget *hautView = nullptr;
    QWidget *basView = nullptr;
    QWidget *arbreZone = nullptr;
    appkit::Matrix *ongletMatrix = nullptr;
    appkit::Matrix *dipType = nullptr;
    eo::EODisplayGroup *panierHautEOD = nullptr;
    eo::EODisplayGroup *panierBasEOD = nullptr;
    eo::EODisplayGroup *loginEOD = nullptr;
    appkit::TableView *panierHautTBV = nullptr;
    appkit::TableView *panierBasTBV = nullptr;
    appkit::TableView *loginTBV = nullptr;
    UtilArbre *toUtilArbre = nullptr;
    eo::EOQualifierPtr myQualifier;
    eo::EOArray myResult;
    eo::EOSortOrderings mySort;
    QStringList myKeysArray;
    QVariantList myObjectsArray;
    bool TVSetEnabled = false;
    int fdipType = 0;
    int myIndex = -1;
    foundation::ObserverToken m_annonceAnnee;
};
