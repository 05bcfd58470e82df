/*
 * Implements the value helpers. The null marker is a QVariant of type NullValue, recognised by its
 * metatype, and description renders values recursively for formats.
 */
#include "platform/foundation/Value.h"

#include <QDate>
#include <QRegularExpression>
#include <climits>
#include <QDateTime>
#include <QStringList>

namespace foundation {

QVariant nullValue() { return QVariant::fromValue(NullValue{}); }

bool isNullValue(const QVariant &v) { return v.metaType() == QMetaType::fromType<NullValue>(); }

bool isEmptyLike(const QVariant &v)
{
    if (!v.isValid() || isNullValue(v))
        return true;
    // Only strings are compared with the markers, so numbers, 0 included, are never empty-like.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        return s.isEmpty() || s == QLatin1String("<null>") || s == QLatin1String("NaN") || s == QLatin1String("*nil*");
    }
    return false;
}

int leadingInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        // Capping at INT_MAX + 1 keeps the qint64 from overflowing on long digit runs and still
        // lets "-2147483648" map to INT_MIN; "  -12ab" gives -12 and "99999999999" gives INT_MAX.
        if (value > qint64(INT_MAX) + 1)
            break; // saturated: further digits change nothing
    }
    if (negative)
        return value > qint64(INT_MAX) ? INT_MIN : int(-value);
    return value > qint64(INT_MAX) ? INT_MAX : int(value);
}

double leadingDouble(const QString &text)
{
    // For example " 12.5kg" gives 12.5 and ".5" gives 0.5; "1e" gives 1 because an exponent needs
    // digits; "abc" does not match and gives 0.
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = leading.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

QString description(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("(null)");
    if (isNullValue(v))
        return QStringLiteral("<null>");
    // Lists print as "(a, b)" and maps as "{k = v; k2 = w;}" in the map's key order, each element
    // described recursively, so a null inside a list prints "<null>".
    switch (v.typeId()) {
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant &e : v.toList())
            parts << description(e);
        return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    case QMetaType::QVariantMap: {
        QStringList parts;
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            parts << it.key() + QStringLiteral(" = ") + description(it.value()) + QStringLiteral(";");
        return QStringLiteral("{") + parts.join(QLatin1Char(' ')) + QStringLiteral("}");
    }
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default: return v.toString();
    }
}

} // namespace foundation
