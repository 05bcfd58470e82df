/*
 * Turns qualifiers and sort orderings into the text of one SELECT over an entity, gathering bound
 * values and joins as it goes. Every key path becomes "tN.COLUMN" through columnForKeyPath, which
 * asks joinForHops for its relationship path, so fromClause later lists each join that the
 * condition or the order asked for. Conditions append their values to m_bindings in the order
 * their "?" appear in the text. setOrderForConditions must come before setQualifier, which must
 * come before the statement is assembled; expressionWithStatement adds the fetch limit's value
 * last. A qualifier with no SQL form raises foundation::Exception.
 */
#include "platform/eo/EOSQLExpression.h"

#include "platform/eo/EOModel.h"
#include "platform/eo/EOSQLFactory.h"
#include "platform/eo/EOQualifiers.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

namespace eo {

namespace {
[[noreturn]] void fail(const QString &reason)
{
    throw foundation::Exception(foundation::kInvalidArgumentException, reason);
}

// Both an absent QVariant and the foundation null value count as nil.
bool isNil(const QVariant &v) { return !v.isValid() || foundation::isNullValue(v); }
} // namespace

// Always goes through the shared SQLite factory, whatever factory a builder holds.
QVariant sqlBindValue(const QVariant &value) { return EOSQLiteSQLFactory::shared().bindValue(value); }

EOSQLSelectBuilder::EOSQLSelectBuilder(const EOEntity *entity, const EOSQLFactory &factory)
    : m_entity(entity), m_factory(factory)
{}

// Walks the hops from t0, reusing a join with the same parent index and relationship, else
// appending one. Example: [toA, toB] on no joins gives toA → t1 (parent -1, path "toA") and toB →
// t2 (parentAlias t1, parent 0, path "toA.toB"), and returns 1. The same hops again find both and
// return 1 with nothing added.
qsizetype EOSQLSelectBuilder::joinForHops(const std::vector<const EORelationship *> &hops)
{
    qsizetype parent = -1;
    for (const EORelationship *r : hops) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < m_joins.size(); ++i)
            if (m_joins[i].parent == parent && m_joins[i].relationship == r) {
                found = i;
                break;
            }
        if (found < 0) {
            const QString parentAlias = parent < 0 ? QStringLiteral("t0") : m_joins[parent].alias;
            const QString path = parent < 0 ? r->name() : m_joins[parent].path + QLatin1Char('.') + r->name();
            // The alias number is the count before appending plus one, so aliases run t1, t2, ...
            // in join order and never reuse t0.
            m_joins.append(Join{path, r, QLatin1Char('t') + QString::number(m_joins.size() + 1), parentAlias, parent});
            found = m_joins.size() - 1;
        }
        parent = found;
    }
    return parent;
}

// The reason a relationship path does not resolve, raised: its first unknown component.
void EOSQLSelectBuilder::failOnPath(const QString &path) const
{
    // Walks the path from the builder's entity and raises on the first name that is no
    // relationship or has no destination, naming the entity that lacks it. If every step resolves,
    // it still raises, naming the whole path against the root entity.
    const EOEntity *e = m_entity;
    for (const QString &name : path.split(QLatin1Char('.'))) {
        const EORelationship *r = e->relationshipNamed(name);
        if (!r || !r->destinationEntity())
            fail(QStringLiteral("Relation %1 inconnue de l'entité %2").arg(name, e->name()));
        e = r->destinationEntity();
    }
    fail(QStringLiteral("Relation %1 inconnue de l'entité %2").arg(path, m_entity->name()));
}

QString EOSQLSelectBuilder::columnForKeyPath(const QString &keyPath, const EOAttribute **attribute)
{
    // The path resolved once per entity (the model keeps it); the joins found by relationship.
    const EOEntity::KeyPath &steps = m_entity->keyPath(keyPath);
    // Only the part before the last key goes to failOnPath, so the message names the relationship
    // that fails rather than the attribute.
    if (steps.broken)
        failOnPath(splitBeforeLastKey(keyPath).head);
    const qsizetype join = steps.hops.empty() ? -1 : joinForHops(steps.hops);
    // The attribute is looked up on the last join's destination entity; lastKey is an index into
    // its attributes, negative when the last key names none.
    const EOEntity *e = join < 0 ? m_entity : m_joins[join].relationship->destinationEntity();
    const EOAttribute *a = steps.lastKey >= 0 ? e->attributes()[steps.lastKey] : nullptr;
    if (!a)
        fail(QStringLiteral("Clé %1 inconnue de l'entité %2").arg(keyPath, m_entity->name()));
    if (attribute)
        *attribute = a;
    // Example: "toA.name" with toA joined as t1 gives "t1." followed by that attribute's column
    // name.
    return (join < 0 ? QStringLiteral("t0") : m_joins[join].alias) + QLatin1Char('.') + a->columnName();
}

// Nil with = or != becomes IS NULL or IS NOT NULL and binds nothing; nil with either like operator
// becomes the factory's false condition.
QString EOSQLSelectBuilder::comparison(const QString &column, int opInt, const QVariant &value)
{
    const auto op = EOQualifierOperator(opInt);
    const bool nil = !value.isValid() || foundation::isNullValue(value);
    switch (op) {
    case EOQualifierOperator::Equal:
        if (nil)
            return column + QLatin1String(" IS NULL");
        m_bindings.append(m_factory.bindValue(value));
        return column + QLatin1String(" = ?");
    case EOQualifierOperator::NotEqual:
        if (nil)
            return column + QLatin1String(" IS NOT NULL");
        // Null-aware: a null column differs from any value, as in memory.
        m_bindings.append(m_factory.bindValue(value));
        return m_factory.nullSafeNotEqual(column, QStringLiteral("?"));
    case EOQualifierOperator::LessThan:
    case EOQualifierOperator::GreaterThan:
    case EOQualifierOperator::LessThanOrEqualTo:
    case EOQualifierOperator::GreaterThanOrEqualTo: {
        // Indexed by the operator's offset from LessThan, which relies on the four enumerators
        // being declared consecutively in this order: LessThan (0) → " < ?", GreaterThanOrEqualTo
        // (3) → " >= ?".
        static const char *ops[] = {" < ?", " > ?", " <= ?", " >= ?"};
        m_bindings.append(m_factory.bindValue(value));
        return column + QLatin1String(ops[opInt - int(EOQualifierOperator::LessThan)]);
    }
    case EOQualifierOperator::Like:
    case EOQualifierOperator::CaseInsensitiveLike:
        if (nil)
            return m_factory.falseCondition();
        // The pattern is the value's description text; the factory appends the values it binds.
        return m_factory.likeCondition(column, foundation::description(value),
                                       op == EOQualifierOperator::CaseInsensitiveLike, m_bindings);
    // A value that is not a list becomes a one-element list through inListValues.
    case EOQualifierOperator::In: return m_factory.inCondition(column, inListValues(value), m_bindings);
    }
    // Not reached for a declared operator; the empty string is returned otherwise.
    return {};
}

EOSortOrdering EOSQLSelectBuilder::orderingForAttribute(const EOSortOrdering &ordering, const EOAttribute *attribute)
{
    EOSortOrdering term = ordering;
    // With no attribute the key is treated as a string, so the case-insensitive selector is kept.
    const EOAttribute::Kind kind = attribute ? attribute->kind() : EOAttribute::Kind::String;
    // Only a case-insensitive ordering on an Integer, Double or Date attribute is changed, to the
    // plain selector of the same direction; every other ordering is returned unchanged.
    if (ordering.isCaseInsensitive()
        && (kind == EOAttribute::Kind::Integer || kind == EOAttribute::Kind::Double || kind == EOAttribute::Kind::Date))
        term.selector = ordering.isAscending() ? EOCompare::Ascending : EOCompare::Descending;
    return term;
}

void EOSQLSelectBuilder::setOrderForConditions(const EOSortOrderings &orderings) { m_orderForConditions = orderings; }

bool EOSQLSelectBuilder::keysetBoundsFirstKey(const EOQualifier *qualifier) const
{
    // True for a keyset whose first ordering equals the statement's first ordering, is ascending
    // and has a non-nil first value: that keyset already gives a lower bound on the first key.
    const auto bounds = [this](const EOQualifier *q) {
        const auto *keyset = dynamic_cast<const EOKeysetQualifier *>(q);
        return keyset && !keyset->orderings().isEmpty() && keyset->orderings().first() == m_orderForConditions.first()
               && keyset->orderings().first().isAscending() && !isNil(keyset->values().first());
    };
    // Checked before the lambda runs, since the lambda reads m_orderForConditions.first().
    if (m_orderForConditions.isEmpty() || !qualifier)
        return false;
    if (bounds(qualifier))
        return true;
    // Only the qualifier itself and the direct members of a top-level conjunction are looked at;
    // deeper nesting is not searched.
    if (const auto *conjunction = dynamic_cast<const EOAndQualifier *>(qualifier))
        for (const EOQualifierPtr &q : conjunction->qualifiers())
            if (bounds(q.get()))
                return true;
    return false;
}

QString EOSQLSelectBuilder::orderedPrefixRange(const QString &keyPath, const QString &column,
                                               const EOAttribute *attribute, const QVariant &patternValue)
{
    // Applies only when the like's key path equals the first ordering's key exactly and the
    // pattern is not nil.
    if (m_orderForConditions.isEmpty() || m_orderForConditions.first().key != keyPath || isNil(patternValue))
        return {};
    const EOSortOrdering order = orderingForAttribute(m_orderForConditions.first(), attribute);
    if (!order.isCaseInsensitive())
        return {};
    const QString pattern = foundation::description(patternValue);
    qsizetype end = 0;
    // The prefix stops at the first wildcard or non-ASCII character.
    while (end < pattern.size() && pattern[end] != QLatin1Char('*') && pattern[end] != QLatin1Char('?')
           && pattern[end].unicode() < 0x80)
        ++end;
    // Folding an ASCII letter means the same to every engine and in memory.
    const QString low = EOSQLFactory::asciiLower(pattern.left(end));
    QStringList bounds;
    // When a keyset supplies the lower bound, the ">=" is left out.
    if (!m_keysetBoundsFirstKey)
        bounds << m_factory.orderedComparison(column, order, ">=", low, m_bindings);
    // Example: "Dup*ont" gives the prefix "Dup", low "dup", high "duq", so the range is >= 'dup'
    // AND < 'duq'. "*x" gives an empty low and no upper bound, only ">= ''", or nothing at all
    // when the keyset bounds the key, and then the caller adds no range.
    if (!low.isEmpty()) {
        QString high = low;
        high.back() = QChar(high.back().unicode() + 1);
        bounds << m_factory.orderedComparison(column, order, "<", high, m_bindings);
    }
    return bounds.join(QLatin1String(" AND "));
}

QString EOSQLSelectBuilder::keysetCondition(const EOKeysetQualifier &keyset)
{
    std::vector<QString> columns;
    EOSortOrderings orderings;
    // Each key gets its column (and thus its joins) and the same adjusted ordering ORDER BY uses,
    // so the keyset compares as the rows are sorted.
    for (const EOSortOrdering &o : keyset.orderings()) {
        const EOAttribute *attribute = nullptr;
        columns.push_back(columnForKeyPath(o.key, &attribute));
        orderings << orderingForAttribute(o, attribute);
    }
    return m_factory.keysetCondition(columns, orderings, keyset.values(), m_bindings);
}

QString EOSQLSelectBuilder::conditionForQualifier(const EOQualifier &qualifier)
{
    if (auto kv = dynamic_cast<const EOKeyValueQualifier *>(&qualifier)) {
        const EOAttribute *attribute = nullptr;
        const QString column = columnForKeyPath(kv->key(), &attribute);
        const QString condition = comparison(column, int(kv->selector()), kv->value());
        // Only the case-sensitive Like operator gets the added range; CaseInsensitiveLike and the
        // other operators return the plain comparison.
        if (kv->selector() != EOQualifierOperator::Like)
            return condition;
        const QString range = orderedPrefixRange(kv->key(), column, attribute, kv->value());
        // The comparison's values were bound before the range's, matching the order of their "?"
        // in the text.
        return range.isEmpty() ? condition : condition + QLatin1String(" AND ") + range;
    }
    if (auto keyset = dynamic_cast<const EOKeysetQualifier *>(&qualifier))
        return keysetCondition(*keyset);
    if (auto kc = dynamic_cast<const EOKeyComparisonQualifier *>(&qualifier)) {
        // Comparing two columns binds nothing; = and != are null-safe, the ordering operators are
        // plain.
        const QString l = columnForKeyPath(kc->leftKey()), r = columnForKeyPath(kc->rightKey());
        switch (kc->selector()) {
        case EOQualifierOperator::Equal: return m_factory.nullSafeEqual(l, r);
        case EOQualifierOperator::NotEqual: return m_factory.nullSafeNotEqual(l, r);
        case EOQualifierOperator::LessThan: return l + QLatin1String(" < ") + r;
        case EOQualifierOperator::GreaterThan: return l + QLatin1String(" > ") + r;
        case EOQualifierOperator::LessThanOrEqualTo: return l + QLatin1String(" <= ") + r;
        case EOQualifierOperator::GreaterThanOrEqualTo: return l + QLatin1String(" >= ") + r;
        // Like, CaseInsensitiveLike and In between two keys raise here.
        default:
            fail(QStringLiteral("Comparaison « like » entre deux clés non traduisible en SQL : %1")
                     .arg(kc->description()));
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
    // An empty conjunction is true and an empty disjunction false; word[1] tells " AND " from " OR
    // ".
    if (list->isEmpty())
        return word[1] == 'A' ? m_factory.trueCondition() : m_factory.falseCondition();
    QStringList conditions;
    for (const auto &q : *list)
        conditions << QLatin1Char('(') + conditionForQualifier(*q) + QLatin1Char(')');
    return conditions.join(QLatin1String(word));
}

QString EOSQLSelectBuilder::orderByForSortOrderings(const EOSortOrderings &orderings)
{
    QStringList terms;
    for (const EOSortOrdering &o : orderings) {
        const EOAttribute *attribute = nullptr;
        // Orderings may ask for joins too, which fromClause then includes.
        const QString column = columnForKeyPath(o.key, &attribute);
        // A number or a date sorts by its value (an engine may have no case folding for it).
        terms << m_factory.orderingTerm(column, orderingForAttribute(o, attribute));
    }
    return terms.join(QLatin1String(", "));
}

QString EOSQLSelectBuilder::fromClause() const
{
    QString from = m_factory.tableReference(m_entity->externalName(), QStringLiteral("t0"));
    // Joins are listed in creation order, so a parent's join always comes before its children's.
    for (const Join &j : m_joins) {
        QStringList on;
        // Each EOJoin pairs the child's destination column with the parent's source column.
        for (const EOJoin &jn : j.relationship->joins())
            on << j.alias + QLatin1Char('.') + jn.destinationAttribute->columnName() + QLatin1String(" = ")
                      + j.parentAlias + QLatin1Char('.') + jn.sourceAttribute->columnName();
        from += m_factory.leftJoin(j.relationship->destinationEntity()->externalName(), j.alias,
                                   on.join(QLatin1String(" AND ")));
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
    // Set first: setQualifier reads the order when bounding a like and when looking for a keyset.
    setOrderForConditions(orderings);
    setQualifier(qualifier);
    setSortOrderings(orderings);
}

void EOSQLSelectBuilder::setQualifier(const EOQualifier *qualifier)
{
    // Conditions first: their bound values come before the limit's.
    m_keysetBoundsFirstKey = keysetBoundsFirstKey(qualifier);
    // A null qualifier leaves no WHERE condition.
    m_where = qualifier ? conditionForQualifier(*qualifier) : QString();
}

void EOSQLSelectBuilder::setSortOrderings(const EOSortOrderings &orderings)
{
    m_orderBy = orderByForSortOrderings(orderings);
}

EOSQLExpression EOSQLSelectBuilder::selectExpression(const QStringList &columns, bool distinct, int fetchLimit)
{
    return selectExpression(columns.join(QLatin1String(", ")), distinct, fetchLimit);
}

EOSQLExpression EOSQLSelectBuilder::selectExpression(const QString &columnList, bool distinct, int fetchLimit)
{
    return selectExpression(columnList, fromClause(), m_orderBy, distinct, fetchLimit);
}

EOSQLExpression EOSQLSelectBuilder::selectExpression(const QString &columnList, const QString &from,
                                                     const QString &orderBy, bool distinct, int fetchLimit)
{
    // A positive fetch limit tells the factory to write a limit, whose value
    // expressionWithStatement binds.
    return expressionWithStatement(
        m_factory.selectStatement(columnList, from, m_where, orderBy, distinct, fetchLimit > 0), fetchLimit);
}

EOSQLExpression EOSQLSelectBuilder::expressionWithStatement(const QString &sql, int fetchLimit) const
{
    // Copies the bindings, so the builder can produce several statements from one condition.
    QVariantList bindings = m_bindings;
    if (fetchLimit > 0)
        bindings.append(fetchLimit);
    // Example: 3 condition values plus a limit of 50 make 4 bound values; if that count exceeds
    // the factory's maximum, the statement raises instead of being built.
    if (bindings.size() > m_factory.maximumBoundValues())
        throw foundation::Exception(foundation::kInvalidArgumentException,
                                    QStringLiteral("Trop de valeurs pour une seule requête sur %1 : %2, au plus %3")
                                        .arg(m_entity->name())
                                        .arg(bindings.size())
                                        .arg(m_factory.maximumBoundValues()));
    return EOSQLExpression(sql, bindings);
}

} // namespace eo
