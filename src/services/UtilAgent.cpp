/*
 * Looks a login up among the valid rows of kOrviDroitLogin on the shared data bus and answers the
 * single match's dlogKey or a refusal code. On a single match it also loads the accounts whose
 * cptLogin matches into its own display group, which awakeFromNib attaches to compteTBV with two
 * columns. verifierIdentite then searches those accounts by persId.
 */
#include "services/UtilAgent.h"

#include "base/ZELApplicationOC.h"
#include "databus/DatabaseNames.h"
#include "databus/ZELDataBusOC.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/Window.h"
#include "platform/eo/EODisplayGroup.h"

#include "ui_UtilAgent.h"

APPKIT_REGISTER_NIB(UtilAgent)

UtilAgent::UtilAgent() : m_compteEOD(std::make_unique<eo::EODisplayGroup>())
{
    // compteEOD points at the group that m_compteEOD owns, so it stays valid for this object's
    // whole life.
    compteEOD = m_compteEOD.get();
    bindOutlet(QStringLiteral("comptePanel"), &comptePanel);
    bindOutlet(QStringLiteral("compteTBV"), &compteTBV);
}

UtilAgent::~UtilAgent()
{
    // The table shows our display group: let go of it before the group goes.
    if (compteTBV)
        compteTBV->setDisplayGroup(nullptr);
}

void UtilAgent::awakeFromNib()
{
    if (compteTBV) {
        compteTBV->addTableColumn(QStringLiteral("cptLogin"), QStringLiteral("Compte"), QStringLiteral("cptLogin"));
        compteTBV->addTableColumn(QStringLiteral("persId"), QStringLiteral("Personne"), QStringLiteral("persId"));
        compteTBV->setDisplayGroup(compteEOD);
    }
}

int UtilAgent::verifierAutorisation(const QString &login)
{
    ZELDataBusOC *bus = ZELApplicationOC::sharedApplicationBase()->superDataBus();
    // Starts as kPlusieursLogins, so any count of rows other than zero or one keeps that code.
    int answer = kPlusieursLogins;
    // Only valid logins are authorised, whichever case of the login matched.
    myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(
        QStringLiteral("(dlogLogin = %@ or dlogLogin = %@) and dlogValide = 'O'"), {login.toLower(), login.toUpper()});
    // Only the all-lowercase and all-uppercase forms are compared: "Dupont" is queried as "dupont"
    // and "DUPONT".
    myResult = bus->fetchEntityName(databus::kOrviDroitLogin, myQualifier, {});
    if (myResult.isEmpty()) {
        answer = kAucunLogin;
    } else if (myResult.size() == 1) {
        answer = myResult.first()->valueForKey(QStringLiteral("dlogKey")).toInt();
        myQualifier = eo::EOQualifier::qualifierWithQualifierFormat(QStringLiteral("cptLogin = %@ or cptLogin = %@"),
                                                                    {login.toLower(), login.toUpper()});
        myResult = bus->fetchEntityName(databus::kVOrviDroitCompte, myQualifier, {});
        // Only a single match replaces the accounts; a refusal leaves the previous list for
        // verifierIdentite.
        compteEOD->setObjectArray(myResult);
    }
    return answer;
}

bool UtilAgent::verifierIdentite(const QVariant &personne) const
{
    // A value that does not convert to an integer gives 0, which is then compared like any persId.
    const int wanted = personne.toInt();
    for (int i = 0; i < int(compteEOD->displayedObjects().size()); ++i)
        if (compteEOD->valueForObjectAtIndex(i, QStringLiteral("persId")).toInt() == wanted)
            return true;
    return false;
}
