// The PostgreSQL adaptor: one connection opened through Qt's QPSQL driver, every statement sent
// through libpq on that driver's own connection (prepared once per SQL text, values as text,
// results read from the text form straight into what records store). Stored procedures are
// server functions called in named notation; their inout arguments come back as the result's
// columns. A connection lost (server restarted) is closed, and the next statement opens it again.
#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EOSQLFactory.h"
#include "platform/eo/EOModel.h"
#include "platform/eo/EOOracleSQLRewriter.h"
#include "platform/eo/EOPostgreSQLAdaptor.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVarLengthArray>

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>

namespace eo {

namespace {

[[noreturn]] void databaseFailure(const QString &message)
{
    throw foundation::Exception(foundation::kDatabaseException, message);
}

// Type identifiers of the server's built-in types (pg_type.oid; fixed across versions).
enum : Oid {
    kBool = 16,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700,
};

bool isIntegerType(Oid t) { return t == kInt2 || t == kInt4 || t == kInt8; }

QDateTime parseTimestamp(const char *text, int length)
{
    // "yyyy-MM-dd HH:mm:ss[.ffffff][+zz]" or "yyyy-MM-dd".
    QString s = QString::fromLatin1(text, length);
    if (s.size() == 10)
        return QDateTime(QDate::fromString(s, Qt::ISODate), QTime(0, 0));
    if (s.size() > 10)
        s[10] = QLatin1Char('T');
    QDateTime d = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!d.isValid() && s.size() > 23)
        d = QDateTime::fromString(s.left(23), Qt::ISODateWithMs);
    return d.isValid() && d.timeSpec() != Qt::LocalTime ? d.toLocalTime() : d;
}

// One row of a result, read from the server's text form.
class PostgreSQLRow final : public EOAdaptorRow {
public:
    explicit PostgreSQLRow(const PGresult *result) : m_result(result), m_columns(PQnfields(result))
    {
        for (int i = 0; i < m_columns && i < kTypes; ++i)
            m_types[i] = PQftype(result, i);
    }
    void setRow(int row) { m_row = row; }

    int columnCount() const override { return m_columns; }
    bool isNull(int column) const override { return PQgetisnull(m_result, m_row, column); }

    QVariant value(int column) const override
    {
        if (isNull(column))
            return {};
        const char *text = PQgetvalue(m_result, m_row, column);
        const int length = PQgetlength(m_result, m_row, column);
        switch (type(column)) {
        case kInt2:
        case kInt4:
        case kInt8: return QVariant(qlonglong(std::strtoll(text, nullptr, 10)));
        case kFloat4:
        case kFloat8: return QVariant(std::strtod(text, nullptr));
        case kNumeric: {
            const QByteArray n(text, length);
            return n.contains('.') ? QVariant(n.toDouble()) : QVariant(n.toLongLong());
        }
        case kBool: return QVariant(text[0] == 't');
        case kDate:
        case kTimestamp:
        case kTimestampTz: return parseTimestamp(text, length);
        default: return QString::fromUtf8(text, length);
        }
    }

    QVariant valueForAttribute(int column, const EOAttribute &attribute) const override
    {
        if (isNull(column))
            return {};
        const Oid t = type(column);
        switch (attribute.kind()) {
        case EOAttribute::Kind::String:
            if (t == kVarchar || t == kText || t == kBpchar)
                return QString::fromUtf8(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
            break;
        case EOAttribute::Kind::Integer:
            if (isIntegerType(t)) {
                const qint64 n = std::strtoll(PQgetvalue(m_result, m_row, column), nullptr, 10);
                return (n >= INT_MIN && n <= INT_MAX) ? QVariant(int(n)) : QVariant(qlonglong(n));
            }
            break;
        default: break;
        }
        return eo::valueForAttribute(attribute, value(column));
    }

    bool integerValue(int column, qint64 &n) const override
    {
        if (isNull(column))
            return false;
        n = isIntegerType(type(column)) ? std::strtoll(PQgetvalue(m_result, m_row, column), nullptr, 10)
                                        : value(column).toLongLong();
        return true;
    }

private:
    static constexpr int kTypes = 64;
    Oid type(int column) const { return column < kTypes ? m_types[column] : PQftype(m_result, column); }

    const PGresult *m_result;
    int m_columns;
    int m_row = 0;
    Oid m_types[kTypes] = {};
};

// Owns a result.
struct Result {
    PGresult *result = nullptr;
    Result() = default;
    explicit Result(PGresult *r) : result(r) {}
    Result(Result &&o) noexcept : result(std::exchange(o.result, nullptr)) {}
    Result &operator=(Result &&o) noexcept
    {
        std::swap(result, o.result);
        return *this;
    }
    ~Result()
    {
        if (result)
            PQclear(result);
    }
};

// A value bound to a parameter, as text (null → SQL NULL).
QByteArray parameterText(const QVariant &value, bool &isNull)
{
    isNull = !value.isValid() || value.isNull() || foundation::isNullValue(value);
    if (isNull)
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? "true" : "false";
    case QMetaType::Double: return QByteArray::number(value.toDouble(), 'g', 17);
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QString: {
        const QString s = value.toString();
        isNull = s.isNull();
        return s.toUtf8();
    }
    default: return value.toString().toUtf8();
    }
}

// Rows an INSERT, UPDATE or DELETE touched.
qlonglong updateCount(PGresult *result)
{
    const char *n = PQcmdTuples(result);
    return n && *n ? std::strtoll(n, nullptr, 10) : 0;
}

// "?" placeholders (outside quotes and comments) numbered "$1", "$2", ... as the server wants them.
QString numberedPlaceholders(const QString &sql, int &count)
{
    QString out;
    out.reserve(sql.size() + 16);
    count = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n - 1 : end;
            out += QStringView(sql).mid(i, stop - i + 1);
            i = stop;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = end < 0 ? n - 1 : end;
            out += QStringView(sql).mid(i, stop - i + 1);
            i = stop;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++count);
        } else {
            out += c;
        }
    }
    return out;
}

class PostgreSQLAdaptor;
class PostgreSQLContext;

class PostgreSQLChannel final : public EOAdaptorChannel {
public:
    explicit PostgreSQLChannel(PostgreSQLContext *context) : m_context(context) {}

    EOAdaptorContext *adaptorContext() const override;
    bool isOpen() const override { return m_open; }
    void openChannel() override;
    void closeChannel() override
    {
        cancelFetch();
        m_open = false;
    }

    void executeStoredProcedure(EOStoredProcedure *procedure, const QVariantMap &values) override;
    QVariantMap returnValuesForLastStoredProcedureInvocation() const override { return m_returnValues; }

    void evaluateExpression(const EOSQLExpression &expression) override;
    QVariantMap fetchRowWithZone(void *zone) override;
    bool isFetchInProgress() const override { return !m_pending.empty(); }
    void cancelFetch() override
    {
        m_pending.clear();
        m_nextRow = 0;
    }

    void selectRows(const EOSQLExpression &expression,
                    const std::function<void(const EOAdaptorRow &)> &reader) override;
    qlonglong executeUpdate(const EOSQLExpression &expression) override;
    QVariant lastInsertId() const override;

    // Statements prepared on a connection die with it.
    void connectionClosed()
    {
        cancelFetch();
        m_prepared.clear();
    }
    // Runs a statement without values (transactions, savepoints); answers its command tag.
    QByteArray runPlain(const QString &sql);

private:
    // Runs the expression (prepared once per text); raises with the server's message.
    Result run(const EOSQLExpression &expression);

    PostgreSQLContext *m_context;
    bool m_open = false;
    QHash<QString, QByteArray> m_prepared; // SQL text → prepared statement's name
    std::vector<Result> m_pending;         // result sets of the evaluated expression not read yet
    int m_nextRow = 0;
    QVariantMap m_returnValues;
    QVariant m_lastInsertId;
};

class PostgreSQLContext final : public EOAdaptorContext {
public:
    explicit PostgreSQLContext(PostgreSQLAdaptor *adaptor) : m_adaptor(adaptor) {}
    EOAdaptor *adaptor() const override;
    bool hasOpenTransaction() const override { return m_transaction; }
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;
    EOAdaptorChannel *adaptorChannel() override { return channel(); }
    PostgreSQLChannel *channel()
    {
        if (!m_channel)
            m_channel = std::make_unique<PostgreSQLChannel>(this);
        return m_channel.get();
    }
    PostgreSQLAdaptor *postgreSQLAdaptor() const { return m_adaptor; }
    void connectionClosed()
    {
        m_transaction = false;
        if (m_channel)
            m_channel->connectionClosed();
    }

private:
    PostgreSQLAdaptor *m_adaptor;
    bool m_transaction = false;
    std::unique_ptr<PostgreSQLChannel> m_channel;
};

class PostgreSQLAdaptor final : public EOAdaptor {
public:
    PostgreSQLAdaptor()
    {
        static QAtomicInt counter;
        m_connectionName = QStringLiteral("eo-postgresql-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
    }
    ~PostgreSQLAdaptor() override
    {
        close();
        m_context.reset();
    }

    QString name() const override { return QStringLiteral("PostgreSQL"); }
    void setConnectionDictionary(const QVariantMap &dictionary) override
    {
        close();
        EOAdaptor::setConnectionDictionary(dictionary);
    }
    EOAdaptorContext *adaptorContext() override { return context(); }
    PostgreSQLContext *context()
    {
        if (!m_context)
            m_context = std::make_unique<PostgreSQLContext>(this);
        return m_context.get();
    }
    QString rewrittenSQL(const QString &sql) const override { return rewriteOracleSQLForPostgreSQL(sql); }
    const EOSQLFactory &sqlFactory() const override { return EOPostgreSQLSQLFactory::shared(); }

    // The driver's connection; opens it on first use.
    PGconn *connection()
    {
        if (m_connection)
            return m_connection;
        const QVariantMap &d = connectionDictionary();
        QStringList schemas;
        for (const QVariant &s : d.value(QStringLiteral("attachedSchemas")).toList())
            schemas << s.toString();
        QSqlDatabase db = openPostgreSQLConnection(m_connectionName, postgreSQLLocationWithDictionary(d), schemas,
                                                   statementTimeout());
        const QVariant handle = db.driver()->handle();
        if (handle.isValid()
            && (qstrcmp(handle.typeName(), "pg_conn*") == 0 || qstrcmp(handle.typeName(), "PGconn*") == 0))
            m_connection = *static_cast<PGconn *const *>(handle.constData());
        if (!m_connection) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            databaseFailure(
                QStringLiteral("Connexion PostgreSQL inaccessible (%1)").arg(QLatin1String(handle.typeName())));
        }
        return m_connection;
    }

    // The server's time for one statement (ms): the connection dictionary's, or the program's.
    int statementTimeout() const
    {
        bool ok = false;
        const int ms = connectionDictionary().value(QStringLiteral("statementTimeout")).toInt(&ok);
        return ok && ms > 0 ? ms : kPostgreSQLStatementTimeoutMs;
    }

    // Waits until the answer to what was sent can be read without blocking. The server ends a
    // statement over its time itself; a server that no longer answers at all (stopped, host
    // hung) is given up a little later: the connection is closed and the next statement opens it
    // again, instead of the desk waiting for ever.
    void waitForAnswer(PGconn *conn)
    {
        const int timeout = statementTimeout();
        const int limit = timeout + std::min(timeout, 5000);
        QDeadlineTimer deadline(limit);
        while (PQisBusy(conn)) {
            const qint64 remaining = deadline.remainingTime();
            if (remaining == 0) {
                close();
                databaseFailure(
                    QStringLiteral("Le serveur PostgreSQL ne répond plus (aucune réponse en %1 s) : la "
                                   "demande est abandonnée ; la connexion sera rouverte à la prochaine demande.")
                        .arg(limit / 1000.0, 0, 'g', 3));
            }
            pollfd watched{PQsocket(conn), POLLIN, 0};
            const int ready = ::poll(&watched, 1, int(std::min<qint64>(remaining, 1000)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0 || !PQconsumeInput(conn)) {
                const QString reason = postgreSQLServerMessage(QString::fromUtf8(PQerrorMessage(conn)));
                close();
                databaseFailure(QStringLiteral("La connexion au serveur PostgreSQL est perdue : %1").arg(reason));
            }
        }
    }

    // The answer to what was sent: its last result (null when it gave none).
    Result answer(PGconn *conn)
    {
        Result last;
        for (;;) {
            waitForAnswer(conn);
            PGresult *next = PQgetResult(conn);
            if (!next)
                return last;
            last = Result(next);
        }
    }

    // Raises the failure of a statement; a connection found broken is closed first, so that
    // the next statement reconnects (the transaction it held is gone with it).
    [[noreturn]] void fail(const PGresult *result)
    {
        QString message;
        if (result) {
            const char *primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
            if (primary)
                message = QString::fromUtf8(primary);
            if (const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE); state && !message.isEmpty())
                message = postgreSQLFailureMessage(QString::fromLatin1(state), message);
        }
        if (m_connection && PQstatus(m_connection) == CONNECTION_BAD) {
            const QString reason = postgreSQLServerMessage(QString::fromUtf8(PQerrorMessage(m_connection)));
            close();
            databaseFailure(QStringLiteral("La connexion au serveur PostgreSQL est perdue : %1")
                                .arg(message.isEmpty() ? reason : message));
        }
        if (message.isEmpty())
            message = QString::fromUtf8(m_connection ? PQerrorMessage(m_connection) : "").trimmed();
        databaseFailure(message);
    }

    bool connectionIfOpen() const { return m_connection != nullptr; }

    void close()
    {
        if (m_context)
            m_context->connectionClosed();
        if (!m_connection)
            return;
        m_connection = nullptr;
        {
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }

private:
    QString m_connectionName;
    PGconn *m_connection = nullptr;
    std::unique_ptr<PostgreSQLContext> m_context;
};

EOAdaptor *PostgreSQLContext::adaptor() const { return m_adaptor; }

void PostgreSQLContext::beginTransaction()
{
    if (m_transaction)
        return;
    channel()->runPlain(m_adaptor->sqlFactory().beginWriteTransactionStatement());
    m_transaction = true;
}

void PostgreSQLContext::commitTransaction()
{
    if (!m_transaction)
        return;
    channel()->cancelFetch();
    // The transaction ends whatever the answer: a failed COMMIT has rolled it back.
    m_transaction = false;
    // The server answers a COMMIT of a transaction that an error spoilt with a plain ROLLBACK:
    // nothing was written, and the caller must know it.
    if (channel()->runPlain(m_adaptor->sqlFactory().commitStatement()) == "ROLLBACK")
        databaseFailure(
            QStringLiteral("La transaction a été annulée par le serveur après une erreur : rien n'a été enregistré."));
}

void PostgreSQLContext::rollbackTransaction()
{
    if (!m_transaction)
        return;
    channel()->cancelFetch();
    m_transaction = false;
    channel()->runPlain(m_adaptor->sqlFactory().rollbackStatement());
}

EOAdaptorContext *PostgreSQLChannel::adaptorContext() const { return m_context; }

void PostgreSQLChannel::openChannel()
{
    m_context->postgreSQLAdaptor()->connection();
    m_open = true;
}

QByteArray PostgreSQLChannel::runPlain(const QString &sql)
{
    PostgreSQLAdaptor *adaptor = m_context->postgreSQLAdaptor();
    PGconn *conn = adaptor->connection();
    adaptor->noteStatement(sql);
    if (!PQsendQuery(conn, sql.toUtf8().constData()))
        adaptor->fail(nullptr);
    const Result r = adaptor->answer(conn);
    const ExecStatusType status = PQresultStatus(r.result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        adaptor->fail(r.result);
    return QByteArray(PQcmdStatus(r.result));
}

Result PostgreSQLChannel::run(const EOSQLExpression &expression)
{
    PostgreSQLAdaptor *adaptor = m_context->postgreSQLAdaptor();
    PGconn *conn = adaptor->connection();
    const QString &sql = expression.statement();
    auto it = m_prepared.constFind(sql);
    if (it == m_prepared.cend()) {
        if (m_prepared.size() > 500) {
            runPlain(QStringLiteral("DEALLOCATE ALL"));
            m_prepared.clear();
        }
        static QAtomicInt counter;
        const QByteArray name = "eo_" + QByteArray::number(counter.fetchAndAddRelaxed(1));
        int count = 0;
        const QByteArray text = numberedPlaceholders(sql, count).toUtf8();
        if (!PQsendPrepare(conn, name.constData(), text.constData(), 0, nullptr))
            adaptor->fail(nullptr);
        const Result prepared = adaptor->answer(conn);
        if (PQresultStatus(prepared.result) != PGRES_COMMAND_OK)
            adaptor->fail(prepared.result);
        it = m_prepared.insert(sql, name);
    }
    const QVariantList &b = expression.bindings();
    QVarLengthArray<QByteArray, 16> texts(b.size());
    QVarLengthArray<const char *, 16> values(b.size());
    for (qsizetype i = 0; i < b.size(); ++i) {
        bool isNull = false;
        texts[i] = parameterText(b[i], isNull);
        values[i] = isNull ? nullptr : texts[i].constData();
    }
    adaptor->noteStatement(sql);
    if (!PQsendQueryPrepared(conn, it->constData(), int(b.size()), values.data(), nullptr, nullptr, 0))
        adaptor->fail(nullptr);
    Result r = adaptor->answer(conn);
    const ExecStatusType status = PQresultStatus(r.result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        // A statement the server no longer knows (prepared before a reconnection) is prepared again.
        m_prepared.remove(sql);
        adaptor->fail(r.result);
    }
    return r;
}

void PostgreSQLChannel::selectRows(const EOSQLExpression &expression,
                                   const std::function<void(const EOAdaptorRow &)> &reader)
{
    const Result r = run(expression);
    PostgreSQLRow row(r.result);
    const int rows = PQntuples(r.result);
    for (int i = 0; i < rows; ++i) {
        row.setRow(i);
        reader(row);
    }
}

qlonglong PostgreSQLChannel::executeUpdate(const EOSQLExpression &expression)
{
    const Result r = run(expression);
    // An INSERT ... RETURNING answers the key the database gave.
    const bool returning = PQresultStatus(r.result) == PGRES_TUPLES_OK && PQntuples(r.result) == 1
                           && PQnfields(r.result) == 1;
    m_lastInsertId = returning ? PostgreSQLRow(r.result).value(0) : QVariant();
    return updateCount(r.result);
}

QVariant PostgreSQLChannel::lastInsertId() const { return m_lastInsertId; }

void PostgreSQLChannel::evaluateExpression(const EOSQLExpression &expression)
{
    cancelFetch();
    PostgreSQLAdaptor *adaptor = m_context->postgreSQLAdaptor();
    PGconn *conn = adaptor->connection();
    if (!expression.bindings().isEmpty()) {
        Result r = run(expression);
        if (PQresultStatus(r.result) == PGRES_TUPLES_OK)
            m_pending.push_back(std::move(r));
        return;
    }
    // Raw text may hold several statements: each one's rows are a result set of their own.
    // Inside a transaction a failing text is undone alone, so the transaction goes on.
    const bool guarded = m_context->hasOpenTransaction();
    const EOSQLFactory &factory = adaptor->sqlFactory();
    const QString savepoint = QStringLiteral("eo_raw");
    if (guarded)
        runPlain(factory.savepointStatement(savepoint));
    adaptor->noteStatement(expression.statement());
    if (!PQsendQuery(conn, expression.statement().toUtf8().constData()))
        adaptor->fail(nullptr);
    Result failed;
    for (;;) {
        adaptor->waitForAnswer(conn);
        PGresult *next = PQgetResult(conn);
        if (!next)
            break;
        Result r(next);
        const ExecStatusType status = PQresultStatus(r.result);
        if (status == PGRES_TUPLES_OK)
            m_pending.push_back(std::move(r));
        else if (status != PGRES_COMMAND_OK && !failed.result)
            failed = std::move(r);
    }
    if (failed.result) {
        m_pending.clear();
        if (guarded && PQstatus(conn) == CONNECTION_OK) {
            runPlain(factory.rollbackToSavepointStatement(savepoint));
            runPlain(factory.releaseSavepointStatement(savepoint));
        }
        adaptor->fail(failed.result);
    }
    if (guarded)
        runPlain(factory.releaseSavepointStatement(savepoint));
}

QVariantMap PostgreSQLChannel::fetchRowWithZone(void *)
{
    if (m_pending.empty())
        return {};
    const PGresult *result = m_pending.front().result;
    if (m_nextRow >= PQntuples(result)) {
        // This result set is read; the next one (if any) is read by the next fetch loop.
        m_pending.erase(m_pending.begin());
        m_nextRow = 0;
        return {};
    }
    PostgreSQLRow row(result);
    row.setRow(m_nextRow++);
    QVariantMap out;
    const QList<EOAttribute *> &attributes = attributesToFetch();
    if (attributes.isEmpty()) {
        for (int i = 0; i < row.columnCount(); ++i) {
            const QVariant v = row.value(i);
            out.insert(QStringLiteral("Attribute%1").arg(i), v.isValid() ? v : foundation::nullValue());
        }
    } else {
        for (int i = 0; i < row.columnCount() && i < attributes.size(); ++i) {
            const QVariant v = row.valueForAttribute(i, *attributes[i]);
            out.insert(attributes[i]->name(), v.isValid() ? v : foundation::nullValue());
        }
    }
    return out;
}

// A procedure's output typed as its model argument says.
QVariant outputValue(const EOStoredProcedureArgument &argument, const QVariant &raw)
{
    if (!raw.isValid() || raw.isNull())
        return foundation::nullValue();
    if (argument.valueClassName == QLatin1String("NSNumber")) {
        const qlonglong n = raw.toLongLong();
        return (n >= INT_MIN && n <= INT_MAX) ? QVariant(int(n)) : QVariant(n);
    }
    if (argument.valueClassName == QLatin1String("NSString"))
        return raw.toString();
    return raw;
}

void PostgreSQLChannel::executeStoredProcedure(EOStoredProcedure *procedure, const QVariantMap &values)
{
    m_returnValues.clear();
    if (!procedure)
        databaseFailure(QStringLiteral("Procédure stockée inconnue"));
    // SELECT * FROM name(arg => ?, ...): every input argument of the model, absent ones NULL.
    QStringList parameters;
    QVariantList bindings;
    QList<const EOStoredProcedureArgument *> outputs;
    for (const EOStoredProcedureArgument &a : procedure->arguments()) {
        if (a.direction != EOStoredProcedureArgument::Direction::In)
            outputs << &a;
        if (a.direction == EOStoredProcedureArgument::Direction::Out)
            continue;
        parameters << a.name + QStringLiteral(" => ?");
        bindings << values.value(a.name);
    }
    const QString function = procedure->externalName().isEmpty() ? procedure->name() : procedure->externalName();
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*$"));
    if (!identifier.match(function).hasMatch())
        databaseFailure(QStringLiteral("Nom de procédure stockée invalide : %1").arg(function));
    const EOSQLExpression call(
        QStringLiteral("SELECT * FROM %1(%2)").arg(function, parameters.join(QStringLiteral(", "))), bindings);
    cancelFetch();
    // Inside the caller's transaction a savepoint still undoes a refused call on its own.
    const bool own = !m_context->hasOpenTransaction();
    const EOSQLFactory &factory = m_context->adaptor()->sqlFactory();
    const QString savepoint = QStringLiteral("eo_procedure");
    if (own)
        m_context->beginTransaction();
    else
        runPlain(factory.savepointStatement(savepoint));
    QVariantMap out;
    try {
        const Result r = run(call);
        if (PQntuples(r.result) > 0) {
            const PostgreSQLRow row(r.result);
            for (const EOStoredProcedureArgument *a : std::as_const(outputs)) {
                int column = PQfnumber(r.result, a->name.toLower().toUtf8().constData());
                // A function's own result (not an argument of its) is its only column.
                if (column < 0 && a->name == QLatin1String("returnValue") && PQnfields(r.result) == 1)
                    column = 0;
                if (column >= 0)
                    out.insert(a->name, outputValue(*a, row.value(column)));
            }
        }
    } catch (...) {
        const bool connected = m_context->postgreSQLAdaptor()->connectionIfOpen();
        if (connected) {
            try {
                if (own) {
                    m_context->rollbackTransaction();
                } else {
                    runPlain(factory.rollbackToSavepointStatement(savepoint));
                    runPlain(factory.releaseSavepointStatement(savepoint));
                }
            } catch (const foundation::Exception &) {
                // The call's own failure is the one reported.
            }
        }
        throw;
    }
    if (own)
        m_context->commitTransaction();
    else
        runPlain(factory.releaseSavepointStatement(savepoint));
    m_returnValues = out;
}

} // namespace

std::unique_ptr<EOAdaptor> makePostgreSQLAdaptor() { return std::make_unique<PostgreSQLAdaptor>(); }

} // namespace eo
