#pragma once
// The habilitation tree of the reference year in a three-column browser: level 1 nodes, their
// children, then the diploma specialisations (the leaves). Each column is fetched when the
// browser opens it; leaves are drawn in the connected user's colour for their vocation. Every
// change of chosen leaf is announced with "arbreDidChange" (object: this tree). Each screen
// that shows a tree owns its own instance.
#include "platform/appkit/Browser.h"
#include "platform/appkit/Nib.h"
#include "platform/eo/EOQualifier.h"
#include "platform/eo/EOSortOrdering.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

namespace eo {
class EODisplayGroup;
}

class UtilArbre : public appkit::NibOwner, public appkit::BrowserDelegate {
public:
    // Posted with the user info {"Key": leaf code or 0, "KeyBis": the leaf's right holder as text}.
    static inline const QString kArbreDidChange = QStringLiteral("arbreDidChange");
    // Entities of the global and of the authorised tree.
    static const QString &entiteGlobale();
    static const QString &entiteAutorisee();
    // The colour of nodes, and of leaves whose vocation has no colour of the user's.
    static QColor couleurParDefaut();

    UtilArbre();
    ~UtilArbre() override;

    void awakeFromNib() override;
    // Answers the browser's questions from now on and receives its clicks.
    void load();
    void loadNotifications() {}

    // type 1: the rows whose lmd is "N"; any other value: "O".
    void initialiserArbreGlobal(int type);
    void initialiserArbreAutorise(int type);
    // Shows column 0 again and announces the empty selection (Key 0).
    void configurerArbre();
    // Selects the current selection again and announces its leaf anew.
    void rafraichirArbre();

    appkit::Browser *browser() const { return arbreBrowser; }
    // The view holding the browser, for the owner to place in one of its own views.
    QWidget *view() const { return arbreView; }
    // Entry c: the records of browser column c in display order (c = 0..2; entry 3 stays empty).
    const QList<eo::EOArray> &listeClefs() const { return m_listeClefs; }
    int selectedArbreColumn() const;
    int selectedArbreRowInColumn(int column) const;
    // The record behind the browser's selected cell (null when nothing is selected).
    eo::EOObject selectedRecord() const;
    void setTVEnabled(bool yn) { TVSetEnabled = yn; }

    void browserCreateRowsForColumn(appkit::Browser *browser, int column, appkit::Matrix *matrix) override;
    bool browserIsColumnValid(appkit::Browser *browser, int column) override;

    // Fetches the children of the node `pere` (levels up to `niveau`) into arbreEOD.
    void chercherFeuilles(const QString &pere, int niveau);
    // Browser action: announces the chosen leaf when it changed.
    void chercherDetail(QObject *sender);

    // Working state, as the last call left it.
    eo::EODisplayGroup *displayGroup() const { return arbreEOD; }
    const eo::EOQualifierPtr &lastQualifier() const { return myQualifier; }
    const eo::EOArray &lastResult() const { return myResult; }
    bool isGlobal() const { return arbreGlobal; }
    const QString &type() const { return myType; }
    int lastAnnouncedKey() const { return fspnKey; }

private:
    void initialiserArbre(int type, bool global);
    // Builds the cell of one record of column `column` into the matrix's last row.
    void construireCellule(appkit::Matrix *matrix, const eo::EOObject &record, int column);
    void annoncer(int key, const QString &keyBis);

    eo::EODisplayGroup *arbreEOD = nullptr;
    appkit::Browser *arbreBrowser = nullptr;
    QWidget *arbreView = nullptr;
    eo::EOQualifierPtr myQualifier;
    eo::EOArray myResult;
    eo::EOSortOrderings mySort;
    QStringList myKeysArray;
    QVariantList myObjectsArray;
    bool TVSetEnabled = false;
    bool arbreGlobal = true;
    QList<eo::EOArray> m_listeClefs;
    QString myFont;
    QString myType = QStringLiteral("O");
    QColor myColor;
    int fspnKey = 0;
    std::unique_ptr<eo::EODisplayGroup> m_arbreEOD;
};
