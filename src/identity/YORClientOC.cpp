/*
 * Forwards getNetID to the class registered as "QXAppDockClient", looked up on each call, and
 * returns a null QVariant when no class of that kind is registered.
 */
#include "identity/YORClientOC.h"

#include "identity/QXAppDockClient.h"
#include "identity/ServiceRegistry.h"

namespace identity {

YORClientOC::YORClientOC() = default;

QVariant YORClientOC::getNetID(const QString &host, const QString &port, const QString &ticket)
{
    const auto cls = ServiceRegistry::classNamed<QXAppDockClientClass>(QStringLiteral("QXAppDockClient"));
    return cls ? cls->getNetID(host, port, ticket) : QVariant();
}

} // namespace identity
