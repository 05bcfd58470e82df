/*
 * Checks a Mustache HTML template once in the constructor and records, in a KeyTree, every key
 * path a tag may look up under each enclosing section. That tree then drives both recordKeyPaths
 * and render. render only works on a valid template. It builds the mstch context from the user
 * dictionary (top level and under "info"), the records (each turned into a map holding only the
 * keys in the tree), the record count and the supplied time. It then renders with a process-wide
 * HTML escape installed on first use. Values are turned into text here: numbers in French notation
 * without grouping, dates as day/month/year.
 */
#include "base/report/ReportTemplate.h"

#include "platform/foundation/Value.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <mstch/mstch.hpp>

#include <climits>
#include <vector>

namespace devada::report {

// The names a template can reach below one value: a tree of key segments.
struct KeyTree {
    // One key segment; the root node has an empty name and only children.
    QString name;
    // Kept in a vector; add never stores two children with the same name.
    std::vector<KeyTree> children;

    // Linear search returning the first child with that name, or null; null tells callers the
    // template reads nothing below that key.
    const KeyTree *child(const QString &key) const
    {
        for (const KeyTree &c : children)
            if (c.name == key)
                return &c;
        return nullptr;
    }
    // Returns the existing child if there is one, so recording the same path twice adds nothing.
    KeyTree &add(const QString &key)
    {
        for (KeyTree &c : children)
            if (c.name == key)
                return c;
        children.push_back(KeyTree{key, {}});
        return children.back();
    }
    void addPath(const QStringList &segments)
    {
        KeyTree *node = this;
        for (const QString &s : segments)
            node = &node->add(s);
    }
    // Lists leaves only, joined with dots. For children a→{b} and c the result is "a.b" and "c";
    // "a" itself is not listed even if the template also reads it alone.
    void collect(const QString &prefix, QStringList &out) const
    {
        for (const KeyTree &c : children) {
            const QString path = prefix.isEmpty() ? c.name : prefix + QLatin1Char('.') + c.name;
            if (c.children.empty())
                out << path;
            else
                c.collect(path, out);
        }
    }
};

namespace {

const QString kObjects = QStringLiteral("objects");
const QString kInfo = QStringLiteral("info");
const QString kCount = QStringLiteral("count");
const QString kNow = QStringLiteral("now");
const QString kToday = QStringLiteral("today");

std::string utf8(const QString &s) { return s.toStdString(); }

// French notation with grouping turned off: 1234.5 becomes "1234,5", not "1 234,5".
QLocale reportLocale()
{
    QLocale l(QLocale::French, QLocale::France);
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

// Declared ahead because toNode and recordToMap call each other for nested records.
mstch::node toNode(const QVariant &v, const KeyTree *keys);

// A record becomes a map of the keys the template reads below it, nothing more.
mstch::map recordToMap(const eo::EOEnterpriseObject *record, const KeyTree *keys)
{
    mstch::map map;
    // A null record or an empty key subtree gives an empty map.
    if (!record || !keys)
        return map;
    for (const KeyTree &k : keys->children) {
        // Only the first level of keys is asked of the record; each value is converted with its
        // own subtree, so a related record is read by the deeper keys.
        const QVariant value = record->valueForKey(k.name);
        // An unknown key is left out so that Mustache looks it up in the outer context.
        if (value.isValid())
            map.emplace(utf8(k.name), toNode(value, &k));
    }
    return map;
}

mstch::node toNode(const QVariant &v, const KeyTree *keys)
{
    // Missing and null values become an empty string, so the tag shows nothing.
    if (!v.isValid() || foundation::isNullValue(v))
        return std::string();
    // A record inside a value is mapped through the same key tree as a top-level record.
    if (v.metaType() == QMetaType::fromType<eo::EOObject>())
        return recordToMap(v.value<eo::EOObject>().get(), keys);
    switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return v.toInt();
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    // Wide integers that fit in an int stay numbers; larger ones, such as 3000000000, are passed
    // as their decimal text.
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (ok && n >= INT_MIN && n <= INT_MAX)
            return int(n);
        return utf8(v.toString());
    }
    case QMetaType::Double:
    // The shortest text that reads back as the same value, with a comma: 0.1 gives "0,1".
    case QMetaType::Float: return utf8(reportLocale().toString(v.toDouble(), 'g', QLocale::FloatingPointShortest));
    case QMetaType::QDate: return utf8(v.toDate().toString(QStringLiteral("dd/MM/yyyy")));
    case QMetaType::QDateTime: return utf8(v.toDateTime().toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    case QMetaType::QTime: return utf8(v.toTime().toString(QStringLiteral("HH:mm:ss")));
    case QMetaType::QVariantMap: {
        mstch::map map;
        const QVariantMap m = v.toMap();
        // A map's entries are always all kept; each one is converted with the subtree of its own
        // key, or none when the template reads nothing under it.
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            map.emplace(utf8(it.key()), toNode(it.value(), keys ? keys->child(it.key()) : nullptr));
        return map;
    }
    // Every element of a list is converted with the same subtree, since a section reads each
    // element under the same names.
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        mstch::array array;
        const QVariantList list = v.toList();
        array.reserve(size_t(list.size()));
        for (const QVariant &e : list)
            array.push_back(toNode(e, keys));
        return array;
    }
    default:
        // Any other type becomes text, by conversion when Qt has one, otherwise through
        // foundation::description.
        if (v.canConvert<QString>())
            return utf8(v.toString());
        return utf8(foundation::description(v));
    }
}

// HTML escaping of {{name}} values: the five characters that matter in text and attributes
// (the library's own escaping also rewrites "/", which makes dates unreadable in the HTML).
std::string escapeHTML(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    // Works byte by byte on UTF-8. Bytes of multi-byte characters are never among the five ASCII
    // characters replaced here, so accented text passes through unchanged.
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Splits a tag name "a.b.c" into its segments; "." (the current item) gives none.
QStringList segmentsOf(const QString &name)
{
    // "a..b" yields an empty segment, which the constructor rejects as a bad key path.
    if (name == QLatin1String("."))
        return {};
    return name.split(QLatin1Char('.'));
}

} // namespace

// m_keys is created before parsing, so recordKeyPaths and render always have a tree even when
// parsing stops early with an error.
ReportTemplate::ReportTemplate(const QString &text) : m_text(text), m_keys(std::make_unique<KeyTree>())
{
    // Walks the tags once: checks the sections nest, and records every name the
    // template may look up, under each context it may be looked up in.
    std::vector<QStringList> sections; // open sections, as key segments
    // Kept next to sections so that a closing tag can be compared with the exact text of the tag
    // that opened it.
    std::vector<QString> sectionNames;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1String("{{"), from);
        if (open < 0)
            break;
        // A third brace marks an unescaped {{{name}}}; such a tag never takes a kind character.
        const bool triple = text.mid(open + 2, 1) == QLatin1String("{");
        const QString closing = triple ? QStringLiteral("}}}") : QStringLiteral("}}");
        const qsizetype start = open + (triple ? 3 : 2);
        const qsizetype close = text.indexOf(closing, start);
        if (close < 0) {
            m_error = QStringLiteral("unclosed tag at offset %1").arg(open);
            return;
        }
        // The search resumes after this tag's closing braces, so braces inside the tag are not
        // read as a new tag.
        from = close + closing.size();
        QString content = text.mid(start, close - start).trimmed();
        QChar kind;
        // The first character picks the kind: # and ^ open sections, / closes one, & is an
        // unescaped variable, ! is a comment, and > and = are refused.
        if (!triple && !content.isEmpty() && QStringLiteral("#^/&!>=").contains(content.front())) {
            kind = content.front();
            content = content.mid(1).trimmed();
        }
        // Comments are skipped before any check, so a comment's text is never taken as a key.
        if (kind == QLatin1Char('!'))
            continue;
        if (kind == QLatin1Char('>') || kind == QLatin1Char('=')) {
            m_error = QStringLiteral("unsupported tag {{%1%2}}").arg(kind, content);
            return;
        }
        // Content holding "{{" means a tag was opened inside another: "{{a {{b}}" gives the
        // content "a {{b".
        if (content.isEmpty() || content.contains(QLatin1String("{{"))) {
            m_error = QStringLiteral("empty or broken tag at offset %1").arg(open);
            return;
        }
        if (kind == QLatin1Char('/')) {
            // Only the innermost open section may be closed: "{{#a}}{{#b}}{{/a}}" is an error.
            if (sectionNames.empty() || sectionNames.back() != content) {
                m_error = QStringLiteral("{{/%1}} closes no open section").arg(content);
                return;
            }
            sections.pop_back();
            sectionNames.pop_back();
            continue;
        }
        const QStringList segments = segmentsOf(content);
        if (segments.contains(QString())) {
            m_error = QStringLiteral("bad key path {{%1}}").arg(content);
            return;
        }
        // Mustache looks a name up in the innermost context first, then outwards:
        // each enclosing prefix is a candidate.
        if (!segments.isEmpty()) {
            // Inside {{#objects}}{{#a}}, the tag {{b}} records objects.a.b, objects.b and b, one
            // path for each context it may be found in, from innermost outwards.
            for (size_t depth = sections.size() + 1; depth-- > 0;) {
                QStringList path;
                for (size_t i = 0; i < depth; ++i)
                    path += sections[i];
                m_keys->addPath(path + segments);
            }
        }
        // A section is pushed after its own name is recorded, so that name is looked up in the
        // outer contexts only.
        if (kind == QLatin1Char('#') || kind == QLatin1Char('^')) {
            sections.push_back(segments);
            sectionNames.push_back(content);
        }
    }
    // Only the innermost unclosed section is named in the error.
    if (!sectionNames.empty())
        m_error = QStringLiteral("section {{#%1}} is not closed").arg(sectionNames.back());
}

ReportTemplate::~ReportTemplate() = default;

QStringList ReportTemplate::recordKeyPaths() const
{
    QStringList out;
    // Only paths under "objects" are listed; keys read at the top level or under "info" are not
    // record keys.
    if (const KeyTree *objects = m_keys->child(kObjects))
        objects->collect(QString(), out);
    out.sort();
    return out;
}

QString ReportTemplate::render(const eo::EOArray &objects, const QVariantMap &userInfo, const QDateTime &now) const
{
    // An invalid template renders nothing, without trying.
    if (!isValid())
        return {};
    mstch::map root;
    // Extra values are reachable at the top level and under "info"; the engine's
    // own names (objects, count, now, today, info) take precedence at the top level.
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it)
        root.emplace(utf8(it.key()), toNode(it.value(), m_keys->child(it.key())));
    // The "info" copy is converted with the keys read under "info", which can differ from those
    // read at the top level.
    const KeyTree *infoKeys = m_keys->child(kInfo);
    mstch::map info;
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it)
        info.emplace(utf8(it.key()), toNode(it.value(), infoKeys ? infoKeys->child(it.key()) : nullptr));

    const KeyTree *recordKeys = m_keys->child(kObjects);
    mstch::array records;
    records.reserve(size_t(objects.size()));
    // Each record becomes a map of exactly the keys read under "objects", so nothing else is asked
    // of the records.
    for (const eo::EOObject &o : objects)
        records.push_back(recordToMap(o.get(), recordKeys));

    // Assignments overwrite: a user key named objects, count, now, today or info, inserted above
    // with emplace, is replaced by the engine's own value here.
    root[utf8(kInfo)] = std::move(info);
    root[utf8(kObjects)] = std::move(records);
    // The count of records passed in, as a number, so {{#count}} is false for none.
    root[utf8(kCount)] = int(objects.size());
    root[utf8(kNow)] = utf8(now.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    root[utf8(kToday)] = utf8(now.date().toString(QStringLiteral("dd/MM/yyyy")));
    // Runs once per process on the first render; it replaces mstch's global escape, so every later
    // mstch rendering in the program uses escapeHTML.
    static const bool escapeSet = [] {
        mstch::config::escape = escapeHTML;
        return true;
    }();
    Q_UNUSED(escapeSet);
    // Errors thrown by mstch end in an empty string, which the engine logs as "rendered nothing".
    try {
        return QString::fromStdString(mstch::render(utf8(m_text), root));
    } catch (...) {
        return {};
    }
}

} // namespace devada::report
