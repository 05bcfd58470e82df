// Fetches of the screens through the data bus, each against the same answer read by one SQL
// query with the joins and ORDER BY in the database, rows into plain structs: "limit" steps the
// statement through SQLite's C API, prepared once before timing (the engine's own cost);
// "Qt" reads it through Qt's SQLite driver, prepared on every call (for reference).
// Every eo iteration uses a fresh editing context: records built, related records resolved,
// the shown key paths read for every record, sorted as the screen sorts.
#include "BenchDatabase.h"
#include "databus/ZELDataBusOC.h"
#include "db/Database.h"
#include "platform/eo/EOEditingContext.h"
#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EOModel.h"
#include "platform/eo/EOPostgreSQLAdaptor.h"
#include "platform/eo/EOQualifier.h"
#include "platform/eo/EOSortOrdering.h"
#include "platform/foundation/Exception.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QRegularExpression>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <ctime>
#include <memory>
#include <vector>

namespace {

const QString kRawConnection = QStringLiteral("bench-raw");

// ---- the answers read raw ----------------------------------------------------------------

struct PersonRow {
    qint64 cptOrdre = 0, persId = 0;
    QString nomUsuel, prenom, cptLogin;
};

struct LoginRow {
    qint64 dlogKey = 0;
    QString dlogLogin, dlogNom, dlogPrenom, dlogValide;
};

struct RightRow {
    qint64 ddipKey = 0, dlogKey = 0, fhabKey = 0, fannKey = 0;
    QString rights[9];
    QString dlogLogin, dlogNom, dlogPrenom;
    qint64 fhabNiveau = 0, fspnKey = 0;
    QString fgraCode, fdomCode, fdipMention, fdipSpecialite;
};

// True when the benchmark runs on a PostgreSQL database (DEVADA_BENCH_DATABASE=postgresql://...).
bool g_postgres = false;

// The raw queries are written for SQLite; on PostgreSQL a case-insensitive order is the one its
// SQL factory writes: lower(column), NULL first.
QString forEngine(const QString &sql)
{
    if (!g_postgres)
        return sql;
    static const QRegularExpression noCase(QStringLiteral("([A-Za-z_.]+) COLLATE NOCASE"));
    return QString(sql).replace(noCase, QStringLiteral("lower(\\1) NULLS FIRST"));
}

QSqlQuery rawQuery(const QString &sql, const QVariantList &bindings)
{
    return bench::rawQuery(kRawConnection, forEngine(sql), bindings);
}

std::vector<PersonRow> rawPersons(const QString &sql, const QVariantList &bindings)
{
    std::vector<PersonRow> rows;
    QSqlQuery q = rawQuery(sql, bindings);
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toString(),
                        q.value(4).toString()});
    return rows;
}

std::vector<LoginRow> rawLogins(const QString &sql, const QVariantList &bindings)
{
    std::vector<LoginRow> rows;
    QSqlQuery q = rawQuery(sql, bindings);
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                        q.value(4).toString()});
    return rows;
}

// The rights record's own columns, then its login's and habilitation's and its diploma's.
const QString kRightColumns = QStringLiteral(
    "d.DDIP_KEY, d.DLOG_KEY, d.FHAB_KEY, d.FANN_KEY, d.DDIP_STATISTIQUES, d.DDIP_MAQUETTES, d.DDIP_IPEDAGOGIQUES, "
    "d.DDIP_GROUPES, d.DDIP_EXAMENS, d.DDIP_EDT, d.DDIP_BILAN, d.DDIP_CHARGES, d.DDIP_COMPLEMENTS, "
    "l.DLOG_LOGIN, l.DLOG_NOM, l.DLOG_PRENOM, h.FHAB_NIVEAU, h.FSPN_KEY, "
    "g.FGRA_CODE, g.FDOM_CODE, g.FDIP_MENTION, g.FDIP_SPECIALITE");
const QString kRightJoins = QStringLiteral(" FROM ORVI_DROIT_DIPLOME d"
                                           " LEFT JOIN ORVI_DROIT_LOGIN l ON l.DLOG_KEY = d.DLOG_KEY"
                                           " LEFT JOIN ORVI_FORMATION_HABILITATION h ON h.FHAB_KEY = d.FHAB_KEY"
                                           " LEFT JOIN ORVI_FORMATION_SPECIALISATION s ON s.FSPN_KEY = h.FSPN_KEY"
                                           " LEFT JOIN ORVI_FORMATION_DIPLOME g ON g.FDIP_KEY = s.FDIP_KEY");
const QString kOrderByDiploma = QStringLiteral(
    " ORDER BY g.FGRA_CODE COLLATE NOCASE, g.FDOM_CODE COLLATE NOCASE, g.FDIP_MENTION COLLATE NOCASE,"
    " g.FDIP_SPECIALITE COLLATE NOCASE, h.FHAB_NIVEAU, d.DDIP_KEY");
const QString kOrderByLogin = QStringLiteral(
    " ORDER BY l.DLOG_NOM COLLATE NOCASE, l.DLOG_PRENOM COLLATE NOCASE, l.DLOG_LOGIN COLLATE NOCASE, h.FHAB_NIVEAU,"
    " d.DDIP_KEY");

std::vector<RightRow> rawRights(const QString &sql, const QVariantList &bindings)
{
    std::vector<RightRow> rows;
    QSqlQuery q = rawQuery(sql, bindings);
    while (q.next()) {
        RightRow r;
        r.ddipKey = q.value(0).toLongLong();
        r.dlogKey = q.value(1).toLongLong();
        r.fhabKey = q.value(2).toLongLong();
        r.fannKey = q.value(3).toLongLong();
        for (int i = 0; i < 9; ++i)
            r.rights[i] = q.value(4 + i).toString();
        r.dlogLogin = q.value(13).toString();
        r.dlogNom = q.value(14).toString();
        r.dlogPrenom = q.value(15).toString();
        r.fhabNiveau = q.value(16).toLongLong();
        r.fspnKey = q.value(17).toLongLong();
        r.fgraCode = q.value(18).toString();
        r.fdomCode = q.value(19).toString();
        r.fdipMention = q.value(20).toString();
        r.fdipSpecialite = q.value(21).toString();
        rows.push_back(std::move(r));
    }
    return rows;
}

// ---- the same answers at the engine's limit ------------------------------------------------

sqlite3 *g_limitDb = nullptr;
PGconn *g_limitPg = nullptr; // on PostgreSQL: libpq, results in text form

// A statement prepared once, its values bound once; each read runs it from the start and
// steps through its rows.
class LimitStatement {
public:
    LimitStatement(const QString &sql, const QVariantList &bindings)
    {
        if (g_postgres) {
            preparePostgreSQL(forEngine(sql), bindings);
            return;
        }
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(g_limitDb, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
            qFatal("%s: %s", text.constData(), sqlite3_errmsg(g_limitDb));
        for (qsizetype i = 0; i < bindings.size(); ++i) {
            const QVariant &v = bindings[i];
            if (v.typeId() == QMetaType::QString) {
                const QByteArray b = v.toString().toUtf8();
                sqlite3_bind_text(m_stmt, int(i + 1), b.constData(), int(b.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(m_stmt, int(i + 1), v.toLongLong());
            }
        }
    }
    ~LimitStatement()
    {
        sqlite3_finalize(m_stmt);
        if (m_result)
            PQclear(m_result);
    }
    LimitStatement(const LimitStatement &) = delete;
    LimitStatement &operator=(const LimitStatement &) = delete;

    void start()
    {
        if (!g_postgres) {
            sqlite3_reset(m_stmt);
            return;
        }
        if (m_result)
            PQclear(m_result);
        std::vector<const char *> values;
        for (const QByteArray &v : m_values)
            values.push_back(v.constData());
        m_result = PQexecPrepared(g_limitPg, m_name.constData(), int(values.size()), values.data(), nullptr, nullptr,
                                  0);
        if (PQresultStatus(m_result) != PGRES_TUPLES_OK)
            qFatal("%s", PQerrorMessage(g_limitPg));
        m_row = -1;
        m_rows = PQntuples(m_result);
    }
    bool next() { return g_postgres ? ++m_row < m_rows : sqlite3_step(m_stmt) == SQLITE_ROW; }
    qint64 integer(int column) const
    {
        return g_postgres ? std::strtoll(PQgetvalue(m_result, m_row, column), nullptr, 10)
                          : sqlite3_value_int64(sqlite3_column_value(m_stmt, column));
    }
    QString text(int column) const
    {
        if (g_postgres)
            return PQgetisnull(m_result, m_row, column)
                       ? QString()
                       : QString::fromUtf8(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
        // One call into the engine per cell, as the object layer reads it.
        sqlite3_value *v = sqlite3_column_value(m_stmt, column);
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
        return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
    }

private:
    void preparePostgreSQL(const QString &sql, const QVariantList &bindings)
    {
        static int counter = 0;
        m_name = "limit_" + QByteArray::number(++counter);
        QString numbered;
        int n = 0;
        for (QChar c : sql)
            numbered += c == QLatin1Char('?') ? QStringLiteral("$%1").arg(++n) : QString(c);
        PGresult *prepared = PQprepare(g_limitPg, m_name.constData(), numbered.toUtf8().constData(), 0, nullptr);
        if (PQresultStatus(prepared) != PGRES_COMMAND_OK)
            qFatal("%s: %s", qPrintable(numbered), PQerrorMessage(g_limitPg));
        PQclear(prepared);
        for (const QVariant &v : bindings)
            m_values << v.toString().toUtf8();
    }

    sqlite3_stmt *m_stmt = nullptr;
    QByteArray m_name;
    QList<QByteArray> m_values;
    PGresult *m_result = nullptr;
    int m_row = -1, m_rows = 0;
};

std::vector<PersonRow> limitPersons(LimitStatement &s)
{
    std::vector<PersonRow> rows;
    s.start();
    while (s.next())
        rows.push_back({s.integer(0), s.integer(1), s.text(2), s.text(3), s.text(4)});
    return rows;
}

std::vector<LoginRow> limitLogins(LimitStatement &s)
{
    std::vector<LoginRow> rows;
    s.start();
    while (s.next())
        rows.push_back({s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4)});
    return rows;
}

std::vector<RightRow> limitRights(LimitStatement &s)
{
    std::vector<RightRow> rows;
    s.start();
    while (s.next()) {
        RightRow r;
        r.ddipKey = s.integer(0);
        r.dlogKey = s.integer(1);
        r.fhabKey = s.integer(2);
        r.fannKey = s.integer(3);
        for (int i = 0; i < 9; ++i)
            r.rights[i] = s.text(4 + i);
        r.dlogLogin = s.text(13);
        r.dlogNom = s.text(14);
        r.dlogPrenom = s.text(15);
        r.fhabNiveau = s.integer(16);
        r.fspnKey = s.integer(17);
        r.fgraCode = s.text(18);
        r.fdomCode = s.text(19);
        r.fdipMention = s.text(20);
        r.fdipSpecialite = s.text(21);
        rows.push_back(std::move(r));
    }
    return rows;
}

// ---- the cases ------------------------------------------------------------------------------

struct Case {
    std::string name;
    QString entity;
    QString format;
    QVariantList arguments;
    eo::EOSortOrderings sort;
    QString primaryKey;        // for the check of the two answers
    QStringList shownKeyPaths; // what the screen's table reads for every record
    // Runs the query through Qt's driver; answers the primary keys in order.
    std::function<std::vector<qint64>()> raw;
    // Runs the prepared statement through the C API; answers the primary keys in order.
    std::function<std::vector<qint64>()> limit;
    // Heap bytes per row of the limit's answer while it is held.
    std::function<double()> limitBytesPerRow;
};

// Heap bytes in use (glibc's count of allocated bytes, headers included).
double heapInUse() { return double(mallinfo2().uordblks); }

eo::EOSortOrderings ascendingCI(const QStringList &keys)
{
    eo::EOSortOrderings s;
    for (const QString &k : keys)
        s.append(eo::EOSortOrdering::sortOrderingWithKey(k, eo::EOCompare::CaseInsensitiveAscending));
    return s;
}

const QString kDiploma = QStringLiteral(
    "toOrviFormationHabilitation.toOrviFormationSpecialisation.toOrviFormationDiplome.");
const QStringList kRightsByLoginSort = {kDiploma + QStringLiteral("fgraCode"), kDiploma + QStringLiteral("fdomCode"),
                                        kDiploma + QStringLiteral("fdipMention"),
                                        kDiploma + QStringLiteral("fdipSpecialite"),
                                        QStringLiteral("toOrviFormationHabilitation.fhabNiveau")};
const QStringList kRightsByDiplomaSort = {
    QStringLiteral("toOrviDroitLogin.dlogNom"), QStringLiteral("toOrviDroitLogin.dlogPrenom"),
    QStringLiteral("toOrviDroitLogin.dlogLogin"), QStringLiteral("toOrviFormationHabilitation.fhabNiveau")};
// A rights row shows its diploma, its level and its login.
const QStringList kRightsShown = kRightsByLoginSort
                                 + QStringList{QStringLiteral("toOrviDroitLogin.dlogLogin"),
                                               QStringLiteral("toOrviDroitLogin.dlogNom"),
                                               QStringLiteral("toOrviDroitLogin.dlogPrenom"),
                                               QStringLiteral("toOrviFormationHabilitation.fspnKey")};

template <typename Row>
std::vector<qint64> keysOf(const std::vector<Row> &rows, qint64 Row::*key)
{
    std::vector<qint64> keys;
    keys.reserve(rows.size());
    for (const Row &r : rows) {
        benchmark::DoNotOptimize(r);
        keys.push_back(r.*key);
    }
    return keys;
}

struct Bench {
    ZELDataBusOC bus;
    std::vector<Case> cases;
    int year = 0;
} *g_bench = nullptr;

// One fetch as the screen does it; answers the records (kept alive with their context).
eo::EOArray fetchEo(const Case &c, eo::EOEditingContext &ec)
{
    const eo::EOQualifierPtr qualifier = eo::EOQualifier::qualifierWithQualifierFormat(c.format, c.arguments);
    eo::EOArray records = g_bench->bus.fetchArrayWithEOC(&ec, c.entity, qualifier, c.sort, true, true);
    for (const eo::EOObject &r : records)
        for (const QString &k : c.shownKeyPaths) {
            QVariant v = r->valueForKeyPath(k);
            benchmark::DoNotOptimize(v);
        }
    return records;
}

void BM_eo(benchmark::State &state, const Case *c)
{
    qint64 n = 0;
    for (auto _ : state) {
        eo::EOEditingContext ec;
        n = fetchEo(*c, ec).size();
    }
    state.counters["rows"] = double(n);
}

void BM_raw(benchmark::State &state, const Case *c)
{
    qint64 n = 0;
    for (auto _ : state)
        n = qint64(c->raw().size());
    state.counters["rows"] = double(n);
}

void BM_limit(benchmark::State &state, const Case *c)
{
    qint64 n = 0;
    for (auto _ : state)
        n = qint64(c->limit().size());
    state.counters["rows"] = double(n);
}

// Heap bytes per record of an eo answer while it is held (records, their values, the context's
// registry), against the limit's plain structs.
void printMemory(const Case &c)
{
    double eoBytes = 0;
    qsizetype n = 0;
    {
        const double before = heapInUse();
        eo::EOEditingContext ec;
        const eo::EOArray records = fetchEo(c, ec);
        n = records.size();
        eoBytes = n ? (heapInUse() - before) / double(n) : 0.0;
    }
    std::printf("memory %-27s %6lld records: eo %6.0f bytes per row, limit %6.0f\n", c.name.c_str(),
                static_cast<long long>(n), eoBytes, c.limitBytesPerRow());
}

// Both answers hold the same records; positions where the orders disagree on the sort values
// (not on ties) are counted.
bool checkCase(const Case &c)
{
    eo::EOEditingContext ec;
    const eo::EOArray records = fetchEo(c, ec);
    const std::vector<qint64> rawKeys = c.raw();
    const bool sameAsLimit = c.limit() == rawKeys;
    QHash<qint64, eo::EOObject> byKey;
    for (const eo::EOObject &r : records)
        byKey.insert(r->valueForKey(c.primaryKey).toLongLong(), r);
    bool ok = qsizetype(rawKeys.size()) == records.size() && byKey.size() == records.size();
    qsizetype misplaced = 0;
    for (size_t i = 0; ok && i < rawKeys.size(); ++i) {
        const eo::EOObject other = byKey.value(rawKeys[i]);
        if (!other) {
            ok = false;
            break;
        }
        for (const eo::EOSortOrdering &o : c.sort)
            if (eo::compareValues(records[qsizetype(i)]->valueForKeyPath(o.key), other->valueForKeyPath(o.key),
                                  o.isCaseInsensitive())
                != 0) {
                ++misplaced;
                break;
            }
    }
    std::printf("check %-28s %6lld records (raw %6zu): %s, %lld positions sorted differently%s\n", c.name.c_str(),
                static_cast<long long>(records.size()), rawKeys.size(), ok ? "same records" : "DIFFERENT RECORDS",
                static_cast<long long>(misplaced), sameAsLimit ? "" : ", LIMIT READ DIFFERS");
    return ok && sameAsLimit && misplaced == 0;
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// Keeps each benchmark's time per iteration, one per repetition, for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration) {
                times[caseAndKind(r.benchmark_name())].push_back(r.GetAdjustedRealTime() * multiplier(r.time_unit));
                cpuTimes[caseAndKind(r.benchmark_name())].push_back(r.GetAdjustedCPUTime() * multiplier(r.time_unit));
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // "case/eo/min_time:0.500/repeats:5/real_time" → "case/eo".
    static std::string caseAndKind(const std::string &name)
    {
        const size_t first = name.find('/');
        const size_t second = first == std::string::npos ? first : name.find('/', first + 1);
        return second == std::string::npos ? name : name.substr(0, second);
    }
    // Minimum and median of a benchmark's repetitions; false when it did not run.
    bool figures(const std::string &name, double &minimum, double &median, bool cpu = false) const
    {
        const auto &source = cpu ? cpuTimes : times;
        const auto it = source.find(name);
        if (it == source.end() || it->second.empty())
            return false;
        minimum = *std::min_element(it->second.begin(), it->second.end());
        median = medianOf(it->second);
        return true;
    }
    static double multiplier(benchmark::TimeUnit u)
    {
        switch (u) {
        case benchmark::kNanosecond: return 1e-6;
        case benchmark::kMicrosecond: return 1e-3;
        case benchmark::kMillisecond: return 1.0;
        case benchmark::kSecond: return 1e3;
        }
        return 1.0;
    }
    std::map<std::string, std::vector<double>> times, cpuTimes; // milliseconds
};

QVariant scalar(const QString &sql, const QVariantList &bindings = {})
{
    return bench::rawScalar(kRawConnection, forEngine(sql), bindings);
}

// The case's two reads of the same SQL: through Qt's driver, and the statement prepared once.
template <typename Row>
void addReads(Case &c, const QString &sql, const QVariantList &bindings,
              std::vector<Row> (*qt)(const QString &, const QVariantList &),
              std::vector<Row> (*limit)(LimitStatement &), qint64 Row::*key)
{
    c.raw = [=] { return keysOf(qt(sql, bindings), key); };
    auto statement = std::make_shared<LimitStatement>(sql, bindings);
    c.limit = [=] { return keysOf(limit(*statement), key); };
    c.limitBytesPerRow = [=] {
        const double before = heapInUse();
        const std::vector<Row> rows = limit(*statement);
        return rows.empty() ? 0.0 : (heapInUse() - before) / double(rows.size());
    };
}

void buildCases(Bench &b)
{
    b.year = scalar(
                 QStringLiteral("SELECT FANN_KEY FROM ORVI_FORMATION_ANNEE WHERE FANN_KEY > 0 AND FANN_COURANTE = 'O'"))
                 .toInt();
    if (b.year == 0)
        b.year = scalar(QStringLiteral("SELECT MAX(FANN_KEY) FROM ORVI_FORMATION_ANNEE")).toInt();
    const QVariant year = b.year;
    const QVariant topLogin = scalar(QStringLiteral("SELECT DLOG_KEY FROM ORVI_DROIT_DIPLOME WHERE FANN_KEY = ?"
                                                    " GROUP BY DLOG_KEY ORDER BY COUNT(*) DESC, DLOG_KEY LIMIT 1"),
                                     {year});
    const QVariant topSpecialisation = scalar(
        QStringLiteral("SELECT h.FSPN_KEY FROM ORVI_DROIT_DIPLOME d JOIN ORVI_FORMATION_HABILITATION h"
                       " ON h.FHAB_KEY = d.FHAB_KEY WHERE d.FANN_KEY = ? GROUP BY h.FSPN_KEY"
                       " ORDER BY COUNT(*) DESC, h.FSPN_KEY LIMIT 1"),
        {year});

    // (a) Person search: "nomUsuel like %@" with the typed text in capitals followed by "*".
    b.cases.push_back({"a_personnes_D",
                       QStringLiteral("VOrviPersonnes"),
                       QStringLiteral("nomUsuel like %@"),
                       {QStringLiteral("D*")},
                       ascendingCI({QStringLiteral("nomUsuel"), QStringLiteral("prenom")}),
                       QStringLiteral("cptOrdre"),
                       {QStringLiteral("nomUsuel"), QStringLiteral("prenom"), QStringLiteral("cptLogin")},
                       {},
                       {},
                       {}});
    addReads(b.cases.back(),
             QStringLiteral("SELECT CPT_ORDRE, PERS_ID, NOM_USUEL, PRENOM, CPT_LOGIN"
                            " FROM V_ORVI_PERSONNES WHERE NOM_USUEL >= ? AND NOM_USUEL < ?"
                            " ORDER BY NOM_USUEL COLLATE NOCASE, PRENOM COLLATE NOCASE, CPT_ORDRE"),
             {QStringLiteral("D"), QStringLiteral("E")}, rawPersons, limitPersons, &PersonRow::cptOrdre);
    // (b) Rights of the login holding the most in the year, by diploma then level.
    b.cases.push_back({"b_droits_login_max",
                       QStringLiteral("OrviDroitDiplome"),
                       QStringLiteral("dlogKey = %@ and fannKey = %@"),
                       {topLogin, year},
                       ascendingCI(kRightsByLoginSort),
                       QStringLiteral("ddipKey"),
                       kRightsShown,
                       {},
                       {},
                       {}});
    addReads(b.cases.back(),
             QStringLiteral("SELECT ") + kRightColumns + kRightJoins
                 + QStringLiteral(" WHERE d.DLOG_KEY = ? AND d.FANN_KEY = ?") + kOrderByDiploma,
             {topLogin, year}, rawRights, limitRights, &RightRow::ddipKey);
    // (c) Rights of the year of every login whose surname starts with "M".
    b.cases.push_back({"c_droits_logins_M",
                       QStringLiteral("OrviDroitDiplome"),
                       QStringLiteral("toOrviDroitLogin.dlogNom like %@ and fannKey = %@"),
                       {QStringLiteral("M*"), year},
                       ascendingCI(kRightsByLoginSort),
                       QStringLiteral("ddipKey"),
                       kRightsShown,
                       {},
                       {},
                       {}});
    addReads(b.cases.back(),
             QStringLiteral("SELECT ") + kRightColumns + kRightJoins
                 + QStringLiteral(" WHERE l.DLOG_NOM >= ? AND l.DLOG_NOM < ? AND d.FANN_KEY = ?") + kOrderByDiploma,
             {QStringLiteral("M"), QStringLiteral("N"), year}, rawRights, limitRights, &RightRow::ddipKey);
    // (d) Valid logins by surname, first name, login.
    b.cases.push_back(
        {"d_logins_valides",
         QStringLiteral("OrviDroitLogin"),
         QStringLiteral("dlogValide = 'O'"),
         {},
         ascendingCI({QStringLiteral("dlogNom"), QStringLiteral("dlogPrenom"), QStringLiteral("dlogLogin")}),
         QStringLiteral("dlogKey"),
         {QStringLiteral("dlogNom"), QStringLiteral("dlogPrenom"), QStringLiteral("dlogLogin"),
          QStringLiteral("dlogValide")},
         {},
         {},
         {}});
    addReads(b.cases.back(),
             QStringLiteral("SELECT DLOG_KEY, DLOG_LOGIN, DLOG_NOM, DLOG_PRENOM, DLOG_VALIDE FROM ORVI_DROIT_LOGIN"
                            " WHERE DLOG_VALIDE = ? ORDER BY DLOG_NOM COLLATE NOCASE, DLOG_PRENOM COLLATE NOCASE,"
                            " DLOG_LOGIN COLLATE NOCASE, DLOG_KEY"),
             {QStringLiteral("O")}, rawLogins, limitLogins, &LoginRow::dlogKey);
    // Small: the rights of one specialisation (rights by diploma), by login then level.
    b.cases.push_back({"petit_droits_specialisation",
                       QStringLiteral("OrviDroitDiplome"),
                       QStringLiteral("toOrviFormationHabilitation.fspnKey = %@ and fannKey = %@"),
                       {topSpecialisation, year},
                       ascendingCI(kRightsByDiplomaSort),
                       QStringLiteral("ddipKey"),
                       kRightsByDiplomaSort + QStringList{QStringLiteral("toOrviFormationHabilitation.fspnKey")},
                       {},
                       {},
                       {}});
    addReads(b.cases.back(),
             QStringLiteral("SELECT ") + kRightColumns + kRightJoins
                 + QStringLiteral(" WHERE h.FSPN_KEY = ? AND d.FANN_KEY = ?") + kOrderByLogin,
             {topSpecialisation, year}, rawRights, limitRights, &RightRow::ddipKey);
}

// Time of one call in this thread's processor time, in milliseconds.
template <typename F>
double threadMilliseconds(F &&f)
{
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
}

// eo and limit run by turns, one right after the other (which goes first alternates), for about
// `seconds`: each pair gives a ratio measured under the same conditions, so that the machine's
// drift between two benchmarks (other programs, frequency) cancels out.
struct Paired {
    double eo, limit, ratio, lowRatio, highRatio;
    size_t pairs;
};

Paired pairedRun(const Case &c, double seconds)
{
    auto eoOnce = [&] {
        eo::EOEditingContext ec;
        benchmark::DoNotOptimize(fetchEo(c, ec).size());
    };
    auto limitOnce = [&] { benchmark::DoNotOptimize(c.limit().size()); };
    eoOnce();
    limitOnce();
    std::vector<double> eoTimes, limitTimes, ratios;
    double spent = 0;
    for (size_t i = 0; spent < seconds * 1e3 || i < 20; ++i) {
        double e, l;
        if (i % 2) {
            e = threadMilliseconds(eoOnce);
            l = threadMilliseconds(limitOnce);
        } else {
            l = threadMilliseconds(limitOnce);
            e = threadMilliseconds(eoOnce);
        }
        eoTimes.push_back(e);
        limitTimes.push_back(l);
        ratios.push_back(l > 0 ? e / l : 0.0);
        spent += e + l;
    }
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    return {medianOf(eoTimes),         medianOf(limitTimes),          medianOf(ratios),
            sorted[sorted.size() / 4], sorted[sorted.size() * 3 / 4], ratios.size()};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Repetitions of the cases' eo, limit and driver reads are run in a shuffled order, so that a
    // slower stretch of the machine does not fall on one side only (unless told otherwise).
    std::vector<char *> args(argv, argv + argc);
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(), [](const char *a) { return std::strstr(a, "random_interleaving"); }))
        args.push_back(interleaving.data());
    int argCount = int(args.size());
    benchmark::Initialize(&argCount, args.data());

    const QString path = bench::databasePath();
    g_postgres = eo::isPostgreSQLURL(path);
    try {
        if (g_postgres) {
            eo::openPostgreSQLConnection(kRawConnection, eo::postgreSQLLocationWithURL(path));
        } else {
            bench::openRawConnection(kRawConnection, path);
        }
    } catch (const foundation::Exception &e) {
        qFatal("%s", qPrintable(e.reason()));
    }
    if (g_postgres) {
        g_limitPg = PQconnectdb(path.toUtf8().constData());
        if (PQstatus(g_limitPg) != CONNECTION_OK)
            qFatal("%s", PQerrorMessage(g_limitPg));
    } else if (sqlite3_open_v2(path.toUtf8().constData(), &g_limitDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                               nullptr)
               != SQLITE_OK) {
        qFatal("%s: %s", qPrintable(path), sqlite3_errmsg(g_limitDb));
    }
    // The limit's connection is configured as the program's are: no per-call locking (Qt's driver
    // opens its connections so), the same page cache.
    if (g_limitDb)
        sqlite3_exec(g_limitDb, QByteArray("PRAGMA cache_size=-" + QByteArray::number(eo::kSQLiteCacheKiB)).constData(),
                     nullptr, nullptr, nullptr);
    Bench bench;
    g_bench = &bench;
    try {
        eo::EOModel *model = eo::EOModelGroup::defaultGroup()->addModelWithFile(
            QStringLiteral(DEVADA_BENCH_MODEL_FILE));
        QVariantMap connection = model->connectionDictionary();
        if (g_postgres)
            connection.insert(QStringLiteral("URL"), path);
        else
            connection.insert(QStringLiteral("databaseFile"), path);
        model->setConnectionDictionary(connection);
        static eo::EOEditingContext own;
        bench.bus.initDataBusWithModel(model->name(), &own);
        buildCases(bench);
    } catch (const foundation::Exception &e) {
        qFatal("%s", qPrintable(e.reason()));
    }
    std::printf("Base %s, année %d\n", qPrintable(path), bench.year);

    bool allSame = true;
    for (const Case &c : bench.cases)
        allSame = checkCase(c) && allSame;
    for (const Case &c : bench.cases)
        printMemory(c);

    // Each benchmark repeated (DEVADA_BENCH_REPETITIONS, 5 by default), every repetition running
    // for half a second at least: the summary gives the median and the minimum of the repetitions.
    const int repetitions = qEnvironmentVariableIsSet("DEVADA_BENCH_REPETITIONS")
                                ? qEnvironmentVariableIntValue("DEVADA_BENCH_REPETITIONS")
                                : 5;
    using Measure = void (*)(benchmark::State &, const Case *);
    const std::pair<std::string, Measure> measures[] = {{"eo", BM_eo}, {"limit", BM_limit}, {"qt", BM_raw}};
    for (const Case &c : bench.cases)
        for (const auto &[kind, function] : measures)
            benchmark::RegisterBenchmark((c.name + "/" + kind).c_str(), function, &c)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(0.5)
                ->Repetitions(std::max(1, repetitions));
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nmedian (min) of the repetitions, milliseconds per fetch\n");
    std::printf("%-28s %16s %16s %16s %14s\n", "case", "eo", "limit", "Qt driver", "eo/limit");
    for (const Case &c : bench.cases) {
        double eoMin, eoMedian, limitMin, limitMedian, qtMin, qtMedian;
        if (!reporter.figures(c.name + "/eo", eoMin, eoMedian)
            || !reporter.figures(c.name + "/limit", limitMin, limitMedian)
            || !reporter.figures(c.name + "/qt", qtMin, qtMedian))
            continue;
        std::printf("%-28s %7.3f (%6.3f) %7.3f (%6.3f) %7.3f (%6.3f) %5.2f (%5.2f)\n", c.name.c_str(), eoMedian, eoMin,
                    limitMedian, limitMin, qtMedian, qtMin, eoMedian / limitMedian, eoMin / limitMin);
    }
    // On a loaded machine the wall-clock times carry other programs' turns; the processor time
    // of this one is given beside them.
    std::printf("\nthe same in processor time\n");
    for (const Case &c : bench.cases) {
        double eoMin, eoMedian, limitMin, limitMedian, qtMin, qtMedian;
        if (!reporter.figures(c.name + "/eo", eoMin, eoMedian, true)
            || !reporter.figures(c.name + "/limit", limitMin, limitMedian, true)
            || !reporter.figures(c.name + "/qt", qtMin, qtMedian, true))
            continue;
        std::printf("%-28s %7.3f (%6.3f) %7.3f (%6.3f) %7.3f (%6.3f) %5.2f (%5.2f)\n", c.name.c_str(), eoMedian, eoMin,
                    limitMedian, limitMin, qtMedian, qtMin, eoMedian / limitMedian, eoMin / limitMin);
    }
    // Side by side: the ratio of each eo fetch to the limit read just before or after it.
    const double pairedSeconds = qEnvironmentVariableIsSet("DEVADA_BENCH_PAIRED_SECONDS")
                                     ? qEnvironmentVariable("DEVADA_BENCH_PAIRED_SECONDS").toDouble()
                                     : 3.0;
    if (pairedSeconds > 0) {
        std::printf("\neo and limit by turns (processor time of this thread, median over the pairs)\n");
        std::printf("%-28s %10s %10s %8s %16s %7s\n", "case", "eo", "limit", "eo/limit", "quartiles", "pairs");
        for (const Case &c : bench.cases) {
            // The cases the benchmark filter names (by "case/eo"), all of them by default.
            const std::string filter = benchmark::GetBenchmarkFilter();
            if (!filter.empty() && filter != "all" && !std::regex_search(c.name + "/eo", std::regex(filter)))
                continue;
            const Paired p = pairedRun(c, pairedSeconds);
            std::printf("%-28s %10.3f %10.3f %8.2f    %5.2f - %5.2f %7zu\n", c.name.c_str(), p.eo, p.limit, p.ratio,
                        p.lowRatio, p.highRatio, p.pairs);
        }
    }
    if (!allSame)
        std::printf("\nATTENTION : les deux réponses diffèrent (voir les lignes « check »).\n");
    benchmark::Shutdown();
    sqlite3_close(g_limitDb);
    return allSame ? 0 : 1;
}
