#pragma once
// The PostgreSQL engine: where a database is and how a connection to it is set up. A database
// is named by a URL postgresql://user:password@host:port/dbname (a host starting with "/",
// written %2F..., is the folder of the server's socket), or in a connection dictionary by the
// key "URL" or by the keys hostName, port, userName, password and databaseName.
#include "platform/eo/EOSQLFactory.h"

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

// How long the server may work on one statement of the program, in milliseconds, unless the
// connection dictionary says otherwise ("statementTimeout"); the desk gives up on an answer a
// little after that, should the server itself no longer answer.
inline constexpr int kPostgreSQLStatementTimeoutMs = 60000;

// Opens a new Qt PostgreSQL connection named `connectionName` and sets its session as every
// connection of the program needs it: UTF-8, the desk's time zone (dates are wall-clock times
// without zone), `schemas` after public in the search path (so that MERIS.MERIS_PARAMETRES
// is also the bare MERIS_PARAMETRES), TCP keepalives (a server gone without a word is noticed)
// and, when positive, a statement timeout. A failure removes the connection and raises
// kDatabaseException with the server's message.
QSqlDatabase openPostgreSQLConnection(const QString &connectionName, const EOPostgreSQLLocation &where,
                                      const QStringList &schemas = {QStringLiteral("MERIS")},
                                      int statementTimeoutMs = 0);

// A URL as it may be shown: the password, whatever characters it holds, replaced by "***".
QString maskedPostgreSQLURL(const QString &text);

// The message the user reads for a server error: French for the states a desk meets in daily
// work (another desk holding the rows, a statement over its time), the server's text after it.
QString postgreSQLFailureMessage(const QString &sqlState, const QString &serverMessage);

// The server's own message from the text Qt's driver gives ("ERROR:  <message>\nCONTEXT: …").
QString postgreSQLServerMessage(const QString &driverText);

} // namespace eo

namespace eo {
class EOAdaptor;
// The PostgreSQL adaptor (adaptorWithName("PostgreSQL")).
std::unique_ptr<EOAdaptor> makePostgreSQLAdaptor();

// PostgreSQL's SQL. Text searches assume the database's C collation (devada-db creates it so):
// texts order by code point, as on SQLite, and a prefix is an index range. Case-insensitive
// searches and orderings work on lower(column), which the schema indexes, and fold accented
// letters too. NULL sorts first in ascending order, as on SQLite and in memory.
class EOPostgreSQLSQLFactory : public EOSQLFactory {
public:
    static const EOPostgreSQLSQLFactory &shared();

    QVariant bindValue(const QVariant &value) const override;
    QString quotedLiteral(const QVariant &value) const override;
    QString nullSafeEqual(const QString &left, const QString &right) const override;
    QString nullSafeNotEqual(const QString &left, const QString &right) const override;
    QString likeCondition(const QString &column, const QString &pattern, bool caseInsensitive,
                          QVariantList &bindings) const override;
    QString orderingTerm(const QString &column, const EOSortOrdering &ordering) const override;
    // lower(column) op lower(?) for a case-insensitive ordering: the server folds both sides.
    QString orderedComparison(const QString &column, const EOSortOrdering &ordering, const char *op,
                              const QVariant &value, QVariantList &bindings) const override;
    // Row comparisons when every key ascends from a value: the server reads them as one index
    // range, where it misjudges a chain of ORs and sorts the range apart.
    QString keysetCondition(const std::vector<QString> &columns, const EOSortOrderings &orderings,
                            const QVariantList &values, QVariantList &bindings) const override;
    // The protocol's limit of parameters per statement.
    qsizetype maximumBoundValues() const override { return 65535; }
    // INSERT ... RETURNING the key the database gave.
    EOSQLExpression insertExpression(const QString &table, const QStringList &columns, const QVariantList &values,
                                     const QString &generatedKeyColumn) const override;
    // Row locks are taken by the statements themselves: a plain BEGIN.
    QString beginWriteTransactionStatement() const override { return QStringLiteral("BEGIN"); }
    // The tables and views of the schemas in the search path.
    QString tableNamesStatement() const override
    {
        return QStringLiteral(
            "SELECT table_name FROM information_schema.tables WHERE table_schema = ANY (current_schemas(false))");
    }
};
} // namespace eo
