// Times the carry of a year's rights to the following year on a demo database (SQLite file or
// PostgreSQL URL): the preview, then the carry, each in a transaction rolled back afterwards,
// so the database is left as it was. Usage: bench_carry DATABASE [YEAR] [vide] (default 2024;
// "vide": the following year's rights are first deleted in the same transaction, untimed, so
// that the carry creates every record).
#include "db/Database.h"
#include "platform/eo/EOAdaptor.h"
#include "platform/eo/EOPostgreSQLAdaptor.h"
#include "platform/eo/EOSQLiteProcedures.h"
#include "platform/foundation/Exception.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

namespace {

const QVariantMap kScope = {{"dlogchaine", ""}, {"dloginvalides", "N"}};

QSqlDatabase open(const QString &where)
{
    if (!eo::isPostgreSQLURL(where)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(where);
        if (!db.open())
            qFatal("%s", qPrintable(db.lastError().text()));
        QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size=-%1").arg(eo::kSQLiteCacheKiB));
        devada::db::registerSQLiteProcedures();
        return db;
    }
    const eo::EOPostgreSQLLocation location = eo::postgreSQLLocationWithURL(where);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"));
    db.setHostName(location.host);
    db.setPort(location.port);
    db.setDatabaseName(location.database);
    db.setUserName(location.user);
    db.setPassword(location.password);
    if (!db.open())
        qFatal("%s", qPrintable(db.lastError().text()));
    return db;
}

// Runs the procedure in a transaction that is rolled back (after `prelude`, untimed); answers
// its outputs and the time it took in `ms`.
QVariantMap run(QSqlDatabase &db, const QString &procedure, const QVariantMap &args, const QString &prelude, qint64 &ms)
{
    QVariantMap out;
    db.transaction();
    if (!prelude.isEmpty() && !QSqlQuery(db).exec(prelude))
        qFatal("%s", qPrintable(prelude));
    QElapsedTimer t;
    t.start();
    if (!devada::db::isPostgreSQL(db)) {
        (*eo::sqliteProcedureNamed(procedure))(db, args, out);
    } else {
        QStringList parameters;
        for (auto i = args.begin(); i != args.end(); ++i)
            parameters << i.key() + QStringLiteral(" => ?");
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT * FROM %1(%2)").arg(procedure, parameters.join(QStringLiteral(", "))));
        int n = 0;
        for (const QVariant &v : args)
            q.bindValue(n++, v);
        if (!q.exec() || !q.next())
            qFatal("%s", qPrintable(q.lastError().text()));
        for (const char *name : {"nbacreer", "nbidentiques", "nbdifferents", "nbsanssuite", "nbinvalides"})
            out.insert(QString::fromLatin1(name), q.value(QString::fromLatin1(name)));
    }
    ms = t.elapsed();
    db.rollback();
    return out;
}

void report(const char *what, qint64 ms, const QVariantMap &out)
{
    std::printf("%-8s %6lld ms  à créer %d, identiques %d, différents %d, sans suite %d, logins non valides %d\n", what,
                static_cast<long long>(ms), out.value("nbacreer").toInt(), out.value("nbidentiques").toInt(),
                out.value("nbdifferents").toInt(), out.value("nbsanssuite").toInt(), out.value("nbinvalides").toInt());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage : bench_carry BASE [ANNEE]\n");
        return 2;
    }
    QSqlDatabase db = open(QString::fromLocal8Bit(argv[1]));
    const bool pg = devada::db::isPostgreSQL(db);
    QVariantMap args = kScope;
    args.insert("fannkey", argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 2024);
    const int year = args.value("fannkey").toInt();
    // The demo years are keyed by their first calendar year.
    const QString prelude = argc > 3
                                ? QStringLiteral("DELETE FROM ORVI_DROIT_DIPLOME WHERE FANN_KEY = %1").arg(year + 1)
                                : QString();
    try {
        qint64 ms = 0;
        const QVariantMap preview = run(
            db, pg ? QStringLiteral("p_lmd_apercu_reconduction") : QStringLiteral("pLmdApercuReconduction"), args,
            prelude, ms);
        report("aperçu", ms, preview);
        args.insert("dremplacer", "O");
        args.insert("dmouqui", 0);
        args.insert("dmouapp", "BENCH");
        const QVariantMap carry = run(
            db, pg ? QStringLiteral("p_lmd_reconduire_ddiplome") : QStringLiteral("pLmdReconduireDdiplome"), args,
            prelude, ms);
        report("reconduction", ms, carry);
    } catch (const foundation::Exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.reason()));
        return 1;
    }
    return 0;
}
