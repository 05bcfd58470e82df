#pragma once
// What the carry-forward tests share on every engine: a following year on top of the
// procedure fixture, the preview expected for each scope and the records the carry leaves.
#include "platform/foundation/Exception.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <gtest/gtest.h>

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

// What a case needs of an engine's fixture.
class Engine {
public:
    virtual ~Engine() = default;
    // Calls a procedure in a transaction of its own; raises with the database's refusal.
    virtual QVariantMap call(const QString &name, const QVariantMap &args) = 0;
    virtual QList<QVariantList> rows(const QString &sql) = 0;
    virtual QVariant value(const QString &sql) = 0;
    virtual QString snapshot() = 0;
    virtual void exec(const QString &sql) = 0;
    // A fresh database holding the procedure fixture, with `statements()` on top when asked.
    virtual void start(bool withFollowingYear) = 0;
    // After rows inserted with their own keys: the engine's key generators follow them.
    virtual void keysInserted() {}
    // From now on an audit row of a creation is refused by the database.
    virtual void refuseAuditedCreations() = 0;
};

// The records of 2025 with an unset right read as "".
inline const QString kRecords2025 = QStringLiteral(
    "SELECT DLOG_KEY, FHAB_KEY, coalesce(DDIP_STATISTIQUES, ''), coalesce(DDIP_MAQUETTES, ''), coalesce(DDIP_IPEDAGOGIQUES, ''), "
    "coalesce(DDIP_GROUPES, ''), coalesce(DDIP_EXAMENS, ''), coalesce(DDIP_EDT, ''), "
    "coalesce(DDIP_BILAN, ''), coalesce(DDIP_CHARGES, ''), coalesce(DDIP_COMPLEMENTS, '') "
    "FROM ORVI_DROIT_DIPLOME WHERE FANN_KEY = 2025 ORDER BY DLOG_KEY, FHAB_KEY");

inline QVariantMap carryArgs(QVariantMap args, const char *replace)
{
    args.insert("dremplacer", replace);
    args.insert("dmouqui", 3);
    args.insert("dmouapp", "DEVADA");
    return args;
}

inline void previewCountsEachScopeAndWritesNothing(Engine &db)
{
    db.start(true);
    const QString before = db.snapshot();
    for (const Preview &p : previews()) {
        SCOPED_TRACE(p.label);
        const QVariantMap out = db.call("pLmdApercuReconduction", p.args);
        EXPECT_EQ(out.value("nbacreer").toInt(), p.aCreer);
        EXPECT_EQ(out.value("nbidentiques").toInt(), p.identiques);
        EXPECT_EQ(out.value("nbdifferents").toInt(), p.differents);
        EXPECT_EQ(out.value("nbsanssuite").toInt(), p.sansSuite);
        EXPECT_EQ(out.value("nbinvalides").toInt(), p.invalides);
        EXPECT_EQ(out.value("fhabsanssuite").toString(), QString::fromLatin1(p.habilitationsSansSuite));
    }
    EXPECT_EQ(db.snapshot(), before);
}

inline void carryKeepsOrReplacesDifferingRecordsAndAuditsEachChange(Engine &db)
{
    for (const char *replace : {"N", "O"}) {
        SCOPED_TRACE(replace);
        db.start(true);
        const QVariantMap args = previews().first().args;
        const QVariantMap preview = db.call("pLmdApercuReconduction", args);
        const QVariantMap out = db.call("pLmdReconduireDdiplome", carryArgs(args, replace));
        EXPECT_EQ(out, preview); // the counts as they were before the carry
        EXPECT_EQ(db.rows(kRecords2025), recordsAfter(replace[0] == 'O'));
        const QVariant created = db.value(
            "SELECT DDIP_KEY FROM ORVI_DROIT_DIPLOME WHERE DLOG_KEY = 5 AND FHAB_KEY = 21");
        QList<QVariantList> audit = {{3, "DEVADA", "AJOUTER", "ORVI_DROIT_DIPLOME", created.toString()}};
        if (replace[0] == 'O')
            audit.prepend({3, "DEVADA", "MODIFIER", "ORVI_DROIT_DIPLOME", "31"});
        EXPECT_EQ(db.rows("SELECT DLOG_KEY, DMOU_APPLICATION, DMOU_OPERATION, DMOU_TABLE, DMOU_ENREGISTREMENT "
                          "FROM ORVI_DROIT_MOUCHARD ORDER BY DMOU_KEY"),
                  audit);
        // Carrying again finds everything in place and writes nothing.
        const QString snap = db.snapshot();
        const QVariantMap again = db.call("pLmdReconduireDdiplome", carryArgs(args, replace));
        EXPECT_EQ(again.value("nbacreer").toInt(), 0);
        EXPECT_EQ(again.value("nbdifferents").toInt(), replace[0] == 'O' ? 0 : 1);
        EXPECT_EQ(db.snapshot().toStdString(), snap.toStdString());
    }
}

// Without the index that forbids it, two habilitations of 2024 (7 and 11) share specialisation
// and level: login 5's one record on their follower 20 takes the most generous value of each right.
inline void twoHabilitationsMappingToOneGiveOneRecordWithTheMostGenerousRights(Engine &db)
{
    db.start(true);
    db.exec("DROP INDEX ORVI_FORMATION_HABILITATION_SPN");
    db.exec("INSERT INTO ORVI_FORMATION_HABILITATION VALUES (11, 1000, 2024, 1, 'O', 'H')");
    db.exec("INSERT INTO ORVI_DROIT_DIPLOME VALUES (40, 5, 7, 2024, 'I', 'A', 'I', NULL, NULL, 'I', 'I', 'I', 'I'),"
            " (41, 5, 11, 2024, 'A', 'I', 'I', 'A', NULL, NULL, 'I', 'I', 'I')");
    db.keysInserted();
    const QVariantMap args = {{"fannkey", 2024}, {"dlogchaine", "5$$"}, {"dloginvalides", "N"}};
    EXPECT_EQ(db.call("pLmdApercuReconduction", args).value("nbacreer").toInt(), 2);
    db.call("pLmdReconduireDdiplome", carryArgs(args, "N"));
    EXPECT_EQ(db.rows(kRecords2025 + QStringLiteral(" LIMIT 2 OFFSET 2")),
              (QList<QVariantList>{{5, 20, "A", "A", "I", "A", "", "I", "I", "I", "I"},
                                   {5, 21, "I", "I", "I", "I", "I", "I", "I", "I", "I"}}));
}

inline void everyRefusalWritesNothing(Engine &db)
{
    for (const Refusal &r : refusals()) {
        SCOPED_TRACE(r.label);
        db.start(r.withFollowingYear);
        const QString before = db.snapshot();
        for (const char *procedure : {"pLmdApercuReconduction", "pLmdReconduireDdiplome"}) {
            try {
                db.call(QString::fromLatin1(procedure), carryArgs(r.args, "O"));
                ADD_FAILURE() << procedure << " accepted";
            } catch (const foundation::Exception &e) {
                EXPECT_TRUE(e.reason().startsWith(QStringLiteral("DEV-%1: ").arg(r.code))) << e.reason().toStdString();
            }
        }
        EXPECT_EQ(db.snapshot(), before);
    }
}

// A failure after the carry has replaced and created records (the audit of creations refused)
// leaves the database as it was.
inline void aFailureHalfWayLeavesTheDatabaseUntouched(Engine &db)
{
    db.start(true);
    db.refuseAuditedCreations();
    const QString before = db.snapshot();
    EXPECT_THROW(db.call("pLmdReconduireDdiplome", carryArgs(previews().first().args, "O")), foundation::Exception);
    EXPECT_EQ(db.snapshot(), before);
}

} // namespace carry_cases
