#pragma once
// The person search: the user types the beginning of a surname, sees the matching persons of
// the directory and chooses one by a double click. The choice fills the owner's surname,
// first-name and login fields and posts "personneIsSelected"; the window stays open.
#include "services/ControleurSaisie.h"

#include "platform/appkit/TableView.h"
#include "platform/eo/EOQualifier.h"
#include "platform/eo/EOSortOrdering.h"

#include <memory>

namespace eo {
class EODisplayGroup;
class EOEditingContext;
} // namespace eo

inline const QString kPersonneIsSelected = QStringLiteral("personneIsSelected");

class UtilPersonnes : public ControleurSaisie, public appkit::TableViewDelegate {
public:
    UtilPersonnes();
    ~UtilPersonnes() override;

    void awakeFromNib() override;
    void load() {}
    void loadNotifications() {}

    void ouvrirWindow(QObject *sender);
    void chercher(QObject *sender) override;
    // Chooses the person of the selected row (the first row when none is selected).
    void fermerWindow(QObject *sender) override;
    // Hides the window and lets the last search's records go.
    void quitterWindow(QObject *sender) override;

    void tableViewWillDisplayCell(appkit::TableView *tableView, appkit::Cell *cell, appkit::TableColumn *column,
                                  int row) override;

    // The condition searching the surnames that begin with the typed text.
    static eo::EOQualifierPtr qualifierPourCritere(const QString &typed);

    // The owner's fields that receive the chosen person (the owner's form connects them).
    void setChampsPersonne(appkit::TextField *nom, appkit::TextField *prenom, appkit::TextField *login)
    {
        persNom = nom;
        persPrenom = prenom;
        persLogin = login;
    }

    eo::EODisplayGroup *personnes() const { return personneEOD; }
    const eo::EOQualifierPtr &lastQualifier() const { return myQualifier; }
    const eo::EOArray &lastResult() const { return myResult; }
    const eo::EOSortOrderings &sortOrderings() const { return mySort; }

private:
    eo::EOArray fetchPersonnes(eo::EOEditingContext *ec);
    void oublierResultat();

    eo::EODisplayGroup *personneEOD = nullptr;
    appkit::TextField *persNom = nullptr;
    appkit::TextField *persPrenom = nullptr;
    appkit::TextField *persLogin = nullptr;
    eo::EOQualifierPtr myQualifier;
    eo::EOArray myResult;
    eo::EOSortOrderings mySort;
    // The last search's records live in an editing context of their own, so that replacing
    // or forgetting the list frees them (the shared one would keep every record it read).
    std::unique_ptr<eo::EOEditingContext> m_editingContext;
};
