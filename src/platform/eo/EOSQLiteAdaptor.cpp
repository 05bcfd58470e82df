// The embedded engine's adaptor: one QSqlDatabase connection per adaptor, statements
// prepared once per SQL text, stored procedures run from the procedure registry. The
// editing context's reads (selectRows) step their own statements on the connection's
// sqlite3 handle, so they share its transactions while skipping the driver's conversions.
#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EOModel.h"
#include "platform/eo/EOOracleSQLRewriter.h"
#include "platform/eo/EOPostgreSQLAdaptor.h"
#include "platform/eo/EOSQLiteProcedures.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <QUrl>

#include <sqlite3.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace eo {

namespace {

[[noreturn]] void databaseFailure(const QString &message)
{
    throw foundation::Exception(foundation::kDatabaseException, message);
}

// The Qt driver's own sqlite3 connection, null when it exposes none.
sqlite3 *driverHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(handle.constData());
    return nullptr;
}

QString readOnlyMessage(const QString &file)
{
    return QStringLiteral("La base de données %1 est en lecture seule : aucune modification n'est possible.").arg(file);
}

// The message of an engine failure as the user reads it: French first, the engine's own text
// after it where the French says more than the engine.
QString engineMessage(int code, const QString &text)
{
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("La base de données est occupée par un autre poste qui y écrit : réessayez dans un "
                              "instant (%1).")
            .arg(text);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return QStringLiteral("La base de données est endommagée (%1).").arg(text);
    default: return text;
    }
}

QString engineMessage(sqlite3 *db)
{
    return engineMessage(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

QString errorText(const QSqlError &e)
{
    const QString db = e.databaseText().trimmed();
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return engineMessage(ok ? code : 0, db.isEmpty() ? e.text().trimmed() : db);
}

// SQLite's primary result code of a driver error (its extended code keeps it in the low byte).
bool isReadOnlyError(const QSqlError &e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok && (code & 0xff) == SQLITE_READONLY;
}

bool isBusyError(const QSqlError &e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok && ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED);
}

QDateTime parseDate(const QString &s)
{
    // "yyyy-MM-dd HH:mm:ss" (or with 'T'), "yyyy-MM-dd"; anything else through Qt's ISO reader.
    auto digits = [&](int from, int n, bool &ok) {
        int v = 0;
        for (int i = from; i < from + n; ++i) {
            const QChar c = s[i];
            if (!c.isDigit()) {
                ok = false;
                return 0;
            }
            v = v * 10 + c.digitValue();
        }
        return v;
    };
    bool ok = true;
    if (s.size() >= 10 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-')) {
        const QDate d(digits(0, 4, ok), digits(5, 2, ok), digits(8, 2, ok));
        if (s.size() == 10 && ok)
            return QDateTime(d, QTime(0, 0));
        if (s.size() >= 19 && (s[10] == QLatin1Char(' ') || s[10] == QLatin1Char('T'))) {
            const QTime t(digits(11, 2, ok), digits(14, 2, ok), digits(17, 2, ok));
            if (ok && s.size() == 19)
                return QDateTime(d, t);
        }
    }
    QString iso = s;
    if (iso.size() > 10 && iso[10] == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    return QDateTime::fromString(iso, Qt::ISODateWithMs);
}

// A value bound as Qt's SQLite driver binds it, so that both paths compare alike.
bool isNullForBinding(const QVariant &v)
{
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString().isNull();
    case QMetaType::QByteArray: return v.toByteArray().isNull();
    case QMetaType::QDateTime: return v.toDateTime().isNull();
    case QMetaType::QDate: return v.toDate().isNull();
    case QMetaType::QTime: return v.toTime().isNull();
    default: return false;
    }
}

int bindText(sqlite3_stmt *stmt, int index, const QString &text)
{
    return sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
}

int bindValue(sqlite3_stmt *stmt, int index, const QVariant &v)
{
    if (isNullForBinding(v))
        return sqlite3_bind_null(stmt, index);
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Bool: return sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
    case QMetaType::Int: return sqlite3_bind_int(stmt, index, v.toInt());
    case QMetaType::Double: return sqlite3_bind_double(stmt, index, v.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong: return sqlite3_bind_int64(stmt, index, v.toLongLong());
    case QMetaType::QDateTime: return bindText(stmt, index, v.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime: return bindText(stmt, index, v.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
    case QMetaType::QString: return bindText(stmt, index, *static_cast<const QString *>(v.constData()));
    default: return bindText(stmt, index, v.toString());
    }
}

// The current row of a stepped statement. Each cell is taken once as the statement's value
// (one call into the engine) and read from there: the connection is used by one thread at a time
// and opened without per-call locking, so the value needs no lock of its own.
class SQLiteRow final : public EOAdaptorRow {
public:
    SQLiteRow(sqlite3_stmt *stmt, qsizetype expectedRows)
        : m_stmt(stmt), m_columns(sqlite3_column_count(stmt)), m_texts(size_t(m_columns)), m_expectedRows(expectedRows)
    {}

    qsizetype expectedRowCount() const override { return m_expectedRows; }

    bool textValue(int column, QString &out) const override
    {
        sqlite3_value *v = cell(column);
        if (sqlite3_value_type(v) != SQLITE_TEXT)
            return false;
        out = text(v, column);
        return true;
    }

    bool exactIntegerValue(int column, qint64 &n) const override
    {
        sqlite3_value *v = cell(column);
        if (sqlite3_value_type(v) != SQLITE_INTEGER)
            return false;
        n = sqlite3_value_int64(v);
        return true;
    }

    int columnCount() const override { return m_columns; }
    bool isNull(int column) const override { return sqlite3_value_type(cell(column)) == SQLITE_NULL; }

    QVariant value(int column) const override { return valueOf(cell(column), column); }

    QVariant valueForAttribute(int column, const EOAttribute &attribute) const override
    {
        sqlite3_value *v = cell(column);
        const int type = sqlite3_value_type(v);
        if (type == SQLITE_NULL)
            return {};
        // The usual stored forms directly; anything else as the driver would type it, then converted.
        switch (attribute.kind()) {
        case EOAttribute::Kind::String:
            if (type == SQLITE_TEXT)
                return text(v, column);
            break;
        case EOAttribute::Kind::Integer:
            if (type == SQLITE_INTEGER) {
                const qint64 n = sqlite3_value_int64(v);
                return (n >= INT_MIN && n <= INT_MAX) ? QVariant(int(n)) : QVariant(qlonglong(n));
            }
            break;
        case EOAttribute::Kind::Double:
            if (type == SQLITE_FLOAT)
                return QVariant(sqlite3_value_double(v));
            if (type == SQLITE_INTEGER)
                return QVariant(double(sqlite3_value_int64(v)));
            break;
        case EOAttribute::Kind::Date:
        case EOAttribute::Kind::Other: break;
        }
        return eo::valueForAttribute(attribute, valueOf(v, column));
    }

    bool integerValue(int column, qint64 &n) const override
    {
        sqlite3_value *v = cell(column);
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL: return false;
        case SQLITE_INTEGER: n = sqlite3_value_int64(v); return true;
        default: n = valueOf(v, column).toLongLong(); return true;
        }
    }

private:
    sqlite3_value *cell(int column) const { return sqlite3_column_value(m_stmt, column); }

    QVariant valueOf(sqlite3_value *v, int column) const
    {
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL: return {};
        case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_value_int64(v)));
        case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
        case SQLITE_BLOB: {
            const void *p = sqlite3_value_blob(v);
            return QByteArray(static_cast<const char *>(p), sqlite3_value_bytes(v));
        }
        default: return text(v, column);
        }
    }

    // Texts repeat within a column (first names, codes, one-letter flags): a text the column
    // gave before is shared instead of being converted and allocated again.
    QString text(sqlite3_value *v, int column) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
        if (!p)
            return QStringLiteral("");
        const qsizetype n = sqlite3_value_bytes(v);
        if (n == 1 && static_cast<unsigned char>(p[0]) < 0x80)
            return oneLetter(p[0]);
        return m_texts[size_t(column)].text(p, n);
    }

    // Flags and codes of one ASCII letter refer to text that lives as long as the program:
    // copying them costs no allocation and no reference count.
    static QString oneLetter(char c)
    {
        static const auto letters = [] {
            std::array<char16_t, 256> a{};
            for (int i = 0; i < 128; ++i)
                a[size_t(2 * i)] = char16_t(i);
            return a;
        }();
        return QString::fromRawData(reinterpret_cast<const QChar *>(&letters[size_t(2 * c)]), 1);
    }

    // The texts a column gave, in a small table by hash that grows with the rows read; a
    // column that hardly repeats (logins, labels) stops looking after a while.
    class TextCache {
    public:
        QString text(const char *p, qsizetype n)
        {
            if (m_off)
                return QString::fromUtf8(p, n);
            if (m_slots.empty())
                m_slots.resize(kFirstSize);
            const size_t hash = hashOf(p, n);
            Slot &slot = m_slots[hash & (m_slots.size() - 1)];
            ++m_lookups;
            if (slot.hash == hash && !slot.text.isNull() && slot.holds(p, n)) {
                ++m_hits;
                return slot.text;
            }
            slot.hold(hash, p, n);
            QString answer = slot.text;
            adapt();
            return answer;
        }

    private:
        // A short text's bytes are kept beside it: a match is then a memcmp.
        struct Slot {
            size_t hash = 0;
            QString text;
            quint8 size = 0;
            char bytes[23];
            bool holds(const char *p, qsizetype n) const
            {
                if (n < qsizetype(sizeof bytes))
                    return size == n && std::memcmp(bytes, p, size_t(n)) == 0;
                return QAnyStringView::equal(QUtf8StringView(p, n), QStringView(text));
            }
            void hold(size_t h, const char *p, qsizetype n)
            {
                hash = h;
                text = QString::fromUtf8(p, n);
                size = n < qsizetype(sizeof bytes) ? quint8(n) : quint8(sizeof bytes);
                if (n < qsizetype(sizeof bytes))
                    std::memcpy(bytes, p, size_t(n));
            }
        };
        static constexpr size_t kFirstSize = 4, kLastSize = 1024;
        // Eight bytes at a time (texts are short: names, codes, flags).
        static size_t hashOf(const char *p, qsizetype n)
        {
            quint64 h = quint64(n) * 0x9e3779b97f4a7c15ull;
            for (; n >= 8; p += 8, n -= 8) {
                quint64 w;
                std::memcpy(&w, p, 8);
                h = (h ^ w) * 0xff51afd7ed558ccdull;
                h ^= h >> 32;
            }
            quint64 w = 0;
            std::memcpy(&w, p, size_t(n));
            h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
            return size_t(h ^ (h >> 29));
        }
        // A column finding few repeats stops looking (soon when it finds almost none); one
        // whose distinct texts fill its table gets a larger one, its texts moved into it.
        void adapt()
        {
            if ((m_lookups >= 64 && m_hits * 16 < m_lookups) || (m_lookups >= 512 && m_hits * 8 < m_lookups)) {
                m_off = true;
                std::vector<Slot>().swap(m_slots);
                return;
            }
            if (m_slots.size() >= kLastSize || m_lookups - m_hits < 2 * m_slots.size())
                return;
            std::vector<Slot> larger(m_slots.size() * 4);
            for (Slot &s : m_slots)
                if (!s.text.isNull())
                    larger[s.hash & (larger.size() - 1)] = std::move(s);
            m_slots.swap(larger);
        }
        std::vector<Slot> m_slots;
        size_t m_lookups = 0, m_hits = 0;
        bool m_off = false;
    };

    sqlite3_stmt *m_stmt;
    int m_columns;
    mutable std::vector<TextCache> m_texts;
    qsizetype m_expectedRows;
};

class SQLiteAdaptor;
class SQLiteContext;

class SQLiteChannel final : public EOAdaptorChannel {
public:
    explicit SQLiteChannel(SQLiteContext *context) : m_context(context) {}
    ~SQLiteChannel() override { dropStatements(); }

    EOAdaptorContext *adaptorContext() const override;
    bool isOpen() const override { return m_open; }
    void openChannel() override;
    void closeChannel() override;

    void executeStoredProcedure(EOStoredProcedure *procedure, const QVariantMap &values) override;
    QVariantMap returnValuesForLastStoredProcedureInvocation() const override { return m_returnValues; }

    void evaluateExpression(const EOSQLExpression &expression) override;
    QVariantMap fetchRowWithZone(void *zone) override;
    bool isFetchInProgress() const override { return m_fetching != nullptr; }
    void cancelFetch() override;

    void selectRows(const EOSQLExpression &expression,
                    const std::function<void(const EOAdaptorRow &)> &reader) override;
    qlonglong executeUpdate(const EOSQLExpression &expression) override;
    QVariant lastInsertId() const override { return m_lastInsertId; }

    void finishAll()
    {
        cancelFetch();
        for (auto &q : m_cache)
            if (q->isActive())
                q->finish();
    }
    void dropStatements()
    {
        cancelFetch();
        m_cache.clear();
        // A read under way keeps its entry and sees it finalized.
        for (const auto &st : std::as_const(m_statements)) {
            sqlite3_finalize(st->stmt);
            st->stmt = nullptr;
        }
        m_statements.clear();
        m_recent = {};
    }

private:
    // A statement of the fast path; `busy` while its rows are being read (a read started
    // from inside another read of the same text gets a statement of its own).
    struct Statement {
        sqlite3_stmt *stmt = nullptr;
        bool busy = false;
        qsizetype lastRows = 0; // rows its last complete read gave
    };
    sqlite3_stmt *prepareStatement(sqlite3 *db, const QString &sql);
    std::shared_ptr<Statement> cachedStatement(sqlite3 *db, const QString &sql);

    QSqlQuery *run(const EOSQLExpression &expression);
    void runPlain(const QString &sql);

    SQLiteContext *m_context;
    bool m_open = false;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_cache;
    QSqlQuery *m_fetching = nullptr;
    QHash<QString, std::shared_ptr<Statement>> m_statements;
    // The last texts read, known by their storage: a caller sending the same string again is
    // answered without hashing the whole statement.
    struct Recent {
        QString sql;
        std::shared_ptr<Statement> statement;
    };
    std::array<Recent, 4> m_recent;
    size_t m_nextRecent = 0;
    QVariantMap m_returnValues;
    QVariant m_lastInsertId;
};

class SQLiteContext final : public EOAdaptorContext {
public:
    explicit SQLiteContext(SQLiteAdaptor *adaptor) : m_adaptor(adaptor) {}
    EOAdaptor *adaptor() const override;
    bool hasOpenTransaction() const override { return m_transaction; }
    void beginTransaction() override;
    void commitTransaction() override { endTransaction(true); }
    void rollbackTransaction() override { endTransaction(false); }
    EOAdaptorChannel *adaptorChannel() override
    {
        if (!m_channel)
            m_channel = std::make_unique<SQLiteChannel>(this);
        return m_channel.get();
    }
    SQLiteAdaptor *sqliteAdaptor() const { return m_adaptor; }
    SQLiteChannel *channelIfAny() const { return m_channel.get(); }
    void connectionClosed() { m_transaction = false; }

private:
    void endTransaction(bool commit);
    void runStatement(const QString &sql);

    SQLiteAdaptor *m_adaptor;
    bool m_transaction = false;
    std::unique_ptr<SQLiteChannel> m_channel;
};

class SQLiteAdaptor final : public EOAdaptor {
public:
    SQLiteAdaptor()
    {
        static QAtomicInt counter;
        m_connectionName = QStringLiteral("eo-sqlite-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
    }
    ~SQLiteAdaptor() override
    {
        m_context.reset();
        close();
    }

    QString name() const override { return QStringLiteral("SQLite"); }
    void setConnectionDictionary(const QVariantMap &dictionary) override
    {
        close();
        EOAdaptor::setConnectionDictionary(dictionary);
    }
    EOAdaptorContext *adaptorContext() override
    {
        if (!m_context)
            m_context = std::make_unique<SQLiteContext>(this);
        return m_context.get();
    }
    QString rewrittenSQL(const QString &sql) const override { return rewriteOracleSQLForSQLite(sql); }
    const EOSQLFactory &sqlFactory() const override { return EOSQLiteSQLFactory::shared(); }

    // The open connection; opens it on first use.
    QSqlDatabase database()
    {
        if (m_opened)
            return QSqlDatabase::database(m_connectionName, false);
        const QString file = databaseFile();
        // A set-up that fails leaves no half-open connection behind.
        try {
            QSqlDatabase db = openForWriting(file);
            if (!db.isOpen())
                db = openForReading(file);
            attachSchemas(db, file);
            takeHandle(db, file);
            m_file = file;
        } catch (...) {
            closeConnection();
            throw;
        }
        m_opened = true;
        return QSqlDatabase::database(m_connectionName, false);
    }

    // Opened on a file that cannot be written (or in a folder that cannot): reads only.
    bool isReadOnly() const { return m_readOnly; }
    const QString &file() const { return m_file; }

    // The open connection's sqlite3 handle; opens the connection on first use.
    sqlite3 *handle()
    {
        if (!m_opened)
            database();
        return m_handle;
    }

    void close()
    {
        if (!m_opened)
            return;
        if (m_context) {
            if (SQLiteChannel *c = m_context->channelIfAny())
                c->dropStatements();
            m_context->connectionClosed();
        }
        closeConnection();
        m_opened = false;
    }

private:
    QString databaseFile() const;
    static void requireDatabaseHeader(const QString &file);
    int busyTimeout() const
    {
        bool ok = false;
        const int ms = connectionDictionary().value(QStringLiteral("busyTimeout")).toInt(&ok);
        return ok && ms >= 0 ? ms : kSQLiteBusyTimeoutMs;
    }
    QSqlDatabase openConnection(const QString &name, const QString &options);
    QSqlDatabase openForWriting(const QString &file);
    QSqlDatabase openForReading(const QString &file);
    void attachSchemas(QSqlDatabase &db, const QString &file);
    void takeHandle(QSqlDatabase &db, const QString &file);
    void closeConnection();

    QString m_connectionName;
    bool m_opened = false;
    bool m_readOnly = false;
    QString m_file;
    // The name the connection was opened with (a URI when the file is read as immutable).
    QString m_openedName;
    sqlite3 *m_handle = nullptr;
    std::unique_ptr<SQLiteContext> m_context;
};

// The file named by the environment or the connection dictionary, which must exist.
QString SQLiteAdaptor::databaseFile() const
{
    QString file = connectionDictionary().value(QStringLiteral("databaseFile")).toString();
    if (file.isEmpty())
        databaseFailure(QStringLiteral("Aucun fichier de base de données dans le dictionnaire de connexion"));
    if (QFileInfo(file).isRelative()) {
        const QString base = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                          : QDir::currentPath();
        file = QDir(base).absoluteFilePath(file);
    }
    if (!QFileInfo::exists(file))
        databaseFailure(QStringLiteral("Base de données introuvable : %1").arg(file));
    requireDatabaseHeader(file);
    return file;
}

// Opening a file for writing turns an empty or foreign file into a database (with its log
// files beside it): a file that does not begin as a SQLite database is refused before anything
// opens it, and is left exactly as it was.
void SQLiteAdaptor::requireDatabaseHeader(const QString &file)
{
    static constexpr char kHeader[] = "SQLite format 3";
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        databaseFailure(QStringLiteral("Lecture de la base %1 impossible : %2").arg(file, f.errorString()));
    const QByteArray head = f.read(sizeof kHeader);
    if (head.size() == 0)
        databaseFailure(QStringLiteral("Le fichier %1 est vide : ce n'est pas une base de données.").arg(file));
    if (head != QByteArray(kHeader, sizeof kHeader))
        databaseFailure(QStringLiteral("Le fichier %1 n'est pas une base de données SQLite.").arg(file));
}

QSqlDatabase SQLiteAdaptor::openConnection(const QString &name, const QString &options)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(name);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout()) + options);
    m_openedName = name;
    if (!db.open()) {
        const QString message = errorText(db.lastError());
        db = QSqlDatabase();
        closeConnection();
        databaseFailure(QStringLiteral("Ouverture de la base %1 impossible : %2").arg(name, message));
    }
    return db;
}

// The usual set-up: write-ahead log (readers never wait for the writer), foreign keys. A file
// that cannot take the log (read-only, or in a read-only folder) answers a closed connection.
QSqlDatabase SQLiteAdaptor::openForWriting(const QString &file)
{
    // URIs allowed, so that the schemas attached to the same file can be read-only.
    QSqlDatabase db = openConnection(file, QStringLiteral(";QSQLITE_OPEN_URI"));
    QSqlQuery wal(db);
    const bool written = wal.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && wal.next()
                         && wal.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    wal.finish();
    // Another desk writing to a file not yet in WAL mode: the file is not read-only, it is busy.
    if (const QSqlError e = wal.lastError(); !written && isBusyError(e)) {
        wal = QSqlQuery();
        db = QSqlDatabase();
        closeConnection();
        databaseFailure(errorText(e));
    }
    sqlite3 *handle = driverHandle(db);
    if (!written || (handle && sqlite3_db_readonly(handle, "main") == 1)) {
        wal = QSqlQuery();
        db = QSqlDatabase();
        closeConnection();
        return {};
    }
    for (const QString &pragma :
         {QStringLiteral("PRAGMA busy_timeout=%1").arg(busyTimeout()), QStringLiteral("PRAGMA foreign_keys=ON")}) {
        QSqlQuery q(db);
        if (!q.exec(pragma))
            databaseFailure(errorText(q.lastError()));
    }
    m_readOnly = false;
    return db;
}

// A file that cannot be written is read as it is. A write-ahead-logged file whose folder
// cannot take the log's index is read as immutable (nothing else can change it either).
QSqlDatabase SQLiteAdaptor::openForReading(const QString &file)
{
    auto readable = [](QSqlDatabase &db) {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && q.next();
    };
    m_readOnly = true;
    QSqlDatabase db = openConnection(file, QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    if (readable(db))
        return db;
    db = QSqlDatabase();
    closeConnection();
    const QString uri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QLatin1String("?immutable=1");
    db = openConnection(uri, QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    if (readable(db))
        return db;
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    databaseFailure(QStringLiteral("Lecture de la base %1 impossible : %2").arg(file, errorText(q.lastError())));
}

// Schemas named in the dictionary reach the same file under another name
// ("MERIS.MERIS_PARAMETRES"), as a server's schemas would. They are attached read-only: a
// writer's transaction then takes the write lock of the main schema alone (the same file
// attached for writing would wait for its own lock).
void SQLiteAdaptor::attachSchemas(QSqlDatabase &db, const QString &file)
{
    const QString readOnlyName = m_openedName.startsWith(QLatin1String("file:"))
                                     ? m_openedName + QLatin1String("&mode=ro")
                                     : QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)
                                           + QLatin1String("?mode=ro");
    const QStringList attached = connectionDictionary().value(QStringLiteral("attachedSchemas")).toStringList();
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    for (const QString &schema : attached) {
        if (!identifier.match(schema).hasMatch())
            databaseFailure(QStringLiteral("Nom de schéma invalide : %1").arg(schema));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("ATTACH DATABASE ? AS %1").arg(schema));
        q.addBindValue(readOnlyName);
        if (!q.exec())
            databaseFailure(errorText(q.lastError()));
    }
}

// The driver's own sqlite3 connection: the fast path's statements run on it, so it must
// come from the library this program links.
void SQLiteAdaptor::takeHandle(QSqlDatabase &db, const QString &file)
{
    m_handle = driverHandle(db);
    if (!m_handle)
        databaseFailure(QStringLiteral("Connexion SQLite inaccessible : %1").arg(file));
    // A page cache large enough for the screens' answers to be sorted in memory.
    sqlite3_exec(m_handle, QStringLiteral("PRAGMA cache_size=-%1").arg(kSQLiteCacheKiB).toUtf8().constData(), nullptr,
                 nullptr, nullptr);
    QSqlQuery q(db);
    const QString driverVersion = q.exec(QStringLiteral("SELECT sqlite_version()")) && q.next() ? q.value(0).toString()
                                                                                                : QString();
    if (driverVersion != QLatin1String(sqlite3_libversion()))
        databaseFailure(
            QStringLiteral("Le pilote SQLite de Qt (%1) et la bibliothèque SQLite du programme (%2) diffèrent")
                .arg(driverVersion, QLatin1String(sqlite3_libversion())));
}

void SQLiteAdaptor::closeConnection()
{
    m_handle = nullptr;
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

EOAdaptor *SQLiteContext::adaptor() const { return m_adaptor; }

void SQLiteContext::runStatement(const QString &sql)
{
    sqlite3 *db = m_adaptor->handle();
    m_adaptor->noteStatement(sql);
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        if ((sqlite3_errcode(db) & 0xff) == SQLITE_READONLY)
            databaseFailure(readOnlyMessage(m_adaptor->file()));
        databaseFailure(engineMessage(db));
    }
}

void SQLiteContext::beginTransaction()
{
    if (m_transaction)
        return;
    m_adaptor->database();
    if (m_adaptor->isReadOnly())
        databaseFailure(readOnlyMessage(m_adaptor->file()));
    runStatement(m_adaptor->sqlFactory().beginWriteTransactionStatement());
    m_transaction = true;
}

void SQLiteContext::endTransaction(bool commit)
{
    if (!m_transaction)
        return;
    if (m_channel)
        m_channel->finishAll();
    const EOSQLFactory &factory = m_adaptor->sqlFactory();
    // The context leaves its transaction whatever happens: a COMMIT that fails (a deferred
    // constraint, a full disk) may leave SQLite's transaction open, and the next caller would
    // silently join it. It is rolled back before the failure is raised.
    m_transaction = false;
    try {
        runStatement(commit ? factory.commitStatement() : factory.rollbackStatement());
    } catch (...) {
        sqlite3 *db = m_adaptor->handle();
        if (!sqlite3_get_autocommit(db)) {
            m_adaptor->noteStatement(factory.rollbackStatement());
            sqlite3_exec(db, factory.rollbackStatement().toUtf8().constData(), nullptr, nullptr, nullptr);
        }
        throw;
    }
}

EOAdaptorContext *SQLiteChannel::adaptorContext() const { return m_context; }

void SQLiteChannel::openChannel()
{
    m_context->sqliteAdaptor()->database();
    m_open = true;
}

void SQLiteChannel::closeChannel()
{
    cancelFetch();
    m_open = false;
}

QSqlQuery *SQLiteChannel::run(const EOSQLExpression &expression)
{
    SQLiteAdaptor *adaptor = m_context->sqliteAdaptor();
    QSqlDatabase db = adaptor->database();
    const QString &sql = expression.statement();
    std::shared_ptr<QSqlQuery> &slot = m_cache[sql];
    if (!slot) {
        if (m_cache.size() > 200) {
            // Keep the cache bounded: drop every other statement (none is being read now).
            cancelFetch();
            m_cache.removeIf([&](const auto &it) { return it.key() != sql; });
        }
        auto q = std::make_shared<QSqlQuery>(db);
        q->setForwardOnly(true);
        if (!q->prepare(sql)) {
            const QString message = errorText(q->lastError());
            m_cache.remove(sql);
            databaseFailure(message);
        }
        m_cache[sql] = q;
    }
    QSqlQuery *q = m_cache.value(sql).get();
    if (m_fetching == q)
        m_fetching = nullptr;
    if (q->isActive())
        q->finish();
    const QVariantList &b = expression.bindings();
    for (qsizetype i = 0; i < b.size(); ++i)
        q->bindValue(int(i), sqlBindValue(b[i]));
    adaptor->noteStatement(sql);
    if (!q->exec())
        databaseFailure(isReadOnlyError(q->lastError()) ? readOnlyMessage(adaptor->file()) : errorText(q->lastError()));
    return q;
}

void SQLiteChannel::runPlain(const QString &sql)
{
    SQLiteAdaptor *adaptor = m_context->sqliteAdaptor();
    QSqlQuery q(adaptor->database());
    adaptor->noteStatement(sql);
    if (!q.exec(sql))
        databaseFailure(isReadOnlyError(q.lastError()) ? readOnlyMessage(adaptor->file()) : errorText(q.lastError()));
}

void SQLiteChannel::executeStoredProcedure(EOStoredProcedure *procedure, const QVariantMap &values)
{
    m_returnValues.clear();
    if (!procedure)
        databaseFailure(QStringLiteral("Procédure stockée inconnue"));
    const SQLiteProcedure *body = sqliteProcedureNamed(procedure->name());
    if (!body)
        body = sqliteProcedureNamed(procedure->externalName());
    if (!body)
        databaseFailure(QStringLiteral("Procédure stockée inconnue : %1").arg(procedure->name()));
    QVariantMap args;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        args.insert(it.key(), sqlBindValue(it.value()));
    cancelFetch();
    const EOSQLFactory &factory = m_context->adaptor()->sqlFactory();
    const QString savepoint = QStringLiteral("eo_procedure");
    const bool own = !m_context->hasOpenTransaction();
    // Inside the caller's transaction a savepoint still undoes a refused call on its own.
    if (own)
        m_context->beginTransaction();
    else
        runPlain(factory.savepointStatement(savepoint));
    QString failure;
    QVariantMap out;
    try {
        QSqlDatabase db = m_context->sqliteAdaptor()->database();
        (*body)(db, args, out);
    } catch (const foundation::Exception &e) {
        failure = e.reason();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure.isNull()) {
        if (own)
            m_context->commitTransaction();
        else
            runPlain(factory.releaseSavepointStatement(savepoint));
        m_returnValues = out;
        return;
    }
    finishAll();
    if (own) {
        m_context->rollbackTransaction();
    } else {
        runPlain(factory.rollbackToSavepointStatement(savepoint));
        runPlain(factory.releaseSavepointStatement(savepoint));
    }
    databaseFailure(failure);
}

void SQLiteChannel::evaluateExpression(const EOSQLExpression &expression)
{
    cancelFetch();
    QSqlQuery *q = run(expression);
    if (q->isSelect())
        m_fetching = q;
    else
        m_lastInsertId = q->lastInsertId();
}

QVariantMap SQLiteChannel::fetchRowWithZone(void *)
{
    if (!m_fetching)
        return {};
    QSqlQuery *q = m_fetching;
    if (!q->next()) {
        const QSqlError e = q->lastError();
        cancelFetch();
        if (e.isValid())
            databaseFailure(errorText(e));
        return {};
    }
    QVariantMap row;
    const QList<EOAttribute *> &attributes = attributesToFetch();
    const int columns = q->record().count();
    if (attributes.isEmpty()) {
        for (int i = 0; i < columns; ++i)
            row.insert(QStringLiteral("Attribute%1").arg(i), q->isNull(i) ? foundation::nullValue() : q->value(i));
    } else {
        for (int i = 0; i < columns && i < attributes.size(); ++i) {
            const QVariant v = valueForAttribute(*attributes[i], q->value(i));
            row.insert(attributes[i]->name(), v.isValid() ? v : foundation::nullValue());
        }
    }
    return row;
}

void SQLiteChannel::cancelFetch()
{
    if (m_fetching) {
        m_fetching->finish();
        m_fetching = nullptr;
    }
}

sqlite3_stmt *SQLiteChannel::prepareStatement(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *stmt = nullptr;
    const void *tail = nullptr;
    const int rc = sqlite3_prepare16_v2(db, sql.utf16(), int(sql.size() * sizeof(QChar)), &stmt, &tail);
    if (rc != SQLITE_OK) {
        const QString message = engineMessage(db);
        sqlite3_finalize(stmt);
        databaseFailure(message);
    }
    // One statement per text, as the driver requires.
    const auto *end = reinterpret_cast<const QChar *>(sql.utf16() + sql.size());
    if (tail && !QStringView(static_cast<const QChar *>(tail), end).trimmed().isEmpty()) {
        sqlite3_finalize(stmt);
        databaseFailure(QStringLiteral("Une seule instruction SQL à la fois : %1").arg(sql));
    }
    if (!stmt)
        databaseFailure(QStringLiteral("Instruction SQL vide"));
    return stmt;
}

void SQLiteChannel::selectRows(const EOSQLExpression &expression,
                               const std::function<void(const EOAdaptorRow &)> &reader)
{
    SQLiteAdaptor *adaptor = m_context->sqliteAdaptor();
    sqlite3 *db = adaptor->handle();
    const QString &sql = expression.statement();
    std::shared_ptr<Statement> cached = cachedStatement(db, sql);
    if (cached && cached->busy)
        cached.reset();
    // A text already being read (a read inside a read) gets a statement of its own.
    sqlite3_stmt *stmt = cached ? cached->stmt : prepareStatement(db, sql);

    struct Release {
        sqlite3_stmt *stmt;
        Statement *cached;
        ~Release()
        {
            if (!cached) {
                sqlite3_finalize(stmt);
                return;
            }
            // Unless the connection closed meanwhile (its statements are finalized then).
            if (cached->stmt == stmt) {
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
            }
            cached->busy = false;
        }
    } release{stmt, cached.get()};
    if (cached)
        cached->busy = true;

    const QVariantList &b = expression.bindings();
    if (sqlite3_bind_parameter_count(stmt) != b.size())
        databaseFailure(QStringLiteral("Nombre de valeurs liées incorrect (%1 pour %2 paramètres) : %3")
                            .arg(b.size())
                            .arg(sqlite3_bind_parameter_count(stmt))
                            .arg(sql));
    for (qsizetype i = 0; i < b.size(); ++i)
        if (bindValue(stmt, int(i + 1), b[i]) != SQLITE_OK)
            databaseFailure(engineMessage(db));
    adaptor->noteStatement(sql);
    const SQLiteRow row(stmt, cached ? cached->lastRows : 0);
    qsizetype rows = 0;
    for (;; ++rows) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            reader(row);
            continue;
        }
        if (rc == SQLITE_DONE)
            break;
        databaseFailure(engineMessage(db));
    }
    if (cached)
        cached->lastRows = rows;
}

// The statement kept for a text, prepared on first use; the cache stays bounded by dropping
// the statements no read is using.
std::shared_ptr<SQLiteChannel::Statement> SQLiteChannel::cachedStatement(sqlite3 *db, const QString &sql)
{
    for (const Recent &r : m_recent)
        if (r.statement && r.sql.constData() == sql.constData() && r.sql.size() == sql.size() && r.statement->stmt)
            return r.statement;
    std::shared_ptr<Statement> &slot = m_statements[sql];
    if (!slot) {
        if (m_statements.size() > 200) {
            m_statements.removeIf([&](const auto &entry) {
                if (!entry.value() || entry.value()->busy)
                    return false;
                sqlite3_finalize(entry.value()->stmt);
                entry.value()->stmt = nullptr;
                return true;
            });
        }
        std::shared_ptr<Statement> made = std::make_shared<Statement>();
        try {
            made->stmt = prepareStatement(db, sql);
        } catch (...) {
            m_statements.remove(sql);
            throw;
        }
        m_statements.insert(sql, made);
        m_recent[m_nextRecent++ % m_recent.size()] = {sql, made};
        return made;
    }
    m_recent[m_nextRecent++ % m_recent.size()] = {sql, slot};
    return slot;
}

qlonglong SQLiteChannel::executeUpdate(const EOSQLExpression &expression)
{
    QSqlQuery *q = run(expression);
    const qlonglong n = q->numRowsAffected();
    m_lastInsertId = q->lastInsertId();
    q->finish();
    return n;
}

} // namespace

QVariant valueForAttribute(const EOAttribute &attribute, const QVariant &raw)
{
    if (raw.isNull() || !raw.isValid())
        return {};
    switch (attribute.kind()) {
    case EOAttribute::Kind::String: return raw.typeId() == QMetaType::QString ? raw : QVariant(raw.toString());
    case EOAttribute::Kind::Integer: {
        if (raw.typeId() == QMetaType::QString && raw.toString().isEmpty())
            return {};
        const qlonglong n = raw.typeId() == QMetaType::Double ? qRound64(raw.toDouble()) : raw.toLongLong();
        return (n >= INT_MIN && n <= INT_MAX) ? QVariant(int(n)) : QVariant(n);
    }
    case EOAttribute::Kind::Double: return raw.typeId() == QMetaType::Double ? raw : QVariant(raw.toDouble());
    case EOAttribute::Kind::Date: {
        if (raw.typeId() == QMetaType::QDateTime)
            return raw;
        const QDateTime d = parseDate(raw.toString());
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case EOAttribute::Kind::Other: return raw;
    }
    return raw;
}

std::unique_ptr<EOAdaptor> EOAdaptor::adaptorWithName(const QString &name)
{
    if (name.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return std::make_unique<SQLiteAdaptor>();
    if (name.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
        return makePostgreSQLAdaptor();
    throw foundation::Exception(foundation::kInvalidArgumentException,
                                QStringLiteral("Adaptateur de base de données inconnu : %1").arg(name));
}

EOSQLExpression EOAdaptorChannel::expressionForString(const QString &sql) const
{
    return EOSQLExpression(adaptorContext()->adaptor()->rewrittenSQL(sql));
}

QStringList EOAdaptorChannel::describeTableNames()
{
    QStringList names;
    selectRows(EOSQLExpression(adaptorContext()->adaptor()->sqlFactory().tableNamesStatement()),
               [&](const EOAdaptorRow &row) { names << row.value(0).toString(); });
    return names;
}

} // namespace eo
