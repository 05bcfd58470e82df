#include "platform/foundation/Value.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

namespace foundation {

QVariant nullValue() { return QVariant::fromValue(NullValue{}); }

bool isNullValue(const QVariant &v) { return v.metaType() == QMetaType::fromType<NullValue>(); }

bool isEmptyLike(const QVariant &v)
{
    if (!v.isValid() || isNullValue(v))
        return true;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        return s.isEmpty() || s == QLatin1String("<null>") || s == QLatin1String("NaN")
            || s == QLatin1String("*nil*");
    }
    return false;
}

QString description(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("(null)");
    if (isNullValue(v))
        return QStringLiteral("<null>");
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
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return v.toString();
    }
}

} // namespace foundation
