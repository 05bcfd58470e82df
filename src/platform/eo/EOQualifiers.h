#pragma once
// Concrete qualifiers: a key compared with a value or with another key, and the
// conjunction, disjunction and negation of qualifiers.
#include "platform/eo/EOQualifier.h"
#include "platform/eo/EOSortOrdering.h"

#include <QList>
#include <QVariant>

namespace eo {

enum class EOQualifierOperator {
    Equal,
    NotEqual,
    LessThan,
    GreaterThan,
    LessThanOrEqualTo,
    GreaterThanOrEqualTo,
    Like,                // `*` any text, `?` one character; case-sensitive
    CaseInsensitiveLike, // the same, ignoring case
    In,                  // equal to one of a list's values ("key in %@" with a list, or "key in (1, 2)")
};

// "=", "!=", "<", ... "like", "caseInsensitiveLike", "in".
QString operatorDescription(EOQualifierOperator op);
// Compares two values as the qualifiers do: numbers with numeric texts by value, the rest
// through compareValues. Null (absent or the null value) on either side: equality only.
bool evaluateComparison(const QVariant &left, EOQualifierOperator op, const QVariant &right);
// `*`/`?` wildcard match of the whole text.
bool matchesLikePattern(const QString &text, const QString &pattern, bool caseInsensitive);
// A value as the format language writes it: 'text' (quote and backslash escaped), numbers, nil,
// a list as "(v1, v2)".
QString qualifierValueDescription(const QVariant &value);
// The values of an `in` operand: a list's items, or the value itself when it is not a list.
QVariantList inListValues(const QVariant &value);

class EOKeyValueQualifier : public EOQualifier {
public:
    EOKeyValueQualifier(QString key, EOQualifierOperator op, QVariant value);
    const QString &key() const { return m_key; }
    EOQualifierOperator selector() const { return m_op; }
    // Absent or the null value stand for nil.
    const QVariant &value() const { return m_value; }
    bool evaluateWithObject(const EOEnterpriseObject &object) const override;
    QString description() const override;

private:
    QString m_key;
    EOQualifierOperator m_op;
    QVariant m_value;
};

class EOKeyComparisonQualifier : public EOQualifier {
public:
    EOKeyComparisonQualifier(QString leftKey, EOQualifierOperator op, QString rightKey);
    const QString &leftKey() const { return m_left; }
    const QString &rightKey() const { return m_right; }
    EOQualifierOperator selector() const { return m_op; }
    bool evaluateWithObject(const EOEnterpriseObject &object) const override;
    QString description() const override;

private:
    QString m_left;
    EOQualifierOperator m_op;
    QString m_right;
};

class EOAndQualifier : public EOQualifier {
public:
    explicit EOAndQualifier(QList<EOQualifierPtr> qualifiers) : m_qualifiers(std::move(qualifiers)) {}
    const QList<EOQualifierPtr> &qualifiers() const { return m_qualifiers; }
    bool evaluateWithObject(const EOEnterpriseObject &object) const override;
    QString description() const override;

private:
    QList<EOQualifierPtr> m_qualifiers;
};

class EOOrQualifier : public EOQualifier {
public:
    explicit EOOrQualifier(QList<EOQualifierPtr> qualifiers) : m_qualifiers(std::move(qualifiers)) {}
    const QList<EOQualifierPtr> &qualifiers() const { return m_qualifiers; }
    bool evaluateWithObject(const EOEnterpriseObject &object) const override;
    QString description() const override;

private:
    QList<EOQualifierPtr> m_qualifiers;
};

class EONotQualifier : public EOQualifier {
public:
    explicit EONotQualifier(EOQualifierPtr qualifier) : m_qualifier(std::move(qualifier)) {}
    const EOQualifierPtr &qualifier() const { return m_qualifier; }
    bool evaluateWithObject(const EOEnterpriseObject &object) const override;
    QString description() const override;

private:
    EOQualifierPtr m_qualifier;
};

// The records that come after a position in an order: `values` are, for each ordering in turn,
// the value of its key on the last record read (a keyset: the next page of a sorted answer
// starts there). The orderings should end with a key that tells every record apart. In SQL each
// key is compared as its ordering sorts it (case folded for a case-insensitive one), nil first
// in ascending order; in memory as sortedArrayUsingKeyOrderArray compares. Its description
// names the position; the format language has no form for it.
class EOKeysetQualifier : public EOQualifier {
public:
    EOKeysetQualifier(EOSortOrderings orderings, QVariantList values);
    const EOSortOrderings &orderings() const { return m_orderings; }
    const QVariantList &values() const { return m_values; }
    bool evaluateWithObject(const EOEnterpriseObject &object) const override;
    QString description() const override;

private:
    EOSortOrderings m_orderings;
    QVariantList m_values;
};

} // namespace eo
