#pragma once
// SQL statements with their bound values, and the SELECT builder that turns qualifiers and
// sort orderings into SQL over an entity (key paths through to-one relationships → joins).
#include "platform/eo/EOSortOrdering.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

namespace eo {

class EOAttribute;
class EOEntity;
class EOKeysetQualifier;
class EOQualifier;
class EORelationship;
class EOSQLFactory;

class EOSQLExpression {
public:
    EOSQLExpression() = default;
    explicit EOSQLExpression(QString statement, QVariantList bindings = {})
        : m_statement(std::move(statement)), m_bindings(std::move(bindings))
    {}
    const QString &statement() const { return m_statement; }
    void setStatement(const QString &statement) { m_statement = statement; }
    // Values for the statement's "?" placeholders, in order.
    const QVariantList &bindings() const { return m_bindings; }
    void addBinding(const QVariant &value) { m_bindings.append(value); }

private:
    QString m_statement;
    QVariantList m_bindings;
};

// A value as the embedded engine binds it: absent and the null value → SQL NULL, dates →
// "yyyy-MM-dd HH:mm:ss" (EOSQLiteSQLFactory::bindValue).
QVariant sqlBindValue(const QVariant &value);

// Builds one SELECT over `entity` (alias t0). Relationship paths met in key paths are joined
// once each (LEFT JOIN ... tN ON ...). Every piece of SQL text comes from the factory.
class EOSQLSelectBuilder {
public:
    struct Join {
        QString path; // "toA" or "toA.toB"
        const EORelationship *relationship;
        QString alias;       // tN
        QString parentAlias; // t0 or the alias of the path's parent
        qsizetype parent;    // index of the parent path's join, -1 for t0
    };

    EOSQLSelectBuilder(const EOEntity *entity, const EOSQLFactory &factory);

    const EOEntity *entity() const { return m_entity; }
    const EOSQLFactory &factory() const { return m_factory; }
    // "tN.COLUMN" for a key path; raises when the key path names no attribute.
    QString columnForKeyPath(const QString &keyPath, const EOAttribute **attribute = nullptr);
    // The WHERE condition (bound values appended to bindings()); raises for a qualifier that
    // has no SQL form.
    QString conditionForQualifier(const EOQualifier &qualifier);
    QString orderByForSortOrderings(const EOSortOrderings &orderings);
    // "TABLE t0 LEFT JOIN ..." with every join asked for so far.
    QString fromClause() const;
    const QList<Join> &joins() const { return m_joins; }
    QVariantList &bindings() { return m_bindings; }

    // The order the statement follows, told before its condition. A `like` on the first key,
    // when that key sorts case-insensitively, is then also bounded in that collation by the
    // pattern's plain ASCII beginning (the empty one included: every text comes after it), so
    // that the index giving the order finds the rows too; a keyset after a position on that key
    // gives the lower bound instead.
    void setOrderForConditions(const EOSortOrderings &orderings);

    // A complete SELECT of the given columns (already qualified).
    EOSQLExpression selectExpression(const QStringList &columns, const EOQualifier *qualifier,
                                     const EOSortOrderings &orderings, bool distinct, int fetchLimit);
    // The same in two steps, for a caller whose columns depend on the joins: the condition
    // and the orderings first (they ask for their joins), then the statement with the columns.
    void setQualifierAndSortOrderings(const EOQualifier *qualifier, const EOSortOrderings &orderings);
    void setQualifier(const EOQualifier *qualifier);
    void setSortOrderings(const EOSortOrderings &orderings);
    const QString &orderBy() const { return m_orderBy; }
    EOSQLExpression selectExpression(const QStringList &columns, bool distinct, int fetchLimit);
    // The same with the columns written out already ("a, b, ...").
    EOSQLExpression selectExpression(const QString &columnList, bool distinct, int fetchLimit);
    // The same with the FROM and ORDER BY clauses of an earlier statement whose condition
    // asked for the same joins and which had the same orderings.
    EOSQLExpression selectExpression(const QString &columnList, const QString &from, const QString &orderBy,
                                     bool distinct, int fetchLimit);
    // The statement of an earlier expression with this builder's condition, and its bound values.
    EOSQLExpression expressionWithStatement(const QString &sql, int fetchLimit) const;
    const QString &where() const { return m_where; }

private:
    QString comparison(const QString &column, int op, const QVariant &value);
    // The ordering as the database applies it to the attribute: case means nothing to a number
    // or a date.
    static EOSortOrdering orderingForAttribute(const EOSortOrdering &ordering, const EOAttribute *attribute);
    // The range a `like` on the first key of the order adds (empty: none).
    QString orderedPrefixRange(const QString &keyPath, const QString &column, const EOAttribute *attribute,
                               const QVariant &pattern);
    bool keysetBoundsFirstKey(const EOQualifier *qualifier) const;
    QString keysetCondition(const EOKeysetQualifier &keyset);
    // The join reached by these relationships from t0, joined when needed; its index.
    qsizetype joinForHops(const std::vector<const EORelationship *> &hops);
    [[noreturn]] void failOnPath(const QString &path) const;

    const EOEntity *m_entity;
    const EOSQLFactory &m_factory;
    QList<Join> m_joins;
    QVariantList m_bindings;
    QString m_where, m_orderBy;
    EOSortOrderings m_orderForConditions;
    bool m_keysetBoundsFirstKey = false;
};

} // namespace eo
