/*
 * Drives the rights carry-over panel. afficher checks that the reference year has a following
 * formation year, fills the years label and the selection box, and shows a first preview. Each
 * preview calls a database procedure with the year, the optional chain of logins and the
 * invalid-logins flag, then turns the counts it returns into text. reconduire previews again, asks
 * for confirmation and runs the carry-over procedure with the replace flag and the author. It then
 * asks the other modules to refresh and shows a new preview.
 */
#include "screens/UtilReconduction.h"

#include "base/General.h"
#include "base/ZELApplicationOC.h"
#include "databus/DatabaseNames.h"
#include "databus/ZELDataBusOC.h"
#include "platform/appkit/Presenter.h"
#include "platform/appkit/Window.h"

#include "ui_UtilReconduction.h"

#include <QCheckBox>
#include <QLabel>

APPKIT_REGISTER_NIB(UtilReconduction)

namespace {

ZELApplicationOC *base() { return ZELApplicationOC::sharedApplicationBase(); }
ZELDataBusOC *bus() { return base()->superDataBus(); }

// An unchecked box, or a missing one, sends "N".
QString oui(const QCheckBox *box) { return box && box->isChecked() ? QStringLiteral("O") : QStringLiteral("N"); }

} // namespace

UtilReconduction::UtilReconduction()
{
    bindOutlet(QStringLiteral("oreconPanel"), &oreconPanel);
    bindOutlet(QStringLiteral("anneesTF"), &anneesTF);
    bindOutlet(QStringLiteral("apercuTF"), &apercuTF);
    bindOutlet(QStringLiteral("selectionCB"), &selectionCB);
    bindOutlet(QStringLiteral("invalidesCB"), &invalidesCB);
    bindOutlet(QStringLiteral("remplacerCB"), &remplacerCB);
    bindAction(QStringLiteral("apercu:"), [this](QObject *sender) { apercu(sender); });
    bindAction(QStringLiteral("reconduire:"), [this](QObject *sender) { reconduire(sender); });
}

bool UtilReconduction::afficher(const QString &loginsChoisis)
{
    // With no General instance the year is 0. The fetch still runs, and the test below then
    // rejects both a missing year and a year with no successor.
    myYear = General::shared() ? General::shared()->anneeReference().toInt() : 0;
    const eo::EOArray suivante = bus()->fetchArray(databus::kOrviFormationAnnee, QStringLiteral("fannDebut = %d"),
                                                   {myYear + 1}, {});
    if (myYear <= 0 || suivante.isEmpty()) {
        appkit::NSRunAlertPanel(QStringLiteral("IMPOSSIBLE..."), QStringLiteral("L'année %@ n'a pas d'année suivante."),
                                QStringLiteral("OK"), QString(), QString(), myYear);
        return false;
    }
    myLogins = loginsChoisis;
    // With reference year Y the label reads Y/Y+1 carried over to Y+1/Y+2.
    anneesTF->setText(QStringLiteral("Droits de l'année %1/%2 reconduits sur l'année %2/%3")
                          .arg(myYear)
                          .arg(myYear + 1)
                          .arg(myYear + 2));
    // With no logins chosen the box is unchecked and disabled, so arguments() always sends an
    // empty chain.
    selectionCB->setEnabled(!myLogins.isEmpty());
    selectionCB->setChecked(!myLogins.isEmpty());
    apercuTF->setText(texteApercu(apercuReconduction(), remplacerCB->isChecked()));
    oreconPanel->makeKeyAndOrderFront();
    return true;
}

QVariantMap UtilReconduction::arguments() const
{
    return {{QStringLiteral("fannkey"), myYear},
            {QStringLiteral("dlogchaine"), selectionCB->isChecked() ? myLogins : QString()},
            {QStringLiteral("dloginvalides"), oui(invalidesCB)}};
}

UtilReconduction::Apercu UtilReconduction::apercuReconduction()
{
    QVariantMap out;
    Apercu a;
    // When the procedure fails, aCreer stays at -1. texteApercu then reports the failure, and
    // reconduire stops.
    if (!bus()->executeProcedure(out, databus::kPLmdApercuReconduction, arguments()))
        return a;
    a.aCreer = out.value(QStringLiteral("nbacreer")).toInt();
    a.identiques = out.value(QStringLiteral("nbidentiques")).toInt();
    a.differents = out.value(QStringLiteral("nbdifferents")).toInt();
    a.sansSuite = out.value(QStringLiteral("nbsanssuite")).toInt();
    a.invalides = out.value(QStringLiteral("nbinvalides")).toInt();
    a.habilitationsSansSuite = base()->recupererChaine(out.value(QStringLiteral("fhabsanssuite")));
    return a;
}

QString UtilReconduction::texteApercu(const Apercu &a, bool remplacer)
{
    if (a.aCreer < 0)
        return QStringLiteral("Aperçu impossible.");
    // SkipEmptyParts keeps the trailing "$" from counting: "4$9$" gives 2 habilitations.
    const QStringList habilitations = a.habilitationsSansSuite.split(QLatin1Char('$'), Qt::SkipEmptyParts);
    return QStringLiteral("Droits à créer : %1\nDroits déjà identiques : %2\nDroits différents (%3) : %4\n"
                          "Droits sans habilitation l'année suivante : %5 (%6 habilitations)\n"
                          "Logins non valides ignorés : %7")
        .arg(a.aCreer)
        .arg(a.identiques)
        .arg(remplacer ? QStringLiteral("remplacés") : QStringLiteral("conservés"))
        .arg(a.differents)
        .arg(a.sansSuite)
        .arg(habilitations.size())
        .arg(a.invalides);
}

void UtilReconduction::apercu(QObject *)
{
    apercuTF->setText(texteApercu(apercuReconduction(), remplacerCB->isChecked()));
}

void UtilReconduction::reconduire(QObject *)
{
    // A fresh preview is taken before asking, so the confirmation shows the database's current
    // counts.
    const Apercu a = apercuReconduction();
    apercuTF->setText(texteApercu(a, remplacerCB->isChecked()));
    if (a.aCreer < 0)
        return;
    // "NON" is the default button and "OUI" the alternate one; only the alternate return goes on,
    // so any other answer cancels.
    if (appkit::NSRunAlertPanel(QStringLiteral("RECONDUCTION"),
                                QStringLiteral("Confirmez-vous la reconduction ?\n\n%@"), QStringLiteral("NON"),
                                QStringLiteral("OUI"), QString(), texteApercu(a, remplacerCB->isChecked()))
        != appkit::NSAlertAlternateReturn)
        return;
    apercuTF->setText(QStringLiteral("Reconduction en cours..."));
    // Forces the label to draw before the procedure call, which blocks until the database answers.
    apercuTF->repaint();
    if (!executerProcedureReconduire())
        return;
    if (General::shared())
        General::shared()->mettreAJourLesAutresModules(databus::kTableDroitDiplome);
    // After a carry-over, the new preview shows what is left to create under the same options.
    apercuTF->setText(texteApercu(apercuReconduction(), remplacerCB->isChecked()));
}

bool UtilReconduction::executerProcedureReconduire()
{
    QVariantMap args = arguments();
    // Adds to the preview's arguments the replace flag and the author: the agent and the
    // application alias, or 0 and empty with no General instance.
    args.insert(QStringLiteral("dremplacer"), oui(remplacerCB));
    args.insert(QStringLiteral("dmouqui"), General::shared() ? General::shared()->agent() : 0);
    args.insert(QStringLiteral("dmouapp"), General::shared() ? General::shared()->appAlias() : QString());
    return bus()->executerProcedure(databus::kPLmdReconduireDdiplome, args);
}
