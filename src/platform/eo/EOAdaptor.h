#pragma once
// The adaptor stack: one adaptor per model (connection dictionary), its context (the
// transactions) and its channel (statements, stored procedures, row fetching). Abstract:
// EOSQLiteAdaptor.cpp implements it for the embedded engine.
#include "platform/eo/EOSQLExpression.h"
#include "platform/eo/EOSQLFactory.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace eo {

// The page cache of each SQLite connection, in KiB: the screens' large answers are sorted in
// memory rather than through temporary files.
inline constexpr int kSQLiteCacheKiB = 8192;
// How long a SQLite writer waits for another desk's write to end, in milliseconds, unless the
// connection dictionary says otherwise ("busyTimeout"): longer than the longest write the
// program makes (a large association takes seconds).
inline constexpr int kSQLiteBusyTimeoutMs = 60000;

class EOAdaptorChannel;
class EOAdaptorContext;
class EOAttribute;
class EOEntity;
class EOStoredProcedure;

class EOAdaptor {
public:
    // "SQLite"; raises foundation::Exception for any other name.
    static std::unique_ptr<EOAdaptor> adaptorWithName(const QString &name);
    virtual ~EOAdaptor() = default;

    virtual QString name() const = 0;
    const QVariantMap &connectionDictionary() const { return m_connectionDictionary; }
    // A new dictionary closes the connection; the next statement opens it again.
    virtual void setConnectionDictionary(const QVariantMap &dictionary) { m_connectionDictionary = dictionary; }

    // The adaptor's one context (created on first request).
    virtual EOAdaptorContext *adaptorContext() = 0;
    // Every SQL text sent to this engine comes from its factory.
    virtual const EOSQLFactory &sqlFactory() const = 0;
    // A SELECT builder speaking this engine's SQL.
    std::unique_ptr<EOSQLSelectBuilder> selectBuilderForEntity(const EOEntity *entity) const
    {
        return sqlFactory().selectBuilderForEntity(entity);
    }
    // Text written for another engine's dialect, turned into this engine's SQL.
    virtual QString rewrittenSQL(const QString &sql) const { return sql; }

    // Called with every statement sent to the database (tests count queries with it).
    void setStatementObserver(std::function<void(const QString &)> observer) { m_observer = std::move(observer); }
    void noteStatement(const QString &sql) const
    {
        if (m_observer)
            m_observer(sql);
    }

private:
    QVariantMap m_connectionDictionary;
    std::function<void(const QString &)> m_observer;
};

class EOAdaptorContext {
public:
    virtual ~EOAdaptorContext() = default;
    virtual EOAdaptor *adaptor() const = 0;
    virtual bool hasOpenTransaction() const = 0;
    // Transactions are the writers' (saves, stored procedures): beginning one takes the
    // database's write lock, waiting for another writer as long as the busy timeout allows.
    // Database failures raise foundation::Exception named kDatabaseException; a commit that
    // fails rolls the transaction back before raising, so no transaction is left open.
    virtual void beginTransaction() = 0;
    virtual void commitTransaction() = 0;
    virtual void rollbackTransaction() = 0;
    // The context's one channel (created on first request).
    virtual EOAdaptorChannel *adaptorChannel() = 0;
};

// One row of a result while a reader looks at it (valid only during the call): columns by index.
class EOAdaptorRow {
public:
    virtual int columnCount() const = 0;
    virtual bool isNull(int column) const = 0;
    // The column as stored: integer → qlonglong, real → double, text → QString, blob →
    // QByteArray; NULL → absent.
    virtual QVariant value(int column) const = 0;
    // The column typed as the attribute's value class (NULL → absent), as valueForAttribute.
    virtual QVariant valueForAttribute(int column, const EOAttribute &attribute) const = 0;
    // The column as an integer key; false when it is NULL.
    virtual bool integerValue(int column, qint64 &value) const = 0;
    // The column's text when it is stored as text; false otherwise (NULL included).
    virtual bool textValue(int column, QString &text) const
    {
        Q_UNUSED(column);
        Q_UNUSED(text);
        return false;
    }
    // The column's integer when it is stored as an integer; false otherwise (NULL included).
    virtual bool exactIntegerValue(int column, qint64 &value) const
    {
        Q_UNUSED(column);
        Q_UNUSED(value);
        return false;
    }
    // The rows the same statement gave when last read (0 when unknown): a hint for reserving.
    virtual qsizetype expectedRowCount() const { return 0; }

protected:
    ~EOAdaptorRow() = default;
};

class EOAdaptorChannel {
public:
    virtual ~EOAdaptorChannel() = default;
    virtual EOAdaptorContext *adaptorContext() const = 0;

    virtual bool isOpen() const = 0;
    virtual void openChannel() = 0;
    virtual void closeChannel() = 0;

    // Runs the procedure inside the current transaction (or one of its own when none is
    // open). A refusal raises kDatabaseException and leaves nothing of the call written.
    virtual void executeStoredProcedure(EOStoredProcedure *procedure, const QVariantMap &values) = 0;
    virtual QVariantMap returnValuesForLastStoredProcedureInvocation() const = 0;

    // An expression for a raw SQL text, rewritten for this engine.
    EOSQLExpression expressionForString(const QString &sql) const;
    // Starts the statement; its rows are then read with fetchRowWithZone.
    virtual void evaluateExpression(const EOSQLExpression &expression) = 0;
    // Columns are read by position as these attributes; with none, rows are keyed
    // "Attribute0", "Attribute1", ... and hold the values as read (the null value for NULL).
    void setAttributesToFetch(const QList<EOAttribute *> &attributes) { m_attributesToFetch = attributes; }
    const QList<EOAttribute *> &attributesToFetch() const { return m_attributesToFetch; }
    // The next row, or an empty map when there is none (the fetch then ends).
    virtual QVariantMap fetchRowWithZone(void *zone = nullptr) = 0;
    virtual bool isFetchInProgress() const = 0;
    virtual void cancelFetch() = 0;

    // Fast paths of the editing context. selectRows runs a statement and hands every row to
    // `reader` (columns read by index); executeUpdate answers the number of rows changed.
    virtual void selectRows(const EOSQLExpression &expression,
                            const std::function<void(const EOAdaptorRow &)> &reader) = 0;
    virtual qlonglong executeUpdate(const EOSQLExpression &expression) = 0;
    virtual QVariant lastInsertId() const = 0;

    // The names of the tables and views the connection reaches, as the engine stores them.
    QStringList describeTableNames();

private:
    QList<EOAttribute *> m_attributesToFetch;
};

// A value read from the database, typed as the attribute's value class. NULL → absent.
QVariant valueForAttribute(const EOAttribute &attribute, const QVariant &raw);

} // namespace eo
