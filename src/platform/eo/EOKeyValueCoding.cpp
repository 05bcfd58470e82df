/*
 * Cuts key paths at a dot and walks them generically. valueForKeyPath reads the first key and
 * recurses on the rest only when that value holds a non-null EOObject, so on an object whose "a"
 * is a plain value or a null object, "a.b" answers absent.
 */
#include "platform/eo/EOKeyValueCoding.h"

namespace eo {

EOKeyPathParts splitAtFirstKey(const QString &keyPath)
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {QString(), keyPath};
    return {keyPath.left(dot), keyPath.mid(dot + 1)};
}

EOKeyPathParts splitBeforeLastKey(const QString &keyPath)
{
    const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {QString(), keyPath};
    return {keyPath.left(dot), keyPath.mid(dot + 1)};
}

QVariant EOEnterpriseObject::valueForKeyPath(const QString &keyPath) const
{
    const EOKeyPathParts parts = splitAtFirstKey(keyPath);
    if (parts.head.isNull())
        return valueForKey(keyPath);
    const QVariant head = valueForKey(parts.head);
    if (head.metaType() != QMetaType::fromType<EOObject>())
        return {};
    const EOObject next = head.value<EOObject>();
    return next ? next->valueForKeyPath(parts.tail) : QVariant();
}

} // namespace eo
