/*
 * Forwards the four request calls to a client instance that initClient gets from the class
 * registered as "KEVAClient", and forwards toDictionary to that class itself. initClient has to
 * come first: until then, or when no class of that kind is registered, client is null and each
 * request returns a null QVariant.
 */
#include "identity/KEVAClientOC.h"

#include "identity/KEVAClient.h"
#include "identity/ServiceRegistry.h"

namespace identity {

namespace {
const QString ClassName = QStringLiteral("KEVAClient");
}

KEVAClientOC::KEVAClientOC() = default;

void KEVAClientOC::initClient(const QString &url)
{
    const auto cls = ServiceRegistry::classNamed<KEVAClientClass>(ClassName);
    // The class is looked up again on each initClient, so a class registered later is used, and an
    // earlier client is dropped even when the lookup now fails.
    client = cls ? cls->newClient() : nullptr;
    if (client)
        client->initClient(url);
}

QVariant KEVAClientOC::requestConnectionInfo(const QString &identifier, const QString &alias)
{
    return client ? client->requestConnectionInfo(identifier, alias) : QVariant();
}

QVariant KEVAClientOC::requestDecryptedConnectionInfo(const QString &identifier, const QString &alias)
{
    return client ? client->requestDecryptedConnectionInfo(identifier, alias) : QVariant();
}

QVariant KEVAClientOC::requestUserInfo(const QString &login, const QString &password, const QString &alias)
{
    return client ? client->requestUserInfo(login, password, alias) : QVariant();
}

QVariant KEVAClientOC::requestDecryptedUserInfo(const QString &login, const QString &password, const QString &alias)
{
    return client ? client->requestDecryptedUserInfo(login, password, alias) : QVariant();
}

QVariant KEVAClientOC::toDictionary(const QVariant &answer)
{
    // Looked up on each call, so toDictionary works without any instance having been made.
    const auto cls = ServiceRegistry::classNamed<KEVAClientClass>(ClassName);
    return cls ? cls->toDictionary(answer) : QVariant();
}

} // namespace identity
