#include "platform/eo/EOSQLExpression.h"

#include "platform/eo/EOModel.h"
#include "platform/eo/EOQualifiers.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

#include <QDate>
#include <QDateTime>

namespace eo {

namespace {
[[noreturn]] void fail(const QString &reason)
{
    throw foundation::Exception(foundation::kInvalidArgumentException, reason);
}

// The first code point after every text that begins with `prefix` (prefix's last code point + 1).
QString successorOf(const QString &prefix)
{
    QList<uint> ucs = prefix.toUcs4();
    if (ucs.isEmpty() || ucs.last() >= 0x10FFFF)
        return {};
    ucs.last() += 1;
    if (ucs.last() >= 0xD800 && ucs.last() <= 0xDFFF)
        ucs.last() = 0xE000;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(ucs.constData()), ucs.size());
}

QString asciiLower(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return r;
}
} // namespace

QVariant sqlBindValue(const QVariant &value)
{
    if (!value.isValid() || foundation::isNullValue(value))
        return QVariant(QMetaType::fromType<QString>());
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return value;
    }
}

EOSQLSelectBuilder::EOSQLSelectBuilder(const EOEntity *entity) : m_entity(entity) {}

QString EOSQLSelectBuilder::aliasForRelationshipPath(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("t0");
    if (auto it = m_joinByPath.constFind(path); it != m_joinByPath.cend())
        return m_joins[*it].alias;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString parentPath = dot < 0 ? QString() : path.left(dot);
    const QString name = dot < 0 ? path : path.mid(dot + 1);
    const QString parentAlias = aliasForRelationshipPath(parentPath);
    const EOEntity *parentEntity = parentPath.isEmpty() ? m_entity : m_joins[m_joinByPath.value(parentPath)].relationship->destinationEntity();
    const EORelationship *r = parentEntity->relationshipNamed(name);
    if (!r || !r->destinationEntity())
        fail(QStringLiteral("Relation %1 inconnue de l'entité %2").arg(name, parentEntity->name()));
    Join j{path, r, QStringLiteral("t%1").arg(m_joins.size() + 1), parentAlias};
    m_joinByPath.insert(path, m_joins.size());
    m_joins.append(j);
    return j.alias;
}

QString EOSQLSelectBuilder::columnForKeyPath(const QString &keyPath, const EOAttribute **attribute)
{
    const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
    const QString relPath = dot < 0 ? QString() : keyPath.left(dot);
    const QString key = dot < 0 ? keyPath : keyPath.mid(dot + 1);
    const QString alias = aliasForRelationshipPath(relPath);
    const EOEntity *e = relPath.isEmpty() ? m_entity : m_joins[m_joinByPath.value(relPath)].relationship->destinationEntity();
    const EOAttribute *a = e->attributeNamed(key);
    if (!a)
        fail(QStringLiteral("Clé %1 inconnue de l'entité %2").arg(keyPath, m_entity->name()));
    if (attribute)
        *attribute = a;
    return alias + QLatin1Char('.') + a->columnName();
}

QString EOSQLSelectBuilder::comparison(const QString &column, int opInt, const QVariant &value)
{
    const auto op = EOQualifierOperator(opInt);
    const bool nil = !value.isValid() || foundation::isNullValue(value);
    switch (op) {
    case EOQualifierOperator::Equal:
        if (nil)
            return column + QLatin1String(" IS NULL");
        m_bindings.append(sqlBindValue(value));
        return column + QLatin1String(" = ?");
    case EOQualifierOperator::NotEqual:
        if (nil)
            return column + QLatin1String(" IS NOT NULL");
        // Null-aware: a null column differs from any value, as in memory.
        m_bindings.append(sqlBindValue(value));
        return column + QLatin1String(" IS NOT ?");
    case EOQualifierOperator::LessThan:
    case EOQualifierOperator::GreaterThan:
    case EOQualifierOperator::LessThanOrEqualTo:
    case EOQualifierOperator::GreaterThanOrEqualTo: {
        static const char *ops[] = {" < ?", " > ?", " <= ?", " >= ?"};
        m_bindings.append(sqlBindValue(value));
        return column + QLatin1String(ops[opInt - int(EOQualifierOperator::LessThan)]);
    }
    case EOQualifierOperator::Like:
    case EOQualifierOperator::CaseInsensitiveLike:
        if (nil)
            return QStringLiteral("0 = 1");
        return likeCondition(column, foundation::description(value), op == EOQualifierOperator::CaseInsensitiveLike);
    }
    return {};
}

QString EOSQLSelectBuilder::likeCondition(const QString &column, const QString &pattern, bool caseInsensitive)
{
    qsizetype firstWildcard = -1;
    for (qsizetype i = 0; i < pattern.size(); ++i)
        if (pattern[i] == QLatin1Char('*') || pattern[i] == QLatin1Char('?')) {
            firstWildcard = i;
            break;
        }
    const QString prefix = firstWildcard < 0 ? pattern : pattern.left(firstWildcard);
    const QString collate = caseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString();
    if (firstWildcard < 0) {
        m_bindings.append(pattern);
        return column + collate + QLatin1String(" = ?");
    }
    QStringList parts;
    // A literal prefix bounds the search to an index range; the pattern test then decides.
    const QString high = successorOf(caseInsensitive ? asciiLower(prefix) : prefix);
    if (!prefix.isEmpty() && !high.isEmpty()) {
        parts << column + collate + QLatin1String(" >= ?") << column + collate + QLatin1String(" < ?");
        m_bindings << prefix << high;
    }
    // A case-sensitive "prefix*" is exactly its binary range; every other form keeps the test.
    if (caseInsensitive || !(firstWildcard == pattern.size() - 1 && pattern.back() == QLatin1Char('*') && !parts.isEmpty())) {
        if (caseInsensitive) {
            QString sqlPattern;
            for (QChar c : pattern) {
                if (c == QLatin1Char('*'))
                    sqlPattern += QLatin1Char('%');
                else if (c == QLatin1Char('?'))
                    sqlPattern += QLatin1Char('_');
                else if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
                    sqlPattern += QLatin1Char('\\') + c;
                else
                    sqlPattern += c;
            }
            parts << column + QLatin1String(" LIKE ? ESCAPE '\\'");
            m_bindings << sqlPattern;
        } else {
            // GLOB is case-sensitive; its own special character '[' is made literal.
            QString glob;
            for (QChar c : pattern)
                glob += c == QLatin1Char('[') ? QStringLiteral("[[]") : QString(c);
            parts << column + QLatin1String(" GLOB ?");
            m_bindings << glob;
        }
    }
    return parts.size() == 1 ? parts.first() : QLatin1Char('(') + parts.join(QLatin1String(" AND ")) + QLatin1Char(')');
}

QString EOSQLSelectBuilder::conditionForQualifier(const EOQualifier &qualifier)
{
    if (auto kv = dynamic_cast<const EOKeyValueQualifier *>(&qualifier))
        return comparison(columnForKeyPath(kv->key()), int(kv->selector()), kv->value());
    if (auto kc = dynamic_cast<const EOKeyComparisonQualifier *>(&qualifier)) {
        const QString l = columnForKeyPath(kc->leftKey()), r = columnForKeyPath(kc->rightKey());
        switch (kc->selector()) {
        case EOQualifierOperator::Equal: return l + QLatin1String(" IS ") + r;
        case EOQualifierOperator::NotEqual: return l + QLatin1String(" IS NOT ") + r;
        case EOQualifierOperator::LessThan: return l + QLatin1String(" < ") + r;
        case EOQualifierOperator::GreaterThan: return l + QLatin1String(" > ") + r;
        case EOQualifierOperator::LessThanOrEqualTo: return l + QLatin1String(" <= ") + r;
        case EOQualifierOperator::GreaterThanOrEqualTo: return l + QLatin1String(" >= ") + r;
        default:
            fail(QStringLiteral("Comparaison « like » entre deux clés non traduisible en SQL : %1").arg(kc->description()));
        }
    }
    const QList<EOQualifierPtr> *list = nullptr;
    const char *word = nullptr;
    if (auto a = dynamic_cast<const EOAndQualifier *>(&qualifier)) {
        list = &a->qualifiers();
        word = " AND ";
    } else if (auto o = dynamic_cast<const EOOrQualifier *>(&qualifier)) {
        list = &o->qualifiers();
        word = " OR ";
    } else if (auto n = dynamic_cast<const EONotQualifier *>(&qualifier)) {
        return QLatin1String("NOT (") + conditionForQualifier(*n->qualifier()) + QLatin1Char(')');
    } else {
        fail(QStringLiteral("Condition non traduisible en SQL : %1").arg(qualifier.description()));
    }
    if (list->isEmpty())
        return word[1] == 'A' ? QStringLiteral("1 = 1") : QStringLiteral("0 = 1");
    QStringList parts;
    for (const auto &q : *list)
        parts << QLatin1Char('(') + conditionForQualifier(*q) + QLatin1Char(')');
    return parts.join(QLatin1String(word));
}

QString EOSQLSelectBuilder::orderingTerm(const QString &column, const EOSortOrdering &ordering)
{
    return column + (ordering.isCaseInsensitive() ? QLatin1String(" COLLATE NOCASE") : QLatin1String(""))
        + (ordering.isAscending() ? QLatin1String(" ASC") : QLatin1String(" DESC"));
}

QString EOSQLSelectBuilder::orderByForSortOrderings(const EOSortOrderings &orderings)
{
    QStringList terms;
    for (const EOSortOrdering &o : orderings)
        terms << orderingTerm(columnForKeyPath(o.key), o);
    return terms.join(QLatin1String(", "));
}

QString EOSQLSelectBuilder::fromClause() const
{
    QString from = m_entity->externalName() + QLatin1String(" t0");
    for (const Join &j : m_joins) {
        from += QLatin1String(" LEFT JOIN ") + j.relationship->destinationEntity()->externalName() + QLatin1Char(' ') + j.alias + QLatin1String(" ON ");
        QStringList on;
        for (const EOJoin &jn : j.relationship->joins())
            on << j.alias + QLatin1Char('.') + jn.destinationAttribute->columnName() + QLatin1String(" = ") + j.parentAlias
                    + QLatin1Char('.') + jn.sourceAttribute->columnName();
        from += on.join(QLatin1String(" AND "));
    }
    return from;
}

EOSQLExpression EOSQLSelectBuilder::selectExpression(const QStringList &columns, const EOQualifier *qualifier,
                                                     const EOSortOrderings &orderings, bool distinct, int fetchLimit)
{
    setQualifierAndSortOrderings(qualifier, orderings);
    return selectExpression(columns, distinct, fetchLimit);
}

void EOSQLSelectBuilder::setQualifierAndSortOrderings(const EOQualifier *qualifier, const EOSortOrderings &orderings)
{
    // Conditions first: their bound values come before the limit's.
    m_where = qualifier ? conditionForQualifier(*qualifier) : QString();
    m_orderBy = orderByForSortOrderings(orderings);
}

EOSQLExpression EOSQLSelectBuilder::selectExpression(const QStringList &columns, bool distinct, int fetchLimit)
{
    QString sql = QLatin1String(distinct ? "SELECT DISTINCT " : "SELECT ") + columns.join(QLatin1String(", "))
        + QLatin1String(" FROM ") + fromClause();
    if (!m_where.isEmpty())
        sql += QLatin1String(" WHERE ") + m_where;
    if (!m_orderBy.isEmpty())
        sql += QLatin1String(" ORDER BY ") + m_orderBy;
    QVariantList bindings = m_bindings;
    if (fetchLimit > 0) {
        sql += QLatin1String(" LIMIT ?");
        bindings.append(fetchLimit);
    }
    return EOSQLExpression(sql, bindings);
}

} // namespace eo
