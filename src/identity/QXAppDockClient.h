#pragma once
// The single-sign-on launcher's network-identity client, registered as "QXAppDockClient".
// QXAppDockClientClass is what any class registered under that name offers; QXAppDockClient
// is our own, asking the launcher over a one-line TCP exchange (see README.md).
#include "identity/ServiceRegistry.h"

#include <QString>
#include <QVariant>
#include <memory>

namespace identity {

class QXAppDockClientClass : public ServiceClass {
public:
    virtual QVariant getNetID(const QString &host, const QString &port, const QString &ticket) = 0;
};

class QXAppDockClient {
public:
    // The login the ticket belongs to, asked of the launcher at host:port (an empty host is
    // this machine, 127.0.0.1). Nil when the port or ticket is unusable, the launcher is not
    // there, does not answer in time, refuses the ticket or answers an empty login.
    static QVariant getNetID(const QString &host, const QString &port, const QString &ticket);

    // Longest wait for the whole exchange, in milliseconds (default 3000).
    static void setTimeout(int milliseconds);
    static int timeout();

    // The class object registered as "QXAppDockClient" unless a test replaces it.
    static std::shared_ptr<QXAppDockClientClass> defaultClass();
};

} // namespace identity
