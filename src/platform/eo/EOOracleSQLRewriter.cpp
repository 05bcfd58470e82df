#include "platform/eo/EOOracleSQLRewriter.h"

#include <QList>
#include <QSet>
#include <optional>

// Two Oracle forms are rewritten:
//  - SELECT UNIQUE                 -> SELECT DISTINCT
//  - a hierarchical query on one table,
//      SELECT cols FROM t [a] [WHERE w] START WITH s CONNECT BY [NOCYCLE] c [ORDER BY o]
//    (START WITH and CONNECT BY in either order; c uses PRIOR on either side), becomes a
//    recursive common table expression: the roots are the rows matching s, each row's
//    children are the rows matching c with PRIOR x read from the parent, the walk is
//    depth-first with children in the order the engine delivers them, w filters the rows
//    after the walk, and LEVEL is the depth (1 for a root). A row whose PRIOR value is
//    already on its path is not walked again (Oracle's NOCYCLE), so a loop cannot run away.
// Any other text comes back unchanged.

namespace eo {
namespace {

enum class Kind { Word, Quoted, String, Number, Punct, Space, Comment };

struct Token {
    Kind kind;
    QString text;
    int depth = 0; // parenthesis depth before the token
    bool isWord(const char *w) const
    {
        return kind == Kind::Word && text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
};

QList<Token> tokenize(const QString &sql)
{
    QList<Token> out;
    int depth = 0;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto isWordChar = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
    };
    while (i < n) {
        const QChar c = sql[i];
        qsizetype j = i + 1;
        Kind kind;
        if (c.isSpace()) {
            while (j < n && sql[j].isSpace())
                ++j;
            kind = Kind::Space;
        } else if (c == QLatin1Char('-') && j < n && sql[j] == QLatin1Char('-')) {
            while (j < n && sql[j] != QLatin1Char('\n'))
                ++j;
            kind = Kind::Comment;
        } else if (c == QLatin1Char('/') && j < n && sql[j] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), j + 1);
            j = end < 0 ? n : end + 2;
            kind = Kind::Comment;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text; a doubled quote stands for itself.
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            kind = c == QLatin1Char('\'') ? Kind::String : Kind::Quoted;
        } else if (c.isDigit()) {
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('.')))
                ++j;
            kind = Kind::Number;
        } else if (isWordChar(c)) {
            while (j < n && isWordChar(sql[j]))
                ++j;
            kind = Kind::Word;
        } else {
            kind = Kind::Punct;
        }
        Token t{kind, sql.mid(i, j - i), depth};
        if (kind == Kind::Punct && c == QLatin1Char('('))
            ++depth;
        else if (kind == Kind::Punct && c == QLatin1Char(')'))
            depth = depth > 0 ? depth - 1 : 0;
        out << t;
        i = j;
    }
    return out;
}

QString join(const QList<Token> &tokens, qsizetype from, qsizetype to)
{
    QString s;
    for (qsizetype i = from; i < to; ++i)
        s += tokens[i].text;
    return s;
}

bool isBlank(const Token &t) { return t.kind == Kind::Space || t.kind == Kind::Comment; }

// Index of the next token that is not blank, from `i` on (tokens.size() when none).
qsizetype nextSignificant(const QList<Token> &tokens, qsizetype i)
{
    while (i < tokens.size() && isBlank(tokens[i]))
        ++i;
    return i;
}

qsizetype previousSignificant(const QList<Token> &tokens, qsizetype i)
{
    --i;
    while (i >= 0 && isBlank(tokens[i]))
        --i;
    return i;
}

// Words that are never column names in the conditions we qualify.
bool isKeyword(const Token &t)
{
    static const QSet<QString> words = {
        QStringLiteral("AND"),      QStringLiteral("OR"),      QStringLiteral("NOT"),    QStringLiteral("NULL"),
        QStringLiteral("IS"),       QStringLiteral("IN"),      QStringLiteral("LIKE"),   QStringLiteral("GLOB"),
        QStringLiteral("BETWEEN"),  QStringLiteral("ESCAPE"),  QStringLiteral("CASE"),   QStringLiteral("WHEN"),
        QStringLiteral("THEN"),     QStringLiteral("ELSE"),    QStringLiteral("END"),    QStringLiteral("TRUE"),
        QStringLiteral("FALSE"),    QStringLiteral("COLLATE"), QStringLiteral("NOCASE"), QStringLiteral("BINARY"),
        QStringLiteral("RTRIM"),    QStringLiteral("EXISTS"),  QStringLiteral("CAST"),   QStringLiteral("AS"),
        QStringLiteral("DISTINCT"), QStringLiteral("PRIOR"),   QStringLiteral("LEVEL"),  QStringLiteral("INTEGER"),
        QStringLiteral("TEXT"),     QStringLiteral("REAL")};
    return t.kind == Kind::Word && words.contains(t.text.toUpper());
}

// `SELECT UNIQUE` anywhere becomes `SELECT DISTINCT`.
void replaceSelectUnique(QList<Token> &tokens)
{
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (!tokens[i].isWord("SELECT"))
            continue;
        const qsizetype j = nextSignificant(tokens, i + 1);
        if (j < tokens.size() && tokens[j].isWord("UNIQUE"))
            tokens[j].text = QStringLiteral("DISTINCT");
    }
}

// LEVEL as a value (not a function call, not a qualified name) becomes `replacement`.
QString replaceLevel(const QList<Token> &tokens, qsizetype from, qsizetype to, const QString &replacement)
{
    QString s;
    for (qsizetype i = from; i < to; ++i) {
        const Token &t = tokens[i];
        if (t.isWord("LEVEL")) {
            const qsizetype next = nextSignificant(tokens, i + 1);
            const qsizetype prev = previousSignificant(tokens, i);
            const bool call = next < to && tokens[next].text == QLatin1String("(");
            const bool qualified = prev >= from && tokens[prev].text == QLatin1String(".");
            if (!call && !qualified) {
                s += replacement;
                continue;
            }
        }
        s += t.text;
    }
    return s;
}

struct Clause {
    qsizetype keyword = -1; // index of the clause's first keyword
    qsizetype body = -1;    // index of the first token after its keywords
};

// The top-level clauses of a hierarchical query; none when the text is not one this rewriting knows.
struct Clauses {
    Clause select, from, where, start, connect, order;
    bool distinct = false;
    qsizetype end = 0;
    // The end of the clause starting at `keyword`: the next clause keyword, or the end.
    qsizetype endOf(qsizetype keyword) const
    {
        qsizetype e = end;
        for (qsizetype m : {from.keyword, where.keyword, start.keyword, connect.keyword, order.keyword})
            if (m > keyword && m < e)
                e = m;
        return e;
    }
};

std::optional<Clauses> hierarchicalClauses(const QList<Token> &tokens)
{
    Clauses c;
    Clause &select = c.select, &from = c.from, &where = c.where, &start = c.start, &connect = c.connect,
           &order = c.order;
    qsizetype selectBody = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (t.kind != Kind::Word || t.depth != 0)
            continue;
        auto after = [&](qsizetype k) { return nextSignificant(tokens, k + 1); };
        if (t.isWord("SELECT")) {
            if (select.keyword >= 0)
                return std::nullopt; // compound query
            select.keyword = i;
            selectBody = after(i);
            if (selectBody < tokens.size() && tokens[selectBody].isWord("DISTINCT")) {
                c.distinct = true;
                selectBody = after(selectBody);
            }
            select.body = selectBody;
        } else if (t.isWord("FROM") && from.keyword < 0) {
            from = {i, after(i)};
        } else if (t.isWord("WHERE") && where.keyword < 0) {
            where = {i, after(i)};
        } else if (t.isWord("START")) {
            const qsizetype k = after(i);
            if (k >= tokens.size() || !tokens[k].isWord("WITH"))
                return std::nullopt;
            start = {i, after(k)};
        } else if (t.isWord("CONNECT")) {
            const qsizetype k = after(i);
            if (k >= tokens.size() || !tokens[k].isWord("BY"))
                return std::nullopt;
            qsizetype body = after(k);
            if (body < tokens.size() && tokens[body].isWord("NOCYCLE"))
                body = after(body);
            connect = {i, body};
        } else if (t.isWord("ORDER")) {
            const qsizetype k = after(i);
            if (k >= tokens.size() || !tokens[k].isWord("BY"))
                return std::nullopt; // ORDER SIBLINGS BY and the like: not ours
            order = {i, after(k)};
        } else if (t.isWord("WITH")) {
            if (start.keyword < 0 || previousSignificant(tokens, i) != start.keyword)
                return std::nullopt; // a common table expression of its own
        } else if (t.isWord("GROUP") || t.isWord("HAVING") || t.isWord("UNION") || t.isWord("INTERSECT")
                   || t.isWord("EXCEPT") || t.isWord("MINUS") || t.isWord("JOIN") || t.isWord("LIMIT")) {
            return std::nullopt;
        }
    }
    if (connect.keyword < 0 || start.keyword < 0 || select.keyword < 0 || from.keyword < 0)
        return std::nullopt;
    if (!(select.keyword < from.keyword && from.keyword < std::min(start.keyword, connect.keyword)))
        return std::nullopt;
    if (where.keyword >= 0 && where.keyword > std::min(start.keyword, connect.keyword))
        return std::nullopt;
    if (order.keyword >= 0 && order.keyword < std::max(start.keyword, connect.keyword))
        return std::nullopt;
    // End of each clause: the next clause keyword after it, or the end (without a final ";").
    c.end = tokens.size();
    const qsizetype last = previousSignificant(tokens, c.end);
    if (last >= 0 && tokens[last].text == QLatin1String(";"))
        c.end = last;
    return c;
}

// FROM: one table, optionally schema-qualified, with an optional alias.
std::optional<std::pair<QString, QString>> tableAndAlias(const QList<Token> &tokens, const Clauses &c)
{
    QList<qsizetype> fromWords;
    for (qsizetype i = c.from.body; i < c.endOf(c.from.keyword); ++i) {
        if (isBlank(tokens[i]))
            continue;
        if (tokens[i].text == QLatin1String(",") || tokens[i].text == QLatin1String("("))
            return std::nullopt;
        fromWords << i;
    }
    QString table, alias;
    {
        qsizetype k = 0;
        auto isName = [&](qsizetype idx) { return tokens[idx].kind == Kind::Word || tokens[idx].kind == Kind::Quoted; };
        if (k >= fromWords.size() || !isName(fromWords[k]))
            return std::nullopt;
        table = tokens[fromWords[k]].text;
        QString lastPart = table;
        ++k;
        while (k + 1 < fromWords.size() && tokens[fromWords[k]].text == QLatin1String(".")
               && isName(fromWords[k + 1])) {
            lastPart = tokens[fromWords[k + 1]].text;
            table += QLatin1Char('.') + lastPart;
            k += 2;
        }
        if (k < fromWords.size() && tokens[fromWords[k]].isWord("AS"))
            ++k;
        if (k < fromWords.size()) {
            if (!isName(fromWords[k]) || k + 1 != fromWords.size())
                return std::nullopt;
            alias = tokens[fromWords[k]].text;
        } else {
            alias = lastPart;
        }
    }
    return std::make_pair(table, alias);
}

// CONNECT BY: PRIOR x reads the parent row (the walk's previous row); other column names read
// the child row. Answers the join condition and the PRIOR columns.
std::optional<std::pair<QString, QStringList>> connectCondition(const QList<Token> &tokens, const Clauses &c,
                                                                const QString &alias)
{
    const Clause &connect = c.connect;
    const qsizetype cEnd = c.endOf(connect.keyword);
    QString condition;
    QStringList priorColumns;
    for (qsizetype i = connect.body; i < cEnd; ++i) {
        const Token &t = tokens[i];
        if (t.isWord("SELECT"))
            return std::nullopt;
        if (t.isWord("PRIOR")) {
            // PRIOR [qualifier.]column
            qsizetype k = nextSignificant(tokens, i + 1);
            if (k >= cEnd || (tokens[k].kind != Kind::Word && tokens[k].kind != Kind::Quoted))
                return std::nullopt;
            QString column = tokens[k].text;
            qsizetype dot = nextSignificant(tokens, k + 1);
            if (dot < cEnd && tokens[dot].text == QLatin1String(".")) {
                const qsizetype name = nextSignificant(tokens, dot + 1);
                if (name >= cEnd)
                    return std::nullopt;
                column = tokens[name].text;
                k = name;
            }
            condition += QStringLiteral("__cb.") + column;
            priorColumns << column;
            i = k;
            continue;
        }
        if (t.isWord("LEVEL")) {
            const qsizetype next = nextSignificant(tokens, i + 1);
            if (!(next < cEnd && tokens[next].text == QLatin1String("("))) {
                condition += QStringLiteral("(__cb.__level + 1)");
                continue;
            }
        }
        if ((t.kind == Kind::Word || t.kind == Kind::Quoted) && !isKeyword(t)) {
            const qsizetype prev = previousSignificant(tokens, i);
            const qsizetype next = nextSignificant(tokens, i + 1);
            const bool qualified = prev >= connect.body && tokens[prev].text == QLatin1String(".");
            const bool qualifier = next < cEnd && tokens[next].text == QLatin1String(".");
            const bool call = next < cEnd && tokens[next].text == QLatin1String("(");
            if (!qualified && !qualifier && !call) {
                condition += alias + QLatin1Char('.') + t.text;
                continue;
            }
        }
        condition += t.text;
    }
    if (priorColumns.isEmpty())
        return std::nullopt;
    return std::make_pair(condition, priorColumns);
}

enum class Dialect { SQLite, PostgreSQL };

// The recursive walk that stands for the hierarchical clauses, in the engine's own SQL.
QString recursiveWalk(Dialect dialect, const QString &alias, const QString &priorColumn, const QString &source,
                      const QString &startCondition, const QString &condition)
{
    if (dialect == Dialect::SQLite) {
        const QString pathKey = QStringLiteral("quote(%1.%2)").arg(alias, priorColumn);
        return QStringLiteral("WITH RECURSIVE __cb AS ("
                              "SELECT %1.*, 1 AS __level, char(31) || %2 || char(31) AS __path FROM %3 WHERE (%4) "
                              "UNION ALL "
                              "SELECT %1.*, __cb.__level + 1, __cb.__path || %2 || char(31) FROM %3 JOIN __cb ON (%5) "
                              "WHERE instr(__cb.__path, char(31) || %2 || char(31)) = 0 "
                              "ORDER BY __level DESC) ")
            .arg(alias, pathKey, source, startCondition, condition);
    }
    // The path holds the PRIOR values walked so far; __order numbers each row among the rows
    // of its depth, so that ordering by it walks depth-first with children in the engine's order.
    const QString pathKey = QStringLiteral("(%1.%2)::text").arg(alias, priorColumn);
    return QStringLiteral(
               "WITH RECURSIVE __cb AS ("
               "SELECT %1.*, 1 AS __level, ARRAY[%2] AS __path, ARRAY[row_number() OVER ()] AS __order FROM %3 WHERE (%4) "
               "UNION ALL "
               "SELECT %1.*, __cb.__level + 1, __cb.__path || %2, __cb.__order || row_number() OVER () "
               "FROM %3 JOIN __cb ON (%5) "
               "WHERE NOT (%2 = ANY (__cb.__path))) ")
        .arg(alias, pathKey, source, startCondition, condition);
}

std::optional<QString> rewriteHierarchical(const QList<Token> &tokens, Dialect dialect)
{
    const std::optional<Clauses> clauses = hierarchicalClauses(tokens);
    if (!clauses)
        return std::nullopt;
    const Clauses &c = *clauses;
    const auto names = tableAndAlias(tokens, c);
    if (!names)
        return std::nullopt;
    const auto &[table, alias] = *names;
    const auto connect = connectCondition(tokens, c, alias);
    if (!connect)
        return std::nullopt;
    const auto &[condition, priorColumns] = *connect;

    const QString startCondition = join(tokens, c.start.body, c.endOf(c.start.keyword)).trimmed();
    const QString selectList = replaceLevel(tokens, c.select.body, c.from.keyword, QStringLiteral("__level")).trimmed();
    const QString source = table + QLatin1Char(' ') + alias;

    QString sql = recursiveWalk(dialect, alias, priorColumns.first(), source, startCondition, condition.trimmed());
    sql += QStringLiteral("SELECT ") + (c.distinct ? QStringLiteral("DISTINCT ") : QString()) + selectList
           + QStringLiteral(" FROM __cb ") + alias;
    if (c.where.keyword >= 0)
        sql += QStringLiteral(" WHERE ")
               + replaceLevel(tokens, c.where.body, c.endOf(c.where.keyword), QStringLiteral("__level")).trimmed();
    if (c.order.keyword >= 0)
        sql += QStringLiteral(" ORDER BY ")
               + replaceLevel(tokens, c.order.body, c.endOf(c.order.keyword), QStringLiteral("__level")).trimmed();
    else if (dialect == Dialect::PostgreSQL && !c.distinct)
        sql += QStringLiteral(" ORDER BY ") + alias + QStringLiteral(".__order");
    return sql;
}

QString rewriteOracleSQL(const QString &sql, Dialect dialect)
{
    QList<Token> tokens = tokenize(sql);
    bool hierarchical = false, unique = false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i].isWord("CONNECT"))
            hierarchical = true;
        if (tokens[i].isWord("UNIQUE"))
            unique = true;
    }
    if (!hierarchical && !unique)
        return sql;
    replaceSelectUnique(tokens);
    if (hierarchical)
        if (const auto rewritten = rewriteHierarchical(tokens, dialect))
            return *rewritten;
    return join(tokens, 0, tokens.size());
}

} // namespace

QString rewriteOracleSQLForSQLite(const QString &sql) { return rewriteOracleSQL(sql, Dialect::SQLite); }

QString rewriteOracleSQLForPostgreSQL(const QString &sql) { return rewriteOracleSQL(sql, Dialect::PostgreSQL); }

} // namespace eo
