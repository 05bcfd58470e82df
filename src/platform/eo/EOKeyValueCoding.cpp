#include "platform/eo/EOKeyValueCoding.h"

namespace eo {

QVariant EOEnterpriseObject::valueForKeyPath(const QString &keyPath) const
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return valueForKey(keyPath);
    const QVariant head = valueForKey(keyPath.left(dot));
    if (head.metaType() != QMetaType::fromType<EOObject>())
        return {};
    const EOObject next = head.value<EOObject>();
    return next ? next->valueForKeyPath(keyPath.mid(dot + 1)) : QVariant();
}

} // namespace eo
