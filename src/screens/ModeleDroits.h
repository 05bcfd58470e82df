#pragma once
// The nine rights of a rights record, as both rights screens show and change them: one
// two-cell matrix per right (tag 0 stores "A", tag 1 the other code), the selected record's
// rights shown in the matrices, a click setting that right on every selected record in one
// save, and the deletion of the selected records through the database.
#include "platform/eo/EOQualifier.h"
#include "platform/eo/EOSortOrdering.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>

class QObject;
namespace appkit {
class Matrix;
class NibOwner;
class TableView;
} // namespace appkit
namespace eo {
class EODisplayGroup;
}

class ModeleDroits {
public:
    struct Droit {
        QString matrice;  // the screen's outlet
        QString attribut; // the attribute of the rights record
    };
    static constexpr int kNombreDroits = 9;
    // In the order the screens treat them.
    static const std::array<Droit, kNombreDroits> &droits();

    // Declares on `ecran` the nine matrix outlets and the actions "droitDidChangeSelection:"
    // and "droitsDidDelete:". `liste` and `table` are the screen's outlets of the rights list,
    // read when used (they are filled when the screen's form loads).
    ModeleDroits(appkit::NibOwner *ecran, eo::EODisplayGroup *const &liste, appkit::TableView *const &table);

    // Once the form is loaded: the list's order, no record selected after a fetch (the matrices
    // then show nobody's rights), the matrices' cell size.
    void preparer(const eo::EOSortOrderings &ordre);
    // Lists the rights records of `qualifier` with no record selected. The list's own order, then
    // the record's key, goes to the database, which reads the related records it sorts on in the
    // same query.
    eo::EOArray lister(const eo::EOQualifierPtr &qualifier);
    // Empties the list.
    void vider();
    // The list's selection becomes the table's selected rows and the matrices show the first
    // selected record's rights.
    void suivreTable();

    // 0 for "A", 1 for anything else (a missing value too).
    static int recupererTag(const QVariant &valeur);
    // Shows the first selected record's rights; with no selected record no cell is selected.
    void positionnerDroits();
    // Sets the clicked matrix's right on every selected record and saves once.
    void droitDidChangeSelection(QObject *sender);
    void droitsDidDelete(QObject *sender);
    // Deletes the records of the key chain ("12$15$") through the database; answers YES on success.
    bool executerSupprimerDroits(const QString &chaine);

    appkit::Matrix *matrice(int i) const { return m_matrices.at(size_t(i)); }
    appkit::Matrix *matrice(const QString &outlet) const;
    const QStringList &myKeysArray() const { return m_keysArray; }
    const QVariantList &myObjectsArray() const { return m_objectsArray; }

private:
    int indexOfMatrice(const QObject *sender) const;
    bool enregistrer();
    void annulerApresEchec(const QString &message);
    void relireApresEchec();

    eo::EODisplayGroup *const &m_liste;
    appkit::TableView *const &m_table;
    // What the list shows, read again after a refused save.
    eo::EOQualifierPtr m_qualifier;
    std::array<appkit::Matrix *, kNombreDroits> m_matrices{};
    QStringList m_keysArray;
    QVariantList m_objectsArray;
};
