#pragma once
// Names in the database that the program relies on: entities, tables carried in audit rows
// and refresh requests, raw tables and views, and stored procedures.
#include <QString>

namespace databus {

// Entities of the model.
inline const QString kParametres = QStringLiteral("Parametres");
inline const QString kOrviDroitLogin = QStringLiteral("OrviDroitLogin");
inline const QString kVOrviDroitCompte = QStringLiteral("VOrviDroitCompte");
inline const QString kVOrviPersonnes = QStringLiteral("VOrviPersonnes");
inline const QString kOrviFormationAnnee = QStringLiteral("OrviFormationAnnee");
inline const QString kVOrviHabilitationArbre = QStringLiteral("VOrviHabilitationArbre");
inline const QString kVOrviAutorisationArbre = QStringLiteral("VOrviAutorisationArbre");
inline const QString kVOrviFormationHabilitation = QStringLiteral("VOrviFormationHabilitation");
inline const QString kOrviDroitDiplome = QStringLiteral("OrviDroitDiplome");
inline const QString kOrviDroitPreference = QStringLiteral("OrviDroitPreference");
inline const QString kOrviFormationVocation = QStringLiteral("OrviFormationVocation");

// Table names carried in audit rows and refresh requests.
inline const QString kTableDroitLogin = QStringLiteral("ORVI_DROIT_LOGIN");
inline const QString kTableDroitDiplome = QStringLiteral("ORVI_DROIT_DIPLOME");
inline const QString kTableDroitPreference = QStringLiteral("ORVI_DROIT_PREFERENCE");

// Read by name in raw SQL.
inline const QString kTableMerisParametres = QStringLiteral("MERIS.MERIS_PARAMETRES");
inline const QString kViewHabilitationArbre = QStringLiteral("v_orvi_habilitation_arbre");

// Stored procedures.
inline const QString kPLmdInsDlock = QStringLiteral("pLmdInsDlock");
inline const QString kPLmdUpdDlock = QStringLiteral("pLmdUpdDlock");
inline const QString kPLmdInsDmouchard = QStringLiteral("pLmdInsDmouchard");
inline const QString kPLmdInsDlogin = QStringLiteral("pLmdInsDlogin");
inline const QString kPLmdUpdDlogin = QStringLiteral("pLmdUpdDlogin");
inline const QString kPLmdDelDlogin = QStringLiteral("pLmdDelDlogin");
inline const QString kPLmdTrmntDdiplome = QStringLiteral("pLmdTrmntDdiplome");
inline const QString kPLmdDelDdiplome = QStringLiteral("pLmdDelDdiplome");
inline const QString kPLmdUpdDpreference = QStringLiteral("pLmdUpdDpreference");
inline const QString kPLmdApercuReconduction = QStringLiteral("pLmdApercuReconduction");
inline const QString kPLmdReconduireDdiplome = QStringLiteral("pLmdReconduireDdiplome");

// Flags.
inline const QString kOui = QStringLiteral("O");
inline const QString kNon = QStringLiteral("N");

} // namespace databus
