/*
 * Evaluates qualifiers against enterprise objects in memory, renders them as text, and builds them
 * from a format string with placeholders. Key-value and key-comparison qualifiers read key paths
 * from the object and pass both values to evaluateComparison, which applies SQL-like nil rules and
 * compares numbers with numeric text by value. And, or and not qualifiers combine children, and
 * the keyset qualifier tests whether an object sorts strictly after a position. The parser first
 * tokenizes the whole format, taking one argument per placeholder in order, then descends
 * recursively with or below and, and not binding tightest. Every parse error throws
 * foundation::Exception with kInvalidArgumentException.
 */
#include "platform/eo/EOQualifiers.h"

#include "platform/eo/EOSortOrdering.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

#include <QDate>
#include <QDateTime>

namespace eo {

namespace {

// Unlike the helper in the PostgreSQL factory, a null QVariant of a valid type is not nil here;
// only an invalid QVariant or the foundation null marker is.
bool isNil(const QVariant &v) { return !v.isValid() || foundation::isNullValue(v); }

// Bool counts as a number, so true compares as 1 against numeric text.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Bool: return true;
    default: return false;
    }
}

// Returns negative, zero or positive. The comparison is numeric only when exactly one side is a
// number and the other is a QString that parses as a double after trimming: 2005 against " 2005 "
// gives 0. Otherwise, including non-numeric text, compareValues decides case-sensitively.
int compareForQualifier(const QVariant &a, const QVariant &b)
{
    // A number against a numeric text compares by value ("2005" = 2005), as the database does.
    if (isNumber(a) != isNumber(b)) {
        const QVariant &text = isNumber(a) ? b : a;
        if (text.typeId() == QMetaType::QString) {
            bool ok = false;
            const double t = text.toString().trimmed().toDouble(&ok);
            if (ok) {
                const double x = isNumber(a) ? a.toDouble() : t;
                const double y = isNumber(b) ? b.toDouble() : t;
                return x < y ? -1 : (y < x ? 1 : 0);
            }
        }
    }
    return compareValues(a, b, false);
}

} // namespace

// The words match those the tokenizer accepts, so a description can be read back as a format. An
// unlisted value yields an empty string.
QString operatorDescription(EOQualifierOperator op)
{
    switch (op) {
    case EOQualifierOperator::Equal: return QStringLiteral("=");
    case EOQualifierOperator::NotEqual: return QStringLiteral("!=");
    case EOQualifierOperator::LessThan: return QStringLiteral("<");
    case EOQualifierOperator::GreaterThan: return QStringLiteral(">");
    case EOQualifierOperator::LessThanOrEqualTo: return QStringLiteral("<=");
    case EOQualifierOperator::GreaterThanOrEqualTo: return QStringLiteral(">=");
    case EOQualifierOperator::Like: return QStringLiteral("like");
    case EOQualifierOperator::CaseInsensitiveLike: return QStringLiteral("caseInsensitiveLike");
    case EOQualifierOperator::In: return QStringLiteral("in");
    }
    return {};
}

// '*' matches any run, '?' matches one character, and everything else matches itself, with no
// escapes; the whole text must match. For "a*c" against "abbc", the star is first taken as empty,
// then on each mismatch the text position behind it moves one further until 'c' meets 'c' and the
// pattern ends.
bool matchesLikePattern(const QString &textIn, const QString &patternIn, bool caseInsensitive)
{
    const QString text = caseInsensitive ? textIn.toCaseFolded() : textIn;
    const QString pattern = caseInsensitive ? patternIn.toCaseFolded() : patternIn;
    // Greedy match with one backtrack point per `*`.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()
            && (pattern[p] == QLatin1Char('?') || (pattern[p] != QLatin1Char('*') && pattern[p] == text[t]))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match the empty remainder, so "ab*" matches "ab".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

QVariantList inListValues(const QVariant &value)
{
    // Texts and byte arrays convert to lists too: they are single values here.
    const bool text = value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray;
    // A list-like value yields its items; anything else yields a one-item list holding the value.
    if (!text && value.canConvert<QVariantList>())
        return value.value<QVariantList>();
    return {value};
}

bool evaluateComparison(const QVariant &left, EOQualifierOperator op, const QVariant &right)
{
    // In is true when Equal holds for any item, so an empty list never matches.
    if (op == EOQualifierOperator::In) {
        for (const QVariant &v : inListValues(right))
            if (evaluateComparison(left, EOQualifierOperator::Equal, v))
                return true;
        return false;
    }
    const bool ln = isNil(left), rn = isNil(right);
    // Nil equals only nil, and NotEqual holds when exactly one side is nil.
    if (op == EOQualifierOperator::Equal)
        return (ln || rn) ? (ln && rn) : compareForQualifier(left, right) == 0;
    if (op == EOQualifierOperator::NotEqual)
        return (ln || rn) ? (ln != rn) : compareForQualifier(left, right) != 0;
    // A nil on either side makes ordered comparisons and pattern matches false, as SQL comparisons
    // with NULL select nothing.
    if (ln || rn)
        return false;
    switch (op) {
    case EOQualifierOperator::LessThan: return compareForQualifier(left, right) < 0;
    case EOQualifierOperator::GreaterThan: return compareForQualifier(left, right) > 0;
    case EOQualifierOperator::LessThanOrEqualTo: return compareForQualifier(left, right) <= 0;
    case EOQualifierOperator::GreaterThanOrEqualTo: return compareForQualifier(left, right) >= 0;
    case EOQualifierOperator::Like:
        // Both sides are compared through their text descriptions, so non-text values are matched
        // as they print.
        return matchesLikePattern(foundation::description(left), foundation::description(right), false);
    case EOQualifierOperator::CaseInsensitiveLike:
        return matchesLikePattern(foundation::description(left), foundation::description(right), true);
    default: return false;
    }
}

// Renders a value in the notation the format parser reads: lists as "(v1, v2)" recursively, nil as
// nil, numbers bare, and everything else quoted.
QString qualifierValueDescription(const QVariant &value)
{
    // The list test comes before the nil test and excludes texts and byte arrays, mirroring
    // inListValues.
    if (value.isValid() && value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray
        && value.canConvert<QVariantList>()) {
        QStringList items;
        for (const QVariant &v : inListValues(value))
            items << qualifierValueDescription(v);
        return QLatin1Char('(') + items.join(QLatin1String(", ")) + QLatin1Char(')');
    }
    if (isNil(value))
        return QStringLiteral("nil");
    if (isNumber(value))
        return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float
                   ? QString::number(value.toDouble(), 'g', 15)
                   : QString::number(value.toLongLong());
    QString text;
    if (value.typeId() == QMetaType::QDateTime)
        text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    else if (value.typeId() == QMetaType::QDate)
        text = value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    else
        text = foundation::description(value);
    // Backslashes are doubled before quotes are escaped, so the added quote escapes are not
    // doubled again: it's becomes 'it\'s'.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

EOKeyValueQualifier::EOKeyValueQualifier(QString key, EOQualifierOperator op, QVariant value)
    : m_key(std::move(key)), m_op(op), m_value(std::move(value))
{}

bool EOKeyValueQualifier::evaluateWithObject(const EOEnterpriseObject &object) const
{
    // The key path is read from the object and compared with the fixed value.
    return evaluateComparison(object.valueForKeyPath(m_key), m_op, m_value);
}

QString EOKeyValueQualifier::description() const
{
    return m_key + QLatin1Char(' ') + operatorDescription(m_op) + QLatin1Char(' ') + qualifierValueDescription(m_value);
}

EOKeyComparisonQualifier::EOKeyComparisonQualifier(QString leftKey, EOQualifierOperator op, QString rightKey)
    : m_left(std::move(leftKey)), m_op(op), m_right(std::move(rightKey))
{}

bool EOKeyComparisonQualifier::evaluateWithObject(const EOEnterpriseObject &object) const
{
    // Both sides are read from the same object, so one qualifier can relate two of its attributes.
    return evaluateComparison(object.valueForKeyPath(m_left), m_op, object.valueForKeyPath(m_right));
}

QString EOKeyComparisonQualifier::description() const
{
    return m_left + QLatin1Char(' ') + operatorDescription(m_op) + QLatin1Char(' ') + m_right;
}

bool EOAndQualifier::evaluateWithObject(const EOEnterpriseObject &object) const
{
    // Stops at the first false child; with no children the result is true.
    for (const auto &q : m_qualifiers)
        if (!q->evaluateWithObject(object))
            return false;
    return true;
}

static QString joinDescriptions(const QList<EOQualifierPtr> &qualifiers, const char *word)
{
    QStringList parts;
    for (const auto &q : qualifiers)
        parts.append(q->description());
    // For parts "a = 1" and "b = 2" with word "and" this gives "(a = 1 and b = 2)"; a single part
    // is still parenthesised.
    return QLatin1Char('(') + parts.join(QLatin1Char(' ') + QLatin1String(word) + QLatin1Char(' ')) + QLatin1Char(')');
}

QString EOAndQualifier::description() const { return joinDescriptions(m_qualifiers, "and"); }

bool EOOrQualifier::evaluateWithObject(const EOEnterpriseObject &object) const
{
    // Stops at the first true child; with no children the result is false.
    for (const auto &q : m_qualifiers)
        if (q->evaluateWithObject(object))
            return true;
    return false;
}

QString EOOrQualifier::description() const { return joinDescriptions(m_qualifiers, "or"); }

bool EONotQualifier::evaluateWithObject(const EOEnterpriseObject &object) const
{
    return !m_qualifier->evaluateWithObject(object);
}

QString EONotQualifier::description() const
{
    return QStringLiteral("not (") + m_qualifier->description() + QLatin1Char(')');
}

EOKeysetQualifier::EOKeysetQualifier(EOSortOrderings orderings, QVariantList values)
    : m_orderings(std::move(orderings)), m_values(std::move(values))
{
    // One value per ordering is required so that evaluateWithObject can index both lists together.
    if (m_values.size() != m_orderings.size())
        throw foundation::Exception(foundation::kInvalidArgumentException,
                                    QStringLiteral("Position d'un ordre : %1 valeurs pour %2 clés")
                                        .arg(m_values.size())
                                        .arg(m_orderings.size()));
}

bool EOKeysetQualifier::evaluateWithObject(const EOEnterpriseObject &object) const
{
    // Compares key by key, and the first difference decides in the direction of its ordering. With
    // orderings name ascending and id descending and position ("b", 5), an object ("b", 3) ties on
    // name; then 3 < 5 under a descending key puts it after, so the result is true.
    for (qsizetype i = 0; i < m_orderings.size(); ++i) {
        const EOSortOrdering &o = m_orderings[i];
        const int c = compareValues(object.valueForKeyPath(o.key), m_values[i], o.isCaseInsensitive());
        if (c != 0)
            return o.isAscending() ? c > 0 : c < 0;
    }
    // An object equal to the position on every key is not after it.
    return false;
}

QString EOKeysetQualifier::description() const
{
    QStringList keys, values;
    for (qsizetype i = 0; i < m_orderings.size(); ++i) {
        keys << m_orderings[i].key;
        values << qualifierValueDescription(m_values[i]);
    }
    // For keys name and id with values "b" and 5 this reads after (name, id) = ('b', 5).
    return QStringLiteral("after (%1) = (%2)").arg(keys.join(QLatin1String(", ")), values.join(QLatin1String(", ")));
}

// ---------------------------------------------------------------------------------------------
// The format parser: a tokenizer that fills placeholders as it meets them, then a recursive
// descent with SQL precedence (not over and over or).

namespace {

struct Token {
    // The default End lets Token{} serve as the end marker.
    enum Type { End, LParen, RParen, Comma, Op, Key, Value, And, Or, Not } type = End;
    EOQualifierOperator op = EOQualifierOperator::Equal;
    QString text;   // key path
    QVariant value; // literal or argument
    bool keyFromArgument = false;
    // Set only for %@ and %s, so parsePrimary may read such an argument's text as the key path
    // before an operator.
    bool isArgumentText = false; // a %@/%s argument that may still be read as a key
};

// One parser serves one format. tokenize fills m_tokens and consumes m_args through m_argIndex,
// then the parse functions walk m_tokens with m_pos.
class Parser {
public:
    Parser(const QString &format, const QVariantList &arguments) : m_format(format), m_args(arguments) {}

    EOQualifierPtr parse()
    {
        // All arguments are consumed during tokenizing, in the order placeholders appear; leftover
        // arguments are not checked.
        tokenize();
        EOQualifierPtr q = parseOr();
        // Anything after a complete condition, such as a stray ')', is an error.
        if (peek().type != Token::End)
            fail(QStringLiteral("texte inattendu après la condition"));
        return q;
    }

private:
    [[noreturn]] void fail(const QString &why) const
    {
        throw foundation::Exception(foundation::kInvalidArgumentException,
                                    QStringLiteral("Condition invalide « %1 » : %2").arg(m_format, why));
    }

    // The dot is a key character so that a whole key path is read as one word; isKeyPath then
    // checks each part.
    static bool isKeyStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$'); }
    static bool isKeyChar(QChar c)
    {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('.');
    }

    // "customer.name" passes, while "a..b", ".a" and "a.1b" fail, because each dot-separated part
    // must be non-empty and start with a letter, '_' or '$'.
    static bool isKeyPath(const QString &s)
    {
        if (s.isEmpty())
            return false;
        for (const QString &part : s.split(QLatin1Char('.'))) {
            if (part.isEmpty() || !isKeyStart(part[0]))
                return false;
            for (QChar c : part)
                if (!isKeyChar(c) || c == QLatin1Char('.'))
                    return false;
        }
        return true;
    }

    QVariant nextArgument(QChar kind)
    {
        if (m_argIndex >= m_args.size())
            fail(QStringLiteral("il manque une valeur pour %%1").arg(kind));
        return m_args[m_argIndex++];
    }

    void tokenize()
    {
        const QString &f = m_format;
        qsizetype i = 0;
        while (i < f.size()) {
            const QChar c = f[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            if (c == QLatin1Char('(')) {
                t.type = Token::LParen;
                ++i;
            } else if (c == QLatin1Char(')')) {
                t.type = Token::RParen;
                ++i;
            } else if (c == QLatin1Char(',')) {
                t.type = Token::Comma;
                ++i;
            } else if (c == QLatin1Char('=') || c == QLatin1Char('!') || c == QLatin1Char('<')
                       || c == QLatin1Char('>')) {
                // Two-character operators are tried first, so "<=" is not read as "<" followed by
                // "=". A lone '!' matches no operator and fails.
                const QString two = f.mid(i, 2);
                t.type = Token::Op;
                if (two == QLatin1String("!=") || two == QLatin1String("<>")) {
                    t.op = EOQualifierOperator::NotEqual;
                    i += 2;
                } else if (two == QLatin1String("<=") || two == QLatin1String("=<")) {
                    t.op = EOQualifierOperator::LessThanOrEqualTo;
                    i += 2;
                } else if (two == QLatin1String(">=") || two == QLatin1String("=>")) {
                    t.op = EOQualifierOperator::GreaterThanOrEqualTo;
                    i += 2;
                } else if (two == QLatin1String("==")) {
                    t.op = EOQualifierOperator::Equal;
                    i += 2;
                } else if (c == QLatin1Char('=')) {
                    t.op = EOQualifierOperator::Equal;
                    ++i;
                } else if (c == QLatin1Char('<')) {
                    t.op = EOQualifierOperator::LessThan;
                    ++i;
                } else if (c == QLatin1Char('>')) {
                    t.op = EOQualifierOperator::GreaterThan;
                    ++i;
                } else {
                    fail(QStringLiteral("opérateur inconnu à la position %1").arg(i));
                }
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                // A quoted text is literal: a backslash escapes the next character, "%%" is "%".
                QString s;
                ++i;
                bool closed = false;
                while (i < f.size()) {
                    const QChar d = f[i];
                    // The text closes only on the same quote character that opened it; the other
                    // quote character is ordinary text.
                    if (d == c) {
                        closed = true;
                        ++i;
                        break;
                    }
                    // A backslash takes the next character as it is, so \' gives a quote inside a
                    // single-quoted text.
                    if (d == QLatin1Char('\\') && i + 1 < f.size()) {
                        s.append(f[i + 1]);
                        i += 2;
                    } else if (d == QLatin1Char('%') && i + 1 < f.size() && f[i + 1] == QLatin1Char('%')) {
                        s.append(QLatin1Char('%'));
                        i += 2;
                    } else {
                        s.append(d);
                        ++i;
                    }
                }
                // A backslash as the very last character is kept as text, and the missing closing
                // quote then fails here.
                if (!closed)
                    fail(QStringLiteral("guillemet non fermé"));
                t.type = Token::Value;
                t.value = s;
            } else if (c == QLatin1Char('%')) {
                if (i + 1 >= f.size())
                    fail(QStringLiteral("« % » seul en fin de texte"));
                const QChar k = f[i + 1];
                i += 2;
                t.type = Token::Value;
                // %@ passes the argument unchanged; %s passes its description as text but keeps
                // nil as nil.
                if (k == QLatin1Char('@')) {
                    t.value = nextArgument(k);
                    t.isArgumentText = true;
                } else if (k == QLatin1Char('s')) {
                    const QVariant a = nextArgument(k);
                    t.value = isNil(a) ? QVariant() : QVariant(foundation::description(a));
                    t.isArgumentText = true;
                } else if (k == QLatin1Char('d')) {
                    const QVariant a = nextArgument(k);
                    bool ok = false;
                    const qlonglong n = a.toLongLong(&ok);
                    // %d accepts a number, or a text that converts to an integer: "42" gives 42
                    // and "4.2" fails.
                    if (!ok || !(isNumber(a) || a.typeId() == QMetaType::QString))
                        fail(QStringLiteral("%d attend un entier, reçu « %1 »").arg(foundation::description(a)));
                    // Values that fit in an int are stored as int and larger ones as qlonglong;
                    // the literal branch below does the same.
                    t.value = (n >= INT_MIN && n <= INT_MAX) ? QVariant(int(n)) : QVariant(n);
                } else if (k == QLatin1Char('%')) {
                    fail(QStringLiteral("« %% » hors d'un texte entre guillemets"));
                } else {
                    fail(QStringLiteral("paramètre inconnu %%1").arg(k));
                }
            } else if (c.isDigit()
                       || ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i + 1 < f.size()
                           && f[i + 1].isDigit())) {
                qsizetype j = i + 1;
                bool dot = false;
                while (j < f.size()
                       && (f[j].isDigit()
                           || (!dot && f[j] == QLatin1Char('.') && j + 1 < f.size() && f[j + 1].isDigit()))) {
                    if (f[j] == QLatin1Char('.'))
                        dot = true;
                    ++j;
                }
                const QString num = f.mid(i, j - i);
                i = j;
                t.type = Token::Value;
                if (dot) {
                    t.value = num.toDouble();
                } else {
                    bool ok = false;
                    const qlonglong n = num.toLongLong(&ok);
                    // Integers beyond the qlonglong range fail here.
                    if (!ok)
                        fail(QStringLiteral("nombre invalide %1").arg(num));
                    t.value = (n >= INT_MIN && n <= INT_MAX) ? QVariant(int(n)) : QVariant(n);
                }
            } else if (isKeyStart(c)) {
                qsizetype j = i + 1;
                while (j < f.size() && isKeyChar(f[j]))
                    ++j;
                const QString word = f.mid(i, j - i);
                i = j;
                // Keywords match in any case, so a key named and, or, not, like, in, nil or null
                // cannot be written bare, though it can still come from a %@ argument. nil and
                // null give an invalid QVariant.
                const QString lower = word.toLower();
                if (lower == QLatin1String("and")) {
                    t.type = Token::And;
                } else if (lower == QLatin1String("or")) {
                    t.type = Token::Or;
                } else if (lower == QLatin1String("not")) {
                    t.type = Token::Not;
                } else if (lower == QLatin1String("like")) {
                    t.type = Token::Op;
                    t.op = EOQualifierOperator::Like;
                } else if (lower == QLatin1String("caseinsensitivelike")) {
                    t.type = Token::Op;
                    t.op = EOQualifierOperator::CaseInsensitiveLike;
                } else if (lower == QLatin1String("in")) {
                    t.type = Token::Op;
                    t.op = EOQualifierOperator::In;
                } else if (lower == QLatin1String("nil") || lower == QLatin1String("null")) {
                    t.type = Token::Value;
                    t.value = QVariant();
                } else {
                    if (!isKeyPath(word))
                        fail(QStringLiteral("chemin de clé invalide %1").arg(word));
                    t.type = Token::Key;
                    t.text = word;
                }
            } else {
                fail(QStringLiteral("caractère inattendu « %1 » à la position %2").arg(c).arg(i));
            }
            m_tokens.append(t);
        }
        // The closing End token lets peek at the end of input see End instead of running past the
        // list.
        m_tokens.append(Token{});
    }

    const Token &peek() const { return m_tokens[m_pos]; }
    Token take() { return m_tokens[m_pos++]; }

    EOQualifierPtr parseOr()
    {
        // Or binds loosest: "a = 1 or b = 2 and c = 3" becomes or(a = 1, and(b = 2, c = 3)).
        // Chains are collected into one flat list, and a single part is returned without a
        // wrapper.
        QList<EOQualifierPtr> parts{parseAnd()};
        while (peek().type == Token::Or) {
            take();
            parts.append(parseAnd());
        }
        return parts.size() == 1 ? parts.first() : std::make_shared<EOOrQualifier>(parts);
    }

    EOQualifierPtr parseAnd()
    {
        QList<EOQualifierPtr> parts{parseNot()};
        while (peek().type == Token::And) {
            take();
            parts.append(parseNot());
        }
        return parts.size() == 1 ? parts.first() : std::make_shared<EOAndQualifier>(parts);
    }

    EOQualifierPtr parseNot()
    {
        if (peek().type == Token::Not) {
            take();
            // Not nests, so "not not a = 1" gives two not qualifiers.
            return std::make_shared<EONotQualifier>(parseNot());
        }
        return parsePrimary();
    }

    EOQualifierPtr parsePrimary()
    {
        if (peek().type == Token::LParen) {
            take();
            EOQualifierPtr q = parseOr();
            if (take().type != Token::RParen)
                fail(QStringLiteral("parenthèse fermante attendue"));
            return q;
        }
        // The left side is either a key token or a %@/%s argument whose text is a valid key path:
        // "%@ = 1" with argument "name" compares the key name.
        const Token left = take();
        QString key;
        if (left.type == Token::Key)
            key = left.text;
        else if (left.type == Token::Value && left.isArgumentText && isKeyPath(foundation::description(left.value)))
            key = foundation::description(left.value); // %@ before an operator names a key path
        else
            fail(left.type == Token::End ? QStringLiteral("condition incomplète")
                                         : QStringLiteral("chemin de clé attendu avant l'opérateur"));
        const Token op = take();
        if (op.type != Token::Op)
            fail(QStringLiteral("opérateur attendu après %1").arg(key));
        if (op.op == EOQualifierOperator::In)
            return std::make_shared<EOKeyValueQualifier>(key, op.op, parseInList(key));
        const Token right = take();
        // A bare key on the right makes a comparison between two key paths; an argument on the
        // right always stays a value.
        if (right.type == Token::Key)
            return std::make_shared<EOKeyComparisonQualifier>(key, op.op, right.text);
        if (right.type != Token::Value)
            fail(QStringLiteral("valeur attendue après %1 %2").arg(key, operatorDescription(op.op)));
        QVariant value = right.value;
        // The foundation null marker is stored as an invalid QVariant, so both nil forms are kept
        // alike.
        if (foundation::isNullValue(value))
            value = QVariant();
        return std::make_shared<EOKeyValueQualifier>(key, op.op, value);
    }

    // The operand of `in`: one argument (a list, or a single value) or "(value, value, ...)".
    QVariantList parseInList(const QString &key)
    {
        // A single value operand, such as a %@ list argument, is split by inListValues; otherwise
        // the list must be parenthesised.
        if (peek().type == Token::Value)
            return inListValues(take().value);
        if (take().type != Token::LParen)
            fail(QStringLiteral("liste attendue après %1 in").arg(key));
        QVariantList values;
        // "()" is accepted and gives an empty list, which matches nothing.
        if (peek().type == Token::RParen) {
            take();
            return values;
        }
        for (;;) {
            const Token v = take();
            if (v.type != Token::Value)
                fail(QStringLiteral("valeur attendue dans la liste de %1 in").arg(key));
            // Only values separated by commas may appear, so "(1, )" and keys inside the list
            // fail.
            values.append(foundation::isNullValue(v.value) ? QVariant() : v.value);
            const Token next = take();
            if (next.type == Token::RParen)
                return values;
            if (next.type != Token::Comma)
                fail(QStringLiteral("« , » ou « ) » attendu dans la liste de %1 in").arg(key));
        }
    }

    // Both are references, so a parser must not outlive the format and arguments it was built
    // with.
    const QString &m_format;
    const QVariantList &m_args;
    qsizetype m_argIndex = 0;
    QList<Token> m_tokens;
    qsizetype m_pos = 0;
};

} // namespace

EOQualifierPtr EOQualifier::qualifierWithQualifierFormat(const QString &format, const QVariantList &arguments)
{
    // For "name like %@ and age > %d" with arguments "A*" and 30 this gives and(name like 'A*',
    // age > 30).
    return Parser(format, arguments).parse();
}

} // namespace eo
