/*
 * Keeps one process-wide table from service name to class object. The table is filled with the two
 * default classes on first use, and registration, removal and lookup all go through it.
 */
#include "identity/ServiceRegistry.h"

#include "identity/KEVAClient.h"
#include "identity/QXAppDockClient.h"

#include <QHash>

namespace identity {

ServiceClass::~ServiceClass() = default;

namespace {

using Classes = QHash<QString, std::shared_ptr<ServiceClass>>;

Classes defaultClasses()
{
    return {{QStringLiteral("KEVAClient"), KEVAClient::defaultClass()},
            {QStringLiteral("QXAppDockClient"), QXAppDockClient::defaultClass()}};
}

Classes &classes()
{
    // Built on the first call of any registry function, so even a first registerClass starts from
    // the defaults.
    static Classes registered = defaultClasses();
    return registered;
}

} // namespace

void ServiceRegistry::registerClass(const QString &name, std::shared_ptr<ServiceClass> cls)
{
    if (cls)
        classes().insert(name, std::move(cls));
    else
        classes().remove(name);
}

void ServiceRegistry::removeClass(const QString &name) { classes().remove(name); }

std::shared_ptr<ServiceClass> ServiceRegistry::classNamed(const QString &name) { return classes().value(name); }

// Replaces the whole table, which drops every class a test registered.
void ServiceRegistry::restoreDefaultClasses() { classes() = defaultClasses(); }

} // namespace identity
