/*
 * Generates PostgreSQL-specific SQL fragments on top of the base EOSQLFactory behaviour, reached
 * through the single instance returned by shared(). Values to bind are normalised first: nil
 * becomes a typed null and booleans become 0 or 1. Literals for byte arrays and dates are spelled
 * in forms PostgreSQL reads. Condition builders return SQL text with ? placeholders and append the
 * matching values to the caller's bindings list in the same order, so the text and the list must
 * be used together. Nil-aware comparisons, ordering terms with explicit null placement, keyset
 * conditions and INSERT ... RETURNING complete the dialect.
 */
#include "platform/eo/EOPostgreSQLAdaptor.h"
#include "platform/eo/EOSQLExpression.h"
#include "platform/eo/EOSortOrdering.h"
#include "platform/foundation/Value.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>

namespace eo {

namespace {

// Counts as nil an invalid QVariant, a null QVariant of any type, and the foundation null marker.
bool isNil(const QVariant &v) { return !v.isValid() || v.isNull() || foundation::isNullValue(v); }

} // namespace

const EOPostgreSQLSQLFactory &EOPostgreSQLSQLFactory::shared()
{
    // Function-local static: it is built once on the first call and shared by every later caller,
    // and C++ makes that first initialisation happen once even across threads.
    static const EOPostgreSQLSQLFactory factory;
    return factory;
}

QVariant EOPostgreSQLSQLFactory::bindValue(const QVariant &value) const
{
    // Every nil form binds as a null QVariant of QString type, so the null marker itself never
    // reaches the driver.
    if (isNil(value))
        return QVariant(QMetaType::fromType<QString>());
    // Flags are stored as numbers, as on SQLite; dates stay dates (the channel writes them).
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    return value;
}

QString EOPostgreSQLSQLFactory::quotedLiteral(const QVariant &value) const
{
    // Byte arrays use PostgreSQL's hex bytea form: bytes 0x01 0xAB give '\x01ab'::bytea.
    if (!isNil(value) && value.typeId() == QMetaType::QByteArray)
        return QLatin1String("'\\x") + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1String("'::bytea");
    // Date-times are written to the second with no zone or fraction, and dates as year-month-day;
    // all other values go to the base factory.
    if (!isNil(value) && value.typeId() == QMetaType::QDateTime)
        return quotedText(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (!isNil(value) && value.typeId() == QMetaType::QDate)
        return quotedText(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    return EOSQLFactory::quotedLiteral(value);
}

QString EOPostgreSQLSQLFactory::nullSafeEqual(const QString &left, const QString &right) const
{
    // Unlike '=', this is true when both sides are NULL and false when only one is, so nil
    // compares as an ordinary value.
    return left + QLatin1String(" IS NOT DISTINCT FROM ") + right;
}

QString EOPostgreSQLSQLFactory::nullSafeNotEqual(const QString &left, const QString &right) const
{
    return left + QLatin1String(" IS DISTINCT FROM ") + right;
}

// Builds one condition for a pattern whose first wildcard is located by firstWildcardOf. Case
// folding lowers the column in SQL and the pattern here, so both meet in lower case.
QString EOPostgreSQLSQLFactory::likeCondition(const QString &column, const QString &patternIn, bool caseInsensitive,
                                              QVariantList &bindings) const
{
    const QString target = caseInsensitive ? QLatin1String("lower(") + column + QLatin1Char(')') : column;
    const QString pattern = caseInsensitive ? patternIn.toLower() : patternIn;
    const qsizetype firstWildcard = firstWildcardOf(pattern);
    // A pattern with no wildcard becomes a plain equality with the pattern bound as-is.
    if (firstWildcard < 0) {
        bindings << pattern;
        return target + QLatin1String(" = ?");
    }
    QStringList conditions;
    // A literal prefix bounds the search to an index range (prepared statements cannot rely on
    // the planner reading the prefix out of a bound pattern); LIKE then decides.
    const QString prefix = pattern.left(firstWildcard);
    const QString high = successorOf(prefix);
    // The range is added only when there is a literal prefix and successorOf yields a bound for
    // it. For "abc*x" the target is held between "abc" and that bound, and LIKE then checks the
    // rest.
    if (!prefix.isEmpty() && !high.isEmpty()) {
        conditions << target + QLatin1String(" >= ?") << target + QLatin1String(" < ?");
        bindings << prefix << high;
    }
    // When the only wildcard is a single trailing '*' after a prefix, as in "abc*" (first wildcard
    // at 3, size 4), the range alone decides and no LIKE is added.
    const bool prefixOnly = firstWildcard == pattern.size() - 1 && pattern.back() == QLatin1Char('*')
                            && !conditions.isEmpty();
    if (!prefixOnly) {
        conditions << target + QLatin1String(" LIKE ? ESCAPE '\\'");
        bindings << likePattern(pattern);
    }
    return joined(conditions, " AND ", true);
}

QString EOPostgreSQLSQLFactory::orderingTerm(const QString &column, const EOSortOrdering &ordering) const
{
    const QString target = ordering.isCaseInsensitive() ? QLatin1String("lower(") + column + QLatin1Char(')') : column;
    // Nulls are placed as the lowest value in both directions: first when ascending and last when
    // descending. keysetCondition counts on this.
    return target + (ordering.isAscending() ? QLatin1String(" ASC NULLS FIRST") : QLatin1String(" DESC NULLS LAST"));
}

QString EOPostgreSQLSQLFactory::orderedComparison(const QString &column, const EOSortOrdering &ordering, const char *op,
                                                  const QVariant &value, QVariantList &bindings) const
{
    // The value is appended before the text is built. With case folding, the database lowers the
    // bound value itself.
    bindings.append(bindValue(value));
    if (ordering.isCaseInsensitive())
        return QLatin1String("lower(") + column + QLatin1String(") ") + QLatin1String(op) + QLatin1String(" lower(?)");
    return column + QLatin1Char(' ') + QLatin1String(op) + QLatin1String(" ?");
}

QString EOPostgreSQLSQLFactory::keysetCondition(const std::vector<QString> &columns, const EOSortOrderings &orderings,
                                                const QVariantList &values, QVariantList &bindings) const
{
    // Row-value comparisons are used only when every ordering ascends, no position value is nil,
    // and there are at least two keys. A row compares its members in one direction, and a NULL
    // member leaves the comparison unknown, so the base factory handles every other case.
    const bool ascendingFromValues = std::all_of(orderings.cbegin(), orderings.cend(),
                                                 [](const EOSortOrdering &o) { return o.isAscending(); })
                                     && std::none_of(values.cbegin(), values.cend(), isNil);
    if (!ascendingFromValues || orderings.size() < 2)
        return EOSQLFactory::keysetCondition(columns, orderings, values, bindings);
    // A row whose key is NULL where the position's are equal before it compares to nothing: it
    // sorts first, so it comes before the position anyway.
    const auto row = [&](qsizetype keys, const char *op) -> QString {
        QStringList left, right;
        for (qsizetype i = 0; i < keys; ++i) {
            const bool folded = orderings[i].isCaseInsensitive();
            left << (folded ? QLatin1String("lower(") + columns[size_t(i)] + QLatin1Char(')') : columns[size_t(i)]);
            right << (folded ? QStringLiteral("lower(?)") : QStringLiteral("?"));
            bindings << bindValue(values[i]);
        }
        return QLatin1Char('(') + left.join(QLatin1String(", ")) + QLatin1String(") ") + QLatin1String(op)
               + QLatin1String(" (") + right.join(QLatin1String(", ")) + QLatin1Char(')');
    };
    // The keys but the last first: they may all be columns of the table the index reads, the
    // last one of a table joined to it.
    const QString atOrAfter = row(orderings.size() - 1, ">=");
    // For keys a, b, c with values 1, 2, 3 the result is "(a, b) >= (?, ?) AND (a, b, c) > (?, ?,
    // ?)" with bindings 1, 2, 1, 2, 3. The row comparison is lexicographic, so the second term
    // alone sets the position.
    const QString after = row(orderings.size(), ">");
    return atOrAfter + QLatin1String(" AND ") + after;
}

EOSQLExpression EOPostgreSQLSQLFactory::insertExpression(const QString &table, const QStringList &columns,
                                                         const QVariantList &values,
                                                         const QString &generatedKeyColumn) const
{
    EOSQLExpression insert = EOSQLFactory::insertExpression(table, columns, values, generatedKeyColumn);
    // With a generated key column, the INSERT itself returns that column's new value.
    if (!generatedKeyColumn.isEmpty())
        insert.setStatement(insert.statement() + QLatin1String(" RETURNING ") + generatedKeyColumn);
    return insert;
}

} // namespace eo
