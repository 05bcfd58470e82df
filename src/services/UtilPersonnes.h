#pragma once
// The person search: the user types the beginning of a surname (with the wildcards `*` and `?`
// if he likes), sees the matching persons of the directory and chooses one by a double click.
// The choice fills the owner's surname, first-name and login fields and posts
// "personneIsSelected"; the window stays open. The list is read a page at a time in its display
// order: the first rows at once, the rest in the background or as the user scrolls; it stays
// between openings of the window.
#include "services/ControleurSaisie.h"

#include "platform/appkit/TableView.h"
#include "platform/eo/EOQualifier.h"
#include "platform/eo/EOSortOrdering.h"

class QLabel;

namespace eo {
class EODisplayGroup;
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

    void tableViewWillDisplayCell(appkit::TableView *tableView, appkit::Cell *cell, appkit::TableColumn *column,
                                  int row) override;

    // The condition searching the surnames that begin with the typed text.
    static eo::EOQualifierPtr qualifierPourCritere(const QString &typed);
    // The order the pages are read in: the display order, then each person's accounts together.
    eo::EOSortOrderings ordreDeLecture() const;

    // The owner's fields that receive the chosen person (the owner's form connects them).
    void setChampsPersonne(appkit::TextField *nom, appkit::TextField *prenom, appkit::TextField *login)
    {
        persNom = nom;
        persPrenom = prenom;
        persLogin = login;
    }

    eo::EODisplayGroup *personnes() const { return personneEOD; }
    const eo::EOQualifierPtr &lastQualifier() const { return myQualifier; }
    // The records of the last search read so far (the display group holds them).
    const eo::EOArray &lastResult() const;
    const eo::EOSortOrderings &sortOrderings() const { return mySort; }
    // What the window says of the list: how many persons, while reading how many so far.
    QString texteDuCompte() const;

private:
    void lirePremierePage();
    void afficherCompte();

    eo::EODisplayGroup *personneEOD = nullptr;
    appkit::TextField *persNom = nullptr;
    appkit::TextField *persPrenom = nullptr;
    appkit::TextField *persLogin = nullptr;
    QLabel *compteLabel = nullptr;
    eo::EOQualifierPtr myQualifier;
    eo::EOSortOrderings mySort;
};
