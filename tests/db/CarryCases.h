#pragma once
// What the carry-forward tests share on every engine: a following year on top of the
// procedure fixture, the preview expected for each scope and the records the carry leaves.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace carry_cases {

// On top of the procedure fixture: year 2025; habilitation 10 (1003, 2024, level 1) without a
// follower; in 2025 habilitations 20 (1000, level 1) and 21 (1000, level 2), followers of 7 and 8.
// Login 6 (not valid) holds 17 on 7; login 5 holds 18 on 10. In 2025 login 3 already holds
// 30 on 20 (as 12 on 7: identical) and 31 on 21 (unlike 16 on 8: differing).
inline QStringList statements()
{
    return {
        QStringLiteral("INSERT INTO ORVI_FORMATION_ANNEE VALUES (2025, 2025, 2026, '2025/2026', 'N')"),
        QStringLiteral("INSERT INTO ORVI_FORMATION_HABILITATION VALUES (10, 1003, 2024, 1, 'O', 'H'),"
                       " (20, 1000, 2025, 1, 'O', 'H'), (21, 1000, 2025, 2, 'O', 'C')"),
        QStringLiteral(
            "INSERT INTO ORVI_DROIT_DIPLOME VALUES (17, 6, 7, 2024, 'A', 'I', 'A', 'I', 'A', 'I', 'A', 'I', 'A'),"
            " (18, 5, 10, 2024, 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A'),"
            " (30, 3, 20, 2025, 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A'),"
            " (31, 3, 21, 2025, 'I', 'I', 'I', 'I', 'I', 'I', 'I', 'I', 'I')"),
    };
}

struct Preview {
    const char *label;
    QVariantMap args; // fannkey, dlogchaine, dloginvalides
    int aCreer, identiques, differents, sansSuite, invalides;
    const char *habilitationsSansSuite;
};

inline QList<Preview> previews()
{
    return {
        {"every valid login", {{"fannkey", 2024}, {"dlogchaine", ""}, {"dloginvalides", "N"}}, 1, 1, 1, 1, 1, "10$"},
        {"every login, invalid ones too",
         {{"fannkey", 2024}, {"dlogchaine", ""}, {"dloginvalides", "O"}},
         2,
         1,
         1,
         1,
         0,
         "10$"},
        {"one chosen login", {{"fannkey", 2024}, {"dlogchaine", "5$$"}, {"dloginvalides", "N"}}, 1, 0, 0, 1, 0, "10$"},
        {"an invalid login chosen, skipped",
         {{"fannkey", 2024}, {"dlogchaine", "6$$"}, {"dloginvalides", "N"}},
         0,
         0,
         0,
         0,
         1,
         ""},
        {"an invalid login chosen and asked for",
         {{"fannkey", 2024}, {"dlogchaine", "6$$"}, {"dloginvalides", "O"}},
         1,
         0,
         0,
         0,
         0,
         ""},
        {"a year without rights", {{"fannkey", 2023}, {"dlogchaine", ""}, {"dloginvalides", "O"}}, 0, 0, 0, 0, 0, ""},
    };
}

// The records of 2025 (login, habilitation, nine rights) after carrying 2024 for every valid
// login, keeping (replace false) or replacing differing records.
inline QList<QVariantList> recordsAfter(bool replace)
{
    const QVariantList all = {"A", "A", "A", "A", "A", "A", "A", "A", "A"};
    const QVariantList none = {"I", "I", "I", "I", "I", "I", "I", "I", "I"};
    const QVariantList mixed = {"A", "I", "A", "I", "A", "I", "A", "I", ""}; // unset reads ""
    return {
        QVariantList{3, 20} + all,
        QVariantList{3, 21} + (replace ? mixed : none),
        QVariantList{5, 21} + none,
    };
}

// Refusals of both carry procedures on the fixture (arguments besides those of the carry's
// audit); 2024 has no following year until `statements()` adds 2025.
struct Refusal {
    const char *label;
    QVariantMap args;
    int code;
    bool withFollowingYear;
};

inline QList<Refusal> refusals()
{
    return {
        {"no following year", {{"fannkey", 2024}, {"dlogchaine", ""}}, 20015, false},
        {"unknown year", {{"fannkey", 2030}, {"dlogchaine", ""}}, 20008, true},
        {"the year of every year", {{"fannkey", 0}, {"dlogchaine", ""}}, 20008, true},
        {"login chain without its last $", {{"fannkey", 2024}, {"dlogchaine", "3$"}}, 20006, true},
        {"unknown login after a known one", {{"fannkey", 2024}, {"dlogchaine", "3$999$$"}}, 20004, true},
        {"no year", {{"dlogchaine", ""}}, 20012, true},
    };
}

} // namespace carry_cases
