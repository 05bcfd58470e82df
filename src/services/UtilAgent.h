#pragma once
// The authorisation checker: looks the connected login up in the logins allowed to use the
// rights applications, answers its key (the agent number) or a refusal code, and keeps the
// person accounts of that login.
#include "platform/appkit/Nib.h"
#include "platform/eo/EOQualifier.h"

#include <QVariant>
#include <memory>

namespace eo {
class EODisplayGroup;
}
namespace appkit {
class Panel;
class TableView;
} // namespace appkit

class UtilAgent : public appkit::NibOwner {
public:
    // Refusal codes of verifierAutorisation.
    static constexpr int kAucunLogin = -2000;
    static constexpr int kPlusieursLogins = -1000;

    UtilAgent();
    ~UtilAgent() override;

    void awakeFromNib() override;

    // The agent number of the login, kAucunLogin when no valid row matches, kPlusieursLogins
    // when more than one does.
    int verifierAutorisation(const QString &login);
    // YES when one of the accounts kept by the last successful check belongs to that person.
    bool verifierIdentite(const QVariant &personne) const;

    eo::EODisplayGroup *comptes() const { return compteEOD; }
    const eo::EOQualifierPtr &lastQualifier() const { return myQualifier; }

private:
    eo::EODisplayGroup *compteEOD = nullptr;
    appkit::Panel *comptePanel = nullptr;
    appkit::TableView *compteTBV = nullptr;
    eo::EOQualifierPtr myQualifier;
    eo::EOArray myResult;
    std::unique_ptr<eo::EODisplayGroup> m_compteEOD;
};
