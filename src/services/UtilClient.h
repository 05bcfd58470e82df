#pragma once
// Registers this client's connection to the database, and its departure, through the
// stored procedures that keep the client-connection row.
#include "platform/appkit/Nib.h"

#include <QString>

class UtilClient : public appkit::NibOwner {
public:
    // Answers the procedure's success.
    bool connectionAuServeur(int agent, const QString &host, const QString &alias);
    bool deconnectionDuServeur(int agent, const QString &host, const QString &alias);
    // The object's own description: its class name and address in the running process.
    QString description() const;
};
