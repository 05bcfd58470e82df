#pragma once
// The PostgreSQL engine: where a database is and how a connection to it is set up. A database
// is named by a URL postgresql://user:password@host:port/dbname (a host starting with "/",
// written %2F..., is the folder of the server's socket), or in a connection dictionary by the
// key "URL" or by the keys hostName, port, userName, password and databaseName.
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class QSqlDatabase;

namespace eo {

struct EOPostgreSQLLocation {
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString database;
    // "user@host:port/dbname": never the password.
    QString description() const;
};

// True for a text starting with "postgresql://" or "postgres://".
bool isPostgreSQLURL(const QString &text);
// Raises foundation::Exception (kDatabaseException) for a malformed URL or one without database.
EOPostgreSQLLocation postgreSQLLocationWithURL(const QString &url);
// From a connection dictionary ("URL", or the separate keys); raises when it names no database.
EOPostgreSQLLocation postgreSQLLocationWithDictionary(const QVariantMap &dictionary);
// True when the dictionary names a PostgreSQL database rather than a SQLite file.
bool dictionaryNamesPostgreSQL(const QVariantMap &dictionary);

// Opens a new Qt PostgreSQL connection named `connectionName` and sets its session as every
// connection of the program needs it: UTF-8, the desk's time zone (dates are wall-clock times
// without zone), and `schemas` after public in the search path (so that MERIS.MERIS_PARAMETRES
// is also the bare MERIS_PARAMETRES). A failure removes the connection and raises
// kDatabaseException with the server's message.
QSqlDatabase openPostgreSQLConnection(const QString &connectionName, const EOPostgreSQLLocation &where,
                                      const QStringList &schemas = {QStringLiteral("MERIS")});

// The server's own message from the text Qt's driver gives ("ERROR:  <message>\nCONTEXT: …").
QString postgreSQLServerMessage(const QString &driverText);

} // namespace eo

namespace eo {
class EOAdaptor;
// The PostgreSQL adaptor (adaptorWithName("PostgreSQL")).
std::unique_ptr<EOAdaptor> makePostgreSQLAdaptor();
} // namespace eo
