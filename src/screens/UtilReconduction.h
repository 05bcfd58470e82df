#pragma once
// The panel "Reconduire les droits": gives every login, on the habilitations of the year that
// follows the reference year, the rights it held on the same specialisation and level. Shows
// the preview's counts before anything is written, asks, then carries through
// "pLmdReconduireDdiplome" and asks for a refresh of the rights screens.
#include "platform/appkit/Nib.h"

#include <QString>
#include <QVariantMap>

class QCheckBox;
class QLabel;
namespace appkit {
class Panel;
}

class UtilReconduction : public appkit::NibOwner {
public:
    // What the preview counts (-1 when the preview failed).
    struct Apercu {
        int aCreer = -1, identiques = 0, differents = 0, sansSuite = 0, invalides = 0;
        QString habilitationsSansSuite; // keys, each followed by "$"
    };

    UtilReconduction();

    // Opens the panel for the reference year; `loginsChoisis` is the chain of the logins
    // selected in the current screen ("3$5$$"; empty: none). Answers NO, after telling why,
    // when the reference year has no following year.
    bool afficher(const QString &loginsChoisis);
    // Actions of the panel's buttons.
    void apercu(QObject *sender);
    void reconduire(QObject *sender);

    Apercu apercuReconduction();
    bool executerProcedureReconduire();
    // The French lines of the preview, as the panel and the confirmation show them.
    static QString texteApercu(const Apercu &apercu, bool remplacer);

    appkit::Panel *panel() const { return oreconPanel; }
    QCheckBox *selectionCheckBox() const { return selectionCB; }
    QCheckBox *invalidesCheckBox() const { return invalidesCB; }
    QCheckBox *remplacerCheckBox() const { return remplacerCB; }
    QLabel *apercuLabel() const { return apercuTF; }
    QLabel *anneesLabel() const { return anneesTF; }

private:
    QVariantMap arguments() const;

    appkit::Panel *oreconPanel = nullptr;
    QLabel *anneesTF = nullptr;
    QLabel *apercuTF = nullptr;
    QCheckBox *selectionCB = nullptr;
    QCheckBox *invalidesCB = nullptr;
    QCheckBox *remplacerCB = nullptr;
    QString myLogins;
    int myYear = 0;
};
