// devada-db: creates the demo database and prints its summary.
//   devada-db create [--scale N] [--force] FILE
//   devada-db stats FILE
#include "db/Database.h"
#include "platform/foundation/Exception.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <cstdio>
#include <unistd.h>

namespace {

void print(FILE *f, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), f);
    std::fflush(f);
}

int usage()
{
    print(stderr, QStringLiteral("Usage :\n"
                                 "  devada-db create [--scale N] [--force] FICHIER   crée la base de démonstration\n"
                                 "  devada-db stats FICHIER                          résume son contenu\n"));
    return 2;
}

QSqlDatabase open(const QString &file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("devada-db"));
    db.setDatabaseName(file);
    if (!db.open())
        throw foundation::Exception(foundation::kDatabaseException, db.lastError().text());
    return db;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    int scale = 1;
    bool force = false;
    QString file;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--scale") && !args.isEmpty()) {
            bool ok = false;
            scale = args.takeFirst().toInt(&ok);
            if (!ok || scale < 1)
                return usage();
        } else if (a.startsWith(QLatin1String("--scale="))) {
            bool ok = false;
            scale = a.mid(8).toInt(&ok);
            if (!ok || scale < 1)
                return usage();
        } else if (a == QLatin1String("--force")) {
            force = true;
        } else if (file.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            file = a;
        } else {
            return usage();
        }
    }
    if (file.isEmpty() || (command != QLatin1String("create") && command != QLatin1String("stats")))
        return usage();

    try {
        if (command == QLatin1String("create")) {
            if (QFile::exists(file)) {
                if (!force) {
                    print(stderr, QStringLiteral("Le fichier %1 existe déjà (--force pour le remplacer).\n").arg(file));
                    return 1;
                }
                for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                              QStringLiteral("-journal")})
                    QFile::remove(file + suffix);
            }
            QElapsedTimer timer;
            timer.start();
            const bool tty = isatty(fileno(stderr));
            QString lastStep;
            {
                QSqlDatabase db = open(file);
                devada::db::generateDemoData(db, scale, [&](const QString &step, qint64 done, qint64 total) {
                    QString line = total > 0 ? QStringLiteral("%1 : %2 %").arg(step).arg(done * 100 / total)
                                             : QStringLiteral("%1...").arg(step);
                    if (tty)
                        print(stderr, QStringLiteral("\r\033[K") + line);
                    else if (step != lastStep)
                        print(stderr, line + QLatin1Char('\n'));
                    lastStep = step;
                });
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("devada-db"));
            if (tty)
                print(stderr, QStringLiteral("\r\033[K"));
            print(stdout, QStringLiteral("Base de démonstration %1 créée (échelle %2) en %3 s.\n")
                              .arg(file).arg(scale).arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
            return 0;
        }
        if (!QFile::exists(file)) {
            print(stderr, QStringLiteral("Le fichier %1 n'existe pas.\n").arg(file));
            return 1;
        }
        QString text;
        {
            QSqlDatabase db = open(file);
            text = devada::db::stats(db).text();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("devada-db"));
        print(stdout, text + QLatin1Char('\n'));
        return 0;
    } catch (const foundation::Exception &e) {
        print(stderr, QStringLiteral("Erreur : %1\n").arg(e.reason()));
        return 1;
    }
}
