#pragma once
// What the stored-procedure tests share on every engine: the fixture rows and the refusals.
#include "platform/foundation/Value.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace procedure_cases {

// Fixture rows: years 2023 and 2024 (current), one diploma with specialisations 1000-1003,
// habilitations 7 and 8 (1000, 2024), 9 (1001, 2023); logins 0, 3, 5, 6 (not valid);
// rights 12 (3 on 7), 15 (5 on 8), 16 (3 on 8); a preference of login 3; a small tree.
// Plain SQL that both engines run as written.
inline QStringList fixtureStatements()
{
    const char *statements[] = {
        "INSERT INTO ORVI_FORMATION_ANNEE VALUES (0, 0, 0, 'Toutes années', 'N'), (2023, 2023, 2024, '2023/2024', 'N'),"
        " (2024, 2024, 2025, '2024/2025', 'O')",
        "INSERT INTO ORVI_FORMATION_VOCATION VALUES ('REC', 'Recherche', '02', 'O'), ('PRO', 'Professionnelle', '03', 'O'),"
        " ('ANC', 'Ancienne', '99', 'N')",
        "INSERT INTO ORVI_FORMATION_DOMAINE VALUES ('D1', 'Sciences'), ('D2', 'Lettres')",
        "INSERT INTO ORVI_FORMATION_GRADE VALUES ('M', 'Master'), ('DU', 'Diplôme d''université')",
        "INSERT INTO ORVI_FORMATION_DIPLOME VALUES (1, 'DIP1', 'D1', 'M', 'Informatique', 'Recherche', 'Master Info', 'O', 'REC'),"
        " (2, 'DIP2', 'D1', 'DU', 'Informatique', 'Pro', 'DU Info', 'N', 'PRO'),"
        " (3, 'DIP3', 'D2', 'M', 'Lettres', 'Recherche', 'Master Lettres', 'O', 'REC')",
        "INSERT INTO ORVI_FORMATION_SPECIALISATION VALUES (1000, 1, 'Parcours A'), (1001, 1, 'Parcours C'),"
        " (1002, 2, 'Parcours DU'), (1003, 3, 'Parcours L')",
        "INSERT INTO ORVI_FORMATION_HABILITATION VALUES (7, 1000, 2024, 1, 'O', 'H'), (8, 1000, 2024, 2, 'O', 'C'),"
        " (9, 1001, 2023, 1, 'O', 'H')",
        // The tree: domain D1 exists for both diploma kinds; leaves per year.
        "INSERT INTO ORVI_HABILITATION_ARBRE (ANNEE, CODE, PERE, NIVEAU, LMD, LIBELLE, VOCATION, KEY_CHAR, KEY_INT) VALUES"
        " (0, 'D1', '0', 1, 'O', 'Sciences', NULL, 'D1', NULL),"
        " (0, 'D1', '0', 1, 'N', 'Sciences', NULL, 'D1', NULL),"
        " (0, 'D2', '0', 1, 'O', 'Lettres', NULL, 'D2', NULL),"
        " (0, 'DIP1', 'D1', 2, 'O', 'Master Info', NULL, 'DIP1', NULL),"
        " (0, 'DIP2', 'D1', 2, 'N', 'DU Info', NULL, 'DIP2', NULL),"
        " (0, 'DIP3', 'D2', 2, 'O', 'Master Lettres', NULL, 'DIP3', NULL),"
        " (2024, '1000', 'DIP1', 3, 'O', 'Parcours A', 'REC-H', '1000', 1000),"
        " (2023, '1000', 'DIP1', 3, 'O', 'Parcours A', 'REC-H', '1000', 1000),"
        " (2024, '1001', 'DIP1', 3, 'C', 'Parcours C', 'REC-C', '1001', 1001),"
        " (2024, '1002', 'DIP2', 3, 'N', 'Parcours DU', 'PRO-D', '1002', 1002),"
        " (2024, '1003', 'DIP3', 3, 'O', 'Parcours L', 'REC-H', '1003', 1003)",
        "INSERT INTO ORVI_DROIT_LOGIN VALUES (0, 'devada', 'APPLICATION', 'DEVADA', 'N'), (3, 'dupont', 'DUPONT', 'Anne', 'O'),"
        " (5, 'martin', 'MARTIN', 'Paul', 'O'), (6, 'DURAND', 'DURAND', 'Marc', 'N')",
        "INSERT INTO ORVI_DROIT_DIPLOME VALUES (12, 3, 7, 2024, 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A'),"
        " (15, 5, 8, 2024, 'I', 'I', 'I', 'I', 'I', 'I', 'I', 'I', 'I'),"
        " (16, 3, 8, 2024, 'A', 'I', 'A', 'I', 'A', 'I', 'A', 'I', NULL)",
        "INSERT INTO ORVI_DROIT_PREFERENCE VALUES (3, 'REC', '1.00000000+0.00000000+0.00000000')",
        "INSERT INTO MERIS_PARAMETRES (PARAM_KEY, PARAM_VALUE) VALUES ('KEVA_USER', 'NON'),"
        " ('ORVI_DROITS_AUTORISATION', 'dupont'), ('ORVI_DROITS_AUTORISATION', 'martin')",
    };
    QStringList out;
    for (const char *s : statements)
        out << QString::fromUtf8(s);
    return out;
}

inline const QString kRed = QStringLiteral("1.00000000+0.00000000+0.00000000");
inline const QString kBlue = QStringLiteral("0.00000000+0.00000000+1.00000000");
inline const QString kGreen = QStringLiteral("0.00000000+1.00000000+0.00000000");

struct Refusal {
    const char *label;
    const char *procedure;
    QVariantMap args;
    int code;
};

// Calls every procedure must refuse on the fixture, with the code of the refusal.
inline QList<Refusal> refusals()
{
    const QVariant null = foundation::nullValue();
    return {
        {"login already there, other case",
         "pLmdInsDlogin",
         {{"dlogkey", 0}, {"dloglogin", "DUPONT"}, {"dlognom", "X"}, {"dlogprenom", "Y"}, {"dlogvalide", "O"}},
         20002},
        {"empty login",
         "pLmdInsDlogin",
         {{"dlogkey", 0}, {"dloglogin", "  "}, {"dlognom", "X"}, {"dlogprenom", "Y"}, {"dlogvalide", "O"}},
         20001},
        {"null login",
         "pLmdInsDlogin",
         {{"dlogkey", 0}, {"dloglogin", null}, {"dlognom", "X"}, {"dlogprenom", "Y"}, {"dlogvalide", "O"}},
         20001},
        {"validity not O/N",
         "pLmdInsDlogin",
         {{"dlogkey", 0}, {"dloglogin", "neuf"}, {"dlognom", "X"}, {"dlogprenom", "Y"}, {"dlogvalide", "o"}},
         20003},
        {"surname too long",
         "pLmdInsDlogin",
         {{"dlogkey", 0}, {"dloglogin", "neuf"}, {"dlognom", QString(61, QLatin1Char('N'))}, {"dlogvalide", "O"}},
         20005},
        {"update unknown login", "pLmdUpdDlogin", {{"dlogkey", 999}, {"dlogvalide", "N"}}, 20004},
        {"update with empty validity", "pLmdUpdDlogin", {{"dlogkey", 3}, {"dlogvalide", ""}}, 20003},
        {"delete unknown login", "pLmdDelDlogin", {{"dlogkey", 999}}, 20004},
        {"delete the application's login", "pLmdDelDlogin", {{"dlogkey", 0}}, 20014},
        {"delete without key", "pLmdDelDlogin", {{"dlogkey", null}}, 20012},
        {"habilitation chain without its last $",
         "pLmdTrmntDdiplome",
         {{"fhabchaine", "7$"}, {"dlogchaine", "3$$"}, {"dmouqui", 3}, {"dmouapp", "DEVADA"}, {"fannkey", 2024}},
         20006},
        {"login chain without $",
         "pLmdTrmntDdiplome",
         {{"fhabchaine", "7$$"}, {"dlogchaine", "3$5"}, {"dmouqui", 3}, {"dmouapp", "DEVADA"}, {"fannkey", 2024}},
         20006},
        {"empty basket",
         "pLmdTrmntDdiplome",
         {{"fhabchaine", "$"}, {"dlogchaine", "3$$"}, {"dmouqui", 3}, {"dmouapp", "DEVADA"}, {"fannkey", 2024}},
         20006},
        {"unknown habilitation",
         "pLmdTrmntDdiplome",
         {{"fhabchaine", "7$99$$"}, {"dlogchaine", "3$$"}, {"dmouqui", 3}, {"dmouapp", "DEVADA"}, {"fannkey", 2024}},
         20007},
        {"habilitation of another year",
         "pLmdTrmntDdiplome",
         {{"fhabchaine", "9$$"}, {"dlogchaine", "3$$"}, {"dmouqui", 3}, {"dmouapp", "DEVADA"}, {"fannkey", 2024}},
         20007},
        {"unknown login after a known one",
         "pLmdTrmntDdiplome",
         {{"fhabchaine", "7$8$$"}, {"dlogchaine", "5$999$$"}, {"dmouqui", 3}, {"dmouapp", "DEVADA"}, {"fannkey", 2024}},
         20004},
        {"unknown year",
         "pLmdTrmntDdiplome",
         {{"fhabchaine", "7$$"}, {"dlogchaine", "3$$"}, {"dmouqui", 3}, {"dmouapp", "DEVADA"}, {"fannkey", 2030}},
         20008},
        {"rights chain with an extra $",
         "pLmdDelDdiplome",
         {{"ddipchaine", "12$15$$"}, {"dmouqui", 3}, {"dmouapp", "DEVADA"}},
         20006},
        {"unknown rights record after a deleted one",
         "pLmdDelDdiplome",
         {{"ddipchaine", "12$999$"}, {"dmouqui", 3}, {"dmouapp", "DEVADA"}},
         20009},
        {"preference of an unknown login",
         "pLmdUpdDpreference",
         {{"dlogkey", 999}, {"fvoccode", "REC"}, {"fvoccouleur", kRed}},
         20004},
        {"preference of an unknown vocation",
         "pLmdUpdDpreference",
         {{"dlogkey", 3}, {"fvoccode", "ZZZ"}, {"fvoccouleur", kRed}},
         20010},
        {"colour out of range",
         "pLmdUpdDpreference",
         {{"dlogkey", 3}, {"fvoccode", "REC"}, {"fvoccouleur", "1.5+0+0"}},
         20011},
        {"colour with a list separator",
         "pLmdUpdDpreference",
         {{"dlogkey", 3}, {"fvoccode", "REC"}, {"fvoccouleur", kRed + "<" + kBlue}},
         20011},
        {"audit with an unknown operation",
         "pLmdInsDmouchard",
         {{"dmoukey", 0},
          {"dlogkey", 3},
          {"dmouapplication", "DEVADA"},
          {"dmouoperation", "EFFACER"},
          {"dmoutable", "ORVI_DROIT_LOGIN"},
          {"dmouenregistrement", "3"},
          {"dmouquand", QDateTime::currentDateTime()}},
         20013},
        {"audit without agent",
         "pLmdInsDmouchard",
         {{"dmoukey", 0},
          {"dlogkey", null},
          {"dmouapplication", "DEVADA"},
          {"dmouoperation", "AJOUTER"},
          {"dmoutable", "ORVI_DROIT_LOGIN"},
          {"dmouenregistrement", "3"},
          {"dmouquand", QDateTime::currentDateTime()}},
         20012},
        {"connection without agent",
         "pLmdInsDlock",
         {{"dlokkey", 0}, {"dlokapplication", "DEVADA"}, {"dlokhostname", "poste"}, {"dlokclient", "x"}},
         20012},
    };
}

} // namespace procedure_cases
