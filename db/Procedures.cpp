// The stored procedures of the SQLite engine. Each runs inside the caller's
// transaction under its own savepoint: a refusal rolls back to it, so a failing procedure
// writes nothing, then raises "DEV-2xxxx: <message>".
#include "db/Database.h"
#include "db/Sql.h"

#include "platform/eo/EOSQLiteProcedures.h"
#include "platform/foundation/Value.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <optional>

namespace devada::db {
using namespace detail;

namespace {

// Colour written for each code that has no colour of its own when the preference lists are brought
// back in step.
const QString kDefaultColour = QStringLiteral("0.08235294+0.36862746+0.78431374");
// The nine right columns of ORVI_DROIT_DIPLOME. The assignment insert, the carry's column lists
// and the equality test all iterate this array, so adding a right here changes every one of those
// statements together.
const char *const kRights[] = {"DDIP_STATISTIQUES", "DDIP_MAQUETTES", "DDIP_IPEDAGOGIQUES",
                               "DDIP_GROUPES",      "DDIP_EXAMENS",   "DDIP_EDT",
                               "DDIP_BILAN",        "DDIP_CHARGES",   "DDIP_COMPLEMENTS"};
// Value of every right of a record created by an assignment: refused until set.
const char *const kNewRightValue = "I";

// The procedure's own savepoint: released on success, rolled back to when an exception
// leaves the procedure.
class Savepoint {
public:
    explicit Savepoint(QSqlDatabase &db) : m_db(db) { exec(m_db, QStringLiteral("SAVEPOINT devada_procedure")); }
    // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE must follow it.
    // Results go unchecked through a plain QSqlQuery, so nothing here throws while an exception
    // may already be unwinding.
    ~Savepoint()
    {
        if (m_released)
            return;
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK TO devada_procedure"));
        q.exec(QStringLiteral("RELEASE devada_procedure"));
    }
    // Call only after the last write that must be kept. Anything raised before this point makes
    // the destructor undo every write made since construction.
    void release()
    {
        exec(m_db, QStringLiteral("RELEASE devada_procedure"));
        m_released = true;
    }
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;

private:
    QSqlDatabase &m_db;
    bool m_released = false;
};

// Absent keys, null variants and the foundation layer's own null value all read as missing, so
// optional arguments may be left out or passed as null alike.
bool isMissing(const QVariant &v) { return !v.isValid() || v.isNull() || foundation::isNullValue(v); }

// An integer argument: a number, or a text holding only an integer.
std::optional<qint64> integerArg(const QVariantMap &args, const QString &name)
{
    const QVariant v = args.value(name);
    if (isMissing(v))
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Long: return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (d != static_cast<double>(static_cast<qint64>(d)))
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    default: {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    }
}

// Callers rely on the result being present: a missing or non-integer argument raises 20012 before
// any write.
qint64 requiredInteger(const QVariantMap &args, const QString &name)
{
    const auto n = integerArg(args, name);
    if (!n)
        raise(20012, QStringLiteral("L'argument %1 est obligatoire et doit être un nombre entier.").arg(name));
    return *n;
}

// A text argument; missing values read as the empty string.
QString textArg(const QVariantMap &args, const QString &name)
{
    const QVariant v = args.value(name);
    return isMissing(v) ? QString() : v.toString();
}

// Oracle stores the empty string as null: so do we.
QVariant textOrNull(const QString &s) { return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s); }

// Keys that fit in an int come back as int, for example 5, and larger ones such as 2^40 as qint64.
// The output type therefore depends on the value.
QVariant keyValue(qint64 key) { return key >= INT_MIN && key <= INT_MAX ? QVariant(int(key)) : QVariant(key); }

QString now() { return QDateTime::currentDateTime().toString(Qt::ISODate); }

// Width is counted in QString units, that is UTF-16 code units, not bytes.
void checkWidth(const QString &value, int width, const QString &field)
{
    if (value.size() > width)
        raise(20005, QStringLiteral("Le %1 dépasse %2 caractères.").arg(field).arg(width));
}

// Only the exact strings O and N pass. There is no trimming or case folding, so "o" or " O" is
// refused.
QString validity(const QVariantMap &args)
{
    const QString v = textArg(args, QStringLiteral("dlogvalide"));
    if (v != QLatin1String("O") && v != QLatin1String("N"))
        raise(20003, QStringLiteral("La validité doit être O (valide) ou N (non valide)."));
    return v;
}

// Raises 20004 when no row has this key. Callers run it before writing so that a bad key leaves
// nothing behind.
void requireLogin(QSqlDatabase &db, qint64 key)
{
    if (!scalar(db, QStringLiteral("SELECT 1 FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = ?"), {key}).isValid())
        raise(20004, QStringLiteral("Le login n° %1 n'existe pas.").arg(key));
}

// Keys of a chain: each key followed by "$"; with `extraDollar` the chain ends with one
// more "$". Keys repeated in the chain are taken once, in their first position.
QList<qint64> parseChain(const QString &chain, bool extraDollar, const QString &what)
{
    static const QRegularExpression plain(QStringLiteral("^(?:\\d+\\$)+$"));
    static const QRegularExpression ended(QStringLiteral("^(?:\\d+\\$)+\\$$"));
    // The anchored pattern has already proved that the chain holds only digits and "$", so
    // splitting on "$" while skipping empty parts leaves only digit runs.
    if (!(extraDollar ? ended : plain).match(chain).hasMatch())
        raise(20006, QStringLiteral("La chaîne des %1 est mal formée.").arg(what));
    QList<qint64> keys;
    QSet<qint64> seen;
    for (const QString &part : chain.split(QLatin1Char('$'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 k = part.toLongLong(&ok);
        if (!ok)
            raise(20006, QStringLiteral("La chaîne des %1 est mal formée.").arg(what));
        // Dropping repeats matters to callers: a repeated right key in a delete would find no row
        // the second time and raise.
        if (!seen.contains(k)) {
            seen.insert(k);
            keys << k;
        }
    }
    return keys;
}

// Runs an INSERT and answers the key the database gave the new row.
qint64 insertReturningKey(QSqlDatabase &db, const QString &sql, std::initializer_list<QVariant> values)
{
    QSqlQuery q = prepare(db, sql);
    run(q, values);
    return q.lastInsertId().toLongLong();
}

// One audit row; answers its key.
qint64 writeAudit(QSqlDatabase &db, qint64 who, const QVariant &application, const QString &operation,
                  const QVariant &table, const QVariant &record, const QString &when)
{
    return insertReturningKey(
        db,
        QStringLiteral("INSERT INTO ORVI_DROIT_MOUCHARD (DLOG_KEY, DMOU_APPLICATION, DMOU_OPERATION, DMOU_TABLE, "
                       "DMOU_ENREGISTREMENT, DMOU_QUAND) VALUES (?, ?, ?, ?, ?, ?)"),
        {who, application, operation, table, record, when});
}

// --- Logins -------------------------------------------------------------------------

void pLmdInsDlogin(QSqlDatabase &db, const QVariantMap &args, QVariantMap &out)
{
    Savepoint sp(db);
    const QString login = textArg(args, QStringLiteral("dloglogin")).trimmed();
    const QString nom = textArg(args, QStringLiteral("dlognom")).trimmed();
    const QString prenom = textArg(args, QStringLiteral("dlogprenom")).trimmed();
    if (login.isEmpty())
        raise(20001, QStringLiteral("Le login est obligatoire."));
    checkWidth(login, 30, QStringLiteral("login"));
    checkWidth(nom, 60, QStringLiteral("nom"));
    checkWidth(prenom, 40, QStringLiteral("prénom"));
    const QString valide = validity(args);
    // Logins are compared without regard to case: the authorisation check matches a login
    // in lower or upper case, and two such rows would make it ambiguous.
    if (scalar(db, QStringLiteral("SELECT 1 FROM ORVI_DROIT_LOGIN WHERE DLOG_LOGIN = ? COLLATE NOCASE"), {login})
            .isValid())
        raise(20002, QStringLiteral("Ce login existe déjà."));
    // trimmed() has already run, so the stored login carries no outer spaces and matches the
    // trimmed value used in the duplicate check.
    const qint64 key = insertReturningKey(
        db,
        QStringLiteral(
            "INSERT INTO ORVI_DROIT_LOGIN (DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM, DLOG_VALIDE) VALUES (?, ?, ?, ?)"),
        {login, textOrNull(nom), textOrNull(prenom), valide});
    sp.release();
    out.insert(QStringLiteral("dlogkey"), keyValue(key));
}

// Changes only DLOG_VALIDE. The validity is checked before the key's existence, so a bad value is
// reported even for an unknown login.
void pLmdUpdDlogin(QSqlDatabase &db, const QVariantMap &args, QVariantMap &)
{
    Savepoint sp(db);
    const qint64 key = requiredInteger(args, QStringLiteral("dlogkey"));
    const QString valide = validity(args);
    requireLogin(db, key);
    QSqlQuery q = prepare(db, QStringLiteral("UPDATE ORVI_DROIT_LOGIN SET DLOG_VALIDE = ? WHERE DLOG_KEY = ?"));
    run(q, {valide, key});
    sp.release();
}

// Login 0 is refused before its existence is checked. Any other unknown key raises 20004.
void pLmdDelDlogin(QSqlDatabase &db, const QVariantMap &args, QVariantMap &)
{
    Savepoint sp(db);
    const qint64 key = requiredInteger(args, QStringLiteral("dlogkey"));
    if (key == 0)
        raise(20014, QStringLiteral("Le login n° 0 appartient à l'application : il ne peut être supprimé."));
    requireLogin(db, key);
    // Its rights and preferences go with it; audit and connection rows are history and stay.
    for (const char *sql :
         {"DELETE FROM ORVI_DROIT_DIPLOME WHERE DLOG_KEY = ?", "DELETE FROM ORVI_DROIT_PREFERENCE WHERE DLOG_KEY = ?",
          "DELETE FROM ORVI_DROIT_LOGIN WHERE DLOG_KEY = ?"}) {
        // Child rows are deleted before the login row, so no right or preference ever points at a
        // login already removed within the savepoint.
        QSqlQuery q = prepare(db, QString::fromLatin1(sql));
        run(q, {key});
    }
    sp.release();
}

// --- Rights ---------------------------------------------------------------------------

void pLmdTrmntDdiplome(QSqlDatabase &db, const QVariantMap &args, QVariantMap &)
{
    Savepoint sp(db);
    const QList<qint64> habs = parseChain(textArg(args, QStringLiteral("fhabchaine")), true,
                                          QStringLiteral("habilitations"));
    const QList<qint64> logins = parseChain(textArg(args, QStringLiteral("dlogchaine")), true,
                                            QStringLiteral("logins"));
    const qint64 who = requiredInteger(args, QStringLiteral("dmouqui"));
    const QVariant app = textOrNull(textArg(args, QStringLiteral("dmouapp")));
    const qint64 year = requiredInteger(args, QStringLiteral("fannkey"));
    // The check for a positive key runs first, so zero or negative years are refused without
    // depending on table content.
    if (year <= 0
        || !scalar(db, QStringLiteral("SELECT 1 FROM ORVI_FORMATION_ANNEE WHERE FANN_KEY = ?"), {year}).isValid())
        raise(20008, QStringLiteral("L'année %1 n'existe pas.").arg(year));
    {
        QSqlQuery q = prepare(
            db, QStringLiteral("SELECT 1 FROM ORVI_FORMATION_HABILITATION WHERE FHAB_KEY = ? AND FANN_KEY = ?"));
        q.setForwardOnly(true);
        for (qint64 hab : habs) {
            run(q, {hab, year});
            if (!q.next())
                raise(20007, QStringLiteral("L'habilitation n° %1 n'existe pas pour l'année %2.").arg(hab).arg(year));
            // finish() releases the result set so the same prepared query can be run again for the
            // next habilitation.
            q.finish();
        }
    }
    for (qint64 login : logins)
        requireLogin(db, login);

    // The right values are the same constant for every row, so they are written into the SQL as
    // literals. Only the keys are bound: five placeholders, with login and habilitation repeated
    // for the NOT EXISTS test.
    QStringList columns, values;
    for (const char *r : kRights) {
        columns << QString::fromLatin1(r);
        values << QStringLiteral("'%1'").arg(QLatin1String(kNewRightValue));
    }
    // A record that already exists keeps its rights.
    QSqlQuery insert = prepare(
        db, QStringLiteral("INSERT INTO ORVI_DROIT_DIPLOME (DLOG_KEY, FHAB_KEY, FANN_KEY, %1) SELECT ?, ?, ?, %2 "
                           "WHERE NOT EXISTS (SELECT 1 FROM ORVI_DROIT_DIPLOME WHERE DLOG_KEY = ? AND FHAB_KEY = ?)")
                .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
    // One timestamp is shared by every audit row of this call, so they all carry the same
    // DMOU_QUAND.
    const QString when = now();
    for (qint64 login : logins)
        for (qint64 hab : habs) {
            run(insert, {login, hab, year, login, hab});
            // A pair that already had a record inserts nothing. Its lastInsertId would not name a
            // new row, so the audit is written only when exactly one row went in.
            if (insert.numRowsAffected() == 1)
                writeAudit(db, who, app, QStringLiteral("AJOUTER"), QStringLiteral("ORVI_DROIT_DIPLOME"),
                           QString::number(insert.lastInsertId().toLongLong()), when);
        }
    sp.release();
}

// Keys come from a chain with no trailing extra "$". Each key is deleted and audited in turn, and
// any key matching no row raises 20009. The savepoint then undoes the deletions already made in
// this call.
void pLmdDelDdiplome(QSqlDatabase &db, const QVariantMap &args, QVariantMap &)
{
    Savepoint sp(db);
    const QList<qint64> keys = parseChain(textArg(args, QStringLiteral("ddipchaine")), false, QStringLiteral("droits"));
    const qint64 who = requiredInteger(args, QStringLiteral("dmouqui"));
    const QVariant app = textOrNull(textArg(args, QStringLiteral("dmouapp")));
    QSqlQuery del = prepare(db, QStringLiteral("DELETE FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY = ?"));
    const QString when = now();
    for (qint64 key : keys) {
        run(del, {key});
        if (del.numRowsAffected() != 1)
            raise(20009, QStringLiteral("Le droit n° %1 n'existe pas.").arg(key));
        writeAudit(db, who, app, QStringLiteral("SUPPRIMER"), QStringLiteral("ORVI_DROIT_DIPLOME"),
                   QString::number(key), when);
    }
    sp.release();
}

// --- Carrying rights forward to the following year -------------------------------------

// The nine rights as a column list with an optional prefix ("d." → "d.DDIP_STATISTIQUES, ...").
QString rightsColumns(const QString &prefix, const QString &pattern = QStringLiteral("%1%2"))
{
    // pattern takes %1 as the prefix and %2 as the column. With "min(%1%2) AS %2" and prefix "d."
    // it gives "min(d.DDIP_STATISTIQUES) AS DDIP_STATISTIQUES, ...".
    QStringList out;
    for (const char *r : kRights)
        out << pattern.arg(prefix, QString::fromLatin1(r));
    return out.join(QStringLiteral(", "));
}

// True in SQL when every right of `a` equals the same right of `b` (both unset counts as equal).
QString rightsEqual(const QString &a, const QString &b)
{
    // Uses IS rather than =, so two nulls compare equal and a null against a value compares
    // unequal, never unknown.
    QStringList out;
    for (const char *r : kRights)
        out << QStringLiteral("%1.%3 IS %2.%3").arg(a, b, QString::fromLatin1(r));
    return out.join(QStringLiteral(" AND "));
}

// A carry's source and target years and its scope.
struct Reconduction {
    // source is the year being copied from. target is found by reconductionArgs as the next year.
    qint64 source = 0, target = 0;
    QString logins;  // "$3$5$$" or empty for every login
    QString invalid; // "O": invalid logins carried too
};

// The logins in scope, as a condition on the login row `l`: 4 bound values.
const QString kScope = QStringLiteral(
    "(coalesce(?, '') = '' OR instr(?, '$' || l.DLOG_KEY || '$') > 0) AND (l.DLOG_VALIDE = 'O' OR ? = 'O')");

// Binds the values in the order kScope's placeholders appear: the chain twice, once for the
// emptiness test and once for the instr lookup, then the flag for invalid logins.
QVariantList scopeValues(const Reconduction &r) { return {r.logins, r.logins, r.invalid}; }

// The records of the target year that the carry proposes, one per (login, habilitation of the
// target year). Two habilitations of the source year mapping to the same one of the target
// year give the most generous value of each right ('A' before 'I', unset last).
QString proposals()
{
    // min() works here because 'A' sorts before 'I', and min ignores nulls, so a right stays unset
    // only when every merged source record left it unset. Placeholders in order: target year,
    // source year, then the scope values, matching proposalValues.
    return QStringLiteral(
               "SELECT d.DLOG_KEY AS DLOG_KEY, n.FHAB_KEY AS FHAB_KEY, %1 "
               "FROM ORVI_DROIT_DIPLOME d JOIN ORVI_DROIT_LOGIN l ON l.DLOG_KEY = d.DLOG_KEY "
               "JOIN ORVI_FORMATION_HABILITATION h ON h.FHAB_KEY = d.FHAB_KEY "
               "JOIN ORVI_FORMATION_HABILITATION n ON n.FSPN_KEY = h.FSPN_KEY AND n.FHAB_NIVEAU = h.FHAB_NIVEAU "
               "AND n.FANN_KEY = ? WHERE d.FANN_KEY = ? AND %2 GROUP BY d.DLOG_KEY, n.FHAB_KEY")
        .arg(rightsColumns(QStringLiteral("d."), QStringLiteral("min(%1%2) AS %2")), kScope);
}

// Values bind by position in list order, so each caller must build its list in the order the
// placeholders appear in the finished SQL text.
QSqlQuery runWith(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q = prepare(db, sql);
    q.setForwardOnly(true);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        raiseSql(q.lastError());
    return q;
}

// Target comes first because the join on n.FANN_KEY precedes the WHERE on d.FANN_KEY in
// proposals().
QVariantList proposalValues(const Reconduction &r) { return QVariantList{r.target, r.source} + scopeValues(r); }

// Validates the arguments shared by the preview and the carry.
Reconduction reconductionArgs(QSqlDatabase &db, const QVariantMap &args)
{
    Reconduction r;
    r.source = requiredInteger(args, QStringLiteral("fannkey"));
    const QVariant debut = scalar(db, QStringLiteral("SELECT FANN_DEBUT FROM ORVI_FORMATION_ANNEE WHERE FANN_KEY = ?"),
                                  {r.source});
    if (r.source <= 0 || !debut.isValid())
        raise(20008, QStringLiteral("L'année %1 n'existe pas.").arg(r.source));
    const QVariant next = scalar(
        db, QStringLiteral("SELECT min(FANN_KEY) FROM ORVI_FORMATION_ANNEE WHERE FANN_KEY > 0 AND FANN_DEBUT = ?"),
        {debut.toLongLong() + 1});
    if (!next.isValid() || next.isNull())
        raise(20015, QStringLiteral("L'année %1 n'a pas d'année suivante.").arg(r.source));
    r.target = next.toLongLong();
    const QString chain = textArg(args, QStringLiteral("dlogchaine"));
    if (!chain.isEmpty()) {
        for (qint64 login : parseChain(chain, true, QStringLiteral("logins")))
            requireLogin(db, login);
        // The leading "$" lets instr match every key by "$key$", including the first. For example
        // "3$5$$" becomes "$3$5$$", which contains "$3$" and "$5$" but not "$35$".
        r.logins = QLatin1Char('$') + chain;
    }
    // Any value other than exactly O, including a missing one, leaves invalid logins out.
    r.invalid = textArg(args, QStringLiteral("dloginvalides")) == QLatin1String("O") ? QStringLiteral("O")
                                                                                     : QStringLiteral("N");
    return r;
}

// Fills the preview's outputs: records to create, identical, differing, records without a
// following habilitation (and the chain of those habilitations), invalid logins skipped.
void reconductionCounts(QSqlDatabase &db, const Reconduction &r, QVariantMap &out)
{
    QSqlQuery q = runWith(
        db,
        QStringLiteral("WITH p AS (%1) SELECT count(*), count(e.DDIP_KEY), "
                       "coalesce(sum(CASE WHEN e.DDIP_KEY IS NOT NULL AND %2 THEN 1 ELSE 0 END), 0) "
                       "FROM p LEFT JOIN ORVI_DROIT_DIPLOME e ON e.DLOG_KEY = p.DLOG_KEY AND e.FHAB_KEY = p.FHAB_KEY")
            .arg(proposals(), rightsEqual(QStringLiteral("e"), QStringLiteral("p"))),
        proposalValues(r));
    // An aggregate without GROUP BY always yields exactly one row, so next() needs no check. The
    // same holds for the two queries below.
    q.next();
    // count(*) counts proposals, and count(e.DDIP_KEY) counts those already having a target
    // record. For example 10 proposals, 4 existing and 3 identical give 6 to create, 3 identical
    // and 1 differing.
    const qint64 total = q.value(0).toLongLong(), existing = q.value(1).toLongLong(), same = q.value(2).toLongLong();
    out.insert(QStringLiteral("nbacreer"), keyValue(total - existing));
    out.insert(QStringLiteral("nbidentiques"), keyValue(same));
    out.insert(QStringLiteral("nbdifferents"), keyValue(existing - same));

    // Source records in scope whose specialisation and level have no habilitation in the target
    // year. Bound values follow the placeholders: source, the three scope values, then target.
    q = runWith(
        db,
        QStringLiteral(
            "SELECT count(*), coalesce(group_concat(DISTINCT d.FHAB_KEY), '') FROM ORVI_DROIT_DIPLOME d "
            "JOIN ORVI_DROIT_LOGIN l ON l.DLOG_KEY = d.DLOG_KEY JOIN ORVI_FORMATION_HABILITATION h ON h.FHAB_KEY = d.FHAB_KEY "
            "WHERE d.FANN_KEY = ? AND %1 AND NOT EXISTS (SELECT 1 FROM ORVI_FORMATION_HABILITATION n "
            "WHERE n.FSPN_KEY = h.FSPN_KEY AND n.FHAB_NIVEAU = h.FHAB_NIVEAU AND n.FANN_KEY = ?)")
            .arg(kScope),
        QVariantList{r.source} + scopeValues(r) + QVariantList{r.target});
    q.next();
    out.insert(QStringLiteral("nbsanssuite"), keyValue(q.value(0).toLongLong()));
    // group_concat gives no set order, so the keys are sorted numerically, not as text. "12,3"
    // becomes "3$12$", and no such key gives an empty string.
    QStringList habs = q.value(1).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::sort(habs.begin(), habs.end(),
              [](const QString &a, const QString &b) { return a.toLongLong() < b.toLongLong(); });
    out.insert(QStringLiteral("fhabsanssuite"),
               habs.isEmpty() ? QString() : habs.join(QLatin1Char('$')) + QLatin1Char('$'));

    // Counts invalid logins left out of the carry that hold records in the source year. When
    // invalid logins are included (flag O), the condition is false and the count is 0.
    q = runWith(db,
                QStringLiteral(
                    "SELECT count(DISTINCT l.DLOG_KEY) FROM ORVI_DROIT_LOGIN l WHERE l.DLOG_VALIDE = 'N' AND ? <> 'O' "
                    "AND (coalesce(?, '') = '' OR instr(?, '$' || l.DLOG_KEY || '$') > 0) "
                    "AND EXISTS (SELECT 1 FROM ORVI_DROIT_DIPLOME d WHERE d.DLOG_KEY = l.DLOG_KEY AND d.FANN_KEY = ?)"),
                {r.invalid, r.logins, r.logins, r.source});
    q.next();
    out.insert(QStringLiteral("nbinvalides"), keyValue(q.value(0).toLongLong()));
}

// Only reads, through the same validation and counts as the carry, and writes nothing.
void pLmdApercuReconduction(QSqlDatabase &db, const QVariantMap &args, QVariantMap &out)
{
    reconductionCounts(db, reconductionArgs(db, args), out);
}

// Gives every login in scope, on the habilitations of the following year, the rights it held
// on the same specialisation and level; existing records are replaced only when asked. One
// audit row per record created ("AJOUTER") or replaced ("MODIFIER").
void pLmdReconduireDdiplome(QSqlDatabase &db, const QVariantMap &args, QVariantMap &out)
{
    // The counts are taken before any change, so the outputs describe the state the carry started
    // from.
    Savepoint sp(db);
    const Reconduction r = reconductionArgs(db, args);
    const bool replace = textArg(args, QStringLiteral("dremplacer")) == QLatin1String("O");
    const qint64 who = requiredInteger(args, QStringLiteral("dmouqui"));
    const QVariant app = textOrNull(textArg(args, QStringLiteral("dmouapp")));
    reconductionCounts(db, r, out);
    const QString when = now();
    // The MODIFIER audit rows must be written before the UPDATE. Once the records are updated they
    // equal their proposals, and the differing set would be empty.
    if (replace) {
        const QString differing =
            QStringLiteral(
                "FROM (%1) p JOIN ORVI_DROIT_DIPLOME e ON e.DLOG_KEY = p.DLOG_KEY AND e.FHAB_KEY = p.FHAB_KEY WHERE NOT (%2)")
                .arg(proposals(), rightsEqual(QStringLiteral("e"), QStringLiteral("p")));
        runWith(db,
                QStringLiteral("INSERT INTO ORVI_DROIT_MOUCHARD (DLOG_KEY, DMOU_APPLICATION, DMOU_OPERATION, "
                               "DMOU_TABLE, DMOU_ENREGISTREMENT, DMOU_QUAND) SELECT ?, ?, 'MODIFIER', "
                               "'ORVI_DROIT_DIPLOME', CAST(e.DDIP_KEY AS TEXT), ? %1 ORDER BY e.DDIP_KEY")
                    .arg(differing),
                QVariantList{who, app, when} + proposalValues(r));
    }
    // Overwrites only records whose rights differ from the proposal, matching exactly the rows
    // audited just above.
    if (replace)
        runWith(db,
                QStringLiteral("UPDATE ORVI_DROIT_DIPLOME AS e SET %1 FROM (%2) p "
                               "WHERE e.DLOG_KEY = p.DLOG_KEY AND e.FHAB_KEY = p.FHAB_KEY AND NOT (%3)")
                    .arg(rightsColumns(QString(), QStringLiteral("%1%2 = p.%2")), proposals(),
                         rightsEqual(QStringLiteral("e"), QStringLiteral("p"))),
                proposalValues(r));
    // Only missing records are inserted: a conflicting insert would still use up a key.
    const qint64 lastKey = scalar(db, QStringLiteral("SELECT coalesce(max(DDIP_KEY), 0) FROM ORVI_DROIT_DIPLOME"))
                               .toLongLong();
    // Rows are inserted in login and habilitation order, so their new keys, and the audit rows
    // that follow in key order, keep that order.
    runWith(db,
            QStringLiteral("INSERT INTO ORVI_DROIT_DIPLOME (DLOG_KEY, FHAB_KEY, FANN_KEY, %1) "
                           "SELECT p.DLOG_KEY, p.FHAB_KEY, ?, %2 FROM (%3) p WHERE NOT EXISTS (SELECT 1 FROM "
                           "ORVI_DROIT_DIPLOME e WHERE e.DLOG_KEY = p.DLOG_KEY AND e.FHAB_KEY = p.FHAB_KEY) "
                           "ORDER BY p.DLOG_KEY, p.FHAB_KEY")
                .arg(rightsColumns(QString()), rightsColumns(QStringLiteral("p.")), proposals()),
            QVariantList{r.target} + proposalValues(r));
    // Finds the records just created as those whose key exceeds the maximum read before the
    // insert. Nothing else may insert into ORVI_DROIT_DIPLOME between the two statements.
    runWith(db,
            QStringLiteral("INSERT INTO ORVI_DROIT_MOUCHARD (DLOG_KEY, DMOU_APPLICATION, DMOU_OPERATION, DMOU_TABLE, "
                           "DMOU_ENREGISTREMENT, DMOU_QUAND) SELECT ?, ?, 'AJOUTER', 'ORVI_DROIT_DIPLOME', "
                           "CAST(DDIP_KEY AS TEXT), ? FROM ORVI_DROIT_DIPLOME WHERE DDIP_KEY > ? ORDER BY DDIP_KEY"),
            {who, app, when, lastKey});
    sp.release();
}

// --- Preferences ------------------------------------------------------------------------

void pLmdUpdDpreference(QSqlDatabase &db, const QVariantMap &args, QVariantMap &)
{
    Savepoint sp(db);
    const qint64 login = requiredInteger(args, QStringLiteral("dlogkey"));
    const QString code = textArg(args, QStringLiteral("fvoccode")).trimmed();
    const QString colour = textArg(args, QStringLiteral("fvoccouleur")).trimmed();
    requireLogin(db, login);
    if (code.isEmpty())
        raise(20010, QStringLiteral("Le code de la vocation est obligatoire."));
    if (!scalar(db, QStringLiteral("SELECT 1 FROM ORVI_FORMATION_VOCATION WHERE FVOC_CODE = ?"), {code}).isValid())
        raise(20010, QStringLiteral("Cette vocation n'existe pas."));
    // The pattern admits only unsigned decimals, so each component is at least 0, and the loop
    // enforces at most 1. "0.2+0.5+1" passes, while "1.5+0+0" and "-0.1+0+0" are refused.
    static const QRegularExpression colourFormat(
        QStringLiteral("^(\\d+(?:\\.\\d+)?)\\+(\\d+(?:\\.\\d+)?)\\+(\\d+(?:\\.\\d+)?)$"));
    const QRegularExpressionMatch m = colourFormat.match(colour);
    bool inRange = m.hasMatch();
    for (int i = 1; inRange && i <= 3; ++i)
        inRange = m.captured(i).toDouble() <= 1.0;
    if (!inRange)
        raise(20011, QStringLiteral("La couleur doit s'écrire rouge+vert+bleu, chaque composante entre 0 et 1."));

    QSqlQuery read = prepare(
        db, QStringLiteral("SELECT FVOC_CODES, FVOC_COULEURS FROM ORVI_DROIT_PREFERENCE WHERE DLOG_KEY = ?"));
    run(read, {login});
    const bool exists = read.next();
    const QString codesText = exists ? read.value(0).toString() : QString();
    const QString coloursText = exists ? read.value(1).toString() : QString();
    read.finish();

    // An empty stored text becomes an empty list rather than one empty element, so appending a
    // first code gives "CODE", not "<CODE".
    QStringList codes = codesText.isEmpty() ? QStringList() : codesText.split(QLatin1Char('<'));
    QStringList colours = coloursText.isEmpty() ? QStringList() : coloursText.split(QLatin1Char('<'));
    // Lists out of step (written by hand) are brought back in step before the change.
    while (colours.size() < codes.size())
        colours << kDefaultColour;
    while (colours.size() > codes.size())
        colours.removeLast();
    // A known code keeps its position and only its colour changes. A new code is appended at the
    // end of both lists.
    const qsizetype i = codes.indexOf(code);
    if (i >= 0) {
        colours[i] = colour;
    } else {
        codes << code;
        colours << colour;
    }
    // Both statements take codes, colours, login in that order, which is why the INSERT lists
    // DLOG_KEY last, so one run() call serves both.
    QSqlQuery write = prepare(
        db,
        exists ? QStringLiteral("UPDATE ORVI_DROIT_PREFERENCE SET FVOC_CODES = ?, FVOC_COULEURS = ? WHERE DLOG_KEY = ?")
               : QStringLiteral(
                   "INSERT INTO ORVI_DROIT_PREFERENCE (FVOC_CODES, FVOC_COULEURS, DLOG_KEY) VALUES (?, ?, ?)"));
    run(write, {codes.join(QLatin1Char('<')), colours.join(QLatin1Char('<')), login});
    sp.release();
}

// --- Audit and client connections -------------------------------------------------------

void pLmdInsDmouchard(QSqlDatabase &db, const QVariantMap &args, QVariantMap &out)
{
    Savepoint sp(db);
    const qint64 who = requiredInteger(args, QStringLiteral("dlogkey"));
    const QString operation = textArg(args, QStringLiteral("dmouoperation"));
    if (operation != QLatin1String("AJOUTER") && operation != QLatin1String("MODIFIER")
        && operation != QLatin1String("SUPPRIMER"))
        raise(20013, QStringLiteral("L'opération tracée doit être AJOUTER, MODIFIER ou SUPPRIMER."));
    const QString table = textArg(args, QStringLiteral("dmoutable")).trimmed();
    if (table.isEmpty())
        raise(20012, QStringLiteral("L'argument dmoutable est obligatoire."));
    // A text date must be in ISO form. Any other type goes through toDateTime. The stored value is
    // always re-formatted as ISO text, and a missing date means now.
    const QVariant quand = args.value(QStringLiteral("dmouquand"));
    QString when;
    if (isMissing(quand)) {
        when = now();
    } else {
        const QDateTime dt = quand.typeId() == QMetaType::QString ? QDateTime::fromString(quand.toString(), Qt::ISODate)
                                                                  : quand.toDateTime();
        if (!dt.isValid())
            raise(20012, QStringLiteral("L'argument dmouquand doit être une date."));
        when = dt.toString(Qt::ISODate);
    }
    const qint64 key = writeAudit(db, who, textOrNull(textArg(args, QStringLiteral("dmouapplication"))), operation,
                                  table, textOrNull(textArg(args, QStringLiteral("dmouenregistrement"))), when);
    sp.release();
    out.insert(QStringLiteral("dmoukey"), keyValue(key));
}

// Opens a connection row starting now, with no end set, and returns its key as dlokkey.
// Application and host over their widths are refused, while the client text is cut to 200
// characters without error.
void pLmdInsDlock(QSqlDatabase &db, const QVariantMap &args, QVariantMap &out)
{
    Savepoint sp(db);
    const qint64 who = requiredInteger(args, QStringLiteral("dlogkey"));
    const QString app = textArg(args, QStringLiteral("dlokapplication"));
    const QString host = textArg(args, QStringLiteral("dlokhostname"));
    const QString client = textArg(args, QStringLiteral("dlokclient")).left(200);
    checkWidth(app, 30, QStringLiteral("nom de l'application"));
    checkWidth(host, 100, QStringLiteral("nom du poste"));
    const qint64 key = insertReturningKey(
        db,
        QStringLiteral(
            "INSERT INTO ORVI_DROIT_LOCK (DLOG_KEY, DLOK_APPLICATION, DLOK_HOSTNAME, DLOK_CLIENT, DLOK_DEBUT) "
            "VALUES (?, ?, ?, ?, ?)"),
        {who, textOrNull(app), textOrNull(host), textOrNull(client), now()});
    sp.release();
    out.insert(QStringLiteral("dlokkey"), keyValue(key));
}

// Closes the latest open connection of that login, application and host. With none open
// (already closed by another session of the same user and host) there is nothing to do, and
// leaving the program must stay possible.
void pLmdUpdDlock(QSqlDatabase &db, const QVariantMap &args, QVariantMap &)
{
    Savepoint sp(db);
    const qint64 who = requiredInteger(args, QStringLiteral("dlogkey"));
    // IS matches a null application or host against a null argument, which = would not.
    // max(DLOK_KEY) picks the most recently opened row among the open ones.
    QSqlQuery q = prepare(
        db, QStringLiteral(
                "UPDATE ORVI_DROIT_LOCK SET DLOK_FIN = ? WHERE DLOK_KEY = (SELECT max(DLOK_KEY) FROM ORVI_DROIT_LOCK "
                "WHERE DLOG_KEY = ? AND DLOK_APPLICATION IS ? AND DLOK_HOSTNAME IS ? AND DLOK_FIN IS NULL)"));
    // Updating no row is not an error, as the comment above the procedure requires.
    run(q, {now(), who, textOrNull(textArg(args, QStringLiteral("dlokapplication"))),
            textOrNull(textArg(args, QStringLiteral("dlokhostname")))});
    sp.release();
}

} // namespace

// Each of the eleven procedures is registered under two names, its camel-case name and its
// upper-case external name, both bound to the same function.
void registerSQLiteProcedures()
{
    const struct {
        const char *name;
        const char *externalName;
        eo::SQLiteProcedure procedure;
    } procedures[] = {
        {"pLmdInsDlock", "P_LMD_INS_DLOCK", pLmdInsDlock},
        {"pLmdUpdDlock", "P_LMD_UPD_DLOCK", pLmdUpdDlock},
        {"pLmdInsDmouchard", "P_LMD_INS_DMOUCHARD", pLmdInsDmouchard},
        {"pLmdInsDlogin", "P_LMD_INS_DLOGIN", pLmdInsDlogin},
        {"pLmdUpdDlogin", "P_LMD_UPD_DLOGIN", pLmdUpdDlogin},
        {"pLmdDelDlogin", "P_LMD_DEL_DLOGIN", pLmdDelDlogin},
        {"pLmdTrmntDdiplome", "P_LMD_TRMNT_DDIPLOME", pLmdTrmntDdiplome},
        {"pLmdDelDdiplome", "P_LMD_DEL_DDIPLOME", pLmdDelDdiplome},
        {"pLmdUpdDpreference", "P_LMD_UPD_DPREFERENCE", pLmdUpdDpreference},
        {"pLmdApercuReconduction", "P_LMD_APERCU_RECONDUCTION", pLmdApercuReconduction},
        {"pLmdReconduireDdiplome", "P_LMD_RECONDUIRE_DDIPLOME", pLmdReconduireDdiplome},
    };
    for (const auto &p : procedures) {
        eo::registerSQLiteProcedure(QString::fromLatin1(p.name), p.procedure);
        eo::registerSQLiteProcedure(QString::fromLatin1(p.externalName), p.procedure);
    }
}

} // namespace devada::db
