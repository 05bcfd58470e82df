#pragma once
// Wrapper round the single-sign-on launcher's network-identity class: finds the class
// "QXAppDockClient" by name and forwards getNetID unchanged; nil when the class is missing.
#include <QString>
#include <QVariant>

namespace identity {

class YORClientOC {
public:
    YORClientOC();

    // The login that the ticket belongs to (a string), or nil.
    QVariant getNetID(const QString &host, const QString &port, const QString &ticket);
};

} // namespace identity
