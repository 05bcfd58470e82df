#pragma once
// Small helpers of this folder: statements that raise the database exception on failure.
#include "platform/foundation/Exception.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>

namespace devada::db::detail {

// The data bus cuts a database message at the next "ORA": no text of ours may carry it.
inline QString withoutOracleMarker(QString text) { return text.replace(QStringLiteral("ORA"), QStringLiteral("Ora")); }

// Raises "DEV-<code>: <message>" (the code prefix is 11 characters long with its ": ").
[[noreturn]] inline void raise(int code, const QString &message)
{
    throw foundation::Exception(foundation::kDatabaseException,
                                QStringLiteral("DEV-%1: %2").arg(code).arg(withoutOracleMarker(message)));
}

[[noreturn]] inline void raiseSql(const QSqlError &error)
{
    QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    raise(20099, QStringLiteral("Erreur de la base de données : %1").arg(text));
}

inline void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        raiseSql(q.lastError());
}

inline QSqlQuery prepare(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        raiseSql(q.lastError());
    return q;
}

inline void run(QSqlQuery &q, std::initializer_list<QVariant> values = {})
{
    int i = 0;
    for (const QVariant &v : values)
        q.bindValue(i++, v);
    if (!q.exec())
        raiseSql(q.lastError());
}

// First column of the first row, or an invalid value when there is no row.
inline QVariant scalar(QSqlDatabase &db, const QString &sql, std::initializer_list<QVariant> values = {})
{
    QSqlQuery q = prepare(db, sql);
    q.setForwardOnly(true);
    run(q, values);
    return q.next() ? q.value(0) : QVariant();
}

} // namespace devada::db::detail
