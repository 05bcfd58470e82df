#pragma once
// Every piece of SQL text the object layer sends comes from its adaptor's SQL factory: the
// SELECT forms the builder assembles, the INSERT/UPDATE/DELETE of a save, transactions and
// savepoints, and values written into raw SQL as literals. One factory per engine; the
// standard forms are here, an engine overrides what its dialect writes otherwise.
#include "platform/eo/EOSortOrdering.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace eo {

class EOEntity;
class EOSQLExpression;
class EOSQLSelectBuilder;

class EOSQLFactory {
public:
    virtual ~EOSQLFactory() = default;

    // ---- values
    // A value as it is bound to a "?" (absent and the null value → SQL NULL).
    virtual QVariant bindValue(const QVariant &value) const = 0;
    // A value written into SQL text: NULL, a number, or a quoted text (quotes doubled). The
    // one way a value may enter a raw statement. Raises kInvalidArgumentException for a value
    // that has no literal form.
    virtual QString quotedLiteral(const QVariant &value) const;

    // ---- SELECT
    std::unique_ptr<EOSQLSelectBuilder> selectBuilderForEntity(const EOEntity *entity) const;
    // "l = r" where two nulls are equal, and its negation (a null differs from any value).
    virtual QString nullSafeEqual(const QString &left, const QString &right) const = 0;
    virtual QString nullSafeNotEqual(const QString &left, const QString &right) const = 0;
    // The `like` / `caseInsensitiveLike` condition for a pattern (`*` any text, `?` one
    // character); bound values are appended to `bindings`.
    virtual QString likeCondition(const QString &column, const QString &pattern, bool caseInsensitive,
                                  QVariantList &bindings) const = 0;
    // One ORDER BY term.
    virtual QString orderingTerm(const QString &column, const EOSortOrdering &ordering) const = 0;
    // `column` compared with a bound value as `ordering` sorts it (case folded for a
    // case-insensitive ordering, whatever its direction); `op` is "<", "<=", "=", ">=" or ">".
    virtual QString orderedComparison(const QString &column, const EOSortOrdering &ordering, const char *op,
                                      const QVariant &value, QVariantList &bindings) const = 0;
    // The rows after a position in an order (a keyset: `values` holds each ordering's value on
    // the last row read), the columns and orderings as the database applies them; nil sorts
    // first in ascending order, last in descending order. Bound values are appended in the
    // order the text shows them.
    virtual QString keysetCondition(const std::vector<QString> &columns, const EOSortOrderings &orderings,
                                    const QVariantList &values, QVariantList &bindings) const;
    // `column` equal to one of `values` (nil matches NULL), as IN lists of at most
    // maximumInListSize() marks each, padded to powers of two so that few texts repeat.
    QString inCondition(const QString &column, const QVariantList &values, QVariantList &bindings) const;
    // The rows whose `columns` equal one of the tuples of `keys` (every tuple as long as
    // `columns`, none nil): the batch read of related records.
    QString keyTuplesCondition(const QStringList &columns, const QList<QVariantList> &keys,
                               QVariantList &bindings) const;
    virtual qsizetype maximumInListSize() const { return 512; }
    // Bound values one statement may carry.
    virtual qsizetype maximumBoundValues() const = 0;
    // SELECT [DISTINCT] columns FROM from [WHERE] [ORDER BY] [limit]; with `limited` the
    // statement takes one more bound value, the row limit. `columnList`: "a, b, ...".
    virtual QString selectStatement(const QString &columnList, const QString &from, const QString &where,
                                    const QString &orderBy, bool distinct, bool limited) const;
    // "TABLE alias"; "LEFT JOIN TABLE alias ON condition".
    virtual QString tableReference(const QString &table, const QString &alias) const;
    virtual QString leftJoin(const QString &table, const QString &alias, const QString &condition) const;
    // Conditions that are always true and always false.
    virtual QString trueCondition() const { return QStringLiteral("1 = 1"); }
    virtual QString falseCondition() const { return QStringLiteral("0 = 1"); }

    // ---- saves (values bound)
    // `generatedKeyColumn`: the integer key the database gives (left out of the columns);
    // an engine that answers it from the statement itself adds it here.
    virtual EOSQLExpression insertExpression(const QString &table, const QStringList &columns,
                                             const QVariantList &values, const QString &generatedKeyColumn) const;
    // By key; with `locked` columns, only while each still holds its value (optimistic
    // locking: nulls compare equal), so that a row changed meanwhile is not touched.
    struct LockedValues {
        QStringList columns;
        QVariantList values;
    };
    virtual EOSQLExpression updateExpression(const QString &table, const QStringList &columns,
                                             const QVariantList &values, const QStringList &keyColumns,
                                             const QVariantList &keyValues, const LockedValues &locked = {}) const;
    virtual EOSQLExpression deleteExpression(const QString &table, const QStringList &keyColumns,
                                             const QVariantList &keyValues, const LockedValues &locked = {}) const;

    // ---- transactions
    // A transaction that will write: it takes the write lock at once (waiting for it), so that
    // a reader never has to upgrade its lock later.
    virtual QString beginWriteTransactionStatement() const = 0;
    // A SELECT whose one column names every table and view the connection reaches.
    virtual QString tableNamesStatement() const = 0;
    virtual QString commitStatement() const { return QStringLiteral("COMMIT"); }
    virtual QString rollbackStatement() const { return QStringLiteral("ROLLBACK"); }
    virtual QString savepointStatement(const QString &name) const { return QStringLiteral("SAVEPOINT ") + name; }
    virtual QString releaseSavepointStatement(const QString &name) const
    {
        return QStringLiteral("RELEASE SAVEPOINT ") + name;
    }
    virtual QString rollbackToSavepointStatement(const QString &name) const
    {
        return QStringLiteral("ROLLBACK TO SAVEPOINT ") + name;
    }

    // The text with its ASCII capitals lowered, as SQLite's NOCASE compares (other letters kept).
    static QString asciiLower(const QString &s);

protected:
    // A text literal with its quotes doubled.
    static QString quotedText(const QString &text);
    // The index of a pattern's first `*` or `?`; -1 when it has none.
    static qsizetype firstWildcardOf(const QString &pattern);
    // The first text after every text that begins with `prefix` (its last code point + 1);
    // empty when there is none.
    static QString successorOf(const QString &prefix);
    // A pattern in LIKE's language: `*` → `%`, `?` → `_`, a literal `%`, `_` or `\` escaped with `\`.
    static QString likePattern(const QString &pattern);
    // The conditions joined by `separator`, in parentheses when there are several and `parenthesise`.
    static QString joined(const QStringList &conditions, const char *separator, bool parenthesise);
};

// The embedded engine's SQL.
class EOSQLiteSQLFactory : public EOSQLFactory {
public:
    // The one instance (the factory holds no state).
    static const EOSQLiteSQLFactory &shared();

    QVariant bindValue(const QVariant &value) const override;
    QString nullSafeEqual(const QString &left, const QString &right) const override;
    QString nullSafeNotEqual(const QString &left, const QString &right) const override;
    // BINARY range + GLOB, or NOCASE range + LIKE ... ESCAPE '\' (the range uses the index).
    QString likeCondition(const QString &column, const QString &pattern, bool caseInsensitive,
                          QVariantList &bindings) const override;
    QString orderingTerm(const QString &column, const EOSortOrdering &ordering) const override;
    QString orderedComparison(const QString &column, const EOSortOrdering &ordering, const char *op,
                              const QVariant &value, QVariantList &bindings) const override;
    // SQLite's default limit of bound values per statement (SQLITE_MAX_VARIABLE_NUMBER).
    qsizetype maximumBoundValues() const override { return 32766; }
    QString beginWriteTransactionStatement() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    QString tableNamesStatement() const override
    {
        return QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')");
    }
};

} // namespace eo
