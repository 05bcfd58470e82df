/*
 * Builds the SQL text the object layer sends, together with the values bound to its "?" marks. The
 * base factory writes the standard forms: keyset conditions for paging, padded IN lists, key-tuple
 * conditions, SELECT assembly, and INSERT/UPDATE/DELETE statements. EOSQLiteSQLFactory supplies
 * SQLite's dialect: how values are bound, IS / IS NOT, LIKE or GLOB behind an index range, and
 * COLLATE NOCASE. Every condition builder appends its bound values to the caller's `bindings` in
 * the order their marks appear in the text, so that list must go with the text when it is
 * executed. The private Term type lets constant true or false pieces fold away before the keyset
 * text is written.
 */
#include "platform/eo/EOSQLFactory.h"

#include "platform/eo/EOSQLExpression.h"
#include "platform/eo/EOSortOrdering.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

#include <QDate>
#include <QDateTime>

namespace eo {

namespace {

// Raised for values or texts that cannot be written into SQL.
[[noreturn]] void fail(const QString &reason)
{
    throw foundation::Exception(foundation::kInvalidArgumentException, reason);
}

// Three forms count as nil: an invalid QVariant, a null QVariant, and the foundation null value.
// Nil decides between IS NULL and a bound comparison.
bool isNil(const QVariant &v) { return !v.isValid() || v.isNull() || foundation::isNullValue(v); }

// Smallest power of two ≥ n: IN lists come in few shapes, so few statement texts.
qsizetype paddedSize(qsizetype n)
{
    // Example: n = 5 goes 1, 2, 4, 8 and returns 8; n = 0 or 1 returns 1.
    qsizetype p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// "?, ?, ..." for n marks.
QString marks(qsizetype n)
{
    // Example: n = 3 gives "?, ?, ?" and n = 0 gives an empty string. Three characters per mark is
    // the reserved estimate.
    QString s;
    s.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QLatin1String(", ?") : QLatin1String("?");
    return s;
}

// A piece of condition whose constants are kept apart so that they fold away. A constant never
// stands for text holding a bound value: folding drops no binding.
struct Term {
    // Constants carry no text, so dropping one can never leave an orphan binding.
    enum class Kind { True, False, Sql } kind = Kind::Sql;
    QString sql;
    static Term of(QString text) { return {Kind::Sql, std::move(text)}; }
    static Term constant(bool value) { return {value ? Kind::True : Kind::False, {}}; }
    // A constant is written out only when it must appear beside text, using the factory's own true
    // or false condition.
    QString text(const EOSQLFactory &f) const
    {
        return kind == Kind::Sql ? sql : kind == Kind::True ? f.trueCondition() : f.falseCondition();
    }
};

// For AND the neutral constant is True; for OR it is False. The neutral side is dropped: True AND
// x gives x, and False OR x gives x.
Term combined(const Term &a, const Term &b, bool conjunction, const EOSQLFactory &f)
{
    const Term::Kind neutral = conjunction ? Term::Kind::True : Term::Kind::False;
    if (a.kind == neutral)
        return b;
    if (b.kind == neutral)
        return a;
    // The absorbing constant wins over another constant; beside text it stays written.
    if (a.kind != Term::Kind::Sql && b.kind != Term::Kind::Sql)
        return a;
    // A constant kept beside text is written out. For example, x AND False becomes "(x AND 0 =
    // 1)".
    return Term::of(QLatin1Char('(') + a.text(f) + (conjunction ? QLatin1String(" AND ") : QLatin1String(" OR "))
                    + b.text(f) + QLatin1Char(')'));
}

// The key of an order after (or, not strict, at or after) a position's value: nil comes first
// in ascending order, last in descending order.
Term keyAfter(const EOSQLFactory &f, const QString &column, const EOSortOrdering &o, const QVariant &value, bool strict,
              QVariantList &bindings)
{
    // Ascending, nil sorts first. Strictly after nil means any non-null value, and at or after nil
    // means every row. A non-nil value uses > or >=, and NULL rows fail that comparison, as they
    // should, since they sort earlier.
    if (o.isAscending()) {
        if (isNil(value))
            return strict ? Term::of(column + QLatin1String(" IS NOT NULL")) : Term::constant(true);
        return Term::of(f.orderedComparison(column, o, strict ? ">" : ">=", value, bindings));
    }
    // Descending, nil sorts last. Nothing is strictly after nil, and at or after nil means only
    // NULL. Rows after a non-nil value are the smaller ones plus the NULL rows at the end.
    if (isNil(value))
        return strict ? Term::constant(false) : Term::of(column + QLatin1String(" IS NULL"));
    return Term::of(QLatin1Char('(') + f.orderedComparison(column, o, strict ? "<" : "<=", value, bindings)
                    + QLatin1String(" OR ") + column + QLatin1String(" IS NULL)"));
}

Term keyAt(const EOSQLFactory &f, const QString &column, const EOSortOrdering &o, const QVariant &value,
           QVariantList &bindings)
{
    // A NULL never satisfies "=", so a nil position is matched with IS NULL and binds nothing.
    if (isNil(value))
        return Term::of(column + QLatin1String(" IS NULL"));
    return Term::of(f.orderedComparison(column, o, "=", value, bindings));
}

// The keys from `first` to `end` (excluded) after the position, the last one strictly or not.
// Bound values are appended in the order the text shows them.
Term keysAfter(const EOSQLFactory &f, const std::vector<QString> &columns, const EOSortOrderings &orderings,
               const QVariantList &values, qsizetype first, qsizetype end, bool strict, QVariantList &bindings)
{
    // For keys a, b this gives (a after, strictly) OR ((a at) AND (b after, strict as asked)).
    if (first == end - 1)
        return keyAfter(f, columns[size_t(first)], orderings[first], values[first], strict, bindings);
    // The pieces are built in the order their text appears (after, at, rest), so the appended
    // bindings follow the marks.
    const Term after = keyAfter(f, columns[size_t(first)], orderings[first], values[first], true, bindings);
    const Term at = keyAt(f, columns[size_t(first)], orderings[first], values[first], bindings);
    const Term rest = keysAfter(f, columns, orderings, values, first + 1, end, strict, bindings);
    return combined(after, combined(at, rest, true, f), false, f);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The standard forms

QString EOSQLFactory::asciiLower(const QString &s)
{
    // Only A to Z are shifted by 32. For example, "ÉA" becomes "Éa", matching NOCASE, which folds
    // ASCII only.
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return r;
}

QString EOSQLFactory::successorOf(const QString &prefix)
{
    // Example: "abc" gives "abd". An empty prefix, or one ending in U+10FFFF, has no successor and
    // gives an empty string.
    QList<uint> ucs = prefix.toUcs4();
    if (ucs.isEmpty() || ucs.last() >= 0x10FFFF)
        return {};
    ucs.last() += 1;
    // Code points 0xD800 to 0xDFFF are surrogates and not characters, so 0xD7FF + 1 jumps to
    // 0xE000.
    if (ucs.last() >= 0xD800 && ucs.last() <= 0xDFFF)
        ucs.last() = 0xE000;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(ucs.constData()), ucs.size());
}

QString EOSQLFactory::likePattern(const QString &pattern)
{
    // Example: "a%b*" becomes "a\%b%".
    QString out;
    for (QChar c : pattern) {
        if (c == QLatin1Char('*'))
            out += QLatin1Char('%');
        else if (c == QLatin1Char('?'))
            out += QLatin1Char('_');
        else if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else
            out += c;
    }
    return out;
}

QString EOSQLFactory::joined(const QStringList &conditions, const char *separator, bool parenthesise)
{
    // A single condition is returned bare, even when `parenthesise` is set.
    if (conditions.size() == 1)
        return conditions.first();
    const QString text = conditions.join(QLatin1String(separator));
    return parenthesise ? QLatin1Char('(') + text + QLatin1Char(')') : text;
}

QString EOSQLFactory::quotedText(const QString &text)
{
    // A NUL character is refused outright rather than written into the text.
    if (text.contains(QChar(0)))
        fail(QStringLiteral("Un texte contenant le caractère nul ne peut être écrit dans une requête SQL"));
    QString quoted = text;
    // Example: O'Brien becomes 'O''Brien'.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString EOSQLFactory::quotedLiteral(const QVariant &valueIn) const
{
    // The value first takes the engine's bound form, so a literal matches what a binding would
    // send. Under SQLite a QDate becomes "yyyy-MM-dd" text and is quoted by the default branch,
    // and a nil becomes NULL.
    const QVariant value = bindValue(valueIn);
    if (isNil(value))
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long: return QString::number(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong: return QString::number(value.toULongLong());
    // Seventeen significant digits let the text read back as the same double. NaN and infinities
    // have no literal and raise.
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!qIsFinite(d))
            fail(QStringLiteral("Nombre sans forme SQL : %1").arg(d));
        return QString::number(d, 'g', 17);
    }
    // Bytes become a hex blob literal, for example X'0aff'.
    case QMetaType::QByteArray: {
        return QLatin1String("X'") + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('\'');
    }
    // Any other type is written as its foundation description, quoted.
    default: return quotedText(foundation::description(value));
    }
}

std::unique_ptr<EOSQLSelectBuilder> EOSQLFactory::selectBuilderForEntity(const EOEntity *entity) const
{
    return std::make_unique<EOSQLSelectBuilder>(entity, *this);
}

QString EOSQLFactory::keysetCondition(const std::vector<QString> &columns, const EOSortOrderings &orderings,
                                      const QVariantList &values, QVariantList &bindings) const
{
    // Each beginning of the keys at or after the position's, all of them strictly after: the
    // shorter ones follow from the last, but the database tests each as soon as it has read its
    // columns (before a join, say), and the first bounds the index range.
    QStringList terms;
    // Example with a ascending and b ascending: end = 1 gives "a >= ?", and end = 2 gives "(a > ?
    // OR (a = ? AND b > ?))". The bindings are va, va, va, vb. With no orderings the result is
    // trueCondition().
    for (qsizetype end = 1; end <= orderings.size(); ++end) {
        const Term t = keysAfter(*this, columns, orderings, values, 0, end, end == orderings.size(), bindings);
        // A True term constrains nothing and is skipped, as with an ascending nil that is not
        // strict. A False term is still written.
        if (t.kind != Term::Kind::True)
            terms << t.text(*this);
    }
    if (terms.isEmpty())
        return trueCondition();
    return terms.size() == 1 ? terms.first()
                             : QLatin1Char('(') + terms.join(QLatin1String(") AND (")) + QLatin1Char(')');
}

QString EOSQLFactory::inCondition(const QString &column, const QVariantList &values, QVariantList &bindings) const
{
    // IN never matches NULL, so nil values are split out into a separate IS NULL test.
    QVariantList present;
    bool withNull = false;
    for (const QVariant &v : values) {
        if (isNil(v))
            withNull = true;
        else
            present.append(v);
    }
    QStringList conditions;
    if (withNull)
        conditions << column + QLatin1String(" IS NULL");
    const qsizetype chunk = maximumInListSize();
    for (qsizetype start = 0; start < present.size(); start += chunk) {
        const qsizetype n = std::min(chunk, present.size() - start);
        // Example: with a chunk of 512 and 5 values, 8 marks are written. The last value is
        // repeated three times, which leaves the IN result unchanged.
        const qsizetype padded = std::min(chunk, paddedSize(n));
        for (qsizetype i = 0; i < padded; ++i)
            bindings << bindValue(present[start + std::min(i, n - 1)]);
        conditions << column + QLatin1String(" IN (") + marks(padded) + QLatin1Char(')');
    }
    // No values at all matches no row.
    if (conditions.isEmpty())
        return falseCondition();
    return joined(conditions, " OR ", true);
}

QString EOSQLFactory::keyTuplesCondition(const QStringList &columns, const QList<QVariantList> &keys,
                                         QVariantList &bindings) const
{
    // A single key column reduces to an IN list of each tuple's first value.
    if (columns.size() == 1) {
        QVariantList values;
        values.reserve(keys.size());
        for (const QVariantList &k : keys)
            values.append(k.first());
        return inCondition(columns.first(), values, bindings);
    }
    if (keys.isEmpty())
        return falseCondition();
    // Example: 3 tuples on columns x and y give 4 groups. The bindings are k0x, k0y, k1x, k1y,
    // k2x, k2y, then k2x, k2y again.
    const qsizetype padded = paddedSize(keys.size());
    QStringList ors;
    for (qsizetype i = 0; i < padded; ++i) {
        const QVariantList &k = keys[std::min(i, keys.size() - 1)];
        QStringList ands;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            ands << columns[c] + QLatin1String(" = ?");
            bindings << bindValue(k[c]);
        }
        ors << QLatin1Char('(') + ands.join(QLatin1String(" AND ")) + QLatin1Char(')');
    }
    return joined(ors, " OR ", true);
}

QString EOSQLFactory::selectStatement(const QString &columnList, const QString &from, const QString &where,
                                      const QString &orderBy, bool distinct, bool limited) const
{
    QString sql;
    sql.reserve(columnList.size() + from.size() + where.size() + orderBy.size() + 64);
    // The clauses follow SQL's required order. With `limited`, the caller binds the row limit
    // after every other value.
    sql += QLatin1String(distinct ? "SELECT DISTINCT " : "SELECT ") + columnList + QLatin1String(" FROM ") + from;
    if (!where.isEmpty())
        sql += QLatin1String(" WHERE ") + where;
    if (!orderBy.isEmpty())
        sql += QLatin1String(" ORDER BY ") + orderBy;
    if (limited)
        sql += QLatin1String(" LIMIT ?");
    return sql;
}

QString EOSQLFactory::tableReference(const QString &table, const QString &alias) const
{
    return table + QLatin1Char(' ') + alias;
}

QString EOSQLFactory::leftJoin(const QString &table, const QString &alias, const QString &condition) const
{
    return QLatin1String(" LEFT JOIN ") + table + QLatin1Char(' ') + alias + QLatin1String(" ON ") + condition;
}

namespace {
// "A = ? AND B = ?" with the key values bound.
QString keyCondition(const EOSQLFactory &f, const QStringList &keyColumns, const QVariantList &keyValues,
                     const EOSQLFactory::LockedValues &locked, QVariantList &bindings)
{
    // Key columns use plain "=". Locked columns use nullSafeEqual, so a remembered NULL still
    // matches a NULL column. A missing value reads as an invalid QVariant, which bindValue turns
    // into nil.
    QStringList terms;
    for (qsizetype i = 0; i < keyColumns.size(); ++i) {
        terms << keyColumns[i] + QLatin1String(" = ?");
        bindings << f.bindValue(keyValues.value(i));
    }
    for (qsizetype i = 0; i < locked.columns.size(); ++i) {
        terms << f.nullSafeEqual(locked.columns[i], QStringLiteral("?"));
        bindings << f.bindValue(locked.values.value(i));
    }
    return terms.join(QLatin1String(" AND "));
}
} // namespace

EOSQLExpression EOSQLFactory::insertExpression(const QString &table, const QStringList &columns,
                                               const QVariantList &values, const QString &) const
{
    // One mark per column, bound in the order of `values`. The generated-key column is not used by
    // this standard form.
    QVariantList bindings;
    for (const QVariant &v : values)
        bindings << bindValue(v);
    return EOSQLExpression(QLatin1String("INSERT INTO ") + table + QLatin1String(" (")
                               + columns.join(QLatin1String(", ")) + QLatin1String(") VALUES (") + marks(columns.size())
                               + QLatin1Char(')'),
                           bindings);
}

EOSQLExpression EOSQLFactory::updateExpression(const QString &table, const QStringList &columns,
                                               const QVariantList &values, const QStringList &keyColumns,
                                               const QVariantList &keyValues, const LockedValues &locked) const
{
    QStringList sets;
    QVariantList bindings;
    // SET values are bound first and keyCondition appends the WHERE values after them, matching
    // the text's order.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        sets << columns[i] + QLatin1String(" = ?");
        bindings << bindValue(values.value(i));
    }
    const QString where = keyCondition(*this, keyColumns, keyValues, locked, bindings);
    return EOSQLExpression(QLatin1String("UPDATE ") + table + QLatin1String(" SET ") + sets.join(QLatin1String(", "))
                               + QLatin1String(" WHERE ") + where,
                           bindings);
}

EOSQLExpression EOSQLFactory::deleteExpression(const QString &table, const QStringList &keyColumns,
                                               const QVariantList &keyValues, const LockedValues &locked) const
{
    QVariantList bindings;
    const QString where = keyCondition(*this, keyColumns, keyValues, locked, bindings);
    return EOSQLExpression(QLatin1String("DELETE FROM ") + table + QLatin1String(" WHERE ") + where, bindings);
}

// ---------------------------------------------------------------------------------------------
// SQLite

qsizetype EOSQLFactory::firstWildcardOf(const QString &pattern)
{
    // Example: "ab*c?" gives 2, and "abc" gives -1.
    for (qsizetype i = 0; i < pattern.size(); ++i)
        if (pattern[i] == QLatin1Char('*') || pattern[i] == QLatin1Char('?'))
            return i;
    return -1;
}

const EOSQLiteSQLFactory &EOSQLiteSQLFactory::shared()
{
    // A function-local static is built once, on the first call.
    static const EOSQLiteSQLFactory factory;
    return factory;
}

QVariant EOSQLiteSQLFactory::bindValue(const QVariant &value) const
{
    // Nil is bound as a null QString variant, which reaches the database as NULL.
    if (isNil(value))
        return QVariant(QMetaType::fromType<QString>());
    switch (value.typeId()) {
    // Dates and datetimes are bound as text in these fixed forms, and booleans as 1 or 0.
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool: return value.toBool() ? 1 : 0;
    default: return value;
    }
}

QString EOSQLiteSQLFactory::nullSafeEqual(const QString &left, const QString &right) const
{
    // SQLite's IS treats two NULLs as equal.
    return left + QLatin1String(" IS ") + right;
}

QString EOSQLiteSQLFactory::nullSafeNotEqual(const QString &left, const QString &right) const
{
    return left + QLatin1String(" IS NOT ") + right;
}

QString EOSQLiteSQLFactory::likeCondition(const QString &column, const QString &pattern, bool caseInsensitive,
                                          QVariantList &bindings) const
{
    // Example, case-sensitive "Dup*": the prefix is "Dup" and the upper bound is "Duq", giving
    // "(col >= ? AND col < ?)" with no GLOB. Case-insensitive, the bound comes from "dup", both
    // comparisons take COLLATE NOCASE, and LIKE with "Dup%" is added. A pattern with no wildcard
    // becomes an equality.
    const qsizetype firstWildcard = firstWildcardOf(pattern);
    const QString prefix = firstWildcard < 0 ? pattern : pattern.left(firstWildcard);
    const QString collate = caseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString();
    if (firstWildcard < 0) {
        bindings.append(pattern);
        return column + collate + QLatin1String(" = ?");
    }
    QStringList conditions;
    // A literal prefix bounds the search to an index range; the pattern test then decides.
    const QString high = successorOf(caseInsensitive ? asciiLower(prefix) : prefix);
    // A pattern that starts with a wildcard, or a prefix with no successor, gets no range.
    if (!prefix.isEmpty() && !high.isEmpty()) {
        conditions << column + collate + QLatin1String(" >= ?") << column + collate + QLatin1String(" < ?");
        bindings << prefix << high;
    }
    // A case-sensitive "prefix*" is exactly its binary range; every other form keeps the test.
    const bool prefixOnly = firstWildcard == pattern.size() - 1 && pattern.back() == QLatin1Char('*')
                            && !conditions.isEmpty();
    if (caseInsensitive) {
        conditions << column + QLatin1String(" LIKE ? ESCAPE '\\'");
        bindings << likePattern(pattern);
    } else if (!prefixOnly) {
        // GLOB is case-sensitive; its own special character '[' is made literal.
        QString glob;
        // `*` and `?` keep their meaning in GLOB. Only '[' needs wrapping, as "[[]".
        for (QChar c : pattern)
            glob += c == QLatin1Char('[') ? QStringLiteral("[[]") : QString(c);
        conditions << column + QLatin1String(" GLOB ?");
        bindings << glob;
    }
    return joined(conditions, " AND ", true);
}

QString EOSQLiteSQLFactory::orderingTerm(const QString &column, const EOSortOrdering &ordering) const
{
    // Example: "name COLLATE NOCASE DESC".
    return column + (ordering.isCaseInsensitive() ? QLatin1String(" COLLATE NOCASE") : QLatin1String(""))
           + (ordering.isAscending() ? QLatin1String(" ASC") : QLatin1String(" DESC"));
}

QString EOSQLiteSQLFactory::orderedComparison(const QString &column, const EOSortOrdering &ordering, const char *op,
                                              const QVariant &value, QVariantList &bindings) const
{
    // The single mark's value is appended before the text is returned.
    bindings.append(bindValue(value));
    return column + (ordering.isCaseInsensitive() ? QLatin1String(" COLLATE NOCASE ") : QLatin1String(" "))
           + QLatin1String(op) + QLatin1String(" ?");
}

} // namespace eo
